#include "Text/CachedText.h"

#include "FontFixture.h"
#include "TestSupport/D3DTestDevice.h"

#include "Render/RenderDevice.h"
#include "Text/BinaryFont.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A and V with the advances and pair of a typical Western font, a wide W,
// and a glyph with offsets; no texture.
struct SmallFont : BinaryFont
{
    SmallFont()
    {
        FontFixture fixture;
        fixture.glyphs = {{'A', 0, 0, 0, 0, 22, 43, 22},
                          {'V', 0, 0, 32, 0, 21, 43, 21},
                          {'W', 0, 0, 64, 0, 50, 43, 50},
                          {'o', 2, 3, 128, 0, 8, 30, 12}};
        fixture.pairs = {{'A', 'V', -1}, {'V', 'A', -2}, {'W', 0x01, 5}};
        const std::vector<uint8_t> bytes = fixture.Bytes();
        LoadBinaryFont(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
};

const D3DXCOLOR kWhite(1, 1, 1, 1);
} // namespace

TEST(CachedText, Measuring)
{
    struct Case
    {
        const char* text;
        float scale;
        float width;
    };
    const Case cases[] = {
        {"", 1, 0},         {"AV", 1, 42},     // 22 - 1 + 21
        {"VA", 1, 41},                         // the pair's order counts
        {"AV", 2, 84},      {"A\x01V", 1, 43}, // a byte without a glyph takes no space and breaks no pair
        {"W\x01", 1, 55},                      // a pair with a byte that has no glyph still counts
        {"\x01\x02", 1, 0}, {"AVA", 0.5f, 31},
    };
    SmallFont font;
    CachedText text;
    EXPECT_EQ(text.GetTextWidth("AV", 1), 0); // no font yet
    text.SetFont(&font);
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(text.GetTextWidth(c.text, c.scale), c.width) << c.text << " x" << c.scale;

    BinaryFont unloaded;
    text.SetFont(&unloaded);
    EXPECT_EQ(text.GetTextWidth("AV", 1), 0);
}

TEST(CachedText, RunsAreSnappedAndAligned)
{
    struct Case
    {
        D3DXVECTOR2 position;
        D3DXVECTOR2 alignment;
        float scale;
        float x, y;
        int width;
    };
    const Case cases[] = {
        {{10.7f, 20.2f}, {0, 0}, 1, 10.5f, 20.5f, 100},
        {{400, 300}, {0.5f, 1}, 1, 350.5f, 257.5f, 100},
        {{400, 300}, {1, 0.5f}, 0.5f, 350.5f, 289.5f, 50},
        {{-3.2f, 0}, {0, 0}, 1, -3.5f, 0.5f, 100},
    };
    SmallFont font;
    for (const Case& c : cases)
    {
        CachedText text;
        text.SetFont(&font);
        EXPECT_EQ(text.AddAlignedText("WW", c.position, c.alignment, kWhite, c.scale), c.width);
        ASSERT_EQ(text.GetRuns().size(), 1u);
        EXPECT_FLOAT_EQ(text.GetRuns()[0].x, c.x);
        EXPECT_FLOAT_EQ(text.GetRuns()[0].y, c.y);
        EXPECT_EQ(text.GetCharacterCount(), 2);
    }
    CachedText text;
    text.SetFont(&font);
    EXPECT_EQ(text.AddText("AVA", {0, 0}, kWhite, 0.7f), 43); // 62 x 0.7 = 43.4, truncated
}

TEST(CachedText, QuadsFollowThePenWithKerning)
{
    SmallFont font;
    CachedText text;
    text.SetFont(&font);
    text.AddText("AV\x01o", {100, 50}, D3DXCOLOR(1, 0, 0, 0.5f), 2);
    text.AddText("\x01\x02", {0, 0}, kWhite, 1);
    EXPECT_EQ(text.GetCharacterCount(), 6);
    TScreenVertex v[4 * 8];
    ASSERT_EQ(text.BuildQuads(v, 8), 3);

    // A at the run's position, V 21 further (22 - 1) at scale 2, o after V
    // with its offsets; the byte without a glyph in between breaks nothing.
    const float x = 100.5f, y = 50.5f;
    EXPECT_FLOAT_EQ(v[0].x, x);
    EXPECT_FLOAT_EQ(v[0].y, y);
    EXPECT_FLOAT_EQ(v[2].x, x + 44);
    EXPECT_FLOAT_EQ(v[2].y, y + 86);
    EXPECT_FLOAT_EQ(v[4].x, x + 42);
    EXPECT_FLOAT_EQ(v[8].x, x + (21 + 21 + 2) * 2);
    EXPECT_FLOAT_EQ(v[8].y, y + 6);
    EXPECT_FLOAT_EQ(v[10].y, y + 66);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(v[i].color, 0x80FF0000u);
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
    }
    // Corners top-left, top-right, bottom-right, bottom-left with the
    // glyph's coordinates in that order.
    const BinaryFont::TGlyph& g = font.GetGlyph('V');
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[4 + i].u, g.texCoords[i].x);
        EXPECT_EQ(v[4 + i].v, g.texCoords[i].y);
    }
    EXPECT_EQ(text.BuildQuads(v, 2), 2); // never more than the room given
}

