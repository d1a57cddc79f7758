/*
 * Tests the tuning tree: dotted names split into branches and leaves, values created with
 * defaults, limited by their description, stepped, turned into text, and selected by path.
 * MakeLeaf builds a leaf from a description and values through SetLeaf, with GetParts splitting
 * the name at each dot. Limits and WithEntries build the descriptions the value tests need. The
 * TEnumEntry constants are named values that an entry-list leaf shows by name and steps through
 * cyclically.
 */
#include "Tuning/TuningControl.h"

#include "Platform/LogFile.h"

#include <gtest/gtest.h>

namespace
{
typedef TuningControl::TDescription TDescription;

// Creates or replaces the leaf at name and returns it; the description's unused flag is kept as
// given.
TuningControl::CLeaf* MakeLeaf(TuningControl& tuning, const std::string& name, const TDescription& description,
                               const std::vector<float>& values)
{
    return tuning.GetRoot().SetLeaf(tuning.GetLeafFinder().GetParts(name), description, values);
}

// Only the limits and the type are set; every other field keeps its default.
TDescription Limits(bool hasMinimum, float minimum, bool hasMaximum, float maximum,
                    int type = TuningControl::VALUE_FLOAT)
{
    TDescription d;
    d.hasMinimum = hasMinimum;
    d.minimum = minimum;
    d.hasMaximum = hasMaximum;
    d.maximum = maximum;
    d.valueType = type;
    return d;
}

// A value shows an entry's name while it equals that entry's value, e.g. 1.6 shows AR_16_10.
const TuningControl::TEnumEntry k4To3 = {"AR_4_3", 1.33f};
const TuningControl::TEnumEntry k5To4 = {"AR_5_4", 1.25f};
const TuningControl::TEnumEntry k16To9 = {"AR_16_9", 1.78f};
const TuningControl::TEnumEntry k16To10 = {"AR_16_10", 1.6f};

// Description holding only an entry list.
TDescription WithEntries(const std::vector<TuningControl::TEnumEntry>& entries)
{
    TDescription d;
    d.entries = entries;
    return d;
}
}

TEST(TuningTree, DefaultCreatesOnceAndKeepsTheValue)
{
    TuningControl tuning;
    EXPECT_FALSE(tuning.HasValue("Fog.Density"));
    // The default becomes the current value while the loaded value stays 0; creating the leaf
    // marks it used and the root changed.
    float* p = tuning.GetValuePtrWithDefault("Fog.Density", 5.0f);
    ASSERT_TRUE(tuning.HasValue("Fog.Density"));
    EXPECT_EQ(*p, 5.0f);
    TuningControl::CLeaf* leaf = tuning.GetLeafFinder().GetLeaf("Fog.Density");
    EXPECT_EQ(leaf->GetFirstValue().GetLoadedValue(), 0.0f);
    EXPECT_TRUE(leaf->GetFirstValue().IsUsed());
    EXPECT_TRUE(tuning.GetRoot().IsChanged());

    // A second call finds the existing leaf, returns the same pointer and ignores the new default.
    EXPECT_EQ(tuning.GetValuePtrWithDefault("Fog.Density", 7.0f), p);
    EXPECT_EQ(*p, 5.0f);
    *p = 2.0f;
    EXPECT_EQ(*tuning.GetValuePtr("Fog.Density"), 2.0f);
    // Pointers stay valid while the tree grows around them.
    for (int i = 0; i < 100; ++i)
        tuning.GetValuePtr("Fog.More" + std::to_string(i));
    EXPECT_EQ(*p, 2.0f);
    EXPECT_EQ(tuning.GetValuePtr("Fog.Density"), p);
}

