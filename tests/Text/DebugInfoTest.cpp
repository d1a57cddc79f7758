/*
 * Tests the debug overlay: the shape builders that fill its line and triangle lists, screen-line
 * graphs, the console and timed messages, labels, and drawing on a real device. Tests without a
 * device only count vertices and indices; the DebugDevice fixture attaches a device with identity
 * view and projection so positions reach clip space unchanged, clears it, opens a scene and
 * detaches the device afterwards. MessagesLastTheirTime makes the global timer itself and deletes
 * it at its end so no other test sees it.
 */
#include "Text/DebugInfo.h"

#include "Text/SimpleMesh.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"

#include "Platform/Timer.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

namespace
{
const D3DXCOLOR kRed(1, 0, 0, 1);

class DebugDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        GetRenderDevice()->SetTransform(D3DTS_VIEW, &identity);
        GetRenderDevice()->SetTransform(D3DTS_PROJECTION, &identity);
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        m_Device->BeginScene();
    }
    void TearDown() override { GetRenderDevice()->SetDevice(nullptr); }

    D3DTestDevice m_Device;
};
} // namespace

TEST(DebugInfo, ShapesAddTheirLines)
{
    struct Case
    {
        const char* shape;
        void (*add)(CDebugInfo&);
        size_t lines;
        size_t triangles;
    };
    const D3DXVECTOR3 o(0, 0, 0);
    // A box has its 12 edges, a grid of 2 columns and 3 rows has 3 verticals and 4 horizontals, a
    // grid with no columns has nothing, and the capped cylinder has 160 lines more than the bare
    // one.
    const Case cases[] = {
        {"line",
         [](CDebugInfo& d) {
             d.AddLine({0, 0, 0}, {1, 1, 1}, kRed);
         },
         1, 0},
        {"box",
         [](CDebugInfo& d) {
             d.AddBox({0, 0, 0}, 1, 2, 3, kRed);
         },
         12, 0},
        {"oriented box",
         [](CDebugInfo& d) {
             D3DXMATRIX r;
             D3DXMatrixRotationZ(&r, 0.5f);
             d.AddOrientedBox({0, 0, 0}, {1, 2, 3}, r, kRed);
         },
         12, 0},
        {"grid 2x3",
         [](CDebugInfo& d) {
             d.AddGrid({0, 0, 0}, 4, 6, 2, 3, kRed);
         },
         7, 0},
        {"grid 0 columns",
         [](CDebugInfo& d) {
             d.AddGrid({0, 0, 0}, 4, 6, 0, 3, kRed);
         },
         0, 0},
        {"circle",
         [](CDebugInfo& d) {
             d.AddCircle({0, 0, 0}, {0, 0, 1}, 2, kRed);
         },
         40, 0},
        {"sphere",
         [](CDebugInfo& d) {
             d.AddSphere({0, 0, 0}, 2, kRed);
         },
         120, 0},
        {"diamond",
         [](CDebugInfo& d) {
             d.AddDiamond({0, 0, 0}, 2, kRed);
         },
         12, 0},
        {"cone",
         [](CDebugInfo& d) {
             d.AddCone({0, 0, 0}, 0, 0, kRed);
         },
         41, 0},
        {"cylinder",
         [](CDebugInfo& d) {
             d.AddCylinder({0, 0, 0}, {0, 0, 1}, 1, 2, true, true, kRed, 0);
         },
         400, 0},
        {"bare cylinder",
         [](CDebugInfo& d) {
             d.AddCylinder({0, 0, 0}, {1, 0, 0}, 1, 2, false, false, kRed, 0);
         },
         240, 0},
        {"arrow",
         [](CDebugInfo& d) {
             d.AddArrow({0, 0, 0}, {0, 0, 5}, 0, kRed);
         },
         0, 6},
        {"triangle",
         [](CDebugInfo& d) {
             d.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kRed);
         },
         0, 1},
    };
    for (const Case& c : cases)
    {
        CDebugInfo debug;
        c.add(debug);
        // Every line has two vertices and two indices of its own; vertices are not shared between
        // lines.
        EXPECT_EQ(debug.GetLines().GetIndices().size(), 2 * c.lines) << c.shape;
        EXPECT_EQ(debug.GetLines().GetVertices().size(), 2 * c.lines) << c.shape;
        EXPECT_EQ(debug.GetTriangles().GetIndices().size(), 3 * c.triangles) << c.shape;
    }
    (void)o;
}

