/*
 * Exercises OverlayRenderer in two ways: on the machine's own DirectDraw, where only the failing
 * paths and the reported pixel format are checked, and on CFakeDirectDraw, whose surfaces are
 * created in the order primary (0), overlay (1) and back buffer (2). Expected surface bytes come
 * from the same PackOverlayFrame and PackOverlayFrameFlipped used by the pixel tests, so these
 * tests check which surface is written, with which pitch, layout and lock flags, not the colour
 * arithmetic. Counters on the fake surfaces record fills, flips, locks, restores and overlay
 * updates.
 */
#include "OverlayRenderer.h"

#include "FakeDirectDraw.h"
#include "Platform/LogFile.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

// Each failing case turns off exactly one of the three required caps; source colour keying stays
// on in every case, so it never causes a refusal.
TEST(OverlayRenderer, OverlayNeedsOverlaysStretchingAndADestinationKey)
{
    struct Case
    {
        bool bOverlay;
        bool bStretch;
        bool bDestKey;
        bool bUsable;
        const char* missing;
    };
    const Case cases[] = {
        {true, true, true, true, nullptr},
        {false, true, true, false, "Overlay.Enabled (false).\n"},
        {true, false, true, false, "Overlay.Stretch(false).\n"},
        {true, true, false, false, "Overlay.DestCKey(false).\n"},
    };
    for (const Case& c : cases)
    {
        TOverlayCaps caps = {};
        caps.bOverlay = c.bOverlay;
        caps.bOverlayStretch = c.bStretch;
        caps.bDestColorKey = c.bDestKey;
        caps.bSourceColorKey = true;
        // The log only grows across cases, so remembering its size first lets only this call's
        // output be searched.
        size_t nLogBefore = g_MainLog.GetContents().size();
        EXPECT_EQ(OverlayRenderer::CheckOverlayCaps(caps), c.bUsable);
        std::string logged = g_MainLog.GetContents().substr(nLogBefore);
        if (c.missing)
        {
            EXPECT_NE(logged.find("Bad overlay caps.\n"), std::string::npos);
            EXPECT_NE(logged.find(c.missing), std::string::npos) << c.missing;
        }
        else
        {
            // A usable set of caps must log nothing at all, not just omit the failure line.
            EXPECT_EQ(logged, "");
        }
    }
}

TEST(OverlayRenderer, ADisplayWithoutOverlaysFailsCleanly)
{
    // Wine's DirectDraw has no overlays: the presenter must refuse, log why
    // and present nothing.
    OverlayRenderer renderer;
    // A default-constructed renderer uses the real DirectDraw; when the display has overlays the
    // failing path cannot be observed, so the test skips instead of failing.
    HRESULT hr = renderer.Init(64, 48);
    if (SUCCEEDED(hr))
        GTEST_SKIP() << "this display has overlays";
    EXPECT_FALSE(renderer.IsInitialized());
    std::string log = g_MainLog.GetContents();
    EXPECT_NE(log.find("Initializing overlay desktop renderer.\n"), std::string::npos);
    EXPECT_EQ(log.find("Overlay initialized correctly.\n"), std::string::npos);
    uint32_t frame[64 * 48] = {};
    // After a failed Init, presenting must fail rather than touch any surface.
    EXPECT_EQ(renderer.PresentFrame(frame, 64 * 4), E_FAIL);
}

namespace
{
// The destination colour key; ShowOverlay is expected to place it in both the low and the high
// bound of the key range.
const COLORREF kKey = RGB(16, 0, 16);

// A 6 x 3 frame of distinct pixels, rows 32 bytes apart.
struct TFrame
{
    // Eight columns of uint32_t give the 32-byte pitch; only six are filled, so the two zero
    // columns are padding that a packer ignoring the pitch would read.
    uint32_t pixels[3][8] = {};
    TFrame()
    {
        for (int y = 0; y < 3; ++y)
        {
            for (int x = 0; x < 6; ++x)
                pixels[y][x] = 0x00102030u * static_cast<uint32_t>(x + 1) + 0x00400000u * static_cast<uint32_t>(y);
        }
    }
    const void* Bits() const { return pixels; }
};

// The rows the presenter should have written, packed as it packs them.
std::vector<uint8_t> Packed(const TFrame& frame, bool bConverted, EOverlayLayout layout, LONG nPitch)
{
    std::vector<uint8_t> rows(static_cast<size_t>(nPitch) * 3, 0xEE);
    // Packs with source pitch 32 into the destination pitch the surface reports, matching what the
    // renderer should have written.
    PackOverlayFrame(static_cast<const uint8_t*>(frame.Bits()), 32, 6, 3, bConverted, layout, rows.data(), nPitch);
    return rows;
}

bool RowsEqual(const CFakeSurface& surface, const std::vector<uint8_t>& expected, DWORD dwRowBytes)
{
    for (DWORD y = 0; y < 3; ++y)
    {
        // Only the first dwRowBytes of each row are compared: six pixels make three 4-byte groups,
        // which is why callers pass 12, and bytes past that in the surface's pitch are not
        // checked.
        if (memcmp(surface.Row(y), expected.data() + y * surface.m_nPitch, dwRowBytes) != 0)
            return false;
    }
    return true;
}
}

