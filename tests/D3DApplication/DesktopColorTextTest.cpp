#include "DesktopColorText.h"

#include <gtest/gtest.h>

// The saved desktop colour is read back from the registry, where anything
// may have been written over it: what does not read as "R G B" is refused
// and leaves the colour alone.
TEST(DesktopColorText, ReadsBackWhatItWritesAndRefusesTheRest)
{
    const COLORREF kUnset = RGB(1, 2, 3);
    struct Case
    {
        const char* text;
        bool bRead;
        COLORREF color;
    };
    const Case kCases[] = {
        {"16 0 16", true, RGB(16, 0, 16)},
        {"255 255 255", true, RGB(255, 255, 255)},
        {" 0\t128  64 ", true, RGB(0, 128, 64)},
        {"256 0 0", false, kUnset},
        {"0 0 99999999999999999999999", false, kUnset},
        {"-1 0 0", false, kUnset},
        {"0 0", false, kUnset},
        {"0 0 0 0", false, kUnset},
        {"0 0 0x10", false, kUnset},
        {"weed", false, kUnset},
        {"", false, kUnset},
    };
    for (const Case& c : kCases)
    {
        COLORREF color = kUnset;
        EXPECT_EQ(ParseDesktopColorText(c.text, color), c.bRead) << c.text;
        EXPECT_EQ(color, c.color) << c.text;
        if (c.bRead)
            EXPECT_EQ(DesktopColorText(color), DesktopColorText(c.color)) << c.text;
    }
    COLORREF color = kUnset;
    EXPECT_FALSE(ParseDesktopColorText(std::string("0 0 0\0 5", 8), color)) << "a text with a NUL";
    EXPECT_TRUE(ParseDesktopColorText(DesktopColorText(RGB(200, 7, 99)), color));
    EXPECT_EQ(color, RGB(200, 7, 99));
}
