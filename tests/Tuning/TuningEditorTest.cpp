// The on-screen editor through a sink that records what it draws.
#include "Tuning/TuningControl.h"
#include "Tuning/TuningVisibleFilter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Height the sink reports; lines are drawn this far apart, times the font scale, from
// options.posY.
const int kLineHeight = 10;

// One AddText call: its text, place and colour.
struct TRun
{
    std::string text;
    float x, y;
    TuningControl::TColor colour;
};

// Every character is 6 pixels wide at scale 1.
class RecordingSink : public TuningControl::ITextSink
{
public:
    // Records the run and returns its width, so the editor can place the next run on the same
    // line.
    int AddText(const std::string& text, float x, float y, const TuningControl::TColor& colour, float scale) override
    {
        runs.push_back({text, x, y, colour});
        return static_cast<int>(text.size() * 6 * scale);
    }
    void DrawRect(int left, int top, int right, int bottom, const TuningControl::TColor&) override
    {
        rects.push_back({left, top, right, bottom});
    }
    int GetLineHeight() const override { return kLineHeight; }

    // The texts of each drawn line, joined, by line top.
    std::vector<std::pair<float, std::string>> Lines() const
    {
        // A run joins the line only if its top matches the line just before it, so this relies on
        // the editor drawing each line's runs together.
        std::vector<std::pair<float, std::string>> lines;
        for (const TRun& run : runs)
        {
            if (lines.empty() || lines.back().first != run.y)
                lines.push_back({run.y, ""});
            lines.back().second += run.text;
        }
        return lines;
    }

    std::vector<TRun> runs;
    std::vector<RECT> rects;
};

struct Notice
{
    std::string name;
    float value;
    // Lets EXPECT_EQ compare recorded notices.
    bool operator==(const Notice& other) const { return name == other.name && value == other.value; }
};

class NoticeList : public TuningControl::CChangeHandler
{
public:
    // Records each application notice, so tests can check which changes the editor reported and in
    // what order.
    void OnValueChanged(const std::string& name, float value) override { notices.push_back({name, value}); }
    std::vector<Notice> notices;
};

// A tree of root, Camera (Fov float 0.5 step 0.01 in 0..1, Mode int,
// Shake bool), Fog (Color vector 1;2;3, Density float min 0) and Water
// (Level), the root open, the editor drawing.
class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddLeaf("Camera.Fov", TuningControl::VALUE_FLOAT, -2, true, 0, true, 1, false, {0.5f});
        AddLeaf("Camera.Mode", TuningControl::VALUE_INT, 0, false, 0, false, 0, false, {3});
        AddLeaf("Camera.Shake", TuningControl::VALUE_BOOL, 0, false, 0, false, 0, false, {1});
        AddLeaf("Fog.Color", TuningControl::VALUE_FLOAT, 0, false, 0, false, 0, true, {1, 2, 3});
        AddLeaf("Fog.Density", TuningControl::VALUE_FLOAT, -2, true, 0, false, 0, false, {0.25f});
        AddLeaf("Water.Level", TuningControl::VALUE_FLOAT, 0, false, 0, false, 0, false, {7});
        *tuning.GetValuePtr("Tuning.EnableDraw") = 1;
        // The root and every branch are opened, so all leaves are drawn.
        tuning.GetRoot().SetExpanded(true);
        tuning.ExpandAll(true);
        tuning.SetChangeHandler(&notices);
        // Indent 20 pixels per level, the selected line at (100, 200), and up to 100 lines either
        // side of it, enough to show the whole tree.
        options.tabShift = 20;
        options.posX = 100;
        options.posY = 200;
        options.showedParametersDispl = 100;
    }

    // step is an exponent, so -2 gives steps of 0.01.
    void AddLeaf(const std::string& name, int type, int step, bool hasMin, float min, bool hasMax, float max,
                 bool vector, const std::vector<float>& values)
    {
        TuningControl::TDescription d;
        d.valueType = type;
        d.stepExponent = step;
        d.hasMinimum = hasMin;
        d.minimum = min;
        d.hasMaximum = hasMax;
        d.maximum = max;
        d.isVector = vector;
        tuning.GetRoot().SetLeaf(tuning.GetLeafFinder().GetParts(name), d, values);
    }

    // component is -1 for a vector leaf's own line; the test stops at once if the selection lands
    // on another path.
    void Select(const std::string& path, int component)
    {
        tuning.SelectPath(tuning.GetLeafFinder().GetParts(path), component);
        ASSERT_EQ(tuning.GetSelection().path, path);
    }

    // Each key goes to HandleKey in turn with the same modifier flags.
    void Keys(std::initializer_list<unsigned> keys, bool bShift = false, bool bCtrl = false)
    {
        for (unsigned key : keys)
            tuning.HandleKey(key, bShift, bCtrl);
    }

    // Draws with the fixture options and returns the joined text of each line, header first.
    std::vector<std::string> DrawnLines()
    {
        RecordingSink sink;
        tuning.Draw(sink, options);
        std::vector<std::string> lines;
        for (const auto& line : sink.Lines())
            lines.push_back(line.second);
        return lines;
    }

    // The selected line as drawn (it sits at Pos.y).
    std::string SelectedLine()
    {
        RecordingSink sink;
        tuning.Draw(sink, options);
        for (const auto& line : sink.Lines())
        {
            // The exact top is compared, since the selected line is always drawn at posY.
            if (line.first == options.posY)
                return line.second;
        }
        return "";
    }

    float Value(const char* name) { return *tuning.GetValuePtr(name); }

    TuningControl tuning;
    TuningControl::TDrawOptions options;
    NoticeList notices;
};
} // namespace

