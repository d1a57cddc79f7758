/*
 * Tests CRandomBlur in two groups: device-free checks of how a total blur amount becomes
 * iterations, taps and displacement, how taps are split into draws by texture units, which
 * ping-pong target each pass writes, and which vertex format a tap count needs; and device tests
 * that really render. The fixture points the global render device at a 128 x 128 test device in
 * SetUp, before any blur is built. Device tests make a kSize source with MakeSource, call Render
 * between BeginScene and EndScene, and read the result back texel by texel through Texel and Red.
 */
#include "RandomBlur.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Source textures are 64 texels a side, so the edge test's midpoint kSize / 2 is 32, and its
// samples at x = 31 and 32 straddle the edge.
constexpr UINT kSize = 64;

// A source of kSize x kSize texels, each the colour the function gives.
template <class TColor>
IDirect3DTexture9* MakeSource(IDirect3DDevice9* pDevice, TColor color)
{
    IDirect3DTexture9* pTexture = nullptr;
    // The managed pool lets the texture be locked and filled from the CPU; on failure nullptr is
    // returned, which every caller asserts against.
    if (FAILED(pDevice->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked;
    pTexture->LockRect(0, &locked, nullptr, 0);
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = color(x, y);
    pTexture->UnlockRect(0);
    return pTexture;
}

// Takes bits 16 to 23 of an ARGB colour, for example 0xFF808080 gives 0x80 = 128.
int Red(D3DCOLOR color)
{
    return static_cast<int>((color >> 16) & 0xFF);
}

// Reads one texel of level 0; a null texture or a failed level lookup gives a fixed marker colour
// instead, so the test's colour check fails rather than crashing.
D3DCOLOR Texel(IDirect3DDevice9* pDevice, IDirect3DTexture9* pTexture, UINT x, UINT y)
{
    IDirect3DSurface9* pLevel = nullptr;
    if (!pTexture || FAILED(pTexture->GetSurfaceLevel(0, &pLevel)))
        return 0xDEADBEEF;
    D3DCOLOR texel = ReadSurfacePixel(pDevice, pLevel, x, y);
    // GetSurfaceLevel adds a reference to the level, which must be dropped once the texel is read.
    pLevel->Release();
    return texel;
}

class RandomBlurTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        // Code reached through GetRenderDevice then draws on this test device.
        GetRenderDevice()->SetDevice(m_Device.Get());
    }

    IDirect3DSurface9* CurrentTarget()
    {
        IDirect3DSurface9* p = nullptr;
        m_Device->GetRenderTarget(0, &p);
        // The reference GetRenderTarget adds is dropped at once; the pointer is only compared for
        // identity and stays valid because the device still holds the surface.
        p->Release();
        return p;
    }

    D3DTestDevice m_Device{128, 128};
};
}

TEST(RandomBlurParameters, TotalBlurSetsIterationsTapsAndDisplacement)
{
    struct Case
    {
        int total;
        int iterations;
        int taps;
        float displacement;
    };
    // The expected values fit these rules: zero or negative totals give all zeros, iterations are
    // capped at 5, taps are 0 for 1, 2 for 3 and 4 from 5 up, and displacement is 0.000001 up to a
    // total of 5 and (total − 5) × 0.0001 + 0.000001 beyond, e.g. 10 gives 0.000501 and 110 gives
    // 0.010501.
    const Case cases[] = {
        {10, 5, 4, 0.000501f}, {3, 3, 2, 0.000001f}, {0, 0, 0, 0.0f},        {-4, 0, 0, 0.0f},
        {1, 1, 0, 0.000001f},  {5, 5, 4, 0.000001f}, {110, 5, 4, 0.010501f},
    };
    // With no device or source the blur never initialises, yet its parameter setters and getters
    // still work.
    CRandomBlur blur(nullptr, nullptr, 0, 0);
    EXPECT_FALSE(blur.IsInitialised());
    for (const Case& c : cases)
    {
        blur.SetTotalBlur(c.total);
        EXPECT_EQ(blur.GetIterations(), c.iterations) << c.total;
        EXPECT_EQ(blur.GetTaps(), c.taps) << c.total;
        EXPECT_NEAR(blur.GetDisplacement(), c.displacement, 1e-7f) << c.total;
    }
    // Negative iterations are clamped to zero, and an uninitialised blur renders nullptr, not its
    // source.
    blur.SetParameters(-2, 0, 0.5f);
    EXPECT_EQ(blur.GetIterations(), 0);
    EXPECT_EQ(blur.GetTaps(), 0);
    EXPECT_EQ(blur.Render(), nullptr);
}

