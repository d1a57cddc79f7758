/*
 * Exercises TuningControl's loading from files, storage and resources, and its saving, using real
 * files in the temporary folder. Each test builds a TuningControl and fills it by loading text or
 * by setting leaves and requesting values. It then checks the tree through branch and leaf lookups
 * and the Describe text, or compares the exact bytes written using ReadBinary. CTempFile owns one
 * such path and deletes it, its .tmp file and .bak1 to .bak6, both before use and when destroyed.
 * CLogMark is compared against the log text each step is expected to write.
 */
#include "Tuning/TuningControl.h"

#include "TuningTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using TuningTest::CLogMark;
using TuningTest::Describe;
using TuningTest::ReadBinary;
using TuningTest::TempPath;
using TuningTest::WriteBinary;

namespace
{
// Resource ids of TuningTest.rc: 108 is what LoadFromResource reads.
const int kShippedResource = 109;
// Load is expected to return true with this id when the file is also absent, as the last test
// checks.
const int kMissingResource = 4321;

// The text holds one line of each kind the loader reads: a leaf with value and step, a leaf with
// range and (int) type, a leaf with named entries, a # leaf, a % expanded line and a parenthesised
// selection.
const char* const kExample = "Fog.Density 0.004840 0.000010\n"
                             "Tuning.Pos.x 10.000000 10.000000 <0.000000, > (int)\n"
                             "ControlledCamera.AspectRatio 1.600000 {AR_4_3 = 1.330000} {AR_16_10 = 1.600000}\n"
                             "#Camera.Aspect_4_3.FOVScale 1.000000\n"
                             "%Tuning.Pos\n"
                             "(Fog.Density)\n";

// Names come out in GetBranches iteration order; the first test expects file order (Fog, Tuning,
// ControlledCamera, Camera), not alphabetical order.
std::vector<std::string> BranchNames(TuningControl::CBranch& branch)
{
    std::vector<std::string> names;
    for (auto& b : branch.GetBranches())
        names.push_back(b.first);
    return names;
}

// A file in the temporary folder, removed with its save companions.
struct CTempFile
{
    std::string path;

    // Cleaning first means a leftover from an earlier run cannot satisfy a read; empty text writes
    // no file, so a test can start from a missing file.
    explicit CTempFile(const char* name, const std::string& text = std::string()) : path(TempPath(name))
    {
        Clean();
        if (!text.empty())
            WriteBinary(path, text);
    }
    ~CTempFile() { Clean(); }
    void Clean() const
    {
        remove(path.c_str());
        remove((path + ".tmp").c_str());
        // Six backup names are removed although saving keeps five, so SaveKeepsFiveBackups can
        // expect .bak6 to read empty.
        for (int i = 1; i <= 6; ++i)
            remove((path + ".bak" + std::to_string(i)).c_str());
    }
};
}

TEST(TuningFile, LoadsTheExampleAndSavesIt)
{
    CTempFile file("tuning_example.txt", kExample);
    TuningControl tuning;
    // Mode 2 makes # lines yield leaves marked unused, as the grammar tests show.
    ASSERT_TRUE(tuning.LoadFromFile(file.path, 2));

    TuningControl::CBranch& root = tuning.GetRoot();
    EXPECT_EQ(BranchNames(root), (std::vector<std::string>{"Fog", "Tuning", "ControlledCamera", "Camera"}));
    EXPECT_TRUE(root.IsExpanded());
    // Fog is expanded although the file has no %Fog line, and the save below writes one.
    EXPECT_TRUE(root.FindChildBranch("Fog")->IsExpanded());
    EXPECT_TRUE(root.FindChildBranch("Tuning")->FindChildBranch("Pos")->IsExpanded());
    EXPECT_EQ(tuning.GetSelection().path, "Fog.Density");
    // The (int) type turns step 10 into step exponent 1 and precision 0.
    EXPECT_EQ(Describe(tuning, "Tuning.Pos.x"), "10 step=1 prec=0 <0,> int");
    EXPECT_EQ(Describe(tuning, "Camera.Aspect_4_3.FOVScale"), "1 step=0 prec=-5 unused");
    TuningControl::CLeaf* aspect = tuning.GetLeafFinder().GetLeaf("ControlledCamera.AspectRatio");
    EXPECT_EQ(aspect->GetValues()[0].GetText(), "AR_16_10");

    // Only these three values are requested, and only the leaf never requested is written back
    // with #.
    tuning.GetValuePtr("Fog.Density");
    tuning.GetValuePtr("Tuning.Pos.x");
    tuning.GetValuePtr("ControlledCamera.AspectRatio");
    ASSERT_TRUE(tuning.SaveToFile(file.path));
    // Values get ten decimals of the stored float (0.00484 becomes 0.0048400001), lines end in CR
    // LF, entries keep their text as read, and % and selection lines end with a space.
    EXPECT_EQ(ReadBinary(file.path),
              "Fog.Density 0.0048400001 0.0000100000\r\n"
              "Tuning.Pos.x 10.0000000000 10.0000000000 <0.0000000000, > (int)\r\n"
              "ControlledCamera.AspectRatio 1.6000000238 {AR_4_3 = 1.330000} {AR_16_10 = 1.600000}\r\n"
              "#Camera.Aspect_4_3.FOVScale 1.0000000000\r\n"
              "%Fog \r\n"
              "%Tuning.Pos \r\n"
              "(Fog.Density) \r\n");
    // The first backup holds the file's bytes exactly as they were before this save.
    EXPECT_EQ(ReadBinary(file.path + ".bak1"), kExample);
}

