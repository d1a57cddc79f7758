#pragma once
// Image files written byte by byte for the texture tests: an uncompressed
// 32-bit TGA with alpha, DXT1 DDS files with a mip chain and an A8R8G8B8
// cube DDS.

#include <cstdint>
#include <string>
#include <vector>

namespace TestImages
{
inline void PutU16(std::string& s, size_t at, uint32_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void PutU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Every texel the same BGRA colour; top-left origin.
inline std::string Tga(uint16_t width, uint16_t height, uint32_t argb)
{
    std::string s(18, '\0');
    s[2] = 2; // uncompressed true colour
    PutU16(s, 12, width);
    PutU16(s, 14, height);
    s[16] = 32;
    s[17] = 0x28; // 8 alpha bits, top-left origin
    for (uint32_t i = 0; i < uint32_t(width) * height; ++i)
    {
        std::string texel(4, '\0');
        PutU32(texel, 0, argb);
        s += texel;
    }
    return s;
}

inline std::string DdsHeader(uint32_t width, uint32_t height, uint32_t levels, bool cube, const char* fourCC)
{
    std::string s(128, '\0');
    s.replace(0, 4, "DDS ");
    PutU32(s, 4, 124);
    PutU32(s, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
    PutU32(s, 12, height);
    PutU32(s, 16, width);
    PutU32(s, 28, levels);
    PutU32(s, 76, 32);
    if (fourCC)
    {
        PutU32(s, 80, 0x4);
        s.replace(84, 4, fourCC);
    }
    else
    {
        PutU32(s, 80, 0x40 | 0x1);
        PutU32(s, 88, 32);
        PutU32(s, 92, 0x00FF0000);
        PutU32(s, 96, 0x0000FF00);
        PutU32(s, 100, 0x000000FF);
        PutU32(s, 104, 0xFF000000);
    }
    PutU32(s, 108, 0x1000 | (levels > 1 ? 0x400008 : 0) | (cube ? 0x8 : 0));
    if (cube)
        PutU32(s, 112, 0x200 | 0xFC00);
    return s;
}

// A square DXT1 file with a full mip chain; level L is filled with colour565[L % n].
inline std::string Dxt1(uint32_t edge, uint32_t levels, const std::vector<uint16_t>& colour565)
{
    std::string s = DdsHeader(edge, edge, levels, false, "DXT1");
    for (uint32_t level = 0, size = edge; level < levels; ++level, size = size > 1 ? size / 2 : 1)
    {
        uint32_t blocks = ((size + 3) / 4) * ((size + 3) / 4);
        std::string block(8, '\0');
        PutU16(block, 0, colour565[level % colour565.size()]);
        PutU16(block, 2, colour565[level % colour565.size()]);
        for (uint32_t b = 0; b < blocks; ++b)
            s += block;
    }
    return s;
}

// A one-level A8R8G8B8 cube; face f is filled with argb[f].
inline std::string CubeDds(uint32_t edge, const uint32_t (&argb)[6])
{
    std::string s = DdsHeader(edge, edge, 1, true, nullptr);
    for (uint32_t face = 0; face < 6; ++face)
    {
        std::string texel(4, '\0');
        PutU32(texel, 0, argb[face]);
        for (uint32_t i = 0; i < edge * edge; ++i)
            s += texel;
    }
    return s;
}
}