TEST_F(Editor, DrawsTheTreeAroundTheSelectedLine)
{
    // Before any selection, the root line is selected.
    EXPECT_EQ(tuning.GetSelectedLine(), 0);
    // Branches show - when open. Only the selected leaf shows its step and limits in brackets;
    // other leaves show (..), and a bool shows nothing after the blank.
    const std::vector<std::string> expected = {
        "", // header: the root's path is empty
        "-  --------",
        "- Camera",
        "Fov = 0.5000000000 (0.0100000000 [0.0000000000 - 1.0000000000])",
        "Mode = 3 (..)",
        "Shake = true ",
        "- Fog",
        "- Color (..)",
        "[0] = 1.0000000000",
        "[1] = 2.0000000000",
        "[2] = 3.0000000000",
        "Density = 0.2500000000 (..)",
        "- Water",
        "Level = 7.0000000000 (..)",
        "- Tuning",
        "EnableDraw = 1.0000000000 (..)",
    };
    Select("Camera.Fov", 0);
    std::vector<std::string> lines = DrawnLines();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
    // The header shows the selected path.
    EXPECT_EQ(lines[0], "Camera.Fov");

    // Places: the selected line at Pos.y, one line height apart, one tab
    // shift a level; the header two lines above the topmost shown line.
    RecordingSink sink;
    // One line either side at scale 2: the header plus Camera, Fov and Mode, each 20 pixels apart
    // around posY 200.
    options.showedParametersDispl = 1;
    options.fontScale = 2;
    tuning.Draw(sink, options);
    const auto drawn = sink.Lines();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].first, 200 + (-2 - 1) * kLineHeight * 2);
    EXPECT_EQ(drawn[1].second, "- Camera");
    EXPECT_EQ(drawn[1].first, 180);
    EXPECT_EQ(drawn[2].first, 200);
    EXPECT_EQ(drawn[3].first, 220);
    EXPECT_EQ(sink.runs[1].x, 100 + 20);      // Camera at depth 1
    EXPECT_EQ(sink.runs[2].x, 100 + 40);      // Fov at depth 2
    EXPECT_EQ(sink.runs[3].x, 100 + 40 + 36); // " = " after "Fov" (3 x 6 x 2)
    // Without enableBackground, no boxes are drawn.
    EXPECT_TRUE(sink.rects.empty());
}

