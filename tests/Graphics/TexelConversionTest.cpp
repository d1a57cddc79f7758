/*
 * Tests the texel helpers in Graphics/TexelConversion: reading and writing single texels, deriving
 * alpha from colour, copying and combining textures, and filling surfaces from a colour, a
 * generator or rows. The fixture builds managed textures filled with one raw value through Make
 * and keeps each one in m_Textures so TearDown can release it. Texel and TexelAt read raw bits
 * back. Both take the texel width from GetChannelLayout(format).bits / 8, so every format used
 * with them must have a layout in that table.
 */
#include "Graphics/TexelConversion.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
class TexelConversionTest : public ::testing::Test
{
protected:
    // Every test needs the device, so a device that tests false stops the test before any texture
    // is created.
    void SetUp() override { ASSERT_TRUE(m_Device); }

    // A managed texture whose every texel of every level is `value`.
    IDirect3DTexture9* Make(D3DFORMAT format, UINT levels, uint32_t value, UINT edge = 4)
    {
        IDirect3DTexture9* pTexture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture(edge, edge, levels, 0, format, D3DPOOL_MANAGED, &pTexture, nullptr), S_OK);
        // The loop also guards against a failed CreateTexture. Each texel gets the low `bytes`
        // bytes of value in memory order, so an A4R4G4B4 texture made with 0x1234 stores 0x1234.
        for (UINT level = 0; pTexture && level < pTexture->GetLevelCount(); ++level)
        {
            D3DSURFACE_DESC desc;
            pTexture->GetLevelDesc(level, &desc);
            UINT bytes = GetChannelLayout(desc.Format).bits / 8;
            D3DLOCKED_RECT locked;
            pTexture->LockRect(level, &locked, nullptr, 0);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * bytes, &value, bytes);
            pTexture->UnlockRect(level);
        }
        // A null texture from a failed creation is recorded as well; TearDown skips null entries.
        m_Textures.push_back(pTexture);
        return pTexture;
    }

    uint32_t Texel(IDirect3DTexture9* pTexture, UINT level = 0)
    {
        D3DSURFACE_DESC desc;
        pTexture->GetLevelDesc(level, &desc);
        // Zeroing first means a 2-byte format comes back zero-extended, which lets tests compare
        // against values such as 0xA700u.
        uint32_t value = 0;
        D3DLOCKED_RECT locked;
        pTexture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
        std::memcpy(&value, locked.pBits, GetChannelLayout(desc.Format).bits / 8);
        pTexture->UnlockRect(level);
        return value;
    }

    void TearDown() override
    {
        for (IDirect3DTexture9* pTexture : m_Textures)
            if (pTexture)
                pTexture->Release();
    }

    D3DTestDevice m_Device;
    std::vector<IDirect3DTexture9*> m_Textures;
};
}

