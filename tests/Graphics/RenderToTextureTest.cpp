/*
 * Tests CRenderToTexture: power-of-two rounding, Init's choice of size from the device caps and
 * its log line, sharing of depth-stencil surfaces between targets of one size through a cache,
 * Begin and End redirecting and restoring the target, depth surface and viewport, recreation after
 * a device reset, and refusals when uninitialised. The fixture binds a 320 x 240 test device to
 * the global render device. Log checks take LogSize before an action and LogSince after it, so
 * each check sees only the lines that action wrote to the main log.
 */
#include "Graphics/RenderToTexture.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/PixelReadback.h"
#include "Platform/FormatString.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class RenderToTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
    }

    // Returns the main log's text from a position earlier taken from LogSize.
    std::string LogSince(size_t start) { return g_MainLog.GetContents().substr(start); }
    size_t LogSize() { return g_MainLog.GetContents().size(); }

    IDirect3DSurface9* CurrentTarget()
    {
        IDirect3DSurface9* p = nullptr;
        m_Device->GetRenderTarget(0, &p);
        // The added reference is dropped; the pointer serves only for identity comparisons.
        p->Release();
        return p;
    }

    IDirect3DSurface9* CurrentDepth()
    {
        IDirect3DSurface9* p = nullptr;
        // When no depth surface is bound the call fails and nullptr is returned, which the Begin
        // test relies on for a target without stencil.
        if (SUCCEEDED(m_Device->GetDepthStencilSurface(&p)))
            p->Release();
        return p;
    }

    // The first texel of the target's texture, read back through system memory.
    D3DCOLOR FirstTexel(CRenderToTexture& target)
    {
        IDirect3DSurface9* pLevel = nullptr;
        target.GetTexture()->GetSurfaceLevel(0, &pLevel);
        D3DCOLOR texel = ReadSurfacePixel(m_Device.Get(), pLevel, 0, 0);
        pLevel->Release();
        return texel;
    }

    D3DTestDevice m_Device{320, 240};
};
}

TEST(RenderToTextureSize, RoundsToTheNearestPowerOfTwo)
{
    struct Case
    {
        uint32_t size;
        uint32_t rounded;
        bool bPowerOfTwo;
    };
    // Rounding is to the nearest power on a doubling scale, not by difference: the split between
    // 512 and 1024 lies near their geometric mean of about 724.08, so 724 gives 512 and 725 gives
    // 1024, and 3 lies above 2.83 and gives 4.
    const Case cases[] = {
        {800, 1024, false}, {600, 512, false}, {724, 512, false}, {725, 1024, false},
        {1024, 1024, true}, {512, 512, true},  {1, 1, true},      {3, 4, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CRenderToTexture::RoundToPowerOfTwo(c.size), c.rounded) << c.size;
        EXPECT_EQ(CRenderToTexture::IsPowerOfTwo(c.size), c.bPowerOfTwo) << c.size;
    }
}

TEST_F(RenderToTextureTest, InitCreatesTheTargetAtTheSizeTheDeviceAllows)
{
    D3DCAPS9 caps;
    m_Device->GetDeviceCaps(&caps);
    // Only devices whose caps demand power-of-two textures round the requested size; others keep
    // it as asked.
    const bool bPowerOfTwo = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;

    struct Case
    {
        uint32_t width, height;
        uint32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {800, 600, bPowerOfTwo ? 1024u : 800u, bPowerOfTwo ? 512u : 600u},
        {512, 600, 512, bPowerOfTwo ? 512u : 600u},
        {1024, 1024, 1024, 1024},
        {0, 0, 320, 240}, // the back buffer's size
    };
    for (const Case& c : cases)
    {
        CRenderToTexture target;
        size_t logStart = LogSize();
        uint32_t created = GetRenderDevice()->GetCreatedTextureMemory();
        ASSERT_EQ(target.Init(m_Device.Get(), false, c.width, c.height), D3D_OK) << c.width;
        EXPECT_TRUE(target.IsInitialised());
        EXPECT_EQ(target.GetWidth(), c.expectedWidth) << c.width;
        EXPECT_EQ(target.GetHeight(), c.expectedHeight) << c.width;
        EXPECT_EQ(target.GetViewport().Width, c.expectedWidth);
        EXPECT_EQ(target.GetViewport().Height, c.expectedHeight);
        EXPECT_EQ(target.GetFormat(), D3DFMT_X8R8G8B8);
        // Texture memory is counted at 4 bytes a texel, e.g. 1024 x 512 adds 2097152 bytes.
        EXPECT_EQ(GetRenderDevice()->GetCreatedTextureMemory() - created, c.expectedWidth * c.expectedHeight * 4);
        std::string line = FormatString(" RenderToTexture: Creating render target %u x %u x D3DFMT_X8R8G8B8... "
                                        "real params %u x %u\n",
                                        c.expectedWidth, c.expectedHeight, c.expectedWidth, c.expectedHeight);
        // The log names both the requested and the real size, which match in every case here.
        EXPECT_NE(LogSince(logStart).find(line), std::string::npos) << LogSince(logStart);
    }
}