TEST_F(Editor, ActiveColoursAndBackgroundBoxes)
{
    options.leaves = {0.2f, 0.2f, 0.2f, 1};
    options.activeAdd = {0.9f, 0.1f, 0, 1};
    options.enableBackground = true;
    options.backgroundDisplX = 2;
    options.backgroundDisplY = 1;
    // No lines either side: only the header and the selected line.
    options.showedParametersDispl = 0;
    Select("Water.Level", 0);
    RecordingSink sink;
    tuning.Draw(sink, options);
    // "Level", " = ", value, " ", details on the selected line.
    ASSERT_EQ(sink.runs.size(), 6u);
    // The active colour adds activeAdd to the leaf colour and clamps at 1: r 0.2 + 0.9 gives 1, g
    // 0.2 + 0.1 gives 0.3, and alpha 1 + 1 gives 1.
    const TuningControl::TColor active = sink.runs[1].colour;
    EXPECT_FLOAT_EQ(active.r, 1.0f);
    EXPECT_FLOAT_EQ(active.g, 0.3f);
    EXPECT_FLOAT_EQ(active.a, 1.0f);
    EXPECT_FLOAT_EQ(sink.runs[4].colour.r, 0.2f); // the blank is never active
    // Header box, the name box and the whole-line box.
    ASSERT_EQ(sink.rects.size(), 3u);
    const RECT& name = sink.rects[1];
    // Level sits at depth 2, posX 100 plus two tab shifts; the box spans the name and " = ",
    // widened by backgroundDisplX and backgroundDisplY.
    EXPECT_EQ(name.left, 140 - 2);
    EXPECT_EQ(name.top, 200 - 1);
    EXPECT_EQ(name.right, 140 + 8 * 6 + 2); // "Level = "
    EXPECT_EQ(name.bottom, 200 + kLineHeight + 1);
    // The whole-line box reaches past the name box.
    EXPECT_GT(sink.rects[2].right, name.right);
}

TEST_F(Editor, EnableDrawGatesEveryKeyButX)
{
    *tuning.GetValuePtr("Tuning.EnableDraw") = 0;
    // With EnableDraw at 0, moving down (A), the details switch (I) and closing every branch (F6)
    // are all ignored.
    Keys({'A', 'I', VK_F6});
    EXPECT_EQ(tuning.GetSelectedLine(), 0);
    EXPECT_TRUE(tuning.IsShowingDetails());
    // X flips EnableDraw and notifies the application each time.
    Keys({'X'});
    EXPECT_EQ(Value("Tuning.EnableDraw"), 1);
    Keys({'X'});
    EXPECT_EQ(Value("Tuning.EnableDraw"), 0);
    EXPECT_EQ(notices.notices, (std::vector<Notice>{{"Tuning.EnableDraw", 1}, {"Tuning.EnableDraw", 0}}));
}

TEST_F(Editor, MovingOpeningAndClosing)
{
    Keys({'Q'});
    EXPECT_EQ(tuning.GetSelectedLine(), 0);
    const int last = tuning.GetRoot().GetLineCount() - 1;
    // A moves down one line and stops at the last.
    for (int i = 0; i < last + 3; ++i)
        Keys({'A'});
    EXPECT_EQ(tuning.GetSelectedLine(), last);
    EXPECT_EQ(tuning.GetSelection().path, "Tuning.EnableDraw");

    Select("", 0);
    // Tab on the root closes it, leaving one line, and a second Tab opens it again.
    Keys({'Q', VK_TAB});
    EXPECT_EQ(tuning.GetRoot().GetLineCount(), 1);
    Keys({VK_TAB});
    EXPECT_EQ(tuning.GetRoot().GetLineCount(), last + 1);

    // F6 closes every branch and selects the root; F5 opens them all again.
    Keys({VK_F6});
    EXPECT_EQ(tuning.GetSelectedLine(), 0);
    EXPECT_EQ(DrawnLines(), (std::vector<std::string>{"", "-  --------", "+ Camera", "+ Fog", "+ Water", "+ Tuning"}));
    Keys({VK_F5});
    EXPECT_EQ(tuning.GetRoot().GetLineCount(), last + 1);

    // Tab opens a vector leaf from its own line only.
    Select("Fog.Color", -1);
    Keys({VK_TAB});
    EXPECT_EQ(SelectedLine(), "+ Color (1.0000000000)"); // its own line is the active one
    Select("Water.Level", 0);
    // Tab on a plain leaf changes nothing; the count is 3 short of the full tree only because
    // Color's three components are closed.
    Keys({VK_TAB});
    EXPECT_EQ(tuning.GetRoot().GetLineCount(), last - 2);
}

