#include "HotkeyHelp.h"
#include "Letterbox.h"
#include "LoadingProgress.h"
#include "OnScreenMessageList.h"

#include "Text/CachedText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A source clock the test moves by hand.
class CManualTimer : public CTimer
{
public:
    double GetTime() override { return m_fTime; }
    double m_fTime = 0.0;
};

D3DVIEWPORT9 Viewport(DWORD width, DWORD height)
{
    return {0, 0, width, height, 0.0f, 1.0f};
}

// The alpha each run of the list would be drawn with now, by text.
int RunAlpha(OnScreenMessageList& list, const std::string& text)
{
    CachedText sink;
    list.Draw(sink);
    for (const CachedText::TRun& run : sink.GetRuns())
        if (run.text == text && run.colour.r + run.colour.g + run.colour.b > 0.0f)
            return static_cast<int>(run.colour.a * 255.0f + 0.5f);
    return 0;
}
} // namespace

TEST(HostLetterbox, FitsTheTargetShapeIntoTheBuffer)
{
    struct Case
    {
        DWORD width, height;
        float fMonitor;
        DWORD x, y, w, h;
        float fTarget;
        bool bForced;
    };
    const Case kCases[] = {
        // 21:9 stays below 32:9: bars left and right for the 1.6 target.
        {3440, 1440, 3440.0f / 1440.0f, 568, 0, 2304, 1440, 1.6f, false},
        // Wider than 32:9: the target becomes 32:9 and is forced.
        {5120, 1080, 5120.0f / 1080.0f, 640, 0, 3840, 1080, 32.0f / 9.0f, true},
        // 4:3 buffer: bars above and below.
        {1024, 768, 4.0f / 3.0f, 0, 64, 1024, 640, 1.6f, false},
        // A 4:3 monitor driven at 16:10 pixels: the bars follow the monitor's shape.
        {1280, 800, 4.0f / 3.0f, 0, 67, 1280, 666, 1.6f, false},
    };
    for (const Case& c : kCases)
    {
        TLetterbox box = ComputeLetterbox(Viewport(c.width, c.height), c.fMonitor, 1.6f);
        EXPECT_EQ(box.viewport.X, c.x) << c.width;
        EXPECT_EQ(box.viewport.Y, c.y) << c.width;
        EXPECT_EQ(box.viewport.Width, c.w) << c.width;
        EXPECT_EQ(box.viewport.Height, c.h) << c.width;
        EXPECT_FLOAT_EQ(box.fTargetAspectRatio, c.fTarget) << c.width;
        EXPECT_EQ(box.bForced, c.bForced) << c.width;
    }
}

TEST(HostLoadingScreen, DrawsAtMostEvery50MsAndOnlyForANewPercent)
{
    CLoadingProgress progress;
    progress.m_nExpected = 1000;
    int nDrawn = 0;
    int nPercent = 0;
    int nLastPercent = -1;
    // One step a millisecond for a second: 20 frames at most, each a new percent.
    for (int ms = 0; ms < 1000; ++ms)
    {
        if (progress.Advance(1, ms / 1000.0f, nPercent) == CLoadingProgress::kDraw)
        {
            ++nDrawn;
            EXPECT_NE(nPercent, nLastPercent);
            nLastPercent = nPercent;
        }
    }
    EXPECT_GE(nDrawn, 18);
    EXPECT_LE(nDrawn, 21);

    // The 100 % frame is drawn at once, also twice; the next report past it ends the screen.
    EXPECT_EQ(progress.Advance(0, 1.0001f, nPercent), CLoadingProgress::kDraw);
    EXPECT_EQ(nPercent, 100);
    EXPECT_EQ(progress.Advance(100000, 1.0002f, nPercent), CLoadingProgress::kFinished);
    EXPECT_EQ(progress.Advance(1, 2.0f, nPercent), CLoadingProgress::kFinished);
}

TEST(HostLoadingScreen, MoreStepsThanExpectedShow100AndNothingExpectedDividesNothing)
{
    CLoadingProgress over;
    over.m_nExpected = 10;
    int nPercent = 0;
    EXPECT_EQ(over.Advance(5, 0.0f, nPercent), CLoadingProgress::kDraw);
    EXPECT_EQ(nPercent, 50);
    EXPECT_EQ(over.Advance(20, 0.01f, nPercent), CLoadingProgress::kDraw);
    EXPECT_EQ(nPercent, 100);

    // A product that announces no steps still gets its one 100 % frame.
    CLoadingProgress none;
    EXPECT_EQ(none.Advance(100000, 0.0f, nPercent), CLoadingProgress::kDraw);
    EXPECT_EQ(nPercent, 100);
    EXPECT_EQ(none.Advance(1, 0.0f, nPercent), CLoadingProgress::kFinished);
}