TEST(DebugInfo, GeometryDetails)
{
    CDebugInfo debug;
    debug.AddLine({1, 2, 3}, {4, 5, 6}, D3DXCOLOR(2, -1, 0.5f, 1));
    const auto& v = debug.GetLines().GetVertices();
    ASSERT_EQ(v.size(), 2u);
    // Channels are clamped to 0..1 before packing as ARGB: red 2 gives FF, green -1 gives 00, blue
    // 0.5 rounds to 0x80.
    EXPECT_EQ(v[0].colour, 0xFFFF0080u);
    EXPECT_EQ(v[1].x, 4);
    EXPECT_EQ(debug.GetLines().GetIndices()[1], 1u);

    // The grid: verticals from top to bottom, then horizontals right to left.
    CDebugInfo grid;
    // Centre (10, 20, 5), 4 wide and 6 high in 2 columns and 3 rows: lines every 2 units, x from 8
    // to 12 and y from 17 to 23, all at the centre's z.
    grid.AddGrid({10, 20, 5}, 4, 6, 2, 3, kRed);
    const auto& g = grid.GetLines().GetVertices();
    EXPECT_EQ(g[0].x, 8);
    EXPECT_EQ(g[0].y, 23);
    EXPECT_EQ(g[1].y, 17);
    EXPECT_EQ(g[4].x, 12);
    EXPECT_EQ(g[6].x, 12);
    EXPECT_EQ(g[6].y, 17);
    EXPECT_EQ(g[7].x, 8);
    EXPECT_EQ(g[6].z, 5);

    // The arrow's head reaches one unit past its end.
    CDebugInfo arrow;
    arrow.AddArrow({0, 0, 0}, {3, 0, 0}, 0, kRed);
    float farthest = 0;
    for (const auto& vertex : arrow.GetTriangles().GetVertices())
        farthest = std::max(farthest, vertex.x);
    EXPECT_FLOAT_EQ(farthest, 4);
}