TEST_F(Editor, ShiftDeleteHidesOrErases)
{
    Select("Camera.Mode", 0);
    const int line = tuning.GetSelectedLine();
    // Shift+Delete on a one-value leaf hides it, and the next leaf, Shake, moves onto the same
    // line.
    Keys({VK_DELETE}, true);
    EXPECT_EQ(tuning.GetSelectedLine(), line);
    EXPECT_EQ(tuning.GetSelection().path, "Camera.Shake");
    EXPECT_FALSE(tuning.GetRoot().FindLeaf({"Camera", "Mode"})->IsVisible());

    Select("Fog.Color", 1);
    // On a vector component, Shift+Delete erases that component and notifies the application with
    // the leaf's name.
    Keys({VK_DELETE}, true);
    EXPECT_EQ(tuning.GetLeafFinder().GetLeaf("Fog.Color")->GetValues().size(), 2u);
    EXPECT_EQ(notices.notices.back(), (Notice{"Fog.Color", 1}));
    Keys({VK_DELETE}, true);
    Select("Fog.Color", 0);
    Keys({VK_DELETE}, true); // the only component: the leaf hides
    EXPECT_FALSE(tuning.GetRoot().FindLeaf({"Fog", "Color"})->IsVisible());
    Keys({'W'}, true); // Shift with any other key does nothing
}

TEST_F(Editor, TypedNumbersApplyOnReturn)
{
    Select("Camera.Fov", 0);
    // Typed characters show in place of the value but change nothing until Return; VK_OEM_PERIOD
    // types the dot.
    Keys({'1', VK_OEM_PERIOD, '5'});
    EXPECT_EQ(SelectedLine(), "Fov = 1.5 (0.0100000000 [0.0000000000 - 1.0000000000])");
    EXPECT_TRUE(notices.notices.empty());
    Keys({VK_RETURN});
    EXPECT_EQ(Value("Camera.Fov"), 1.0f); // clamped to the maximum
    EXPECT_EQ(notices.notices, (std::vector<Notice>{{"Camera.Fov", 1.0f}}));

    Select("Water.Level", 0);
    // VK_SUBTRACT types the minus sign.
    Keys({VK_SUBTRACT, '2', VK_RETURN});
    EXPECT_EQ(Value("Water.Level"), -2.0f);
    Select("Camera", -1);
    Keys({'3', VK_RETURN}); // nothing to type into on a branch
    EXPECT_EQ(notices.notices.size(), 2u);
}