TEST(TuningFile, SavedFileReadsBack)
{
    CTempFile file("tuning_roundtrip.txt");
    TuningControl tuning;
    TuningControl::TDescription d;
    d.isVector = true;
    d.stepExponent = -3;
    d.hasMaximum = true;
    d.maximum = 4;
    d.precisionExponent = -2;
    d.entries = {{"Low", 0.25f}};
    // The third component 2e-11 reads back as 0 because ten decimals cannot hold it, giving
    // 0.25;1.5;0 below.
    tuning.GetRoot().SetLeaf({"Vec", "Tor"}, d, {0.25f, 1.5f, 2e-11f});
    tuning.GetRoot().FindLeaf({"Vec", "Tor"})->SetExpanded(true);
    tuning.GetValuePtr("Vec.Tor");
    *tuning.GetValuePtrWithDefault("Flags.On", 1.0f) = 1.0f;
    *tuning.GetValuePtr("Far") = std::numeric_limits<float>::infinity();
    tuning.GetRoot().SetExpanded(true);
    tuning.SelectPath({"Vec", "Tor"}, 1);
    ASSERT_TRUE(tuning.SaveToFile(file.path));

    TuningControl copy;
    CLogMark mark;
    ASSERT_TRUE(copy.LoadFromFile(file.path, 2));
    // An empty log means the loader accepted every saved line, including the infinite value, the
    // vector, its maximum and its entry.
    EXPECT_EQ(mark.Messages(), "");
    EXPECT_EQ(Describe(copy, "Vec.Tor"), "0.25;1.5;0 step=-3 prec=-2 <,4> vector {Low=0.25}");
    EXPECT_EQ(Describe(copy, "Flags.On"), "1 step=0 prec=-5");
    // The infinite value reads back as 0, matching how 'inf' parses in the grammar tests.
    EXPECT_EQ(Describe(copy, "Far"), "0 step=0 prec=-5");
    EXPECT_TRUE(copy.GetRoot().FindLeaf({"Vec", "Tor"})->IsExpanded());
    // The selected component is not kept, only the path.
    EXPECT_EQ(copy.GetSelection().path, "Vec.Tor");
}

TEST(TuningFile, SaveKeepsFiveBackups)
{
    CTempFile file("tuning_backups.txt");
    TuningControl tuning;
    float* value = tuning.GetValuePtr("Save");
    // Values 0 to 6 are saved in turn. Afterwards the file holds 6 and .bak1 to .bak5 hold 5 down
    // to 1, so value 0 is no longer kept.
    for (int i = 0; i < 7; ++i)
    {
        *value = static_cast<float>(i);
        ASSERT_TRUE(tuning.SaveToFile(file.path));
    }
    EXPECT_EQ(ReadBinary(file.path), "Save 6.0000000000\r\n");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ReadBinary(file.path + ".bak" + std::to_string(i)), "Save " + std::to_string(6 - i) + ".0000000000\r\n");
    EXPECT_EQ(ReadBinary(file.path + ".bak6"), "");
    EXPECT_EQ(ReadBinary(file.path + ".tmp"), "");

    TuningControl other;
    // A path inside a folder that does not exist makes SaveToFile return false.
    EXPECT_FALSE(other.SaveToFile(TempPath("no_such_folder\\values.txt")));
}

