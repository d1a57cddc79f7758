/*
 * Checks the one-line grammar of CStructLoader::ParseLine on its own. Each case builds a fresh
 * TuningControl and a loader over its root, feeds one line with a mode, and compares the return
 * value, the captured log and Describe of one leaf. A line can be accepted and still log
 * EndCheck's message when unexpected text follows its last element. The later tests cover how the
 * mode treats # lines, what a repeated name does, the % and parenthesis lines, and whether a
 * failed line leaves state behind for the next one.
 */
#include "TuningStructLoader.h"

#include "TuningTestSupport.h"

#include <gtest/gtest.h>

using TuningTest::CLogMark;
using TuningTest::Describe;

namespace
{
// Logged when a line without [] carries several values; the case 'A.B 1; 2' keeps the last value,
// 2.
const char* const kNonVector = "Ошибка файла настроек: невекторный параметр содержит более одного значения.\n";
// Logged for a type name other than int, bool or float; the leaf keeps precision -5.
const char* const kUnknownType = "Ошибка файла настроек: неизвестный тип параметра: Int \n";

// The column is the position right after the last fully accepted element, counting from 1 with
// tabs jumping to the next stop of 4. For example, in 'Name\t1 x' the tab after column 4 moves to
// 9, '1' sits at 9, and the column is 10.
std::string EndCheck(unsigned column)
{
    return "Get : Error: Expected command or object tag [Line: 1; Column: " + std::to_string(column) + "]\n";
}
}

