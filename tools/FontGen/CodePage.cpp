#include "CodePage.h"

std::vector<TCodePoint> GetFontCharacters(unsigned codePage)
{
    // In both pages the upper quarter is one run of Unicode: Latin-1 for
    // 1252, the basic Cyrillic alphabet (А..я) for 1251.
    char32_t upperBase;
    if (codePage == 1252)
        upperBase = 0x00C0;
    else if (codePage == 1251)
        upperBase = 0x0410;
    else
        return {};

    std::vector<TCodePoint> characters;
    for (unsigned c = 0x20; c <= 0x7E; ++c)
        characters.push_back({static_cast<uint8_t>(c), static_cast<char32_t>(c)});
    for (unsigned c = 0xC0; c <= 0xFF; ++c)
        characters.push_back({static_cast<uint8_t>(c), upperBase + (c - 0xC0)});
    return characters;
}
