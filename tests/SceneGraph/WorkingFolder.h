#pragma once
// A fresh temporary folder made the working folder while the object lives,
// for code that reads and writes files by bare name.

#include "TestSupport/TempFolder.h"

#include <fstream>
#include <iterator>
#include <string>

class CWorkingFolder
{
public:
    CWorkingFolder()
    {
        GetCurrentDirectoryA(MAX_PATH, m_Previous);
        SetCurrentDirectoryA(m_Folder.Path().c_str());
    }
    ~CWorkingFolder() { SetCurrentDirectoryA(m_Previous); }
    CWorkingFolder(const CWorkingFolder&) = delete;
    CWorkingFolder& operator=(const CWorkingFolder&) = delete;

    void Write(const std::string& name, const std::string& bytes) const { m_Folder.Write(name, bytes); }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_Folder.PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const
    {
        return GetFileAttributesA(m_Folder.PathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    CTempFolder m_Folder;
    char m_Previous[MAX_PATH] = {};
};