TEST(CachedText, ClipRectangles)
{
    struct Case
    {
        float left, right; // the quad's x range, y 10..20
        bool outer;        // with the outer rectangle (0, 0, 200, 200)
        bool visible;
    };
    const Case cases[] = {
        {10, 20, false, true},   {95, 110, false, false}, {120, 130, false, false}, {95, 110, true, true},
        {120, 130, true, false}, {-5, 5, true, false},    {190, 210, true, false},
    };
    for (const Case& c : cases)
    {
        CachedText text;
        EXPECT_TRUE(text.IsQuadVisible(nullptr)); // no clipping: nothing looked at
        text.SetClipRect(0, 0, 100, 100);
        if (c.outer)
            text.SetOuterClipRect(0, 0, 200, 200);
        const TScreenVertex quad[4] = {{c.left, 10}, {c.right, 10}, {c.right, 20}, {c.left, 20}};
        EXPECT_EQ(text.IsQuadVisible(quad), c.visible) << c.left << ".." << c.right << " outer " << c.outer;
    }
    CachedText text;
    text.SetClipRect(0, 0, 100, 100);
    EXPECT_EQ(text.GetClipCode(-1, 50), 8);
    EXPECT_EQ(text.GetClipCode(101, 101), 5);
    EXPECT_EQ(text.GetClipCode(50, -1), 2);
    EXPECT_EQ(text.GetClipCode(100, 0), 0); // the bounds are inside
}

TEST(CachedText, ClippedGlyphsAreNotWritten)
{
    SmallFont font;
    CachedText text;
    text.SetFont(&font);
    text.SetClipRect(0, 0, 60, 100);
    text.AddText("AAAA", {0, 0}, kWhite, 1); // quads at 0.5, 22.5, 44.5, 66.5
    TScreenVertex v[16];
    ASSERT_EQ(text.BuildQuads(v, 4), 2);
    EXPECT_FLOAT_EQ(v[4].x, 22.5f);
}

TEST(CachedText, CapacityGrowsWithHeadroomAndStopsAtTheIndexLimit)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    SmallFont font;
    CachedText text;
    text.SetFont(&font);
    text.Draw(); // nothing added: nothing reserved
    EXPECT_EQ(text.GetCharacterCapacity(), 0);

    struct Step
    {
        int characters;
        int capacity;
        int quads;
    };
    const Step steps[] = {
        {5, 1005, 5},
        {1100, 2100, 1100},
        {900, 2100, 900},
        {20000, CachedText::kMaxCharacters, CachedText::kMaxCharacters},
        {10, CachedText::kMaxCharacters, 10},
    };
    for (const Step& step : steps)
    {
        text.Clear();
        text.AddText(std::string(step.characters, 'A'), {0, 0}, kWhite, 1);
        text.Prepare();
        EXPECT_EQ(text.GetCharacterCapacity(), step.capacity) << step.characters;
        EXPECT_EQ(text.GetQuadCount(), step.quads) << step.characters;
    }
    // Added after the build: not drawn until the next clear.
    text.AddText("AAAA", {0, 0}, kWhite, 1);
    text.Draw();
    EXPECT_EQ(text.GetQuadCount(), 10);
    GetRenderDevice()->SetDevice(nullptr);
}