TEST(TexelConversion, ReadsAndWritesEveryTableFormat)
{
    struct Case
    {
        D3DFORMAT format;
        uint32_t stored;     // texel bits before the write
        D3DXCOLOR read;      // what ReadTexel gives for `stored`
        D3DXCOLOR written;   // what is written
        uint32_t afterWrite; // the bits afterwards
    } const cases[] = {
        {D3DFMT_A8R8G8B8, 0x80FF4000, {1.0f, 64 / 255.0f, 0.0f, 128 / 255.0f}, {0.5f, 1.0f, 0.0f, 0.0f}, 0x807FFF00},
        {D3DFMT_R5G6B5, 0xFFFF, {1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.5f, 1.0f}, 0xF80F},
        {D3DFMT_X1R5G5B5, 0x8000 | (31 << 10), {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0x8000 | (31 << 5)},
        {D3DFMT_A4R4G4B4, 0xA0F0, {0.0f, 1.0f, 0.0f, 10 / 15.0f}, {1.0f, 0.0f, 1.0f, 0.0f}, 0xAF0F},
        {D3DFMT_A8R3G3B2, 0x40E3, {1.0f, 0.0f, 1.0f, 64 / 255.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0x401C},
        {D3DFMT_V8U8, 0xFF10, {16 / 255.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0x00FF},
        {D3DFMT_L6V5U5, 0xFC00, {0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0x001F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // Only A8R8G8B8 is 4 bytes wide here; every other table format in the cases is 2 bytes.
        UINT size = c.format == D3DFMT_A8R8G8B8 ? 4 : 2;
        uint8_t bytes[8] = {};
        // The texel sits at index 1, after a zeroed texel 0, so ReadTexel and WriteTexel must step
        // over one texel of the format's width.
        std::memcpy(bytes + size, &c.stored, size);
        D3DXCOLOR read = ReadTexel(bytes, c.format, 1);
        EXPECT_FLOAT_EQ(read.r, c.read.r);
        EXPECT_FLOAT_EQ(read.g, c.read.g);
        EXPECT_FLOAT_EQ(read.b, c.read.b);
        EXPECT_FLOAT_EQ(read.a, c.read.a);
        // Across the cases, afterWrite keeps the stored alpha bits whatever `written` says for
        // alpha, and fractions truncate: 0.5 x 255 gives 0x7F, and 0.5 x 31 gives 15 (0x0F in
        // R5G6B5).
        WriteTexel(bytes, c.format, 1, c.written);
        uint32_t after = 0;
        std::memcpy(&after, bytes + size, size);
        EXPECT_EQ(after, c.afterWrite);
    }
    // Formats outside the tables are neither read nor written.
    uint32_t texel = 0x12345678;
    // Index 0 is passed, so an accidental write would land on `texel` itself.
    WriteTexel(&texel, D3DFMT_R3G3B2, 0, D3DXCOLOR(1, 1, 1, 1));
    EXPECT_EQ(texel, 0x12345678u);
}

TEST_F(TexelConversionTest, AlphaFromColourAveragesRawChannels)
{
    struct Case
    {
        D3DFORMAT format;
        uint32_t texel;
        bool twoLevel;
        uint32_t expected;
    } const cases[] = {
        {D3DFMT_A8R8G8B8, 0x00030608, true, 0xFF030608},  // average 5: full alpha
        {D3DFMT_A8R8G8B8, 0x00030605, true, 0x00030605},  // average 4: none
        {D3DFMT_A8R8G8B8, 0x00030608, false, 0x05030608}, // the raw average
        {D3DFMT_A4R4G4B4, 0x0FFF, false, 0xFFFF},         {D3DFMT_R5G6B5, 0x1234, false, 0x1234}, // no alpha bits: kept
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.texel);
        IDirect3DTexture9* pTexture = Make(c.format, 2, c.texel);
        ASSERT_TRUE(pTexture);
        SetAlphaFromColour(pTexture, c.twoLevel);
        EXPECT_EQ(Texel(pTexture, 0), c.expected);
        // Make filled both levels with the same texel, so level 1 must come out exactly like level
        // 0.
        EXPECT_EQ(Texel(pTexture, 1), c.expected);
    }
    LogCapture log;
    // A1R5G5B5 is rejected with a logged error rather than converted.
    SetAlphaFromColour(Make(D3DFMT_A1R5G5B5, 1, 0x7FFF), false);
    EXPECT_TRUE(log.Contains("Error in src/Graphics/TexMap, line 482\n"));
    // A null texture must simply return.
    SetAlphaFromColour(nullptr, true);
}

TEST_F(TexelConversionTest, CopyKeepsTheDestinationAlpha)
{
    IDirect3DTexture9* pArgb = Make(D3DFMT_A8R8G8B8, 1, 0x80000000);
    // CopyTexture(destination, source) converts the source colour and keeps the destination's
    // alpha: white R5G6B5 over 0x80000000 gives 0x80FFFFFF.
    EXPECT_TRUE(CopyTexture(pArgb, Make(D3DFMT_R5G6B5, 1, 0xFFFF)));
    EXPECT_EQ(Texel(pArgb), 0x80FFFFFFu);

    IDirect3DTexture9* pA4 = Make(D3DFMT_A4R4G4B4, 1, 0xA000);
    EXPECT_TRUE(CopyTexture(pA4, Make(D3DFMT_A8R8G8B8, 1, 0x00800000)));
    // Red 0x80 becomes 7 in four bits: 128 / 255 x 15 = 7.5, truncated.
    EXPECT_EQ(Texel(pA4), 0xA700u);

    // Levels 0 to 2 are copied, but the level counts differ.
    IDirect3DTexture9* pFour = Make(D3DFMT_A8R8G8B8, 4, 0x11000000, 8);
    EXPECT_FALSE(CopyTexture(pFour, Make(D3DFMT_A8R8G8B8, 3, 0x00ABCDEF, 8)));
    EXPECT_EQ(Texel(pFour, 2), 0x11ABCDEFu);
    EXPECT_EQ(Texel(pFour, 3), 0x11000000u);

    // Different sizes: the common corner is copied, the result is false.
    IDirect3DTexture9* pSmall = Make(D3DFMT_A8R8G8B8, 1, 0x22000000, 4);
    // The 4x4 destination takes the source's top-left 4x4 and keeps its own alpha 0x22, even
    // though the source is X8R8G8B8.
    EXPECT_FALSE(CopyTexture(pSmall, Make(D3DFMT_X8R8G8B8, 1, 0x00010203, 8)));
    EXPECT_EQ(Texel(pSmall), 0x22010203u);
}

TEST_F(TexelConversionTest, CompressedAndUnknownSourcesAreRefused)
{
    IDirect3DTexture9* pDxt = nullptr;
    // Devices without DXT5 support skip the test instead of failing it.
    if (FAILED(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &pDxt, nullptr)))
        GTEST_SKIP() << "no DXT5 textures on this device";
    m_Textures.push_back(pDxt);
    IDirect3DTexture9* pDestination = Make(D3DFMT_A8R8G8B8, 1, 0x33000000);
    LogCapture log;
    EXPECT_FALSE(CopyTexture(pDestination, pDxt));
    EXPECT_TRUE(log.Contains("FAILED to read info from DXT texture!\n"));
    EXPECT_EQ(Texel(pDestination), 0x33000000u);

    // An A8 source has no colour channels to copy, so it is refused and the destination keeps
    // 0x33000000.
    EXPECT_FALSE(CopyTexture(pDestination, Make(D3DFMT_A8, 1, 0xFF)));
    EXPECT_EQ(Texel(pDestination), 0x33000000u);
}

namespace
{
// Texel (x, y) of a level as its raw bits.
uint32_t TexelAt(IDirect3DTexture9* pTexture, UINT level, UINT x, UINT y)
{
    D3DSURFACE_DESC desc;
    pTexture->GetLevelDesc(level, &desc);
    const UINT bytes = GetChannelLayout(desc.Format).bits / 8;
    uint32_t value = 0;
    D3DLOCKED_RECT locked;
    pTexture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
    // Rows are Pitch bytes apart, which can be wider than the width times the texel size.
    std::memcpy(&value, static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * bytes, bytes);
    pTexture->UnlockRect(level);
    return value;
}

IDirect3DSurface9* Level(IDirect3DTexture9* pTexture, UINT level)
{
    IDirect3DSurface9* pSurface = nullptr;
    pTexture->GetSurfaceLevel(level, &pSurface);
    // The texture holds the surface as long as the test does.
    pSurface->Release();
    return pSurface;
}
}

TEST_F(TexelConversionTest, FillWritesColourAndTheAlphaBitsTheFormatHas)
{
    struct Case
    {
        D3DFORMAT format;
        uint32_t before;
        bool filled;
        uint32_t after;
    } const cases[] = {
        {D3DFMT_A8R8G8B8, 0x12345678, true, 0x7FFF7F00},
        {D3DFMT_A4R4G4B4, 0x1234, true, 0x7F70},
        {D3DFMT_R5G6B5, 0x1234, true, 0xFBE0}, // no alpha bits
        {D3DFMT_A8, 0x12, true, 0x7F},         // alpha only
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        IDirect3DTexture9* pTexture = Make(c.format, 1, c.before);
        ASSERT_TRUE(pTexture);
        EXPECT_EQ(FillSurface(Level(pTexture, 0), D3DXCOLOR(1.0f, 0.5f, 0.0f, 0.5f)), c.filled);
        // (3, 3) is the last texel of the 4x4 level, so a partial fill would show here.
        EXPECT_EQ(TexelAt(pTexture, 0, 3, 3), c.after);
    }
    // Neither colour nor alpha to write.
    EXPECT_FALSE(FillSurface(Level(Make(D3DFMT_L8, 1, 0), 0), D3DXCOLOR(1, 1, 1, 1)));
    EXPECT_FALSE(FillSurface(nullptr, D3DXCOLOR(1, 1, 1, 1)));
}

TEST_F(TexelConversionTest, GeneratorFillsEveryLevelAtItsOwnSize)
{
    IDirect3DTexture9* pTexture = Make(D3DFMT_A8R8G8B8, 3, 0);
    std::vector<std::array<UINT, 3>> asked;
    EXPECT_TRUE(FillTextureFromGenerator(pTexture, [&](UINT level, UINT x, UINT y) {
        asked.push_back({level, x, y});
        return D3DXVECTOR3(x / 4.0f, y / 4.0f, level / 2.0f);
    }));
    // Three levels of a 4x4 texture are 4x4, 2x2 and 1x1, so the generator runs 16 + 4 + 1 times,
    // with x and y counted within each level.
    EXPECT_EQ(asked.size(), 16u + 4u + 1u);
    // Alpha: the average of the three channels.
    EXPECT_EQ(TexelAt(pTexture, 0, 3, 1), 0x55BF3F00u); // (0.75 + 0.25 + 0) / 3 x 255 = 85
    EXPECT_EQ(TexelAt(pTexture, 1, 1, 0), 0x3F3F007Fu); // (0.25 + 0 + 0.5) / 3 x 255 = 63.75
    // Level 2 gives blue 2 / 2 = 1, which is 0xFF, and alpha (0 + 0 + 1) / 3 x 255 = 85, which is
    // 0x55.
    EXPECT_EQ(TexelAt(pTexture, 2, 0, 0), 0x550000FFu);
}

TEST_F(TexelConversionTest, RowsFillWhatTheyCoverAndLeaveTheRest)
{
    // Two rows: the first has three texels and the second one; alpha is always the average of a
    // texel's three channels.
    const TexelRows rows = {{{1, 1, 1}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 0}}};
    IDirect3DTexture9* pSurfaceOwner = Make(D3DFMT_A8R8G8B8, 1, 0x12345678);
    EXPECT_TRUE(WriteSurfaceFromRows(Level(pSurfaceOwner, 0), rows));
    EXPECT_EQ(TexelAt(pSurfaceOwner, 0, 0, 0), 0xFFFFFFFFu);
    // (0, 0, 1) has average 1/3, which is 85 or 0x55 in alpha and 0xFF in blue.
    EXPECT_EQ(TexelAt(pSurfaceOwner, 0, 1, 0), 0x550000FFu);
    EXPECT_EQ(TexelAt(pSurfaceOwner, 0, 2, 0), 0x55FF0000u);
    EXPECT_EQ(TexelAt(pSurfaceOwner, 0, 3, 0), 0x12345678u); // beyond the row
    EXPECT_EQ(TexelAt(pSurfaceOwner, 0, 0, 1), 0x5500FF00u);
    EXPECT_EQ(TexelAt(pSurfaceOwner, 0, 1, 1), 0x12345678u);
    EXPECT_EQ(TexelAt(pSurfaceOwner, 0, 0, 2), 0x12345678u); // beyond the rows

    // Every level takes its top-left corner from the same rows.
    IDirect3DTexture9* pTexture = Make(D3DFMT_A4R4G4B4, 3, 0x1234);
    EXPECT_TRUE(WriteTextureFromRows(pTexture, rows));
    // Level 0 texel (2, 0) is (1, 0, 0): alpha 1/3 x 15 = 5, red 0xF, giving 0x5F00.
    EXPECT_EQ(TexelAt(pTexture, 0, 2, 0), 0x5F00u);
    // Level 1 is 2x2, and (1, 1) lies past the second row's single texel, so it keeps its original
    // value.
    EXPECT_EQ(TexelAt(pTexture, 1, 1, 1), 0x1234u);
    EXPECT_EQ(TexelAt(pTexture, 2, 0, 0), 0xFFFFu);
}

TEST_F(TexelConversionTest, AlphaPassesAverageTheTexelsOwnColour)
{
    IDirect3DTexture9* pArgb = Make(D3DFMT_A8R8G8B8, 2, 0x00FF8000);
    EXPECT_TRUE(SetTextureAlphaFromColour(pArgb));
    // (255 + 128 + 0) / 3 / 255 x 255, truncated: 127.
    EXPECT_EQ(TexelAt(pArgb, 0, 1, 2), 0x7FFF8000u);
    EXPECT_EQ(TexelAt(pArgb, 1, 0, 0), 0x7FFF8000u);

    IDirect3DTexture9* pA4 = Make(D3DFMT_A4R4G4B4, 1, 0x0F0F);
    EXPECT_TRUE(SetSurfaceAlphaFromColour(Level(pA4, 0)));
    EXPECT_EQ(TexelAt(pA4, 0, 0, 0), 0xAF0Fu); // (1 + 0 + 1) / 3 x 15 = 10

    // No alpha bits, or no colour to read: nothing to do.
    IDirect3DTexture9* pOpaque = Make(D3DFMT_R5G6B5, 1, 0x1234);
    EXPECT_FALSE(SetSurfaceAlphaFromColour(Level(pOpaque, 0)));
    EXPECT_EQ(TexelAt(pOpaque, 0, 0, 0), 0x1234u);
    IDirect3DTexture9* pAlpha = Make(D3DFMT_A8, 1, 0x12);
    // A8 has alpha bits but no colour to average, so nothing is written.
    EXPECT_FALSE(SetTextureAlphaFromColour(pAlpha));
    EXPECT_EQ(TexelAt(pAlpha, 0, 0, 0), 0x12u);
}

TEST_F(TexelConversionTest, CombineRescalesTheDiffuseColourIntoTheAlphaTexture)
{
    struct Case
    {
        D3DFORMAT destinationFormat;
        uint32_t destination;
        D3DFORMAT sourceFormat;
        uint32_t source;
        uint32_t expected;
    } const cases[] = {
        {D3DFMT_A8R8G8B8, 0x80000000, D3DFMT_A8R8G8B8, 0x11223344, 0x80223344}, // same layout: bits copied
        {D3DFMT_A4R4G4B4, 0xA000, D3DFMT_A8R8G8B8, 0x00FF8010, 0xAF70},         // 255, 128, 16 into 4 bits
        {D3DFMT_A8R8G8B8, 0x40000000, D3DFMT_R5G6B5, 0xFFFF, 0x40FFFFFF},
        {D3DFMT_A8R8G8B8, 0x40123456, D3DFMT_A8, 0xFF, 0x40000000}, // a source without colour
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        IDirect3DTexture9* pDestination = Make(c.destinationFormat, 2, c.destination);
        LogCapture log;
        EXPECT_TRUE(CombineDiffuseAndAlpha("d.tga", "a.tga", pDestination, Make(c.sourceFormat, 2, c.source)));
        EXPECT_EQ(TexelAt(pDestination, 0, 2, 3), c.expected);
        EXPECT_EQ(TexelAt(pDestination, 1, 1, 1), c.expected);
        // A successful combine logs nothing.
        EXPECT_EQ(log.Text(), "");
    }
}

TEST_F(TexelConversionTest, CombineStopsAtSizesAndFormatsItCannotMerge)
{
    struct Case
    {
        const char* what;
        D3DFORMAT destinationFormat;
        D3DFORMAT sourceFormat;
        UINT sourceEdge;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"sizes",
         D3DFMT_A8R8G8B8,
         D3DFMT_A8R8G8B8,
         8,
         {"Error: Diffuse and alpha surfaces has not equal size!", "\tAlpha: a.tga", "\tDiffuse: d.tga"}},
        {"source format", D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, 4, {"Error in src/Graphics/TexMap, line 573"}},
        {"destination format", D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, 4, {"Error in src/Graphics/TexMap, line 580"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // For 2-byte formats Make stores 0x1111; for 4-byte formats it stores 0x00001111.
        IDirect3DTexture9* pDestination = Make(c.destinationFormat, 1, 0x1111);
        IDirect3DTexture9* pSource = Make(c.sourceFormat, 1, 0x7777, c.sourceEdge);
        const uint32_t before = TexelAt(pDestination, 0, 0, 0);
        LogCapture log;
        EXPECT_FALSE(CombineDiffuseAndAlpha("d.tga", "a.tga", pDestination, pSource));
        EXPECT_EQ(log.Lines(), c.lines);
        // Each refused combine leaves the destination texel unchanged.
        EXPECT_EQ(TexelAt(pDestination, 0, 0, 0), before);
    }

    // Textures in the default pool that are not dynamic cannot be locked.
    const auto unlockable = [this](D3DFORMAT format) {
        IDirect3DTexture9* pTexture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, 0, format, D3DPOOL_DEFAULT, &pTexture, nullptr), S_OK);
        m_Textures.push_back(pTexture);
        return pTexture;
    };
    {
        SCOPED_TRACE("destination lock");
        LogCapture log;
        EXPECT_FALSE(
            CombineDiffuseAndAlpha("d.tga", "a.tga", unlockable(D3DFMT_A8R8G8B8), Make(D3DFMT_A8R8G8B8, 1, 0x7777)));
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"FAILED to lock destination texture!"});
    }
    {
        SCOPED_TRACE("source lock");
        IDirect3DTexture9* pDestination = Make(D3DFMT_A8R8G8B8, 1, 0x1111);
        LogCapture log;
        EXPECT_FALSE(CombineDiffuseAndAlpha("d.tga", "a.tga", pDestination, unlockable(D3DFMT_A8R8G8B8)));
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"Error in src/Graphics/TexMap, line 694"});
        // A failed source lock still leaves the destination as it was.
        EXPECT_EQ(TexelAt(pDestination, 0, 0, 0), 0x1111u);
    }
}