TEST_F(Editor, StepsAndStepSizes)
{
    Select("Camera.Fov", 0);
    // W steps up and S down by 0.01: 0.5 + 0.01 + 0.01 - 0.01 = 0.51, with one notice per step.
    Keys({'W', 'W', 'S'});
    EXPECT_FLOAT_EQ(Value("Camera.Fov"), 0.51f);
    EXPECT_EQ(notices.notices.size(), 3u);

    Select("Camera.Mode", 0);
    // E raises the step exponent, shown as a step of 10, so W then gives 3 + 10 = 13. Two D
    // presses lower it, but an int stops at a step of 1.
    Keys({'E'});
    EXPECT_EQ(SelectedLine(), "Mode = 3 (10)");
    Keys({'W'});
    EXPECT_EQ(Value("Camera.Mode"), 13);
    Keys({'D', 'D'});
    EXPECT_EQ(SelectedLine(), "Mode = 13 (1)");

    Select("Camera.Shake", 0);
    // A bool's exponent stays 0 through both E and D.
    Keys({'E', 'D', 'D'});
    EXPECT_EQ(tuning.GetLeafFinder().GetLeaf("Camera.Shake")->GetDescription().stepExponent, 0);
}

TEST_F(Editor, DetailsTexts)
{
    Select("Fog.Density", 0);
    // Density has only a minimum, so its maximum shows as ..
    EXPECT_EQ(SelectedLine(), "Density = 0.2500000000 (0.0100000000 [0.0000000000 - ..])");
    Keys({'I'});
    EXPECT_FALSE(tuning.IsShowingDetails());
    EXPECT_EQ(SelectedLine(), "Density = 0.2500000000 (..)");
    Keys({'I'});
    Select("Camera.Shake", 0);
    // A bool line shows no details even while details are on.
    EXPECT_EQ(SelectedLine(), "Shake = true ");
}

TEST_F(Editor, EntryNamesAndComponents)
{
    TuningControl::CLeaf* leaf = tuning.GetLeafFinder().GetLeaf("Camera.Mode");
    TuningControl::TDescription d = leaf->GetDescription();
    d.entries = {{"Free", 3}, {"Fixed", 4}};
    // SetContents replaces the description and the values; 3 equals Free, so the name is shown.
    leaf->SetContents(d, {3});
    Select("Camera.Mode", 0);
    EXPECT_EQ(SelectedLine(), "Mode = Free (1)");
    // N switches between the entry name and the number; W then steps to the next entry, and N
    // shows it by name again.
    Keys({'N'});
    EXPECT_EQ(SelectedLine(), "Mode = 3 (1)");
    Keys({'N', 'W'});
    EXPECT_EQ(SelectedLine(), "Mode = Fixed (1)");

    Select("Fog.Color", 0);
    // On component 0, VK_ADD inserts a 0 after it and selects the new component.
    Keys({VK_ADD});
    EXPECT_EQ(tuning.GetSelection().component, 1);
    const auto& values = tuning.GetLeafFinder().GetLeaf("Fog.Color")->GetValues();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[1].GetFloat(), 0);
    Select("Fog.Color", -1);
    // On the vector's own line, VK_ADD inserts at the front.
    Keys({VK_ADD});
    EXPECT_EQ(values.front().GetFloat(), 0);
    EXPECT_EQ(values.size(), 5u);
    Select("Water.Level", 0);
    Keys({VK_ADD}); // not a vector leaf
    EXPECT_EQ(tuning.GetLeafFinder().GetLeaf("Water.Level")->GetValues().size(), 1u);
}

TEST_F(Editor, BackgroundSwitchNotifiesNothing)
{
    // Z flips Tuning.EnableBackground and sends no notice.
    Keys({'Z'});
    EXPECT_EQ(Value("Tuning.EnableBackground"), 1);
    Keys({'Z'});
    EXPECT_EQ(Value("Tuning.EnableBackground"), 0);
    EXPECT_TRUE(notices.notices.empty());
}