TEST(OverlayRenderer, ADriverWithOverlaysShowsTheFramesBehindTheKey)
{
    CFakeDirectDraw driver;
    {
        OverlayRenderer renderer(driver.Use());
        LogCapture log;
        ASSERT_EQ(renderer.Init(6, 3), S_OK);
        EXPECT_TRUE(renderer.IsInitialized());
        EXPECT_EQ(log.Lines(),
                  (std::vector<std::string>{"Initializing overlay desktop renderer.",
                                            "Direct draw initialized correctly.", "Overlay initialized correctly."}));
        EXPECT_EQ(driver.m_hCooperationWindow, GetDesktopWindow());
        // The fake records the SetCooperativeLevel arguments: the desktop window in normal mode.
        EXPECT_EQ(driver.m_dwCooperation, static_cast<DWORD>(DDSCL_NORMAL));
        EXPECT_TRUE(renderer.GetOverlayCaps().bOverlay);
        EXPECT_EQ(renderer.GetPixelFormat().format.dwFourCC, MAKEFOURCC('U', 'Y', 'V', 'Y'))
            << "the overlay's format replaces the primary surface's";

        CFakeSurface* pPrimary = driver.Surface(0);
        CFakeSurface* pOverlay = driver.Surface(1);
        CFakeSurface* pBack = driver.Surface(2);
        ASSERT_TRUE(pPrimary && pOverlay && pBack);
        // Init clears the overlay once before anything is shown.
        EXPECT_EQ(pOverlay->m_nFills, 1);

        EXPECT_EQ(renderer.ShowOverlay(kKey), DD_OK);
        EXPECT_EQ(pOverlay->m_pOverlayDest, pPrimary);
        // Shown with a destination key override, so the key comes from the overlay effects below.
        EXPECT_EQ(pOverlay->m_dwOverlayFlags, static_cast<DWORD>(DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE));
        EXPECT_EQ(pOverlay->m_OverlaySource.right, 6);
        EXPECT_EQ(pOverlay->m_OverlaySource.bottom, 3);
        EXPECT_EQ(pOverlay->m_OverlayFx.dckDestColorkey.dwColorSpaceLowValue, kKey);
        EXPECT_EQ(pOverlay->m_OverlayFx.dckDestColorkey.dwColorSpaceHighValue, kKey);

        TFrame frame;
        // Each present writes the back buffer and flips the overlay once, so the two modes
        // together give two flips.
        for (bool bShader : {false, true})
        {
            renderer.SetShaderMode(bShader);
            EXPECT_EQ(renderer.PresentFrame(frame.Bits(), 32), 0) << bShader;
            EXPECT_TRUE(RowsEqual(*pBack, Packed(frame, bShader, EOverlayLayout::UYVY, pBack->m_nPitch), 12))
                << bShader;
            EXPECT_EQ(pBack->m_dwLockFlags & DDLOCK_WRITEONLY, static_cast<DWORD>(DDLOCK_WRITEONLY));
            EXPECT_EQ(pBack->m_nUnlocks, pBack->m_nLocks);
        }
        EXPECT_EQ(pOverlay->m_nFlips, 2);
    }
    // Checked after the renderer's scope ends: its destructor must release every fake object it
    // obtained.
    EXPECT_TRUE(driver.AllReleased());
}

// DirectDraw made again on its own has no overlay yet: the presenter shows
// nothing until Init has made one.
TEST(OverlayRenderer, DirectDrawMadeAgainLeavesNoOverlayToShow)
{
    CFakeDirectDraw driver;
    {
        OverlayRenderer renderer(driver.Use());
        ASSERT_EQ(renderer.Init(6, 3), S_OK);
        // Recreating DirectDraw drops the surfaces, so the renderer is no longer initialised and
        // every drawing call returns E_FAIL until Init runs again.
        ASSERT_EQ(renderer.InitDirectDraw(), S_OK);
        EXPECT_FALSE(renderer.IsInitialized());
        TFrame frame;
        EXPECT_EQ(renderer.PresentFrame(frame.Bits(), 32), E_FAIL);
        EXPECT_EQ(renderer.ConvertRGBToUYVYFlipped(frame.Bits(), 32), E_FAIL);
        EXPECT_EQ(renderer.ShowOverlay(kKey), E_FAIL);
        ASSERT_EQ(renderer.Init(6, 3), S_OK);
        EXPECT_EQ(renderer.PresentFrame(frame.Bits(), 32), 0) << "made whole again";
    }
    EXPECT_TRUE(driver.AllReleased());
}

