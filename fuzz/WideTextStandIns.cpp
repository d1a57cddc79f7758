// The code-page conversions the text parsers reach, for the native fuzz
// build (built with WINE_UNICODE_NATIVE: a WCHAR is Linux's wchar_t here).
// UTF-8 is converted both ways, bad bytes becoming U+FFFD; every other code
// page is taken as Latin-1, with "?" for what it lacks.
#include <cstring>
#include <string>

namespace
{
// Decodes count bytes into one wide unit per character. With a negative length the text runs to
// its nul, and that nul is decoded too, so the result includes the terminator.
std::wstring Decode(UINT codePage, const char* pText, int length)
{
    const size_t count = length < 0 ? std::strlen(pText) + 1 : static_cast<size_t>(length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
    std::wstring units;
    for (size_t i = 0; i < count;)
    {
        const unsigned lead = p[i];
        // Outside UTF-8 each byte is its own code point. In UTF-8 the lead byte gives the number
        // of continuation bytes, and a stray continuation byte (0x80 to 0xBF) gets -1.
        const int extra = codePage != CP_UTF8 || lead < 0x80 ? 0
                          : lead >= 0xF0                     ? 3
                          : lead >= 0xE0                     ? 2
                          : lead >= 0xC0                     ? 1
                                                             : -1;
        // A bad lead, or a sequence cut short by the end, yields U+FFFD and skips just that one
        // byte.
        if (extra < 0 || i + extra >= count)
        {
            units += L'\xFFFD';
            ++i;
            continue;
        }
        // Keeps the lead's payload bits: for C3 A9, 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
        unsigned value = extra == 0 ? lead : lead & (0x3F >> extra);
        bool bValid = true;
        for (int k = 1; k <= extra; ++k)
        {
            bValid = bValid && (p[i + k] & 0xC0) == 0x80;
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        units += bValid && value <= 0x10FFFF ? static_cast<wchar_t>(value) : L'\xFFFD';
        // On a bad continuation only the lead is consumed, so the next byte is read again as a
        // lead.
        i += bValid ? extra + 1 : 1;
    }
    return units;
}

std::string Encode(UINT codePage, const wchar_t* pText, int length)
{
    // As in Decode, a negative length counts and encodes the terminator as well.
    const size_t count = length < 0 ? std::wcslen(pText) + 1 : static_cast<size_t>(length);
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned value = static_cast<unsigned>(pText[i]);
        // Non-UTF-8 pages keep units below 0x100 as one byte and write '?' for the rest. UTF-8
        // takes one to four bytes by range, so 0xE9 becomes C3 A9.
        if (codePage != CP_UTF8)
            bytes += value < 0x100 ? static_cast<char>(value) : '?';
        else if (value < 0x80)
            bytes += static_cast<char>(value);
        else if (value < 0x800)
            bytes += {static_cast<char>(0xC0 | value >> 6), static_cast<char>(0x80 | (value & 0x3F))};
        else if (value < 0x10000)
            bytes += {static_cast<char>(0xE0 | value >> 12), static_cast<char>(0x80 | (value >> 6 & 0x3F)),
                      static_cast<char>(0x80 | (value & 0x3F))};
        else
            bytes += {static_cast<char>(0xF0 | (value >> 18 & 0x07)), static_cast<char>(0x80 | (value >> 12 & 0x3F)),
                      static_cast<char>(0x80 | (value >> 6 & 0x3F)), static_cast<char>(0x80 | (value & 0x3F))};
    }
    return bytes;
}

// The Windows contract: the length needed when there is no room given, zero
// when the room is too small.
template <class TString, class TUnit>
int CopyOut(const TString& result, TUnit* pOut, int room)
{
    const int needed = static_cast<int>(result.size());
    if (room == 0)
        return needed;
    if (room < needed)
        return 0;
    // The output is written only when room is at least needed, and it holds exactly needed units.
    std::memcpy(pOut, result.data(), result.size() * sizeof(TUnit));
    return needed;
}
} // namespace

INT WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR pText, INT length, LPWSTR pOut, INT room)
{
    return CopyOut(Decode(codePage, pText, length), pOut, room);
}

INT WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR pText, INT length, LPSTR pOut, INT room, LPCSTR,
                               LPBOOL pUsedDefault)
{
    if (pUsedDefault)
        *pUsedDefault = FALSE;
    return CopyOut(Encode(codePage, pText, length), pOut, room);
}

BOOL WINAPI GetCPInfo(UINT, LPCPINFO pInfo)
{
    // Every code page is reported as one byte per character with '?' as its default, which matches
    // what Encode writes outside UTF-8.
    std::memset(pInfo, 0, sizeof(*pInfo));
    pInfo->MaxCharSize = 1;
    pInfo->DefaultChar[0] = '?';
    return TRUE;
}
