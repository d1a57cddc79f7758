/*
 * Checks that FormatString returns printf-style output as a std::string, gives an empty string for
 * empty output and for text longer than FORMAT_STRING_MAX, and keeps embedded zero characters.
 */
#include "Platform/FormatString.h"

#include <gtest/gtest.h>

TEST(FormatString, FormatsValues)
{
    EXPECT_EQ(FormatString("Light%i.%s", 3, "Range"), "Light3.Range");
    EXPECT_EQ(FormatString("%.2f|%5s|%c", 2.01f, "ab", 'x'), "2.01|   ab|x");
    EXPECT_EQ(FormatString("%zu%%", static_cast<size_t>(42)), "42%");
}

TEST(FormatString, EmptyResultGivesEmptyString)
{
    EXPECT_EQ(FormatString("%s", ""), "");
}

TEST(FormatString, LongestTextIsWholeAndLongerGivesNothing)
{
    struct Case
    {
        int length;
        bool whole;
    };
    // The limit counts characters without the terminator: exactly FORMAT_STRING_MAX characters
    // still come back whole, and one more gives an empty string rather than a cut one.
    const Case cases[] = {{FORMAT_STRING_MAX - 1, true}, {FORMAT_STRING_MAX, true}, {FORMAT_STRING_MAX + 1, false}, {10000, false}};
    for (const Case& c : cases)
    {
        const std::string text(c.length, 'q');
        const std::string result = FormatString("%s", text.c_str());
        EXPECT_EQ(result, c.whole ? text : std::string()) << "length " << c.length;
    }
}

TEST(FormatString, KeepsEveryFormattedCharacter)
{
    // A %c of zero ends nothing: the text is exactly what was formatted.
    const std::string result = FormatString("a%cb", 0);
    EXPECT_EQ(result, std::string("a\0b", 3));
}