TEST(TuningLineGrammar, LeafLines)
{
    // Cases pair one input line with everything ParseLine is expected to produce from it.
    struct Case
    {
        std::string line;
        bool accepted;
        const char* name;     // the leaf to describe
        std::string leaf;     // Describe() of it afterwards
        std::string messages; // the log lines the line wrote
    };
    // Rules these cases pin down: inf is stored as 0, while -inf, INF and numbers a float cannot
    // hold are rejected. A value needs a digit before its dot. A step becomes a rounded base-10
    // exponent (0.001 gives -3, 100 gives 2, 0.5 gives 0, -1 gives 0). The range must come before
    // the type. A parenthesised precision is stored as far as it was read (3 from '(3.5)').
    // Comment lines start with //, ; or a backslash, and a lone space or tab is rejected.
    const Case cases[] = {
        // Names.
        {"A.B 1", true, "A.B", "1 step=0 prec=-5", ""},
        {"A . B 1", true, "A.B", "1 step=0 prec=-5", ""},
        {"4A.5 1", true, "4A.5", "1 step=0 prec=-5", ""},
        {"Camera.Aspect_4_3.FOVScale 1.000000", true, "Camera.Aspect_4_3.FOVScale", "1 step=0 prec=-5", ""},
        {"Name", false, "Name", "none", ""},
        {"A..B 1", false, "A..B", "none", ""},
        {"N\xC3\xA4me 1", false, "N", "none", ""},
        // Values and vectors.
        {"A.B 1; 2", true, "A.B", "2 step=0 prec=-5", kNonVector},
        {"A.B[] 1; 2; 3", true, "A.B", "1;2;3 step=0 prec=-5 vector", ""},
        {"A.B [] 1;2", true, "A.B", "1;2 step=0 prec=-5 vector", ""},
        {"A.B[ ] 1", false, "A.B", "none", ""},
        {"A.B inf", true, "A.B", "0 step=0 prec=-5", ""},
        {"A.B -inf", false, "A.B", "none", ""},
        {"A.B INF", false, "A.B", "none", ""},
        {"A.B 1; inf", true, "A.B", "1 step=0 prec=-5", EndCheck(6)},
        {"A.B 1e3", true, "A.B", "1000 step=0 prec=-5", ""},
        {"A.B 1 <.5, 5.>", true, "A.B", "1 step=0 prec=-5 <0.5,5>", ""},
        {"A.B .5", false, "A.B.5", "none", ""}, // the dot continues the name
        {"A.B -0.25", true, "A.B", "-0.25 step=0 prec=-5", ""},
        {"A.B 1e", false, "A.B", "none", ""},
        {"A.B .", false, "A.B", "none", ""},
        {"A.B - 1", false, "A.B", "none", ""},
        // Numbers float cannot hold are no numbers.
        {"A.B 1e39", false, "A.B", "none", ""},
        {"A.B 0e999", false, "A.B", "none", ""},
        {"A.B 1 1e39", true, "A.B", "1 step=0 prec=-5", EndCheck(6)},
        // Steps.
        {"A.B 1 0.5", true, "A.B", "1 step=0 prec=-5", ""},
        {"A.B 1 -1", true, "A.B", "1 step=0 prec=-5", ""},
        {"A.B 1 0.001", true, "A.B", "1 step=-3 prec=-5", ""},
        {"A.B 1 100", true, "A.B", "1 step=2 prec=-5", ""},
        {"A.B 1 2 3", true, "A.B", "1 step=0 prec=-5", EndCheck(8)},
        // Ranges.
        {"A.B 1 <, 5>", true, "A.B", "1 step=0 prec=-5 <,5>", ""},
        {"A.B 1 < 0 , 2 >", true, "A.B", "1 step=0 prec=-5 <0,2>", ""},
        {"A.B 1 <,>", true, "A.B", "1 step=0 prec=-5", ""},
        {"A.B 1 <>", true, "A.B", "1 step=0 prec=-5", EndCheck(6)},
        {"A.B 1 <0, 1", true, "A.B", "1 step=0 prec=-5 <0,1>", EndCheck(6)},
        {"Tuning.Pos.x 10.000000 10.000000 <0.000000, > (int)", true, "Tuning.Pos.x", "10 step=1 prec=0 <0,> int", ""},
        // Types and precisions.
        {"A.B 1 (-3)", true, "A.B", "1 step=0 prec=-3", ""},
        {"A.B 1 (int)", true, "A.B", "1 step=0 prec=0 int", ""},
        {"A.B 1 0.01 (bool)", true, "A.B", "1 step=0 prec=0 bool", ""},
        {"A.B 1 (float)", true, "A.B", "1 step=0 prec=-5", ""},
        {"A.B 1 (Int)", true, "A.B", "1 step=0 prec=-5", kUnknownType},
        {"A.B 1 (Int", true, "A.B", "1 step=0 prec=-5", std::string(kUnknownType) + EndCheck(6)},
        {"A.B 1 (-3", true, "A.B", "1 step=0 prec=-3", EndCheck(6)},
        {"A.B 1 (3.5)", true, "A.B", "1 step=0 prec=3", EndCheck(6)},
        {"A.B 1 (99999999999)", true, "A.B", "1 step=0 prec=-5", EndCheck(6)},
        {"A.B 1 (int) <0, 1>", true, "A.B", "1 step=0 prec=0 int", EndCheck(12)},
        // Entries.
        {"ControlledCamera.AspectRatio 1.600000 {AR_4_3 = 1.330000} {AR_5_4 = 1.250000}", true,
         "ControlledCamera.AspectRatio", "1.6 step=0 prec=-5 {AR_4_3=1.33} {AR_5_4=1.25}", ""},
        {"A.B 1 {E = 2} {F = x}", true, "A.B", "1 step=0 prec=-5 {E=2}", EndCheck(14)},
        {"A.B 1 {4E = 2}", true, "A.B", "1 step=0 prec=-5", EndCheck(6)},
        // The unused mark.
        {"#A.B 1", true, "A.B", "1 step=0 prec=-5 unused", ""},
        {"# A.B 1", true, "A.B", "1 step=0 prec=-5 unused", ""},
        {"# note", false, "note", "none", ""},
        // What follows the elements; columns count from 1, tabs stop every 4.
        {"A.B 1 // note", true, "A.B", "1 step=0 prec=-5", EndCheck(6)},
        {"Name\t1 x", true, "Name", "1 step=0 prec=-5", EndCheck(10)},
        {"\tName 1 x", true, "Name", "1 step=0 prec=-5", EndCheck(11)},
        {"A\t\t1 x", true, "A", "1 step=0 prec=-5", EndCheck(10)},
        {"A.B\t1 x", true, "A.B", "1 step=0 prec=-5", EndCheck(6)},
        // A lone CR starts a new line of the position; CR LF counts once.
        {"A.B\r1 x", true, "A.B", "1 step=0 prec=-5",
         "Get : Error: Expected command or object tag [Line: 2; Column: 2]\n"},
        {"A.B\r\n1 x", true, "A.B", "1 step=0 prec=-5",
         "Get : Error: Expected command or object tag [Line: 2; Column: 2]\n"},
        {"Name 1.0 garbage", true, "Name", "1 step=0 prec=-5", EndCheck(9)},
        {"Fog.Density 0.5 0.01 word", true, "Fog.Density", "0.5 step=-2 prec=-5", EndCheck(21)},
        {"Name 1.0\r", true, "Name", "1 step=0 prec=-5", ""},
        {"Name 1.0 \t \r\n", true, "Name", "1 step=0 prec=-5", ""},
        // Comments and blanks.
        {"// note", true, "note", "none", ""},
        {"; A.B 1", true, "A.B", "none", ""},
        {"\\ A.B 1", true, "A.B", "none", ""},
        {"  // indented", true, "indented", "none", ""},
        {" ", false, "A", "none", ""},
        {"\t", false, "A", "none", ""},
        {"", true, "A", "none", ""},
        {"\r", true, "A", "none", ""},
        {"\n A.B 1", true, "A.B", "none", ""},
    };
    for (const Case& c : cases)
    {
        TuningControl tuning;
        TuningControl::CStructLoader loader(&tuning.GetRoot());
        CLogMark mark;
        // The line is streamed into each failure message so a failing case names itself.
        EXPECT_EQ(loader.ParseLine(c.line, 2), c.accepted) << c.line;
        EXPECT_EQ(mark.Messages(), c.messages) << c.line;
        EXPECT_EQ(Describe(tuning, c.name), c.leaf) << c.line;
    }
}

