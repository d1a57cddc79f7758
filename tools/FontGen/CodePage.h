#pragma once
// The Windows code pages of the bitmap fonts: which character each byte of
// 0x20..0x7E and 0xC0..0xFF stands for.

#include <cstdint>
#include <vector>

struct TCodePoint
{
    uint8_t code;       // the code-page byte the font indexes by
    char32_t character; // the Unicode character drawn for it
};

// The bytes a font carries, in ascending order; empty for a code page we
// do not make fonts for (1252 and 1251 only).
std::vector<TCodePoint> GetFontCharacters(unsigned codePage);
