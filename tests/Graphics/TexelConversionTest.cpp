#include "Graphics/TexelConversion.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class TexelConversionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Device); }

    // A managed texture whose every texel of every level is `value`.
    IDirect3DTexture9* Make(D3DFORMAT format, UINT levels, uint32_t value, UINT edge = 4)
    {
        IDirect3DTexture9* pTexture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture(edge, edge, levels, 0, format, D3DPOOL_MANAGED, &pTexture, nullptr), S_OK);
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
        m_Textures.push_back(pTexture);
        return pTexture;
    }

    uint32_t Texel(IDirect3DTexture9* pTexture, UINT level = 0)
    {
        D3DSURFACE_DESC desc;
        pTexture->GetLevelDesc(level, &desc);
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
        uint32_t stored;       // texel bits before the write
        D3DXCOLOR read;        // what ReadTexel gives for `stored`
        D3DXCOLOR written;     // what is written
        uint32_t afterWrite;   // the bits afterwards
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
        UINT size = c.format == D3DFMT_A8R8G8B8 ? 4 : 2;
        uint8_t bytes[8] = {};
        std::memcpy(bytes + size, &c.stored, size);
        D3DXCOLOR read = ReadTexel(bytes, c.format, 1);
        EXPECT_FLOAT_EQ(read.r, c.read.r);
        EXPECT_FLOAT_EQ(read.g, c.read.g);
        EXPECT_FLOAT_EQ(read.b, c.read.b);
        EXPECT_FLOAT_EQ(read.a, c.read.a);
        WriteTexel(bytes, c.format, 1, c.written);
        uint32_t after = 0;
        std::memcpy(&after, bytes + size, size);
        EXPECT_EQ(after, c.afterWrite);
    }
    // Formats outside the tables are neither read nor written.
    uint32_t texel = 0x12345678;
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
        {D3DFMT_A4R4G4B4, 0x0FFF, false, 0xFFFF},
        {D3DFMT_R5G6B5, 0x1234, false, 0x1234}, // no alpha bits: kept
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.texel);
        IDirect3DTexture9* pTexture = Make(c.format, 2, c.texel);
        ASSERT_TRUE(pTexture);
        SetAlphaFromColour(pTexture, c.twoLevel);
        EXPECT_EQ(Texel(pTexture, 0), c.expected);
        EXPECT_EQ(Texel(pTexture, 1), c.expected);
    }
    LogCapture log;
    SetAlphaFromColour(Make(D3DFMT_A1R5G5B5, 1, 0x7FFF), false);
    EXPECT_TRUE(log.Contains("Error in src/Graphics/TexMap, line 482\n"));
    SetAlphaFromColour(nullptr, true);
}

TEST_F(TexelConversionTest, CopyKeepsTheDestinationAlpha)
{
    IDirect3DTexture9* pArgb = Make(D3DFMT_A8R8G8B8, 1, 0x80000000);
    EXPECT_TRUE(CopyTexture(pArgb, Make(D3DFMT_R5G6B5, 1, 0xFFFF)));
    EXPECT_EQ(Texel(pArgb), 0x80FFFFFFu);

    IDirect3DTexture9* pA4 = Make(D3DFMT_A4R4G4B4, 1, 0xA000);
    EXPECT_TRUE(CopyTexture(pA4, Make(D3DFMT_A8R8G8B8, 1, 0x00800000)));
    EXPECT_EQ(Texel(pA4), 0xA700u);

    // Levels 0 to 2 are copied, but the level counts differ.
    IDirect3DTexture9* pFour = Make(D3DFMT_A8R8G8B8, 4, 0x11000000, 8);
    EXPECT_FALSE(CopyTexture(pFour, Make(D3DFMT_A8R8G8B8, 3, 0x00ABCDEF, 8)));
    EXPECT_EQ(Texel(pFour, 2), 0x11ABCDEFu);
    EXPECT_EQ(Texel(pFour, 3), 0x11000000u);

    // Different sizes: the common corner is copied, the result is false.
    IDirect3DTexture9* pSmall = Make(D3DFMT_A8R8G8B8, 1, 0x22000000, 4);
    EXPECT_FALSE(CopyTexture(pSmall, Make(D3DFMT_X8R8G8B8, 1, 0x00010203, 8)));
    EXPECT_EQ(Texel(pSmall), 0x22010203u);
}

TEST_F(TexelConversionTest, CompressedAndUnknownSourcesAreRefused)
{
    IDirect3DTexture9* pDxt = nullptr;
    if (FAILED(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &pDxt, nullptr)))
        GTEST_SKIP() << "no DXT5 textures on this device";
    m_Textures.push_back(pDxt);
    IDirect3DTexture9* pDestination = Make(D3DFMT_A8R8G8B8, 1, 0x33000000);
    LogCapture log;
    EXPECT_FALSE(CopyTexture(pDestination, pDxt));
    EXPECT_TRUE(log.Contains("FAILED to read info from DXT texture!\n"));
    EXPECT_EQ(Texel(pDestination), 0x33000000u);

    EXPECT_FALSE(CopyTexture(pDestination, Make(D3DFMT_A8, 1, 0xFF)));
    EXPECT_EQ(Texel(pDestination), 0x33000000u);
}
