#pragma once
// A whole file's text, read while another process may still write it.

#include <windows.h>

#include <string>

// False, with the text empty, when the file cannot be opened.
inline bool ReadFileText(const std::string& path, std::string& text)
{
    text.clear();
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    text.resize(GetFileSize(hFile, nullptr));
    DWORD nRead = 0;
    ReadFile(hFile, &text[0], static_cast<DWORD>(text.size()), &nRead, nullptr);
    CloseHandle(hFile);
    text.resize(nRead);
    return true;
}
