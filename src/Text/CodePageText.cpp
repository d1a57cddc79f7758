/*
 * Converts text between UTF-8, the system ANSI code page, UTF-16 and any given code page, passing
 * through UTF-16 with the Windows conversion calls. A null, empty or unconvertible input gives an
 * empty string.
 */
#include "Text/CodePageText.h"

#include <windows.h>

namespace
{
std::wstring ToWide(const char* text, UINT codePage)
{
    if (!text || !*text)
        return std::wstring();
    // The first call measures and the second converts. With length -1 the count includes the
    // terminator, which the resize drops.
    int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length) != length)
        return std::wstring();
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}
} // namespace

std::wstring Utf8ToWide(const char* text)
{
    return ToWide(text, CP_UTF8);
}

std::string WideToCodepage(const std::wstring& text, unsigned codePage)
{
    if (text.empty())
        return std::string();
    // For a target other than UTF-8, characters the code page lacks become its default character.
    int length = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(codePage, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr) != length)
        return std::string();
    bytes.resize(static_cast<size_t>(length) - 1);
    return bytes;
}

std::string AnsiToUtf8(const char* text)
{
    return WideToCodepage(ToWide(text, CP_ACP), CP_UTF8);
}

std::string Utf8ToCodepage(const char* text, unsigned codePage)
{
    return WideToCodepage(Utf8ToWide(text), codePage);
}