TEST(DebugInfo, ClearKeepsMessagesAndGraphs)
{
    CDebugInfo debug;
    debug.SetConsole(5, 50, 9);
    debug.AddBox({0, 0, 0}, 1, 1, 1, kRed);
    debug.AddScreenLine({0, 0}, {1, 1}, kRed);
    debug.Printf("value %d", 42);
    debug.ConsolePrint("line");
    debug.ShowMessage(5, "Spectrum file %s saved", "a.bin");
    debug.AddLabel({0, 0, 0}, "label", kRed, 1);
    EXPECT_TRUE(debug.HasConsoleLines());
    EXPECT_EQ(debug.GetConsoleLines().front(), "value 42");
    // The cursor stands one line height of 9 below the console's top of 50.
    EXPECT_EQ(debug.GetConsoleCursorY(), 59);
    debug.Clear();
    EXPECT_TRUE(debug.GetLines().GetVertices().empty());
    EXPECT_TRUE(debug.GetScreenLines().GetVertices().empty());
    EXPECT_FALSE(debug.HasConsoleLines());
    EXPECT_EQ(debug.GetText().GetCharacterCount(), 0);
    EXPECT_EQ(debug.GetConsoleCursorY(), 50);
    // Clear resets the cursor and drops what was added this frame, but the timed message survives,
    // already formatted.
    ASSERT_EQ(debug.GetMessages().size(), 1u);
    EXPECT_EQ(debug.GetMessages()[0].text, "Spectrum file a.bin saved");

    // Formatted texts stop at 2046 characters.
    debug.Printf("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(debug.GetConsoleLines().back().size(), 2046u);
}

TEST(DebugInfo, GraphsDrawBarsAndAFrame)
{
    CDebugInfo debug;
    for (float v : {1.0f, 2.0f, 3.0f})
        debug.AddGraphValue("fps", v);
    debug.DrawGraph(10, 20, 2, 10, "fps", 1, kRed, kRed);
    // A width of 2 fits no bar, leaving the four frame lines of eight vertices; the graph's name
    // goes out as one text run.
    EXPECT_EQ(debug.GetScreenLines().GetVertices().size(), 8u); // no room for a bar
    EXPECT_EQ(debug.GetText().GetRuns().size(), 1u);

    CDebugInfo wide;
    for (float v : {1.0f, 2.0f, 3.0f})
        wide.AddGraphValue("fps", v);
    wide.DrawGraph(10, 20, 4, 10, "fps", 2, kRed, kRed);
    const auto& v = wide.GetScreenLines().GetVertices();
    // Only the two newest of three values are drawn, 3 reaching y 19 and 2 reaching y 21; the
    // oldest finds no room.
    ASSERT_EQ(v.size(), 12u); // two bars and the frame
    // Newest value first at the right: x = 10 + 4 - 2, from mid 25 up by 2 x 3.
    EXPECT_EQ(v[0].x, 12);
    EXPECT_EQ(v[0].y, 25);
    EXPECT_EQ(v[1].y, 19);
    EXPECT_EQ(v[2].x, 11);
    EXPECT_EQ(v[3].y, 21);
}

TEST_F(DebugDevice, FallsBackToTheBuiltInFont)
{
    LogCapture log;
    CDebugInfo debug;
    EXPECT_EQ(debug.GetLineHeight(), 43);
    EXPECT_GT(debug.GetTextWidth("Debug"), 0);
    EXPECT_NE(debug.GetFont().GetTexture(), nullptr);
    // The overlay ends up with the built-in font's line height of 43 and a texture, without
    // logging the missing-font message.
    EXPECT_FALSE(log.Contains(CDebugInfo::kNoFontMessage));
}

TEST_F(DebugDevice, BuffersGrowByAFifth)
{
    CDebugInfo debug;
    for (int i = 0; i < 100; ++i)
        debug.AddLine({0, 0, 0.5f}, {0.1f, 0.1f, 0.5f}, kRed);
    debug.Render();
    // 100 lines are 200 vertices; buffers are made a fifth larger than needed, 240.
    EXPECT_EQ(debug.GetLines().GetVertexCapacity(), 240);
    EXPECT_EQ(debug.GetLines().GetIndexCapacity(), 240);
    debug.Clear();
    for (int i = 0; i < 120; ++i)
        debug.AddLine({0, 0, 0.5f}, {0.1f, 0.1f, 0.5f}, kRed);
    debug.Render();
    // 120 lines are exactly 240 vertices, which fit, so nothing is reallocated.
    EXPECT_EQ(debug.GetLines().GetVertexCapacity(), 240);
    debug.Clear();
    for (int i = 0; i < 200; ++i)
        debug.AddLine({0, 0, 0.5f}, {0.1f, 0.1f, 0.5f}, kRed);
    debug.Render();
    // 200 lines need 400 vertices, over 240, so the buffers grow to 400 plus a fifth, 480.
    EXPECT_EQ(debug.GetLines().GetVertexCapacity(), 480);
    EXPECT_EQ(debug.GetLines().GetIndexCapacity(), 480);
}

TEST_F(DebugDevice, MessagesLastTheirTime)
{
    // The overlay is older than the global timer it runs on, as the
    // process-wide one is older than every application but the first.
    CDebugInfo debug;
    StartDebugTimer();
    GetGlobalTimer()->SetSpeed(1.0f); // one second a frame
    debug.SetConsole(10, 10, 12);
    debug.ShowMessage(5, "Spectrum file %s saved", "x");
    int shown = 0;
    for (int frame = 0; frame < 8; ++frame)
    {
        GetGlobalTimer()->Update();
        debug.Clear();
        debug.Render();
        // The cursor leaves 10 only on frames where the message is drawn.
        shown += debug.GetConsoleCursorY() != 10;
    }
    EXPECT_EQ(shown, 4); // 4, 3, 2 and 1 seconds left
    EXPECT_TRUE(debug.GetMessages().empty());
    DeleteGlobalTimer();
}

TEST_F(DebugDevice, LabelsBehindTheCameraDrawNothing)
{
    CDebugInfo debug;
    debug.SetConsole(0, 0, 12);
    // With identity transforms z 0.5 lies in front of the camera and z -0.5 behind it; the
    // two-line label splits into one run a line.
    debug.AddLabel({0, 0, 0.5f}, "two\nlines", kRed, 1);
    debug.AddLabel({0, 0, -0.5f}, "behind", kRed, 1);
    debug.Render();
    const auto& runs = debug.GetLabelText().GetRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "two");
    EXPECT_EQ(runs[1].text, "lines");
    // Lines are 12 apart, the line height given to SetConsole.
    EXPECT_FLOAT_EQ(runs[1].y - runs[0].y, 12);
}

TEST_F(DebugDevice, ImmediateTextAndLinesReachTheScreen)
{
    CDebugInfo debug;
    {
        // Drawn once on a device that is gone by the next frame.
        D3DTestDevice earlier;
        ASSERT_TRUE(earlier);
        GetRenderDevice()->SetDevice(earlier.Get());
        // The overlay makes its device resources here on a device destroyed when the block ends;
        // the drawing below checks it still reaches m_Device.
        debug.Render();
        GetRenderDevice()->SetDevice(m_Device.Get());
    }
    debug.AddText(20, 20, "IIII", D3DXCOLOR(0, 1, 0, 1), 0, true);
    debug.AddScreenLine({10, 200}, {200, 200}, D3DXCOLOR(0, 0, 1, 1));
    debug.Render();
    m_Device->EndScene();
    int lit = 0;
    for (UINT x = 20; x < 80; x += 2)
        lit += (ReadBackBufferPixel(m_Device.Get(), x, 40) >> 8 & 0xFF) > 64;
    EXPECT_GT(lit, 2);
    // The line's pixel is full blue and nothing else.
    EXPECT_EQ(ReadBackBufferPixel(m_Device.Get(), 100, 200), 0x000000FFu);
}