TEST(HostMessages, FadeInAndOutMultiplyWhereTheyOverlap)
{
    CManualTimer clock;
    OnScreenMessageList list(&clock);
    list.AddMessage("short", 10.0f, 20.0f, D3DXCOLOR(1, 1, 1, 1), 1.0f, 0.0f, 0.4f);
    list.AddMessage("later", 10.0f, 40.0f, D3DXCOLOR(1, 1, 1, 1), 1.0f, 1.0f, 2.0f);
    const struct
    {
        double t;
        int nAlpha;
    } kCases[] = {{0.1, 102}, {0.2, 163}, {0.3, 102}};
    for (const auto& c : kCases)
    {
        clock.m_fTime = c.t;
        EXPECT_EQ(RunAlpha(list, "short"), c.nAlpha) << c.t;
    }
    EXPECT_EQ(RunAlpha(list, "later"), 0) << "a message that has not started is kept, not drawn";

    clock.m_fTime = 0.45;
    CachedText sink;
    list.Draw(sink);
    ASSERT_EQ(list.GetMessages().size(), 1u) << "the expired message left the list";

    // The shadow run lies under the coloured one, offset by the shadow shift.
    list.m_fShadowX = 2.0f;
    list.m_fShadowY = 3.0f;
    clock.m_fTime = 2.0;
    CachedText runs;
    list.Draw(runs);
    ASSERT_EQ(runs.GetRuns().size(), 2u);
    EXPECT_EQ(runs.GetRuns()[0].colour.r, 0.0f);
    EXPECT_FLOAT_EQ(runs.GetRuns()[0].x - runs.GetRuns()[1].x, 2.0f);
    EXPECT_FLOAT_EQ(runs.GetRuns()[0].y - runs.GetRuns()[1].y, 3.0f);
}

TEST(HostMessages, TheHotkeyHelpTimeline)
{
    CManualTimer clock;
    OnScreenMessageList list(&clock);
    CHotkeyHelp help(&clock);
    CHotkeyHelp::TRows rows;
    for (const char* key : {"F1", "W", "F", "M", "P", "S", "F9"})
        rows.emplace_back(key, std::string("- ") + key);
    rows.emplace_back("X", "");
    const CHotkeyHelp::TLayout layout = {37.0f, 57.0f, 100.0f, 17.0f, D3DXCOLOR(1, 1, 1, 1), 1.0f};

    help.Toggle(list, rows, layout);
    ASSERT_EQ(list.GetMessages().size(), 14u) << "seven rows of two; a row without help is left out";
    const OnScreenMessageList::TMessage& last = list.GetMessages()[13];
    EXPECT_NEAR(last.fStartTime, 0.6f, 1e-5f);
    EXPECT_NEAR(last.fDuration, 5.5f, 1e-5f);
    EXPECT_FLOAT_EQ(last.y, 100.0f + 6 * 17.0f);

    clock.m_fTime = 0.25;
    EXPECT_EQ(RunAlpha(list, "F1"), 255) << "the first row is fully shown after 0.25 s";
    clock.m_fTime = 6.2;
    EXPECT_EQ(RunAlpha(list, "F9"), 0) << "the last row ends first";
    EXPECT_GT(RunAlpha(list, "F1"), 0);

    // F1 again while every row is fully shown: gone from the bottom up within 1.05 s.
    CManualTimer clock2;
    OnScreenMessageList list2(&clock2);
    CHotkeyHelp help2(&clock2);
    help2.Toggle(list2, rows, layout);
    clock2.m_fTime = 3.0;
    help2.Toggle(list2, rows, layout);
    clock2.m_fTime = 3.0 + 0.05;
    EXPECT_LT(RunAlpha(list2, "F9"), 255) << "the bottom row is fading";
    EXPECT_EQ(RunAlpha(list2, "F1"), 255) << "the top row waits its turn";
    // F1 while the rows fade does nothing.
    clock2.m_fTime = 3.5;
    float fStart = list2.GetMessages()[0].fStartTime;
    help2.Toggle(list2, rows, layout);
    EXPECT_EQ(list2.GetMessages().size(), 14u);
    EXPECT_EQ(list2.GetMessages()[0].fStartTime, fStart);

    clock2.m_fTime = 3.0 + 1.1;
    CachedText sink;
    list2.Draw(sink);
    EXPECT_TRUE(list2.GetMessages().empty());
    // The help's clock has passed 7 s: a new show.
    help2.Toggle(list2, rows, layout);
    EXPECT_EQ(list2.GetMessages().size(), 14u);
}
