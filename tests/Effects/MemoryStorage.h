/*
 * Keeps named texts in a vector and serves them through the storage interface for tests. Add
 * appends entries. Open copies the first exact-name match into a new File that reads from its own
 * string, and Close deletes that File. The public counters let a test check that every Open was
 * closed and how often Find ran.
 */
#pragma once
// Files held in memory, found and opened by name like the program's own
// storages: patterns are ECMAScript, case ignored, matched against whole names.

#include "Storage/IStorage.h"

#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

class MemoryStorage : public Storage::IStorage
{
public:
    void Add(const std::string& name, const std::string& text) { m_Files.emplace_back(name, text); }
    // Rewrites every entry with this name, and adds nothing when the name is absent.
    void Replace(const std::string& name, const std::string& text)
    {
        for (auto& file : m_Files)
        {
            if (file.first == name)
                file.second = text;
        }
    }

    Storage::IStorageFile* Open(const std::string& name) override
    {
        for (const auto& file : m_Files)
        {
            if (file.first == name)
            {
                ++m_OpenFiles;
                // The text is copied here, so a later Replace does not change a file that is
                // already open.
                return new File(file.second);
            }
        }
        return nullptr;
    }
    void Close(Storage::IStorageFile* pFile) override
    {
        // Closing null leaves the open count as it was.
        if (pFile)
            --m_OpenFiles;
        delete pFile;
    }
    // Appends to the list without clearing it, and returns true only if this call added a name.
    bool Find(const std::string& pattern, std::vector<std::string>& list) override
    {
        ++m_FindCalls;
        std::regex expression(pattern, std::regex::ECMAScript | std::regex::icase);
        bool bFound = false;
        for (const auto& file : m_Files)
        {
            if (std::regex_match(file.first, expression))
            {
                list.push_back(file.first);
                bFound = true;
            }
        }
        return bFound;
    }

    int m_FindCalls = 0;
    int m_OpenFiles = 0;

private:
    class File : public Storage::IStorageFile
    {
    public:
        explicit File(const std::string& text) : m_Text(text) {}
        uint32_t GetSize() override { return static_cast<uint32_t>(m_Text.size()); }
        bool Read(void* buffer, uint32_t count) override
        {
            // All or nothing: with 10 bytes, position 8 and count 4, 12 exceeds 10, so nothing is
            // copied and the position stays where it was.
            if (m_Position + count > m_Text.size())
                return false;
            memcpy(buffer, m_Text.data() + m_Position, count);
            m_Position += count;
            return true;
        }
        uint32_t Tell() override { return m_Position; }
        void Seek(uint32_t position) override { m_Position = position; }
        const void* GetData(uint32_t count) override
        {
            return m_Position + count <= m_Text.size() ? m_Text.data() + m_Position : nullptr;
        }
        void ReleaseData() override {}

    private:
        std::string m_Text;
        uint32_t m_Position = 0;
    };

    std::vector<std::pair<std::string, std::string>> m_Files;
};