TEST(RandomBlurParameters, TapsAreGroupedByTextureUnits)
{
    struct Case
    {
        int taps;
        int units;
        std::vector<int> groups;
    };
    // Taps fall into groups of at most the unit count with the remainder last: 8 taps over 3 units
    // give 3, 3, 2, and zero taps give no group.
    const Case cases[] = {
        {8, 8, {8}},       {8, 4, {4, 4}}, {8, 3, {3, 3, 2}}, {8, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
        {7, 3, {3, 3, 1}}, {1, 8, {1}},    {0, 8, {}},        {9, 8, {8, 1}},
        {10, 8, {8, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRandomBlur::GetTapGroups(c.taps, c.units), c.groups) << c.taps << " taps, " << c.units << " units";
}

TEST(RandomBlurParameters, PassesPingPongAndTheLastTargetHoldsTheResult)
{
    struct Case
    {
        int iterations;
        int result;
    };
    // The last pass is iterations − 1 and targets alternate by pass parity, so 2 iterations end in
    // target 1 and 1 or 5 iterations end in target 0.
    for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{5, 0}})
        EXPECT_EQ(CRandomBlur::GetTargetIndex(c.iterations - 1), c.result) << c.iterations;
    // Each pass reads what the pass before wrote.
    for (int pass = 1; pass < 5; ++pass)
        EXPECT_EQ(CRandomBlur::GetTargetIndex(pass + 1), CRandomBlur::GetTargetIndex(pass - 1));
}

TEST(RandomBlurParameters, TextureFormatsCoverUpToEightSets)
{
    EXPECT_EQ(CRandomBlur::GetTextureFVF(0), static_cast<DWORD>(D3DFVF_XYZRHW));
    EXPECT_EQ(CRandomBlur::GetTextureFVF(1), static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_TEX1));
    EXPECT_EQ(CRandomBlur::GetTextureFVF(8), static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_TEX8));
    // Counts outside 0 to 8 log the bad count and fall back to the untextured format.
    for (int bad : {9, -1})
    {
        LogCapture log;
        EXPECT_EQ(CRandomBlur::GetTextureFVF(bad), static_cast<DWORD>(D3DFVF_XYZRHW));
        EXPECT_TRUE(log.Contains("CRandomBlur::GetTextureFVF bad texture count " + std::to_string(bad) + ".\n"));
    }
}

TEST_F(RandomBlurTest, AUniformSourceStaysUniformScaledByTheModulateFactor)
{
    IDirect3DTexture9* pSource = MakeSource(m_Device.Get(), [](UINT, UINT) { return 0xFF808080u; });
    ASSERT_NE(pSource, nullptr);
    // The blur targets are 32 x 32 while the source is 64 x 64, which is why the result's width is
    // checked against 32.
    CRandomBlur blur(m_Device.Get(), pSource, 32, 32);
    ASSERT_TRUE(blur.IsInitialised());
    // Captured before any render so each case can check that Render puts back the device's own
    // target.
    IDirect3DSurface9* pBackBuffer = CurrentTarget();

    struct Case
    {
        int iterations;
        int taps;
        float modulate;
        int expected;
    };
    // 8 taps in one draw, 9 taps as a multi-tap and a single-tap draw, one
    // unmodulated tap; three passes of 0.5 halve three times.
    const Case cases[] = {{2, 8, 1.0f, 128}, {2, 9, 1.0f, 128}, {1, 1, 1.0f, 128}, {3, 4, 0.5f, 16}};
    for (const Case& c : cases)
    {
        blur.SetParameters(c.iterations, c.taps, 0.006f);
        blur.SetModulateFactor(c.modulate);
        blur.SetSourceTexture(pSource);
        m_Device->BeginScene();
        IDirect3DTexture9* pResult = blur.Render();
        m_Device->EndScene();
        ASSERT_NE(pResult, nullptr);
        EXPECT_NE(pResult, pSource);
        D3DSURFACE_DESC desc;
        pResult->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, 32u);
        // On a uniform source every sample, corner or middle, must show the same scaled colour.
        for (UINT p : {0u, 13u, 31u})
            EXPECT_NEAR(Red(Texel(m_Device.Get(), pResult, p, p)), c.expected, 4) << c.taps << " taps at " << p;
        // The device draws where it drew before.
        EXPECT_EQ(CurrentTarget(), pBackBuffer);
    }

    // After a device reset the targets are made again.
    blur.SetParameters(2, 8, 0.006f);
    blur.SetModulateFactor(1.0f);
    // The reset order matters: the render device is told the device is lost, the test device is
    // reset, then bound again, and the next Render must remake its targets.
    GetRenderDevice()->NotifyDeviceLost();
    ASSERT_EQ(m_Device.Reset(), D3D_OK);
    GetRenderDevice()->SetDevice(m_Device.Get());
    m_Device->BeginScene();
    IDirect3DTexture9* pResult = blur.Render();
    m_Device->EndScene();
    EXPECT_NEAR(Red(Texel(m_Device.Get(), pResult, 5, 5)), 128, 4);
    pSource->Release();
}