TEST(TuningFile, LoadFromFileReportsBadLinesAndGoesOn)
{
    // The first line is 1023 bytes and arrives alone; the rest of it is
    // the next piece.
    std::string longLine = "A.B 1" + std::string(1018, ' ') + "C.D 2\n";
    CTempFile file("tuning_bad_lines.txt", longLine + "bad\r\nE.F 3\n");
    TuningControl tuning;
    CLogMark mark;
    // The load returns false for the bad line but keeps going, so E.F after it is still present.
    EXPECT_FALSE(tuning.LoadFromFile(file.path, 2));
    EXPECT_EQ(mark.Messages(), "ошибка описания параметра в строке 3 'bad\r\n'\n");
    EXPECT_EQ(Describe(tuning, "A.B"), "1 step=0 prec=-5");
    EXPECT_EQ(Describe(tuning, "C.D"), "2 step=0 prec=-5");
    EXPECT_EQ(Describe(tuning, "E.F"), "3 step=0 prec=-5");

    CLogMark missing;
    const std::string path = TempPath("no_such_tuning_file.txt");
    EXPECT_FALSE(tuning.LoadFromFile(path, 2));
    EXPECT_EQ(missing.Messages(), "ERROR: File '" + path + "' not found\n");
    // The root stays expanded after a load that could not open its file.
    EXPECT_TRUE(tuning.GetRoot().IsExpanded());
}

TEST(TuningFile, ResourceLoadStopsAtTheFirstBadLine)
{
    // Both loaders face the same expectations: the text stops loading at its broken line without
    // logging anything.
    const std::function<bool(TuningControl&)> loaders[] = {
        [](TuningControl& t) { return t.LoadFromResource(); },
        [](TuningControl& t) { return t.LoadFromStorage("TuningResource.txt", 2); },
    };
    for (const auto& load : loaders)
    {
        TuningControl tuning;
        CLogMark mark;
        EXPECT_FALSE(load(tuning));
        EXPECT_EQ(mark.Messages(), "");
        EXPECT_EQ(Describe(tuning, "Fog.Density"), "0.00484 step=-5 prec=-5");
        EXPECT_EQ(Describe(tuning, "Camera.Aspect_4_3.FOVScale"), "1 step=0 prec=-5 unused");
        // After.Broken comes after the broken line, so it must be absent.
        EXPECT_EQ(Describe(tuning, "After.Broken"), "none");
        EXPECT_TRUE(tuning.GetRoot().FindChildBranch("Tuning")->FindChildBranch("Pos")->IsExpanded());
        EXPECT_EQ(tuning.GetSelection().path, "Fog.Density");
    }
}

TEST(TuningFile, LoadPrefersTheFileThenTheResource)
{
    {
        CTempFile file("tuning_load.txt", "A 1\nbroken\nB 2\n");
        TuningControl tuning;
        CLogMark mark;
        EXPECT_FALSE(tuning.Load(file.path, kShippedResource, 2));
        EXPECT_EQ(mark.Messages(), "");
        EXPECT_TRUE(tuning.HasValue("A"));
        EXPECT_FALSE(tuning.HasValue("B"));
        EXPECT_FALSE(tuning.HasValue("EnableControl"));
    }

    // The program's own tuning values parse whole.
    TuningControl shipped;
    CLogMark mark;
    // With no file present, the resource text is read and must parse to the end.
    EXPECT_TRUE(shipped.Load(TempPath("no_such_tuning_file.txt"), kShippedResource, 2));
    EXPECT_EQ(mark.Messages(), "");
    EXPECT_EQ(*shipped.GetValuePtr("EnableControl"), 0.0f);
    EXPECT_EQ(*shipped.GetValuePtr("Tuning.EnableDraw"), 1.0f);
    EXPECT_FALSE(shipped.HasValue("Tuning.FontScale"));
    EXPECT_EQ(shipped.GetSelection().path, "Tuning.EnableDraw");

    TuningControl nothing;
    EXPECT_TRUE(nothing.Load(TempPath("no_such_tuning_file.txt"), kMissingResource, 2));
}
