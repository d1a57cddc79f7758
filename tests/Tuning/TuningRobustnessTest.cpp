/*
 * Fuzzes the tuning code with lines joined from random grammar tokens and stray bytes. A
 * fixed-seed generator feeds 4000 lines to one loader, the visible filter and a candidate value's
 * typed input. The resulting tree is checked for finite values, then saved and reloaded. Every
 * leaf of the copy is then hit with editing calls at component indices from -2 to one past its
 * end.
 */
#include "TuningStructLoader.h"
#include "Tuning/TuningVisibleFilter.h"

#include "TuningTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
// Pieces of the tuning grammar and bytes that fit nowhere in it.
const char* const kTokens[] = {
    "#", "A", "b_2", "7", ".", " ", "\t", "[]", "[", "]", "1.5", "-", "+", "e", "E", "inf", ";", "<", ",", ">", "(",
    ")", "int", "bool", "Int", "{", "=", "}", "%", "\\", "/", "\r", "\n", "\xff", "\x80", "1e40", "0e999",
    "99999999999", "0.001", "-3", "1e-45", "3.4e38",
};

// Lines are 0 to 14 tokens with no separators, so empty lines and merged tokens such as 'A7' or
// 'inf;' occur.
std::string RandomLine(std::mt19937& random)
{
    std::uniform_int_distribution<size_t> length(0, 14);
    std::uniform_int_distribution<size_t> token(0, sizeof(kTokens) / sizeof(kTokens[0]) - 1);
    std::string line;
    for (size_t n = length(random); n > 0; --n)
        line += kTokens[token(random)];
    return line;
}

void VisitLeaves(TuningControl::CBranch& branch, const std::function<void(TuningControl::CLeaf&)>& visit)
{
    for (auto& b : branch.GetBranches())
        VisitLeaves(b.second, visit);
    for (auto& leaf : branch.GetLeaves())
        visit(leaf.second);
}
}

// Whatever the text, the tree holds finite values only, every editing
// operation stays inside its leaf, and what is saved reads back whole.
TEST(TuningRobustness, RandomLinesNeverBreakTheTree)
{
    std::mt19937 random(20261213);
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    for (int i = 0; i < 4000; ++i)
    {
        std::string line = RandomLine(random);
        // The mode cycles through 0, 1 and 2 so # lines are handled every way; the result is
        // ignored on purpose.
        loader.ParseLine(line, i % 3);
        tuning.GetFilter().SetText(line);

        TuningControl::TDescription d;
        // Each character of the line is typed into the candidate, which is then applied; whatever
        // was typed, the applied value must be finite.
        TuningControl::CValue candidate(0.0f, &d, true);
        for (char c : line)
            candidate.AppendTypedChar(c);
        candidate.ApplyCandidate();
        EXPECT_TRUE(std::isfinite(candidate.GetFloat())) << line;
    }
    tuning.GetFilter().SetText("");

    int leaves = 0;
    VisitLeaves(tuning.GetRoot(), [&](TuningControl::CLeaf& leaf) {
        ++leaves;
        for (TuningControl::CValue& value : leaf.GetValues())
        {
            EXPECT_TRUE(std::isfinite(value.GetFloat()));
            value.MarkUsed();
        }
    });
    // More than ten leaves shows the random lines reached the tree, so the checks that follow are
    // not vacuous.
    EXPECT_GT(leaves, 10);

    const std::string path = TuningTest::TempPath("tuning_random.txt");
    ASSERT_TRUE(tuning.SaveToFile(path));
    TuningControl copy;
    TuningTest::CLogMark mark;
    EXPECT_TRUE(copy.LoadFromFile(path, 2));
    // Only parse-error lines fail the round trip; other log messages, such as duplicate names, are
    // allowed.
    EXPECT_EQ(mark.Messages().find("ошибка описания"), std::string::npos);
    remove(path.c_str());
    remove((path + ".bak1").c_str());

    // Editing reaches no component or entry outside its leaf.
    VisitLeaves(copy.GetRoot(), [&](TuningControl::CLeaf& leaf) {
        leaf.SetExpanded(true);
        int count = static_cast<int>(leaf.GetValues().size());
        // The index c runs from -2 to count inclusive, and EraseValue gets c + 1, so indices below
        // zero and past the end are both exercised.
        for (int c = -2; c <= count; ++c)
        {
            leaf.SetShowEntryName(c, true);
            leaf.StepValue(c, +1);
            leaf.StepValue(c, -1);
            leaf.InsertValue(c);
            leaf.EraseValue(c + 1);
        }
        for (TuningControl::CValue& value : leaf.GetValues())
            value.GetText();
    });
    // Moving down once per line must end on the last line, not past it.
    for (int line = 0; line < copy.GetRoot().GetLineCount(); ++line)
        copy.MoveSelection(1);
    EXPECT_EQ(copy.GetSelectedLine(), copy.GetRoot().GetLineCount() - 1);
}