TEST(OverlayRenderer, Yuy2OverlayGetsItsOwnByteOrder)
{
    CFakeDirectDraw driver;
    // With UYVY refused, Init still succeeds and the back buffer rows must come out in YUY2 byte
    // order.
    driver.m_RefusedFourCCs = {MAKEFOURCC('U', 'Y', 'V', 'Y')};
    OverlayRenderer renderer(driver.Use());
    ASSERT_EQ(renderer.Init(6, 3), S_OK);
    TFrame frame;
    ASSERT_EQ(renderer.PresentFrame(frame.Bits(), 32), 0);
    CFakeSurface* pBack = driver.Surface(2);
    EXPECT_TRUE(RowsEqual(*pBack, Packed(frame, false, EOverlayLayout::YUY2, pBack->m_nPitch), 12));
}

TEST(OverlayRenderer, LostSurfacesAreRestoredAndTheOverlayShownAgain)
{
    struct Case
    {
        const char* name;
        size_t nLost; // 0 primary, 1 overlay, 2 back buffer
        bool bRestoreFails;
        HRESULT hrExpected;
    };
    const Case cases[] = {
        {"primary", 0, false, 0},
        {"overlay", 1, false, 0},
        {"back buffer", 2, false, 0},
        {"back buffer for good", 2, true, E_FAIL},
    };
    for (const Case& c : cases)
    {
        // A new driver per case keeps restore, update and flip counters starting from zero.
        CFakeDirectDraw driver;
        OverlayRenderer renderer(driver.Use());
        ASSERT_EQ(renderer.Init(6, 3), S_OK);
        // Showing first makes one overlay update; a successful restore shows it again for a second
        // update with the same key, while a failed restore stops before that update and before the
        // flip.
        renderer.ShowOverlay(kKey);
        CFakeSurface* pLost = driver.Surface(c.nLost);
        pLost->m_bLost = true;
        pLost->m_bRestoreFails = c.bRestoreFails;
        TFrame frame;
        EXPECT_EQ(renderer.PresentFrame(frame.Bits(), 32), c.hrExpected) << c.name;
        EXPECT_EQ(pLost->m_nRestores, 1) << c.name;
        CFakeSurface* pOverlay = driver.Surface(1);
        EXPECT_EQ(pOverlay->m_nOverlayUpdates, c.bRestoreFails ? 1 : 2) << c.name;
        EXPECT_EQ(pOverlay->m_OverlayFx.dckDestColorkey.dwColorSpaceLowValue, kKey) << c.name;
        EXPECT_EQ(pOverlay->m_nFlips, c.bRestoreFails ? 0 : 1) << c.name;
    }
}

TEST(OverlayRenderer, FlippedConversionWritesTheShownOverlay)
{
    CFakeDirectDraw driver;
    OverlayRenderer renderer(driver.Use());
    TFrame frame;
    // Before Init there is no overlay to write, so the call fails.
    EXPECT_EQ(renderer.ConvertRGBToUYVYFlipped(frame.Bits(), 32), E_FAIL) << "not initialised";
    ASSERT_EQ(renderer.Init(6, 3), S_OK);
    EXPECT_EQ(renderer.ConvertRGBToUYVYFlipped(frame.Bits(), 32), 0);

    CFakeSurface* pOverlay = driver.Surface(1);
    std::vector<uint8_t> expected(static_cast<size_t>(pOverlay->m_nPitch) * 3, 0xEE);
    // The flipped conversion writes straight into the overlay surface (1) at its own pitch, bottom
    // row first.
    PackOverlayFrameFlipped(static_cast<const uint8_t*>(frame.Bits()), 32, 6, 3, expected.data(), pOverlay->m_nPitch);
    EXPECT_TRUE(RowsEqual(*pOverlay, expected, 12));
    EXPECT_EQ(pOverlay->m_nUnlocks, 1);
    EXPECT_EQ(driver.Surface(2)->m_nLocks, 0) << "the back buffer stays as it was";
}

// Uses the real DirectDraw; only InitDirectDraw runs, so the format is the primary surface's
// rather than an overlay's.
TEST(OverlayRenderer, WinesDirectDrawGivesThePrimarySurfacesFormat)
{
    OverlayRenderer renderer;
    ASSERT_EQ(renderer.InitDirectDraw(), S_OK);
    const TOverlayPixelFormat& format = renderer.GetPixelFormat();
    EXPECT_EQ(format.dwBytesPerPixel, format.format.dwRGBBitCount / 8);
    EXPECT_GT(format.dwBytesPerPixel, 0u);
    // shift[0] is the red mask's lowest set bit, e.g. 16 for a mask of 0x00FF0000.
    EXPECT_EQ(format.shift[0], LowestSetBit(format.format.dwRBitMask));
}