TEST_F(RenderToTextureTest, TargetsOfOneSizeShareTheirDepthSurface)
{
    uint32_t created = GetRenderDevice()->GetCreatedTextureMemory();
    CRenderToTexture first;
    ASSERT_EQ(first.Init(m_Device.Get(), true, 128, 128), D3D_OK);
    EXPECT_TRUE(first.HasStencil());
    size_t logStart = LogSize();
    auto pSecond = std::make_unique<CRenderToTexture>();
    ASSERT_EQ(pSecond->Init(m_Device.Get(), true, 128, 128), D3D_OK);
    EXPECT_NE(LogSince(logStart).find("creating depth buffer 128 x 128 x D3DFMT_D24S8... found in cache\n"),
              std::string::npos)
        << LogSince(logStart);
    // Two textures and one depth surface.
    EXPECT_EQ(GetRenderDevice()->GetCreatedTextureMemory() - created, 3u * 128 * 128 * 4);

    ASSERT_EQ(first.Begin(false), D3D_OK);
    // The depth surface bound during first's Begin is the shared one that the second target must
    // also bind.
    IDirect3DSurface9* pShared = CurrentDepth();
    ASSERT_EQ(first.End(), D3D_OK);
    ASSERT_EQ(pSecond->Begin(false), D3D_OK);
    EXPECT_EQ(CurrentDepth(), pShared);
    ASSERT_EQ(pSecond->End(), D3D_OK);

    // Another size gets its own surface; a destroyed target lets go of the
    // shared one without disturbing the other.
    CRenderToTexture other;
    logStart = LogSize();
    ASSERT_EQ(other.Init(m_Device.Get(), true, 64, 64), D3D_OK);
    // A different size never hits the cache entry made for 128 x 128.
    EXPECT_EQ(LogSince(logStart).find("found in cache"), std::string::npos);
    // Destroying the second target must not release the surface the first target still uses.
    pSecond.reset();
    ASSERT_EQ(first.Begin(true), D3D_OK);
    EXPECT_EQ(CurrentDepth(), pShared);
    EXPECT_EQ(first.End(), D3D_OK);
}

// The cache keeps a shared depth surface while any target holds it, and
// only then: a later target of that size finds it until the last holder
// lets go.
TEST_F(RenderToTextureTest, ASharedDepthSurfaceStaysCachedUntilItsLastHolderGoes)
{
    // Reports whether Init found a 32 x 32 depth surface in the cache, judged from the log it
    // wrote.
    auto initialise = [this](CRenderToTexture& target) {
        size_t logStart = LogSize();
        EXPECT_EQ(target.Init(m_Device.Get(), true, 32, 32), D3D_OK);
        return LogSince(logStart).find("found in cache") != std::string::npos;
    };
    // Reads which depth surface a target binds by beginning and ending it once.
    auto depthOf = [this](CRenderToTexture& target) {
        EXPECT_EQ(target.Begin(false), D3D_OK);
        IDirect3DSurface9* pDepth = CurrentDepth();
        EXPECT_EQ(target.End(), D3D_OK);
        return pDepth;
    };

    auto pFirst = std::make_unique<CRenderToTexture>();
    auto pSecond = std::make_unique<CRenderToTexture>();
    // The first target makes the surface and the second, of the same size, finds it.
    EXPECT_FALSE(initialise(*pFirst));
    EXPECT_TRUE(initialise(*pSecond));
    IDirect3DSurface9* pShared = depthOf(*pFirst);

    // One of two holders goes: the surface stays cached for the next target.
    pSecond.reset();
    auto pThird = std::make_unique<CRenderToTexture>();
    EXPECT_TRUE(initialise(*pThird)) << "still held by the first target";
    EXPECT_EQ(depthOf(*pThird), pShared);

    // The last holders go: the entry leaves with its surface.
    pFirst.reset();
    pThird.reset();
    CRenderToTexture fourth;
    // With no holder left the entry is gone and a fresh surface is made.
    EXPECT_FALSE(initialise(fourth));
}

