/*
 * Makes a folder of its own for each object under the system's temporary folder, named by process
 * id and a counter so folders of one process or of two running at once do not collide, and the
 * destructor deletes the tree depth first, files before the folders holding them.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.

#include <windows.h>

#include <string>

class CTempFolder
{
public:
    CTempFolder()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // Shared by all objects in the process: the second folder made by process 1234 ends in
        // -1234-2.
        static int s_Count = 0;
        m_Path = std::string(temp) + "storage-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_Count);
        CreateDirectoryA(m_Path.c_str(), nullptr);
    }
    ~CTempFolder() { RemoveTree(m_Path); }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string PathOf(const std::string& name) const { return m_Path + "\\" + name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        HANDLE hFile = CreateFileA(PathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(hFile);
    }
    void MakeFolder(const std::string& name) const { CreateDirectoryA(PathOf(name).c_str(), nullptr); }

private:
    static void RemoveTree(const std::string& path)
    {
        WIN32_FIND_DATAA entry;
        HANDLE hFind = FindFirstFileA((path + "\\*").c_str(), &entry);
        if (hFind != INVALID_HANDLE_VALUE)
        {
            do
            {
                const std::string name = entry.cFileName;
                // The listing includes . and ..; descending into them would leave the tree or
                // recurse without end.
                if (name == "." || name == "..")
                    continue;
                const std::string full = path + "\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(hFind, &entry));
            FindClose(hFind);
        }
        // A folder can only be removed once empty, so this comes after the loop.
        RemoveDirectoryA(path.c_str());
    }

    std::string m_Path;
};
