#include "Render/DXUtilText.h"

#include "Platform/FormatString.h"

#include <x86gprintrin.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>

namespace
{
// The text, or as much as fits, into a buffer of nDestChars characters,
// zero-terminated; -1 is the text's own length + 1.
template <class TChar>
void CopyCut(TChar* pDest, const std::basic_string<TChar>& text, int nDestChars)
{
    if (nDestChars == -1)
        nDestChars = static_cast<int>(text.size()) + 1;
    if (nDestChars < 1)
        return;
    const size_t nLength = std::min(text.size(), static_cast<size_t>(nDestChars - 1));
    std::copy_n(text.begin(), nLength, pDest);
    pDest[nLength] = TChar(0);
}

std::wstring ToWide(const char* pszText)
{
    std::wstring wide(MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, pszText, -1, &wide[0], static_cast<int>(wide.size()));
    return wide.c_str();
}

// The text in the ANSI code page, whole characters only, at most nMaxBytes
// bytes: a multi-byte code page takes two bytes for some characters.
std::string ToAnsi(const wchar_t* pszText, size_t nMaxBytes)
{
    std::string narrow;
    for (const wchar_t* p = pszText; *p;)
    {
        const int nUnits = IS_HIGH_SURROGATE(p[0]) && IS_LOW_SURROGATE(p[1]) ? 2 : 1;
        char bytes[8];
        const int nBytes = WideCharToMultiByte(CP_ACP, 0, p, nUnits, bytes, sizeof(bytes), nullptr, nullptr);
        if (narrow.size() + static_cast<size_t>(nBytes) > nMaxBytes)
            break;
        narrow.append(bytes, static_cast<size_t>(nBytes));
        p += nUnits;
    }
    return narrow;
}
}

namespace DXUtil
{
void AnsiToWide(wchar_t* pszDest, const char* pszSource, int nDestChars)
{
    if (pszDest && pszSource)
        CopyCut(pszDest, ToWide(pszSource), nDestChars);
}

void WideToAnsi(char* pszDest, const wchar_t* pszSource, int nDestChars)
{
    if (!pszDest || !pszSource)
        return;
    // -1 counts the source's characters, which two-byte characters outgrow.
    if (nDestChars == -1)
        nDestChars = static_cast<int>(std::min<size_t>(wcslen(pszSource), INT_MAX - 1)) + 1;
    if (nDestChars >= 1)
        CopyCut(pszDest, ToAnsi(pszSource, static_cast<size_t>(nDestChars) - 1), nDestChars);
}

void CopyAnsi(char* pszDest, const char* pszSource, int nDestChars)
{
    if (pszDest && pszSource)
        CopyCut(pszDest, std::string(pszSource), nDestChars);
}

HRESULT DebugOut(const char* pszFile, long nLine, HRESULT hr, const char* pszMessage)
{
    OutputDebugStringA(FormatString("%s(%ld): ", pszFile, nLine).c_str());
    OutputDebugStringA(pszMessage);
    if (FAILED(hr))
        OutputDebugStringA(FormatString("(hr=%08lx)\n", static_cast<unsigned long>(hr)).c_str());
    OutputDebugStringA("\n");
    return hr;
}

uint64_t ReadTimeStamp()
{
    return __rdtsc();
}
}
