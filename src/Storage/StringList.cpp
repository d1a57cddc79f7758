/*
 * Builds lists of text lines from playlist files, from playlist text and from files read through
 * the main storage, and gives indexed access, joining and saving. LoadPlaylist reads the file line
 * by line and passes the text and the list's folder to ParsePlaylist, which keeps only entries
 * whose file exists.
 */
#include "Storage/StringList.h"

#include "Storage/MainStorage.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"

#include <windows.h>

#include <fstream>

namespace
{
// A list-file line holds at most this many characters and its zero.
constexpr std::streamsize MAX_PLAYLIST_LINE = 2023;

bool PathExists(const std::string& path)
{
    // Any attribute answer counts, so a folder's name also passes.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
}

bool StringList::LoadPlaylist(std::string path)
{
    // The folder keeps its trailing backslash so entries can be appended directly. Without a
    // backslash it is empty, and entries are tried as written.
    size_t slash = path.rfind('\\');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    std::string text;
    std::ifstream in(path);
    char line[MAX_PLAYLIST_LINE];
    // A longer line fails the read and ends the list there.
    while (in.getline(line, MAX_PLAYLIST_LINE))
    {
        text += line;
        text += '\n';
    }
    return ParsePlaylist(folder, text);
}

bool StringList::ParsePlaylist(std::string folder, std::string text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty() || entry[0] == '#')
            continue;
        if (PathExists(folder + entry))
            m_Strings.push_back(folder + entry);
        else if (PathExists(entry))
            m_Strings.push_back(entry);
    }
    return !m_Strings.empty();
}

void StringList::LoadStringsFile(const std::string& fileName, StringList& target)
{
    Storage::CMainStorage* pStorage = GetMainStorage();
    Storage::IStorageFile* pFile = pStorage->Open(fileName);
    // A missing file and an empty file both count as failure and leave the target untouched.
    uint32_t size = pFile ? pFile->GetSize() : 0;
    std::string content(size, '\0');
    if (size > 0)
        pFile->Read(&content[0], size);
    pStorage->Close(pFile);
    if (size == 0)
    {
        LogPrintf(&g_MainLog, "Error: Failed to open strings file name \"%s\".\n", fileName.c_str());
        return;
    }

    target.m_Strings.clear();
    size_t start = 0;
    for (;;)
    {
        // A "\r\n" pair yields an empty line between its two characters, and text ending in a
        // break yields a final empty line.
        size_t end = content.find_first_of("\r\n", start);
        target.m_Strings.push_back(content.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

int StringList::Count() const
{
    return static_cast<int>(m_Strings.size());
}

std::string StringList::GetString(int index) const
{
    if (index < 0 || index >= Count())
        return std::string();
    return m_Strings[index];
}

void StringList::Add(const std::string& text)
{
    m_Strings.push_back(text);
}

void StringList::RemoveAt(int index)
{
    if (index >= 0 && index < Count())
        m_Strings.erase(m_Strings.begin() + index);
}

void StringList::JoinLines(std::string& out) const
{
    for (const std::string& text : m_Strings)
        out += text + "\n";
}

void StringList::SaveToFile(const std::string& path) const
{
    std::ofstream out(path);
    for (const std::string& text : m_Strings)
        out << text << std::endl;
}
