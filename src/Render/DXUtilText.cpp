#include "Render/DXUtilText.h"

#include "Platform/FormatString.h"

#include <x86gprintrin.h>

#include <algorithm>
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

std::string ToAnsi(const wchar_t* pszText)
{
    std::string narrow(WideCharToMultiByte(CP_ACP, 0, pszText, -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_ACP, 0, pszText, -1, &narrow[0], static_cast<int>(narrow.size()), nullptr, nullptr);
    return narrow.c_str();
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
    if (pszDest && pszSource)
        CopyCut(pszDest, ToAnsi(pszSource), nDestChars);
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