TEST_F(Editor, CtrlKeysTypeTheFilter)
{
    Select("Water.Level", 0);
    // With Ctrl held, keys type into the filter instead of acting as commands, and the header ends
    // with the filter in brackets.
    Keys({'C', 'A', 'M'}, false, true);
    EXPECT_EQ(tuning.GetFilter().GetText(), "CAM");
    std::vector<std::string> lines = DrawnLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(lines[0].size() - 6), " (CAM)");
    // The root, Camera with all its leaves.
    EXPECT_EQ(tuning.GetRoot().GetLineCount(), 5);

    // Backspace removes the last filter character.
    Keys({VK_BACK});
    EXPECT_EQ(tuning.GetFilter().GetText(), "CA");
    // Without Ctrl, A moves again; Delete then clears the whole filter, keeps the selected path
    // and shows all 15 lines.
    Keys({'A'});
    const std::string selected = tuning.GetSelection().path;
    Keys({VK_DELETE});
    EXPECT_EQ(tuning.GetFilter().GetText(), "");
    EXPECT_EQ(tuning.GetSelection().path, selected);
    EXPECT_EQ(tuning.GetRoot().GetLineCount(), 15);
    Keys({VK_BACK}); // an empty filter stays empty
    EXPECT_EQ(tuning.GetFilter().GetText(), "");

    // These keys type a and z, a filter that matches nothing, leaving only the root.
    Keys({VK_NUMPAD1, VK_F11}, false, true);
    EXPECT_EQ(tuning.GetFilter().GetText(), "az");
    EXPECT_EQ(tuning.GetRoot().GetLineCount(), 1);
    Keys({VK_DELETE});
    Keys({VK_OEM_PERIOD, VK_OEM_MINUS, VK_F12}, false, true);
    EXPECT_EQ(tuning.GetFilter().GetText(), "_"); // rewritten from its patterns
}

TEST_F(Editor, ShownLinesAroundTheSelection)
{
    // Four more Water leaves make the tree taller than the 15 lines that can be shown.
    for (const char* name : {"Water.A", "Water.B", "Water.C", "Water.D"})
        tuning.GetValuePtr(name);
    options.showedParametersDispl = 7;
    Select("Fog.Color", 1);
    RecordingSink sink;
    tuning.Draw(sink, options);
    const auto lines = sink.Lines();
    // Seven lines either side of the selection plus the selection itself make 15, with the header
    // two line heights above the first.
    ASSERT_EQ(lines.size(), 1u + 15u);
    EXPECT_EQ(lines[0].first, 200 + (-2 - 7) * kLineHeight);
    EXPECT_EQ(lines[1].first, 200 - 7 * kLineHeight);
    EXPECT_EQ(lines.back().first, 200 + 7 * kLineHeight);
}

TEST(TuningDrawOptions, ReadFromTheTuningKeys)
{
    // Read takes each option from the keys under the prefix. Colour parts default to an alpha of
    // 1, TabShift is truncated to 12, and a nonzero EnableBackground counts as true. Missing keys
    // are created with their defaults, e.g. FontScale at 1.
    TuningControl tuning;
    *tuning.GetValuePtr("Tuning.Colors.Path.r") = 0.25f;
    *tuning.GetValuePtr("Tuning.Colors.Filter.g") = 0.5f;
    *tuning.GetValuePtr("Tuning.TabShift") = 12.9f;
    *tuning.GetValuePtr("Tuning.ShowedParametersDispl") = 7;
    *tuning.GetValuePtr("Tuning.EnableBackground") = 2;
    TuningControl::TDrawOptions options;
    options.Read(tuning, "Tuning");
    EXPECT_EQ(options.path.r, 0.25f);
    EXPECT_EQ(options.filter.g, 0.5f);
    EXPECT_EQ(options.path.a, 1.0f);
    EXPECT_EQ(options.tabShift, 12);
    EXPECT_EQ(options.showedParametersDispl, 7);
    EXPECT_TRUE(options.enableBackground);
    EXPECT_EQ(options.fontScale, 1.0f);
    EXPECT_EQ(options.posX, 0.0f);
    EXPECT_TRUE(tuning.HasValue("Tuning.Colors.ActiveAdd.b"));
    EXPECT_TRUE(tuning.HasValue("Tuning.BackgroundDispl.y"));
    EXPECT_EQ(*tuning.GetValuePtr("Tuning.FontScale"), 1.0f);
}
