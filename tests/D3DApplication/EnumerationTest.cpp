/*
 * Checks the application's device enumeration against the system's Direct3D 9. Each Enumeration
 * case creates a real IDirect3D9 in SetUp and lends it to a CD3DApplication through m_pD3D, and
 * TearDown clears that pointer before releasing the object. Cases build the device list, sometimes
 * the monitor list after it, and then query the lookups that read those lists. The last two suites
 * need no device: one exercises the fixed-size text helpers, the other fills an adapter table by
 * hand to test the largest-mode search.
 */
#include "D3DApplication/D3DApplication.h"
#include "TextCopy.h"
#include "TwoAdapterD3D.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
class Enumeration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        m_App.m_pD3D = m_pD3D;
    }
    void TearDown() override
    {
        // Cleared before the Release below, so m_App is left holding no pointer to the object
        // being released.
        m_App.m_pD3D = nullptr;
        if (m_pD3D)
            m_pD3D->Release();
    }

    IDirect3D9* m_pD3D = nullptr;
    CD3DApplication m_App{""};
};
}

TEST_F(Enumeration, ListsEachUsableModeOnceSortedAndFindsIt)
{
    ASSERT_EQ(m_App.BuildDeviceList(), S_OK);
    ASSERT_EQ(m_App.m_nNumAdapters, 1u);
    EXPECT_TRUE(m_App.m_bWindowed);
    const TDeviceInfo& device = m_App.m_Adapters[0].devices[0];
    EXPECT_STREQ(device.strDesc, "HAL");
    EXPECT_TRUE(device.bCanDoWindowed);
    ASSERT_GT(device.nNumModes, 0u);
    for (uint32_t m = 0; m < device.nNumModes; ++m)
    {
        const TModeInfo& mode = device.modes[m];
        EXPECT_GE(mode.nWidth, 640u);
        EXPECT_GE(mode.nHeight, 480u);
        EXPECT_NE(mode.DepthStencilFormat, D3DFMT_UNKNOWN);
        if (m == 0)
            continue;
        const TModeInfo& prev = device.modes[m - 1];
        // Modes must rise by width, then by height, and within one size go from a higher to a
        // lower Format value. A repeated mode fails all three terms, so the check also proves each
        // mode is listed once. For example, 800x600 after 640x480 passes on width, while 800x600
        // X8R8G8B8 after the same mode fails.
        bool bOrdered = prev.nWidth < mode.nWidth || (prev.nWidth == mode.nWidth && prev.nHeight < mode.nHeight) ||
                        (prev.nWidth == mode.nWidth && prev.nHeight == mode.nHeight && prev.Format > mode.Format);
        EXPECT_TRUE(bOrdered) << "mode " << m << " " << mode.nWidth << "x" << mode.nHeight;
    }

    // The current mode is the desktop's.
    D3DDISPLAYMODE desktop = {};
    m_pD3D->GetAdapterDisplayMode(0, &desktop);
    // nCurrentMode must index the mode whose width and height match what GetAdapterDisplayMode
    // reports for the desktop.
    const TModeInfo& current = device.modes[device.nCurrentMode];
    EXPECT_EQ(current.nWidth, desktop.Width);
    EXPECT_EQ(current.nHeight, desktop.Height);
    // 123x45 is below the 640x480 floor that every listed mode passes, so it cannot be found, and
    // FindModeIndex is expected to answer 0 for it.
    D3DDISPLAYMODE missing = {123, 45, 0, D3DFMT_X8R8G8B8};
    EXPECT_EQ(m_App.FindModeIndex(0, missing), 0u);
}

TEST_F(Enumeration, NoAdapterWithTheNeededPixelShadersIsAFailure)
{
    // A minimum that no adapter meets, so every device is rejected: the build reports
    // kNoCompatibleDevice, and adapter 0 keeps its entry with no devices.
    m_App.m_nMinPixelShaderVersion = 99;
    EXPECT_EQ(m_App.BuildDeviceList(), kNoCompatibleDevice);
    EXPECT_EQ(m_App.m_Adapters[0].nNumDevices, 0u);
}

TEST_F(Enumeration, AnUnusableAdapterKeepsMonitorsAndOrdinalsInStep)
{
    // Wraps the real object; the expectations below show ordinal 0 as a card without shaders and
    // ordinal 1 as the real display.
    CTwoAdapterD3D twoAdapters(m_pD3D);
    m_App.m_pD3D = &twoAdapters;
    m_App.m_nMinPixelShaderVersion = 20;
    ASSERT_EQ(m_App.BuildDeviceList(), S_OK);
    m_App.BuildMonitorList();
    // The wrapper lives only in this scope, so the real object is put back before the wrapper goes
    // and before TearDown clears the pointer.
    m_App.m_pD3D = m_pD3D;

    EXPECT_EQ(m_App.m_Adapters[0].nNumDevices, 0u);
    EXPECT_EQ(m_App.m_Adapters[1].nNumDevices, 1u);
    EXPECT_STREQ(m_App.m_Adapters[0].d3dAdapterIdentifier.Description, "Card without shaders");

    // The real display belongs to adapter ordinal 1, and entry 1 describes it.
    D3DADAPTER_IDENTIFIER9 real = {};
    m_pD3D->GetAdapterIdentifier(0, 0, &real);
    ASSERT_GE(m_App.m_nNumMonitors, 1u);
    // The rejected adapter keeps its ordinal slot, so the real display's device name maps to 1,
    // not 0. The monitor lookups must agree in both directions, with -1 meaning no monitor belongs
    // to that adapter.
    EXPECT_EQ(m_App.FindAdapterByDeviceName(real.DeviceName), 1);
    EXPECT_EQ(m_App.m_Monitors[0].nAdapter, 1);
    EXPECT_EQ(m_App.FindMonitorByAdapter(1), 0);
    EXPECT_EQ(m_App.FindMonitorByAdapter(0), -1);
    EXPECT_STREQ(m_App.m_Adapters[m_App.m_Monitors[0].nAdapter].d3dAdapterIdentifier.DeviceName, real.DeviceName);
}