TEST(TuningTree, EntriesAndVectorsAreCreatedAsPointersAre)
{
    TuningControl tuning;
    TuningControl::CValue& entry = tuning.GetValueEntry("Glow.Width", 800.0f);
    EXPECT_EQ(entry.GetFloat(), 800.0f);
    EXPECT_EQ(entry.GetLoadedValue(), 0.0f);
    EXPECT_TRUE(entry.IsUsed());
    // The same value as the pointer accessors give, its value kept.
    EXPECT_EQ(&tuning.GetValueEntry("Glow.Width", 5.0f), &entry);
    EXPECT_EQ(tuning.GetValuePtrWithDefault("Glow.Width", 5.0f), entry.GetValuePtr());
    EXPECT_EQ(entry.GetFloat(), 800.0f);

    // A missing name becomes a vector leaf of one component.
    EXPECT_EQ(tuning.GetVector("Path.Points"), (std::vector<float>{0.0f}));
    EXPECT_TRUE(tuning.GetLeafFinder().GetLeaf("Path.Points")->IsVector());
    TDescription hidden;
    hidden.isVector = true;
    hidden.unused = true;
    // Built as an unused vector leaf; GetVector returns its values and marks it and each component
    // used.
    TuningControl::CLeaf* leaf = MakeLeaf(tuning, "Path.Heights", hidden, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(tuning.GetVector("Path.Heights"), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(leaf->IsUnused());
    for (TuningControl::CValue& value : leaf->GetValues())
        EXPECT_TRUE(value.IsUsed());
}

TEST(TuningTree, BranchesAreFoundByTheirParts)
{
    TuningControl tuning;
    // The five-part name creates Boids, Fish01, Noise and Scale as branches on the way, while
    // Boids.Leaf adds only a leaf to Boids.
    tuning.GetValuePtr("Boids.Fish01.Noise.Scale.x");
    tuning.GetValuePtr("Boids.Leaf");
    TuningControl::CBranch& root = tuning.GetRoot();
    TuningControl::CBranch* boids = root.FindChildBranch("Boids");
    const struct
    {
        TuningControl::TParts parts;
        TuningControl::CBranch* expected;
    } cases[] = {
        {{}, &root},
        {{"Boids"}, boids},
        {{"Boids", "Fish01", "Noise", "Scale"},
         boids->FindChildBranch("Fish01")->FindChildBranch("Noise")->FindChildBranch("Scale")},
        // A leaf is not a branch, and nothing is created.
        {{"Boids", "Leaf"}, nullptr},
        {{"Boids", "Fish02"}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(root.FindBranch(c.parts), c.expected) << c.parts.size();
    // Fish01 is the only branch of Boids; the failed lookups created nothing.
    EXPECT_EQ(boids->GetBranches().size(), 1u);
}

TEST(TuningTree, NamesSplitAtEveryDot)
{
    TuningControl tuning;
    // A..B has an empty middle part, and the empty name gives a root leaf whose name is empty.
    tuning.GetValuePtr("A..B");
    tuning.GetValuePtr("");
    tuning.GetValuePtr("A");
    tuning.GetValuePtr("A.x");

    TuningControl::CBranch& root = tuning.GetRoot();
    ASSERT_NE(root.FindChildLeaf(""), nullptr);
    TuningControl::CBranch* a = root.FindChildBranch("A");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->FindChildBranch(""), nullptr);
    EXPECT_NE(a->FindChildBranch("")->FindChildLeaf("B"), nullptr);
    // A leaf and a branch of one name live side by side.
    EXPECT_NE(root.FindChildLeaf("A"), nullptr);
    EXPECT_NE(a->FindChildLeaf("x"), nullptr);
    // Lookup is case sensitive, so a.x does not find A.x.
    EXPECT_FALSE(tuning.HasValue("a.x"));
    EXPECT_EQ(tuning.GetLeafFinder().GetParts("A..B"), (TuningControl::TParts{"A", "", "B"}));
}

TEST(TuningTree, FinderKeepsAnExistingLeafAsItIs)
{
    TuningControl tuning;
    tuning.GetValuePtr("Plain");
    // The vector flag leaves an existing plain leaf plain, while a missing name becomes a vector
    // leaf with one 0 component.
    EXPECT_FALSE(tuning.GetLeafFinder().GetLeaf("Plain", true)->IsVector());
    TuningControl::CLeaf* v = tuning.GetLeafFinder().GetLeaf("Vec", true);
    EXPECT_TRUE(v->IsVector());
    ASSERT_EQ(v->GetValues().size(), 1u);
    EXPECT_EQ(v->GetValues()[0].GetFloat(), 0.0f);
}

TEST(TuningValue, SetValueAppliesLimitsAndBoolRule)
{
    struct Case
    {
        TDescription description;
        float input;
        float expected;
    };
    // Each case sets a fresh value. The limits clamp it, and for a bool 0.5 and -2 become 1 while
    // 1e-10 becomes 0.
    const Case cases[] = {
        {Limits(true, 1, true, 0), 5, 0}, // the maximum wins when the limits cross
        {Limits(true, 1, false, 0), -3, 1},
        {Limits(false, 0, true, 2), 3, 2},
        {Limits(false, 0, false, 0, TuningControl::VALUE_BOOL), 0.5f, 1},
        {Limits(false, 0, false, 0, TuningControl::VALUE_BOOL), 1e-10f, 0},
        {Limits(false, 0, false, 0, TuningControl::VALUE_BOOL), -2, 1},
    };
    for (const Case& c : cases)
    {
        TuningControl::CValue value(0.0f, &c.description, true);
        value.SetValue(c.input);
        EXPECT_EQ(value.GetFloat(), c.expected) << "input " << c.input;
    }
    // A loaded value outside the limits stays until it is set.
    TDescription d = Limits(true, 1, true, 2);
    TuningControl::CValue loaded(7.0f, &d, true);
    EXPECT_EQ(loaded.GetFloat(), 7.0f);
}

TEST(TuningValue, ClampAppliesTheLimitsToALoadedValueAndEqualsUsesThePrecision)
{
    TDescription limits = Limits(true, 1, true, 2);
    TuningControl::CValue loaded(7.0f, &limits, true);
    // Clamp applies the limits and the bool rule to the loaded value: 7 in 1..2 becomes 2, and 0.3
    // as a bool becomes 1.
    loaded.Clamp();
    EXPECT_EQ(loaded.GetFloat(), 2.0f);
    TDescription flag = Limits(false, 0, false, 0, TuningControl::VALUE_BOOL);
    TuningControl::CValue truth(0.3f, &flag, true);
    truth.Clamp();
    EXPECT_EQ(truth.GetFloat(), 1.0f);

    TDescription coarse;
    // Equals compares at a precision of ten to this power: 1.04 and 0.96 count as 1, while 1.06
    // and 0.9 do not.
    coarse.precisionExponent = -1;
    TuningControl::CValue value(1.0f, &coarse, true);
    const struct
    {
        float other;
        bool bEqual;
    } cases[] = {{1.0f, true}, {1.04f, true}, {0.96f, true}, {1.06f, false}, {0.9f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(value.Equals(c.other), c.bEqual) << c.other;
}

TEST(TuningLeaf, ANewDescriptionKeepsTheValues)
{
    TuningControl tuning;
    TDescription d;
    d.isVector = true;
    TuningControl::CLeaf* leaf = MakeLeaf(tuning, "Counts", d, {2.5f, -1.0f});
    float* pFirst = leaf->GetValuePtr();
    TDescription whole = Limits(true, 0, false, 0, TuningControl::VALUE_INT);
    whole.stepExponent = -2;
    whole.isVector = true;
    // The description is replaced, but the values and their storage stay, so pFirst stays valid
    // and still reads 2.5.
    leaf->SetDescription(whole);
    EXPECT_EQ(leaf->GetDescription().valueType, TuningControl::VALUE_INT);
    // Normalised: an int steps by whole numbers.
    EXPECT_EQ(leaf->GetDescription().stepExponent, 0);
    ASSERT_EQ(leaf->GetValues().size(), 2u);
    EXPECT_EQ(leaf->GetValuePtr(), pFirst);
    EXPECT_EQ(*pFirst, 2.5f);
    // The components read the new description: the minimum applies at the next set.
    leaf->GetValues()[1].Clamp();
    EXPECT_EQ(leaf->GetValues()[1].GetFloat(), 0.0f);
    // The int text truncates to 2, while the stored float is still 2.5.
    EXPECT_EQ(leaf->GetValues()[0].GetText(), "2");
}

TEST(TuningValue, Texts)
{
    struct Case
    {
        int type;
        float value;
        const char* expected;
    };
    // Ints truncate toward zero and saturate at the int limits, floats show ten decimals, and a
    // bool reads true even for 2e-10.
    const Case cases[] = {
        {TuningControl::VALUE_INT, -2.7f, "-2"},         {TuningControl::VALUE_FLOAT, 0.5f, "0.5000000000"},
        {TuningControl::VALUE_BOOL, 2e-10f, "true"},     {TuningControl::VALUE_BOOL, 0.0f, "false"},
        {TuningControl::VALUE_INT, 1e20f, "2147483647"}, {TuningControl::VALUE_INT, -1e20f, "-2147483648"},
    };
    for (const Case& c : cases)
    {
        TDescription d = Limits(false, 0, false, 0, c.type);
        TuningControl::CValue value(c.value, &d, true);
        EXPECT_EQ(value.GetText(), c.expected);
    }

    TDescription d;
    TuningControl::CValue typed(1.0f, &d, true);
    // Typed characters are shown in place of the value.
    typed.AppendTypedChar('4');
    typed.AppendTypedChar('.');
    EXPECT_EQ(typed.GetText(), "4.");

    // Remember the log length, so only lines this test writes are searched.
    size_t logStart = g_MainLog.GetContents().size();
    // The value reads its description live, so changing the type changes how an existing value
    // formats.
    d.valueType = 7;
    // GetNumberText still prints the float for the unknown type, while GetText gives empty text
    // and writes an error to the main log.
    EXPECT_EQ(typed.GetNumberText(), "1.0000000000");
    TuningControl::CValue unknown(1.0f, &d, true);
    EXPECT_EQ(unknown.GetText(), "");
    EXPECT_NE(g_MainLog.GetContents().substr(logStart).find("Error in src/Utils/TuningControl, line 501\n"),
              std::string::npos);
}

TEST(TuningValue, EntryNamesAndCyclicStepping)
{
    TuningControl tuning;
    TuningControl::CLeaf* leaf =
        MakeLeaf(tuning, "ControlledCamera.AspectRatio", WithEntries({k4To3, k5To4, k16To9, k16To10}), {1.6f});
    TuningControl::CValue& value = leaf->GetValues()[0];
    // 1.6 equals the AR_16_10 entry, so the value starts out showing its name.
    ASSERT_TRUE(value.IsShowingEntryName());
    EXPECT_EQ(value.GetText(), "AR_16_10");
    // 1.61 matches no entry, and with names shown the text becomes --Undefined--.
    value.SetValue(1.61f);
    EXPECT_EQ(value.GetText(), "--Undefined--");

    value.SetValue(1.6f);
    // Steps follow the list order and wrap: +1 from the last entry gives the first, and -1 goes
    // back to the last.
    leaf->StepValue(0, +1);
    EXPECT_EQ(value.GetText(), "AR_4_3");
    leaf->StepValue(0, -1);
    EXPECT_EQ(value.GetText(), "AR_16_10");

    // From no entry at all, both directions land on an entry.
    value.SetValue(7.0f);
    // From 7, -1 gives AR_16_9, the entry with the largest value, and +1 gives the first entry,
    // AR_4_3.
    leaf->StepValue(0, -1);
    EXPECT_EQ(value.GetText(), "AR_16_9");
    value.SetValue(7.0f);
    leaf->StepValue(0, +1);
    EXPECT_EQ(value.GetText(), "AR_4_3");

    TuningControl::CLeaf* three = MakeLeaf(tuning, "Three", WithEntries({k4To3, k16To9, k16To10}), {1.33f});
    // With three entries, -1 from the first wraps to the third.
    three->StepValue(0, -1);
    EXPECT_EQ(three->GetValues()[0].GetText(), "AR_16_10");

    // A value that matches no entry starts out showing its number.
    TuningControl::CLeaf* plain = MakeLeaf(tuning, "Plain", WithEntries({k4To3, k5To4, k16To9, k16To10}), {2.0f});
    EXPECT_FALSE(plain->IsShowingEntryName(0));
    plain->SetShowEntryName(0, true);
    EXPECT_TRUE(plain->IsShowingEntryName(0));
    TuningControl::CLeaf* noEntries = MakeLeaf(tuning, "NoEntries", TDescription(), {2.0f});
    // Without entries, turning the name display on has no effect.
    noEntries->SetShowEntryName(0, true);
    EXPECT_FALSE(noEntries->IsShowingEntryName(0));
}

TEST(TuningValue, StepsFollowTheNormalisedExponent)
{
    struct Case
    {
        int type;
        int stepExponent;
        float expected;
    };
    // A step adds ten to the power of the exponent: 1 + 0.01 = 1.01 and 1 + 10 = 11. An int's -2
    // is raised to 0, so it steps by 1 to 2.
    const Case cases[] = {
        {TuningControl::VALUE_FLOAT, -2, 1.01f},
        {TuningControl::VALUE_INT, -2, 2.0f}, // raised to whole steps
        {TuningControl::VALUE_FLOAT, 1, 11.0f},
    };
    for (const Case& c : cases)
    {
        TuningControl tuning;
        TDescription d = Limits(false, 0, false, 0, c.type);
        d.stepExponent = c.stepExponent;
        TuningControl::CLeaf* leaf = MakeLeaf(tuning, "L", d, {1.0f});
        leaf->StepValue(0, +1);
        EXPECT_FLOAT_EQ(leaf->GetValues()[0].GetFloat(), c.expected);
    }

    TuningControl tuning;
    TuningControl::CLeaf* bounded = MakeLeaf(tuning, "B", Limits(true, 0, true, 1), {0.5f});
    // Stepping past the maximum clamps to 1.
    bounded->StepValue(0, +1);
    EXPECT_EQ(bounded->GetValues()[0].GetFloat(), 1.0f);
    // A component that does not exist is left alone.
    bounded->StepValue(3, +1);
    bounded->StepValue(-1, +1);
    EXPECT_EQ(bounded->GetValues().size(), 1u);

    TDescription b = Limits(false, 0, false, 0, TuningControl::VALUE_BOOL);
    TuningControl::CLeaf* flag = MakeLeaf(tuning, "F", b, {0.0f});
    // A bool's step exponent stays 0 whatever ChangeStep asks.
    flag->ChangeStep(+1);
    EXPECT_EQ(flag->GetDescription().stepExponent, 0);
}

TEST(TuningLeaf, VectorComponents)
{
    TuningControl tuning;
    TDescription d;
    d.isVector = true;
    TuningControl::CLeaf* leaf = MakeLeaf(tuning, "V", d, {1.0f});
    // Erasing the only component is refused, so a vector keeps at least one.
    leaf->EraseValue(0);
    ASSERT_EQ(leaf->GetValues().size(), 1u);

    // Only two of these three insertions take effect, and each adds a 0, leaving the original 1
    // between two zeros.
    leaf->InsertValue(-1);
    leaf->InsertValue(1);
    leaf->InsertValue(5);
    std::vector<float> values;
    for (TuningControl::CValue& v : leaf->GetValues())
        values.push_back(v.GetFloat());
    EXPECT_EQ(values, (std::vector<float>{0.0f, 1.0f, 0.0f}));
    // Erasing index 1 removes the original 1, leaving two zeros.
    leaf->EraseValue(1);
    EXPECT_EQ(leaf->GetValues().size(), 2u);
    EXPECT_EQ(leaf->GetValues()[1].GetFloat(), 0.0f);
}

TEST(TuningTree, UnusedLeavesHideUntilCodeAsks)
{
    TuningControl tuning;
    TDescription hidden;
    hidden.unused = true;
    MakeLeaf(tuning, "Camera.FOV", hidden, {1.0f});
    TuningControl::CBranch* camera = tuning.GetRoot().FindChildBranch("Camera");
    // A branch whose only leaf is unused is unused and hidden itself; the visible root then counts
    // as the single line.
    EXPECT_TRUE(camera->IsUnused());
    EXPECT_FALSE(camera->IsVisible());
    EXPECT_TRUE(tuning.GetRoot().IsVisible());
    EXPECT_EQ(tuning.GetRoot().GetLineCount(), 1);

    // Asking for the value marks the leaf used, which makes its branch used and visible again.
    tuning.GetValuePtr("Camera.FOV");
    EXPECT_FALSE(camera->IsUnused());
    EXPECT_TRUE(camera->IsVisible());
    camera->MarkUnused();
    EXPECT_FALSE(camera->IsVisible());
}

TEST(TuningSelection, PathsSelectTheirLines)
{
    TuningControl tuning;
    TDescription v;
    v.isVector = true;
    MakeLeaf(tuning, "Fog.Density", TDescription(), {1.0f});
    MakeLeaf(tuning, "Fog.Color", v, {1.0f, 2.0f, 3.0f});
    MakeLeaf(tuning, "Sun.Height", TDescription(), {1.0f});
    tuning.GetRoot().SetExpanded(true);

    struct Case
    {
        TuningControl::TParts parts;
        int component;
        int line;
        std::string path;
        int selectedComponent;
    };
    // Lines: 0 root, 1 Fog, 2 Density, 3 Color, 4..6 its components once
    // expanded, then Sun.
    const Case cases[] = {
        {{"Fog", "Density"}, -1, 2, "Fog.Density", 0},
        {{"Fog", "Color"}, -1, 3, "Fog.Color", -1},
        {{"Fog", "Missing"}, -1, 1, "Fog", -1},
        {{"No", "Such", "Leaf"}, -1, 0, "", -1},
        {{"Sun"}, -1, 4, "Sun", -1},
    };
    for (const Case& c : cases)
    {
        tuning.SelectPath(c.parts, c.component);
        EXPECT_EQ(tuning.GetSelectedLine(), c.line) << c.path;
        EXPECT_EQ(tuning.GetSelection().path, c.path);
        EXPECT_EQ(tuning.GetSelection().component, c.selectedComponent) << c.path;
        ASSERT_NE(tuning.GetSelection().pNode, nullptr);
        EXPECT_TRUE(tuning.GetSelection().pNode->IsSelected());
    }

    TuningControl::CLeaf* color = tuning.GetRoot().FindLeaf({"Fog", "Color"});
    color->SetExpanded(true);
    tuning.SelectPath({"Fog", "Color"}, 1);
    EXPECT_EQ(tuning.GetSelectedLine(), 5);
    EXPECT_EQ(color->GetSelectedComponent(), 1);
    // Moving past either end stops at the last or the first line, and the previously selected leaf
    // loses its mark.
    tuning.MoveSelection(100);
    EXPECT_EQ(tuning.GetSelection().path, "Sun");
    EXPECT_FALSE(color->IsSelected());
    tuning.MoveSelection(-100);
    EXPECT_EQ(tuning.GetSelectedLine(), 0);
}