TEST_F(RenderToTextureTest, BeginRedirectsDrawingAndEndRestores)
{
    IDirect3DSurface9* pBackBuffer = CurrentTarget();
    IDirect3DSurface9* pDepth = CurrentDepth();
    // A viewport that is neither at the origin nor full size, so End's restore of every field can
    // be seen.
    D3DVIEWPORT9 viewport = {10, 20, 200, 100, 0.25f, 0.75f};
    m_Device->SetViewport(&viewport);

    CRenderToTexture target;
    ASSERT_EQ(target.Init(m_Device.Get(), false, 64, 64), D3D_OK);
    ASSERT_EQ(target.Begin(false), D3D_OK);
    EXPECT_NE(CurrentTarget(), pBackBuffer);
    // A target made without stencil binds no depth surface at all while it is drawn to.
    EXPECT_EQ(CurrentDepth(), nullptr);
    D3DVIEWPORT9 inside;
    m_Device->GetViewport(&inside);
    EXPECT_EQ(inside.Width, 64u);
    EXPECT_EQ(inside.X, 0u);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(target.End(), D3D_OK);

    EXPECT_EQ(CurrentTarget(), pBackBuffer);
    EXPECT_EQ(CurrentDepth(), pDepth);
    D3DVIEWPORT9 restored;
    m_Device->GetViewport(&restored);
    EXPECT_EQ(restored.X, 10u);
    EXPECT_EQ(restored.Height, 100u);
    EXPECT_FLOAT_EQ(restored.MaxZ, 0.75f);
    // The red clear reached the texture; the expected values here carry no alpha byte for this
    // X8R8G8B8 target.
    EXPECT_EQ(FirstTexel(target), 0xFF0000u);

    // Begin with clearing paints the target in the clear colour (black).
    ASSERT_EQ(target.Begin(true), D3D_OK);
    ASSERT_EQ(target.End(), D3D_OK);
    EXPECT_EQ(FirstTexel(target), 0u);
}

TEST_F(RenderToTextureTest, TargetsComeBackAfterADeviceReset)
{
    CRenderToTexture target;
    ASSERT_EQ(target.Init(m_Device.Get(), true, 64, 64), D3D_OK);
    ASSERT_EQ(target.Begin(true), D3D_OK);
    ASSERT_EQ(target.End(), D3D_OK);

    // The reset only succeeds when the texture and depth surface are gone.
    ASSERT_TRUE(GetRenderDevice()->ResetDevice(&m_Device.GetParams()));
    // The reset leaves the target initialised; its resources are made again on the next Begin, as
    // the log lines below show.
    EXPECT_TRUE(target.IsInitialised());
    size_t logStart = LogSize();
    ASSERT_EQ(target.Begin(false), D3D_OK);
    std::string log = LogSince(logStart);
    EXPECT_NE(log.find("Creating render target 64 x 64"), std::string::npos) << log;
    EXPECT_NE(log.find("creating depth buffer 64 x 64 x D3DFMT_D24S8... real params 64 x 64\n"), std::string::npos)
        << log;
    EXPECT_NE(CurrentDepth(), nullptr);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(target.End(), D3D_OK);
    EXPECT_EQ(FirstTexel(target), 0x00FF00u);
    ASSERT_TRUE(GetRenderDevice()->ResetDevice(&m_Device.GetParams()));
}

TEST_F(RenderToTextureTest, UninitialisedTargetsRefuseToBegin)
{
    CRenderToTexture target;
    size_t logStart = LogSize();
    // End without Begin on an uninitialised target fails quietly, writing nothing to the log.
    EXPECT_EQ(target.End(), E_FAIL);
    EXPECT_EQ(LogSince(logStart), "");
    // Begin on an uninitialised target fails and logs an error.
    EXPECT_EQ(target.Begin(true), E_FAIL);
    EXPECT_NE(LogSince(logStart).find("Error in src/Graphics/RenderToTexture, line "), std::string::npos);
}

TEST_F(RenderToTextureTest, InitNeedsTheDeviceDepthSurface)
{
    // With the device's depth surface removed, Init fails even for a target without stencil, and
    // the target stays unusable.
    m_Device->SetDepthStencilSurface(nullptr);
    CRenderToTexture target;
    EXPECT_TRUE(FAILED(target.Init(m_Device.Get(), false, 64, 64)));
    EXPECT_FALSE(target.IsInitialised());
    EXPECT_EQ(target.Begin(false), E_FAIL);
}
