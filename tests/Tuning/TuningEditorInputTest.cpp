/*
 * Tests typed input on a single value and the text of the visible filter. A value collects
 * characters through AppendTypedChar. ApplyCandidate parses them, applies whatever number it can
 * read, clears the typed text and stops showing an entry name. The filter's SetText splits its
 * text into patterns, rewrites the text from them, and marks which branches and leaves stay
 * visible and which are expanded.
 */
#include "Tuning/TuningVisibleFilter.h"

#include <gtest/gtest.h>

TEST(TuningValueCandidate, TypedTexts)
{
    struct Case
    {
        const char* typed;
        int type;
        float maximum; // 0: none
        bool full;
        float value; // the value afterwards; it starts at 9
    };
    const Case cases[] = {
        {"12.5", TuningControl::VALUE_FLOAT, 0, true, 12.5f},
        {"  3", TuningControl::VALUE_FLOAT, 0, true, 3},
        {"3 ", TuningControl::VALUE_FLOAT, 0, false, 3},
        {"12.5x", TuningControl::VALUE_FLOAT, 0, false, 12.5f},
        {"x12", TuningControl::VALUE_FLOAT, 0, false, 9},
        {"-", TuningControl::VALUE_FLOAT, 0, false, 9},
        {"1e2", TuningControl::VALUE_FLOAT, 0, true, 100},
        {"1e", TuningControl::VALUE_FLOAT, 0, false, 9},
        {"1e99", TuningControl::VALUE_FLOAT, 0, false, 9},
        {".5", TuningControl::VALUE_FLOAT, 0, true, 0.5f},
        {"5.", TuningControl::VALUE_FLOAT, 0, true, 5},
        {"0.5", TuningControl::VALUE_BOOL, 0, true, 1},
        {"7", TuningControl::VALUE_FLOAT, 1, true, 1},
    };
    for (const Case& c : cases)
    {
        TuningControl::TDescription d;
        d.valueType = c.type;
        d.hasMaximum = c.maximum != 0;
        d.maximum = c.maximum;
        // The entry Nine matches the starting 9, so every case starts with the entry name shown.
        d.entries.push_back({"Nine", 9});
        TuningControl::CValue value(9, &d, true);
        ASSERT_TRUE(value.IsShowingEntryName());
        for (const char* p = c.typed; *p; ++p)
            value.AppendTypedChar(*p);
        // The result is true only when the whole text parses. A readable leading number is still
        // applied, so 12.5x gives 12.5. Text with no number, or one beyond float range such as
        // 1e99, leaves 9.
        EXPECT_EQ(value.ApplyCandidate(), c.full) << c.typed;
        EXPECT_EQ(value.GetFloat(), c.value) << c.typed;
        EXPECT_EQ(value.GetTypedText(), "") << c.typed;
        EXPECT_FALSE(value.IsShowingEntryName()) << c.typed;
    }

    TuningControl::TDescription d;
    d.entries.push_back({"One", 1});
    // With nothing typed, ApplyCandidate returns false and the entry name stays shown.
    TuningControl::CValue untouched(1, &d, true);
    EXPECT_FALSE(untouched.ApplyCandidate());
    EXPECT_TRUE(untouched.IsShowingEntryName());
}

TEST(TuningFilter, TextsGivePatterns)
{
    struct Case
    {
        const char* text;
        TuningControl::TParts patterns;
        bool full;
        const char* normalised;
    };
    // A trailing dot makes the text full, and spaces around dots and empty parts are dropped. A
    // space inside a word ends the text at that word, and a character such as - is refused,
    // leaving the text empty.
    const Case cases[] = {
        {"", {}, true, ""},
        {"Camera.", {"Camera"}, true, "Camera."},
        {"Camera", {"Camera"}, false, "Camera"},
        {"Camera.Noise", {"Camera", "Noise"}, false, "Camera.Noise"},
        {"Camera.Noise.", {"Camera", "Noise"}, true, "Camera.Noise."},
        {"Camera . Noise .", {"Camera", "Noise"}, true, "Camera.Noise."},
        {"Cam era.", {"Cam"}, false, "Cam."},
        {"A..B", {"A", "B"}, false, "A.B"},
        {"Tuning..Colors.", {"Tuning", "Colors"}, true, "Tuning.Colors."},
        {".", {}, true, "."},
        {"...", {}, true, "."},
        {"Water_2.4.", {"Water_2", "4"}, true, "Water_2.4."},
        {"-", {}, false, ""},
    };
    for (const Case& c : cases)
    {
        TuningControl tuning;
        TuningControl::CVisibleFilter& filter = tuning.GetFilter();
        EXPECT_EQ(filter.SetText(c.text), c.full) << c.text;
        EXPECT_EQ(filter.GetPatterns(), c.patterns) << c.text;
        EXPECT_EQ(filter.GetText(), c.normalised) << c.text;
    }
}

TEST(TuningFilter, MarksTheTree)
{
    TuningControl tuning;
    const char* const names[] = {"Camera.Speed", "Camera.Noise.Amount", "Fog.CamOffset", "Fog.Density", "Water.Level"};
    for (const char* name : names)
        tuning.GetValuePtr(name);
    TuningControl::CBranch& root = tuning.GetRoot();
    root.SetExpanded(true);

    // Matching ignores case and looks for the pattern inside names, so CAM matches Camera and
    // CamOffset; Fog is opened to show CamOffset.
    tuning.GetFilter().SetText("CAM");
    // Camera shows whole under an opened root; in Fog only CamOffset shows.
    EXPECT_TRUE(root.FindChildBranch("Camera")->IsVisible());
    EXPECT_TRUE(root.FindLeaf({"Camera", "Noise", "Amount"})->IsVisible());
    EXPECT_TRUE(root.FindChildBranch("Fog")->IsExpanded());
    EXPECT_TRUE(root.FindLeaf({"Fog", "CamOffset"})->IsVisible());
    EXPECT_FALSE(root.FindLeaf({"Fog", "Density"})->IsVisible());
    EXPECT_FALSE(root.FindChildBranch("Water")->IsVisible());
    // Root, Camera (collapsed itself), Fog, CamOffset.
    EXPECT_EQ(root.GetLineCount(), 4);

    tuning.GetFilter().SetText("CAMERA.NOISE.");
    // Root, Camera opened by the filter, Noise with its leaves hidden
    // behind its own collapsed line.
    EXPECT_EQ(root.GetLineCount(), 3);

    // A pattern that matches nothing leaves only the root line.
    tuning.GetFilter().SetText("NOTHING");
    EXPECT_EQ(root.GetLineCount(), 1);

    // Clearing the filter closes branches it had opened, such as Fog.
    tuning.GetFilter().SetText("");
    EXPECT_FALSE(root.FindChildBranch("Fog")->IsExpanded());
    EXPECT_EQ(root.GetLineCount(), 4); // root and its three collapsed branches
}
