/*
 * Tests loading of the binary font format from blobs that FontFixture serializes: glyph records
 * become metrics and texture coordinates scaled by the texture size, kerning pairs attach to the
 * first glyph's map, version-1 codes go through the system code page, and damaged or repeated
 * loads leave nothing behind. A load reports success only when the texture is made too, so tests
 * without a device expect false while still checking the metrics. Tests that attach a device set
 * it back to null at their end, as the render device is process-wide.
 */
#include "Text/BinaryFont.h"

#include "FontFixture.h"
#include "TestSupport/D3DTestDevice.h"

#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

namespace
{
// Hands the fixture's serialized bytes to the loader and returns its result, false whenever no
// texture could be made.
bool Load(BinaryFont& font, const FontFixture& fixture)
{
    const std::vector<uint8_t> bytes = fixture.Bytes();
    return font.LoadBinaryFont(bytes.data(), static_cast<unsigned>(bytes.size()));
}

int CountPresent(const BinaryFont& font)
{
    int present = 0;
    for (int code = 0; code < 256; ++code)
        present += font.GetGlyph(code).present;
    return present;
}
} // namespace

TEST(BinaryFont, RecordsBecomeGlyphMetrics)
{
    GetRenderDevice()->SetDevice(nullptr);
    FontFixture fixture;
    fixture.lineHeight = 40;
    fixture.textureWidth = 512;
    fixture.textureHeight = 256;
    // Records are code, x and y offset, x and y in the texture, width, height and advance, as the
    // checks below read them.
    fixture.glyphs = {{0x41, 1, 2, 64, 32, 20, 43, 22}, {0xE9, 0, 0, 128, 64, 10, 43, 11}};
    BinaryFont font;
    // No device: the metrics load, the texture does not.
    EXPECT_FALSE(Load(font, fixture));
    EXPECT_EQ(font.GetTexture(), nullptr);
    EXPECT_EQ(font.GetLineHeight(), 40);
    EXPECT_EQ(CountPresent(font), 2);

    const BinaryFont::TGlyph& a = font.GetGlyph(0x41);
    EXPECT_TRUE(a.present);
    EXPECT_FLOAT_EQ(a.width, 20);
    EXPECT_FLOAT_EQ(a.height, 43);
    EXPECT_FLOAT_EQ(a.du, 20 / 512.0f);
    EXPECT_FLOAT_EQ(a.dv, 43 / 256.0f);
    EXPECT_FLOAT_EQ(a.xoffset, 1);
    EXPECT_FLOAT_EQ(a.yoffset, 2);
    EXPECT_FLOAT_EQ(a.xadvance, 22);
    // Coordinates are the record's position over the texture size: 64 / 512 = 0.125 across, 32 /
    // 256 = 0.125 down; the far corner adds 20 / 512 and 43 / 256.
    const float u = 0.125f, v = 0.125f, u2 = u + 20 / 512.0f, v2 = v + 43 / 256.0f;
    ASSERT_EQ(a.texCoords.size(), 4u);
    EXPECT_EQ(a.texCoords[0], D3DXVECTOR2(u, v));
    EXPECT_EQ(a.texCoords[1], D3DXVECTOR2(u2, v));
    EXPECT_EQ(a.texCoords[2], D3DXVECTOR2(u2, v2));
    EXPECT_EQ(a.texCoords[3], D3DXVECTOR2(u, v2));
    EXPECT_TRUE(font.GetGlyph(0xE9 - 256).present); // codes are taken modulo 256
}

TEST(BinaryFont, KerningPairsGoToTheFirstGlyph)
{
    FontFixture fixture;
    fixture.glyphs = {{0x41, 0, 0, 0, 0, 10, 43, 10}, {0x56, 0, 0, 10, 0, 10, 43, 10}};
    // All four pairs stay in the raw list, the repeated V-A one and the one to 0xBF, which has no
    // glyph, included; only the per-glyph maps merge them.
    fixture.pairs = {{0x41, 0x56, -2}, {0x56, 0x41, 1}, {0x56, 0x41, 3}, {0x41, 0xBF, -1}};
    BinaryFont font;
    Load(font, fixture);
    EXPECT_EQ(font.GetKerningPairs().size(), 4u);
    const auto& kerningA = font.GetGlyph(0x41).kerning;
    ASSERT_EQ(kerningA.count(0x56), 1u);
    EXPECT_EQ(kerningA.at(0x56), -2);
    // Codes are cast to char for lookup, so 0xBF is given as the char it converts to.
    EXPECT_EQ(kerningA.at(static_cast<char>(0xBF)), -1); // a pair may name a code without a glyph
    EXPECT_EQ(font.GetGlyph(0x56).kerning.size(), 1u);
    EXPECT_EQ(font.GetGlyph(0x56).kerning.at(0x41), 3); // the later pair wins
}