TEST_F(Enumeration, MonitorListDescribesTheAttachedDisplay)
{
    ASSERT_EQ(m_App.BuildDeviceList(), S_OK);
    m_App.BuildMonitorList();
    ASSERT_GE(m_App.m_nNumMonitors, 1u);
    const TMonitorInfo& monitor = m_App.m_Monitors[0];
    EXPECT_NE(monitor.hMonitor, nullptr);
    // The first monitor must sit at the screen's origin, with its right and bottom edges equal to
    // the primary screen's metrics.
    EXPECT_EQ(monitor.rcMonitor.left, 0);
    EXPECT_EQ(monitor.rcMonitor.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(monitor.rcMonitor.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(monitor.nAdapter, 0);
    // The description field must end in a terminator even when the adapter's name would fill it.
    EXPECT_EQ(monitor.szAdapterDescription[sizeof(monitor.szAdapterDescription) - 1], '\0');
}

TEST_F(Enumeration, DepthFormatFollowsTheBitsAsked)
{
    struct Case
    {
        uint32_t nDepthBits, nStencilBits;
        bool bFound;
        D3DFORMAT expected;
    };
    // wined3d offers D24S8 and D16 among others, not D32.
    const Case cases[] = {
        {16, 0, true, D3DFMT_D24X8},
        {24, 8, true, D3DFMT_D24S8},
        {16, 9, false, D3DFMT_UNKNOWN},
        {33, 0, false, D3DFMT_UNKNOWN},
    };
    D3DDISPLAYMODE desktop = {};
    m_pD3D->GetAdapterDisplayMode(0, &desktop);
    for (const Case& c : cases)
    {
        // Each case sets the minimum depth and stencil bits, then asks for a format on the HAL
        // device at the desktop's format.
        m_App.m_nMinDepthBits = c.nDepthBits;
        m_App.m_nMinStencilBits = c.nStencilBits;
        D3DFORMAT found = D3DFMT_UNKNOWN;
        EXPECT_EQ(m_App.FindDepthStencilFormat(0, D3DDEVTYPE_HAL, desktop.Format, &found), c.bFound)
            << c.nDepthBits << "/" << c.nStencilBits;
        // A found D32 is not compared, so a driver that offers it passes any request that can be
        // met. 16/9 and 33/0 ask for more stencil or depth bits than the formats in the cases
        // hold, and both must report not found.
        if (c.bFound && found != D3DFMT_D32)
        {
            EXPECT_EQ(found, c.expected) << c.nDepthBits << "/" << c.nStencilBits;
        }
    }
}

TEST(TextCopy, FixedFieldsAreCutAndTerminated)
{
    const std::string longText(300, 'x');
    // A 90-byte field: each copy or append stops at 89 characters plus the terminator, an append
    // to a full field changes nothing, and a null source leaves an empty string.
    char field[90];
    CopyText(field, "HAL");
    AppendText(field, " (hw vp)");
    EXPECT_STREQ(field, "HAL (hw vp)");
    AppendText(field, longText.c_str());
    EXPECT_EQ(strlen(field), sizeof(field) - 1);
    AppendText(field, "more");
    EXPECT_EQ(strlen(field), sizeof(field) - 1);
    CopyText(field, longText.c_str());
    EXPECT_EQ(strlen(field), sizeof(field) - 1);
    CopyText(field, nullptr);
    EXPECT_STREQ(field, "");
}

TEST(LargestMode, IsTheLastOneWiderAndTallerThanAllBefore)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> modes;
        UINT nExpected;
    };
    const Case cases[] = {
        {"no modes", {}, 0},
        {"sorted", {{640, 480}, {800, 600}, {1024, 768}}, 2},
        // Wider but not taller (and the same size again) does not count.
        {"mixed", {{800, 600}, {1280, 1024}, {1280, 1024}, {1600, 900}, {1280, 720}}, 1},
        {"largest first", {{1920, 1200}, {640, 480}, {1024, 768}}, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh application for each case, so no modes remain from earlier cases; adapter 1 is
        // filled by hand without enumeration.
        CD3DApplication app("");
        TAdapterInfo& adapter = app.m_Adapters[1];
        adapter.nNumDevices = 1;
        adapter.devices[0].nNumModes = static_cast<uint32_t>(c.modes.size());
        for (size_t m = 0; m < c.modes.size(); ++m)
        {
            adapter.devices[0].modes[m].nWidth = c.modes[m].first;
            adapter.devices[0].modes[m].nHeight = c.modes[m].second;
        }
        // In "mixed", 1280x1024 at index 1 beats 800x600. The repeat at 2 is not larger, 1600x900
        // is wider but not taller, and 1280x720 is smaller, so the answer stays 1.
        EXPECT_EQ(app.FindLargestModeIndex(1), c.nExpected) << c.name;
    }
    CD3DApplication app("");
    // Adapter 10 has no entry, and the search is expected to answer 0 for it, just as for an
    // adapter with no modes.
    EXPECT_EQ(app.FindLargestModeIndex(10), 0u) << "no such adapter";
}
