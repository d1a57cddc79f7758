#include "OverlayRenderer.h"
#include "Platform/LogFile.h"

#include <gtest/gtest.h>

TEST(OverlayRenderer, OverlayNeedsOverlaysStretchingAndADestinationKey)
{
    struct Case
    {
        DWORD dwCaps;
        DWORD dwCKeyCaps;
        bool bUsable;
        const char* missing;
    };
    const DWORD kAll = DDCAPS_OVERLAY | DDCAPS_OVERLAYSTRETCH;
    const Case cases[] = {
        {kAll, DDCKEYCAPS_DESTOVERLAY, true, nullptr},
        {DDCAPS_OVERLAYSTRETCH, DDCKEYCAPS_DESTOVERLAY, false, "Overlay.Enabled (false).\n"},
        {DDCAPS_OVERLAY, DDCKEYCAPS_DESTOVERLAY, false, "Overlay.Stretch(false).\n"},
        {kAll, DDCKEYCAPS_SRCOVERLAY, false, "Overlay.DestCKey(false).\n"},
    };
    for (const Case& c : cases)
    {
        DDCAPS caps = {};
        caps.dwCaps = c.dwCaps;
        caps.dwCKeyCaps = c.dwCKeyCaps;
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
            EXPECT_EQ(logged, "");
        }
    }
}

TEST(OverlayRenderer, ADisplayWithoutOverlaysFailsCleanly)
{
    // Wine's DirectDraw has no overlays: the presenter must refuse, log why
    // and present nothing.
    OverlayRenderer renderer;
    HRESULT hr = renderer.Init(64, 48);
    if (SUCCEEDED(hr))
        GTEST_SKIP() << "this display has overlays";
    EXPECT_FALSE(renderer.IsInitialized());
    std::string log = g_MainLog.GetContents();
    EXPECT_NE(log.find("Initializing overlay desktop renderer.\n"), std::string::npos);
    EXPECT_EQ(log.find("Overlay initialized correctly.\n"), std::string::npos);
    uint32_t frame[64 * 48] = {};
    EXPECT_EQ(renderer.PresentFrame(frame, 64 * 4), E_FAIL);
}