TEST(BinaryFont, VersionOneCodesAreUtf16)
{
    char expected = 0;
    BOOL lossy = FALSE;
    wchar_t e = 0xE9;
    // Converts U+00E9 through the system code page to find the byte the loader should store the
    // glyph under; lossy is set when no byte stands for it.
    WideCharToMultiByte(CP_ACP, 0, &e, 1, &expected, 1, nullptr, &lossy);
    if (lossy)
        GTEST_SKIP() << "the system code page has no e with acute";
    FontFixture fixture;
    fixture.version = '1';
    fixture.glyphs = {{0x00E9, 0, 0, 0, 0, 10, 43, 10}, {0x4141, 0, 0, 0, 0, 10, 43, 10}};
    BinaryFont font;
    Load(font, fixture);
    EXPECT_TRUE(font.GetGlyph(static_cast<unsigned char>(expected)).present);
    EXPECT_FALSE(font.GetGlyph(0x41).present); // only the whole unit counts
    EXPECT_EQ(CountPresent(font), 2);          // the unmapped one lands on the default character
}

TEST(BinaryFont, AnEmptyFontHasAllGlyphsAbsentAndNoTexture)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    FontFixture fixture;
    BinaryFont font;
    EXPECT_EQ(fixture.Bytes().size(), 32u);
    EXPECT_FALSE(Load(font, fixture));
    // A valid header with zero glyphs still gives a glyph table, unlike the damaged blobs below;
    // the load fails because there is no image.
    EXPECT_TRUE(font.HasGlyphs());
    EXPECT_EQ(CountPresent(font), 0);
    EXPECT_EQ(font.GetTexture(), nullptr);
    GetRenderDevice()->SetDevice(nullptr);
}

TEST(BinaryFont, DamagedHeadersChangeNothing)
{
    struct Case
    {
        const char* name;
        FontFixture fixture;
        size_t cut; // bytes taken off the end
    };
    FontFixture good;
    good.glyphs = {{0x41, 0, 0, 0, 0, 10, 43, 10}};
    good.pairs = {{0x41, 0x41, -1}};
    auto with = [&good](auto change) {
        FontFixture f = good;
        change(f);
        return f;
    };
    // Each case starts from a valid one-glyph, one-pair blob and breaks one thing: a size one byte
    // short of the header, counts larger than the bytes that follow or below zero, or a cut
    // through the last record.
    const Case cases[] = {
        {"31 bytes", FontFixture(), 1},
        {"magic", with([](FontFixture& f) { f.glyphs.clear(); }), 0},
        {"more glyphs than bytes", with([](FontFixture& f) { f.glyphCount = 3; }), 0},
        {"more pairs than bytes", with([](FontFixture& f) { f.kerningCount = 2; }), 0},
        {"negative glyph count", with([](FontFixture& f) { f.glyphCount = -2; }), 0},
        {"negative pair count", with([](FontFixture& f) { f.kerningCount = -5; }), 0},
        {"huge glyph count", with([](FontFixture& f) { f.glyphCount = 0x7FFFFFFF; }), 0},
        {"cut in the pairs", good, 4},
    };
    // After any failed header check the font must look never loaded: no table, no line height, no
    // glyph.
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = c.fixture.Bytes();
        bytes.resize(bytes.size() - c.cut);
        if (std::string(c.name) == "magic")
            bytes[3] = '1';
        BinaryFont font;
        EXPECT_FALSE(font.LoadBinaryFont(bytes.data(), static_cast<unsigned>(bytes.size()))) << c.name;
        EXPECT_FALSE(font.HasGlyphs()) << c.name;
        EXPECT_EQ(font.GetLineHeight(), 0) << c.name;
        EXPECT_FALSE(font.GetGlyph(0x41).present) << c.name;
    }
    BinaryFont font;
    // A null blob fails with any size rather than being read.
    EXPECT_FALSE(font.LoadBinaryFont(nullptr, 100));
}

