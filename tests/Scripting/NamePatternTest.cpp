/*
 * Tests CNamePattern, which compiles a pattern text and then matches names against it. The first
 * test runs a table of cases and expects every pattern to match the whole name only. The second
 * test runs very long names through nested repeats. The third test expects each bad pattern to
 * fail to compile with an exact error message, and then to match nothing.
 */
#include "NamePattern.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct PatternCase
{
    const char* pattern;
    const char* name;
    bool bMatches;
};

// Each row holds a pattern, a name and the expected result. "Rock" rejects both "Rock01" and
// "MyRock", so a match must cover the entire name.
const PatternCase kCases[] = {
    {"Rock", "Rock", true},
    {"Rock", "Rock01", false},
    {"Rock", "MyRock", false},
    {"Rock.*", "Rock01", true},
    {"R.ck", "Rack", true},
    {"Rock0[1-3]", "Rock02", true},
    {"Rock0[1-3]", "Rock04", false},
    {"Rock[^0-9]", "RockX", true},
    {"Rock[^0-9]", "Rock5", false},
    {"\\w+_\\d{2}", "Fish_01", true},
    {"\\w+_\\d{2}", "Fish_1", false},
    {"\\W", "_", false},
    {"a\\sb", "a b", true},
    {"(Fish|Rock)0?1", "Fish1", true},
    {"(Fish|Rock)0?1", "Rock01", true},
    {"(?:ab)+", "ababab", true},
    {"(?:ab)+", "aba", false},
    {"a{2,3}", "aaa", true},
    {"a{2,3}", "aaaa", false},
    {"a{2,}", "aaaaaaa", true},
    {"a*?b", "aaab", true},
    {"^Rock$", "Rock", true},
    {"Ro$ck", "Rock", false},
    {"bb\\.01", "bb.01", true},
    {"bb\\.01", "bbx01", false},
    {"[a\\-z]", "-", true},
    {"[]", "a", false},
    {"", "", true},
    {"x*", "", true},
    {"(a|aa)*", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
};

TEST(NamePattern, MatchesWholeNamesOnly)
{
    for (const PatternCase& c : kCases)
    {
        CNamePattern pattern;
        std::string error;
        // ASSERT ends the test at the first pattern that fails to compile, and reports that
        // pattern with its error text.
        ASSERT_TRUE(pattern.Compile(c.pattern, error)) << c.pattern << ": " << error;
        EXPECT_EQ(pattern.Matches(c.name), c.bMatches) << c.pattern << " on " << c.name;
    }
}

TEST(NamePattern, LongNamesAreMatchedWithoutRecursion)
{
    CNamePattern pattern;
    std::string error;
    ASSERT_TRUE(pattern.Compile("(a|b)*c", error));
    // A recursive matcher would need a depth that grows with the length of this million-character
    // name.
    EXPECT_TRUE(pattern.Matches(std::string(1000000, 'a') + "c"));
    ASSERT_TRUE(pattern.Compile("(a*)*b", error));
    EXPECT_FALSE(pattern.Matches(std::string(5000, 'a')));
}

TEST(NamePattern, InvalidAndOversizedPatternsAreRefused)
{
    // The last two rows test limits. Forty '(' go past the nesting depth. Each count in the three
    // nested {100} is allowed on its own, but together they give 1,000,000 copies of 'a'.
    const std::pair<std::string, const char*> cases[] = {
        {"(Rock", "unmatched '('"},
        {"Rock)", "unmatched ')'"},
        {"[abc", "unmatched '['"},
        {"*a", "nothing to repeat"},
        {"a**", "nothing to repeat"},
        {"a{3,1}", "bad repetition range"},
        {"a{x}", "bad repetition count"},
        {"a{2", "bad repetition"},
        {"a{1001}", "repetition count too large"},
        {"[z-a]", "bad class range"},
        {"(?=a)", "look-arounds are not supported"},
        {"(a)\\1", "unsupported escape"},
        {"a\\", "trailing backslash"},
        {std::string(40, '(') + std::string(40, ')'), "groups nested too deep"},
        {"(((a{100}){100}){100})", "pattern too large"},
    };
    for (const auto& [text, reason] : cases)
    {
        CNamePattern pattern;
        std::string error;
        EXPECT_FALSE(pattern.Compile(text, error)) << text;
        EXPECT_EQ(error, reason) << text;
        // After a failed Compile, the pattern must match nothing at all.
        EXPECT_FALSE(pattern.Matches("a")) << text;
    }
}
}