TEST(TuningLineGrammar, UnusedMarkByMode)
{
    struct Case
    {
        int mode;
        std::string leaf;
    };
    // Mode 0 drops # lines, mode 1 loads them as plain leaves, and modes 2 and 7 keep the unused
    // mark.
    const Case cases[] = {{0, "none"}, {1, "1 step=0 prec=-5"}, {2, "1 step=0 prec=-5 unused"}, {7, "1 step=0 prec=-5 unused"}};
    for (const Case& c : cases)
    {
        TuningControl tuning;
        TuningControl::CStructLoader loader(&tuning.GetRoot());
        EXPECT_TRUE(loader.ParseLine("#A.B 1", c.mode));
        EXPECT_EQ(Describe(tuning, "A.B"), c.leaf) << "mode " << c.mode;
    }
}

TEST(TuningLineGrammar, SecondLineReplacesTheLeaf)
{
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    tuning.GetValuePtr("A.B");
    CLogMark mark;
    // A.B already exists from GetValuePtr, so each line logs the non-unique-name message. The
    // second line replaces the leaf whole: the first line's step and range are gone, and A keeps
    // only one leaf.
    EXPECT_TRUE(loader.ParseLine("A.B 1 0.01 <0, 2>", 2));
    EXPECT_TRUE(loader.ParseLine("A.B[] 3; 4 (int)", 2));
    EXPECT_EQ(mark.Messages(), "ошибка файла настроек: неуникальное имя параметра ...A.B\n"
                               "ошибка файла настроек: неуникальное имя параметра ...A.B\n");
    EXPECT_EQ(Describe(tuning, "A.B"), "3;4 step=0 prec=0 int vector");
    EXPECT_EQ(tuning.GetRoot().FindChildBranch("A")->GetLeaves().size(), 1u);
}

TEST(TuningLineGrammar, ExpandedAndSelectionLines)
{
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    // A % line accepts a branch or a leaf and ignores trailing words or []. An unknown path is
    // accepted without creating branches, and the last parenthesised line sets the selection.
    const char* const lines[] = {
        "Tuning.Pos.x 1", "Tuning.Color[] 1; 2", "%Tuning.Pos extra words", "%Tuning.Color []",
        "%No.Such.Branch", "(Tuning.Pos.x) ", "(Tuning.Color) trailing",
    };
    CLogMark mark;
    for (const char* line : lines)
        EXPECT_TRUE(loader.ParseLine(line, 2)) << line;
    EXPECT_EQ(mark.Messages(), "");

    TuningControl::CBranch* t = tuning.GetRoot().FindChildBranch("Tuning");
    EXPECT_FALSE(t->IsExpanded());
    EXPECT_TRUE(t->FindChildBranch("Pos")->IsExpanded());
    EXPECT_TRUE(t->FindChildLeaf("Color")->IsExpanded());
    EXPECT_EQ(tuning.GetRoot().FindChildBranch("No"), nullptr);
    EXPECT_EQ(loader.GetSelectedPath(), (TuningControl::TParts{"Tuning", "Color"}));

    // Rejected forms leave the selection alone.
    const char* const bad[] = {"(Tuning.Color[])", "(Tuning.Pos", "()", "% ", "%[]"};
    // These are rejected: a selection with [] or without its closing bracket, an empty selection,
    // and % with no usable name.
    for (const char* line : bad)
        EXPECT_FALSE(loader.ParseLine(line, 2)) << line;
    EXPECT_EQ(loader.GetSelectedPath(), (TuningControl::TParts{"Tuning", "Color"}));
}

TEST(TuningLineGrammar, StateDoesNotLeakBetweenLines)
{
    TuningControl tuning;
    TuningControl::CStructLoader loader(&tuning.GetRoot());
    // A line that fails after reading a name, a value, a step and a vector
    // mark leaves nothing behind for the next one.
    EXPECT_FALSE(loader.ParseLine("#Bad.Name[] x", 2));
    // If the name from this failed line stayed in the loader, 'Next 5' would land under
    // Half.Way.Next.
    EXPECT_FALSE(loader.ParseLine("Half.Way", 2));
    EXPECT_TRUE(loader.ParseLine("Next 5", 2));
    EXPECT_EQ(Describe(tuning, "Next"), "5 step=0 prec=-5");
    EXPECT_FALSE(tuning.HasValue("Half.Way.Next"));
}