// A damaged font file loaded first, the built-in font after it: nothing of
// the first stays.
TEST(BinaryFont, AFontLoadedOverAnotherKeepsNoneOfItsGlyphsOrPairs)
{
    GetRenderDevice()->SetDevice(nullptr);
    FontFixture first;
    first.glyphs = {{0x41, 0, 0, 0, 0, 10, 43, 10}, {0x42, 0, 0, 10, 0, 10, 43, 10}};
    // The pair from C to A names a code the second font also has, so it shows whether old pairs
    // are dropped and not merely hidden behind absent glyphs.
    first.pairs = {{0x41, 0x42, -2}, {0x43, 0x41, 1}};
    FontFixture second;
    second.glyphs = {{0x43, 0, 0, 0, 0, 12, 43, 12}};
    second.pairs = {{0x43, 0x43, -1}};
    BinaryFont font;
    Load(font, first);
    Load(font, second);
    EXPECT_EQ(CountPresent(font), 1);
    EXPECT_TRUE(font.GetGlyph(0x43).present);
    EXPECT_FALSE(font.GetGlyph(0x41).present);
    EXPECT_TRUE(font.GetGlyph(0x41).kerning.empty());
    ASSERT_EQ(font.GetKerningPairs().size(), 1u);
    EXPECT_EQ(font.GetKerningPairs()[0].first, 0x43);
    ASSERT_EQ(font.GetGlyph(0x43).kerning.size(), 1u);
    EXPECT_EQ(font.GetGlyph(0x43).kerning.at(0x43), -1);
}

TEST(BinaryFont, TheImageLoadsOnlyWhenWhole)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    FontFixture fixture;
    fixture.glyphs = {{0x41, 0, 0, 0, 0, 4, 4, 4}};
    fixture.image = FontFixture::WhiteTga(8, 4);

    BinaryFont whole;
    const uint32_t before = GetRenderDevice()->GetLoadedTextureMemory();
    EXPECT_TRUE(Load(whole, fixture));
    ASSERT_NE(whole.GetTexture(), nullptr);
    D3DSURFACE_DESC desc;
    whole.GetTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    // An 8 x 4 image at four bytes a pixel adds 128 bytes to the counted texture memory.
    EXPECT_EQ(GetRenderDevice()->GetLoadedTextureMemory() - before, 8u * 4u * 4u);

    // A header that declares more image than the blob holds.
    fixture.imageSize = static_cast<int64_t>(fixture.image.size()) * 4;
    fixture.image.resize(fixture.image.size() / 2);
    BinaryFont cut;
    EXPECT_FALSE(Load(cut, fixture));
    EXPECT_EQ(cut.GetTexture(), nullptr);
    EXPECT_TRUE(cut.GetGlyph(0x41).present);
    GetRenderDevice()->SetDevice(nullptr);
}

TEST(BinaryFont, BuiltInFontsLoadOnADevice)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    for (const char* name : {"newfont.fnt", "RUSFONT.FNT"})
    {
        BinaryFont font;
        ASSERT_TRUE(font.LoadFromResource(name)) << name;
        EXPECT_EQ(font.GetLineHeight(), 43);
        // 0x20..0x7E gives 95 codes and 0xC0..0xFF gives 64, 159 in all, the same ranges checked
        // below.
        EXPECT_EQ(CountPresent(font), 159);
        EXPECT_GT(font.GetKerningPairs().size(), 100u);
        for (const auto& pair : font.GetKerningPairs())
        {
            EXPECT_GE(pair.amount, -8);
            EXPECT_LE(pair.amount, 3);
        }
        for (int code = 0; code < 256; ++code)
        {
            const bool expected = (code >= 0x20 && code <= 0x7E) || code >= 0xC0;
            const BinaryFont::TGlyph& g = font.GetGlyph(code);
            ASSERT_EQ(g.present, expected) << name << " " << code;
            if (!expected)
                continue;
            EXPECT_EQ(g.height, 43);
            EXPECT_EQ(g.xoffset, 0);
            EXPECT_EQ(g.yoffset, 0);
            EXPECT_EQ(g.xadvance, g.width);
        }
        ASSERT_NE(font.GetTexture(), nullptr);
        D3DSURFACE_DESC desc;
        font.GetTexture()->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, 512u);
        EXPECT_EQ(desc.Height, 512u);
    }
    BinaryFont missing;
    EXPECT_FALSE(missing.LoadFromResource("nofont.fnt"));
    EXPECT_FALSE(missing.LoadFromFile("nofont.fnt"));
    EXPECT_FALSE(missing.GetGlyph(0x41).present); // never loaded: no table, nothing read out of it
    GetRenderDevice()->SetDevice(nullptr);
}
