/*
 * Serves files from one folder on disk. Names are joined to the root set by SetRoot. Open hands
 * out a CDiskFile that Close deletes; Find filters the folder's entries through a regular
 * expression; GetTime reports modification times.
 */
#include "Storage/DiskStorage.h"

#include "DiskFile.h"
#include "NamePattern.h"

#include <windows.h>

#include <sys/stat.h>

namespace Storage
{
void CDiskStorage::SetRoot(const std::string& path)
{
    m_Root = path;
    // An empty root stays empty: names then count from the current folder.
    if (!m_Root.empty() && m_Root.back() != '\\')
        m_Root += '\\';
}

IStorageFile* CDiskStorage::Open(const std::string& name)
{
    // "rb": binary reading, as CDiskFile expects.
    FILE* pFile = fopen((m_Root + name).c_str(), "rb");
    if (!pFile)
        return nullptr;
    // The caller must hand this back to Close, which deletes it.
    return new CDiskFile(pFile);
}

void CDiskStorage::Close(IStorageFile* file)
{
    delete file;
}

bool CDiskStorage::Find(const std::string& pattern, std::vector<std::string>& list)
{
    const CNamePattern namePattern(pattern);
    if (!namePattern.IsValid())
        return false;
    WIN32_FIND_DATAA entry;
    // Lists every entry of the root, folders and "." included; only the pattern filters them.
    HANDLE hFind = FindFirstFileA((m_Root + "*").c_str(), &entry);
    // An unreadable folder reports false and adds nothing.
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    do
    {
        // The pattern is a regular expression matched against the whole name, ignoring case:
        // ".*\.xml" accepts "a.XML".
        if (namePattern.Matches(entry.cFileName))
            list.push_back(entry.cFileName);
    } while (FindNextFileA(hFind, &entry));
    FindClose(hFind);
    return true;
}

int64_t CDiskStorage::GetTime(const std::string& name)
{
    struct _stat64 status = {};
    // A missing or unreadable file reports time 0.
    if (_stat64((m_Root + name).c_str(), &status) != 0)
        return 0;
    return status.st_mtime;
}
}