TEST_F(RandomBlurTest, AnEdgeIsSpreadAndFarTexelsKeepTheirColour)
{
    // White left half, black right half.
    IDirect3DTexture9* pSource =
        MakeSource(m_Device.Get(), [](UINT x, UINT) { return x < kSize / 2 ? 0xFFFFFFFFu : 0xFF000000u; });
    ASSERT_NE(pSource, nullptr);
    CRandomBlur blur(m_Device.Get(), pSource, 0, 0);
    blur.SetParameters(2, 9, 0.04f);
    m_Device->BeginScene();
    IDirect3DTexture9* pResult = blur.Render();
    m_Device->EndScene();
    ASSERT_NE(pResult, nullptr);

    // Averages four texels on both sides of the edge at two rows; a mixed value between 40 and 215
    // shows the white and black halves were blended.
    const int nearEdge = (Red(Texel(m_Device.Get(), pResult, 31, 20)) + Red(Texel(m_Device.Get(), pResult, 32, 20)) +
                          Red(Texel(m_Device.Get(), pResult, 31, 40)) + Red(Texel(m_Device.Get(), pResult, 32, 40))) /
                         4;
    EXPECT_GT(nearEdge, 40);
    EXPECT_LT(nearEdge, 215);
    // Mirror addressing keeps the borders in their own colour.
    EXPECT_GE(Red(Texel(m_Device.Get(), pResult, 1, 30)), 240);
    EXPECT_LE(Red(Texel(m_Device.Get(), pResult, 62, 30)), 15);
    pSource->Release();
}

TEST_F(RandomBlurTest, NothingToBlurReturnsTheSourceAndDrawsNothing)
{
    IDirect3DTexture9* pSource = MakeSource(m_Device.Get(), [](UINT, UINT) { return 0xFF204060u; });
    ASSERT_NE(pSource, nullptr);
    CRandomBlur blur(m_Device.Get(), pSource, 16, 16);
    struct Case
    {
        int iterations;
        int taps;
        float displacement;
    };
    // Each case leaves nothing to do: a displacement too small to move a tap, no taps, or no
    // iterations; Render then hands back the source unchanged.
    for (const Case& c : {Case{2, 8, 0.00000005f}, Case{1, 0, 0.001f}, Case{0, 4, 0.001f}})
    {
        blur.SetParameters(c.iterations, c.taps, c.displacement);
        EXPECT_EQ(blur.Render(), pSource);
    }
    // A total of 1 gives 1 iteration and 0 taps by the table above, so again the source comes
    // back.
    blur.SetTotalBlur(1);
    EXPECT_EQ(blur.Render(), pSource);
    EXPECT_TRUE(blur.IsInitialised());
    pSource->Release();
}

TEST_F(RandomBlurTest, ATargetThatCannotBeMadeFailsTheRunForGood)
{
    IDirect3DTexture9* pSource = MakeSource(m_Device.Get(), [](UINT, UINT) { return 0xFF808080u; });
    ASSERT_NE(pSource, nullptr);
    IDirect3DSurface9* pBackBuffer = CurrentTarget();
    // A 100000 x 100000 target cannot be created, so the first Render fails.
    CRandomBlur blur(m_Device.Get(), pSource, 100000, 100000);
    blur.SetParameters(1, 4, 0.01f);
    LogCapture log;
    // The failure logs an error, marks the blur uninitialised and still restores the device's own
    // render target.
    EXPECT_EQ(blur.Render(), nullptr);
    EXPECT_TRUE(log.Contains("Error in src/Graphics/BlurRender, line "));
    EXPECT_FALSE(blur.IsInitialised());
    EXPECT_EQ(CurrentTarget(), pBackBuffer);
    blur.SetParameters(0, 0, 0.0f);
    // Once failed the blur stays failed: even parameters that would return the source give
    // nullptr, as for a blur that never initialised.
    EXPECT_EQ(blur.Render(), nullptr);
    pSource->Release();
}
