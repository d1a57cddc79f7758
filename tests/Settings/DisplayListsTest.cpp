/*
 * Checks how the settings dialog fills its monitor and mode lists from a fake Direct3D object, and
 * how OK writes the choice back to the product settings. Each fixture test edits d3d's adapters or
 * test's stored values before Open. It then reads the lists' texts, item data and selection,
 * clicks controls and reads test.Product. Keys for monitor 0 have no suffix, while other monitors
 * append their number, as ModeWidth1 and UseDesktopRes1 show. One test uses the real
 * Direct3DCreate9, and the last test checks the monitor name helper on its own.
 */
#include "MonitorFriendlyName.h"
#include "SettingsDialogFixture.h"

#include <gtest/gtest.h>

namespace
{
// Turns string literals into the vector type that ItemTexts returns, so EXPECT_EQ compares like
// with like.
std::vector<std::string> Sizes(std::initializer_list<const char*> texts)
{
    return std::vector<std::string>(texts.begin(), texts.end());
}

// The desktop is 1280 x 1024 with two 32-bit modes, so mode item 1 is 1024 x 768 on either
// monitor.
FakeAdapter TwoModeAdapter()
{
    return FakeAdapter(1280, 1024, {Mode(1280, 1024), Mode(1024, 768)});
}
}

TEST_F(SettingsDialogTest, ModeListHoldsDistinctLargeEnoughModesLargestFirst)
{
    // The two 800 x 600 modes differ only in refresh rate and become one item. 640 x 400 and 600 x
    // 480 are left out while 640 x 480 stays. The 1600 x 1200 mode is D3DFMT_R5G6B5 and is dropped
    // because 32-bit modes exist.
    d3d.m_Adapters[0].modes = {Mode(800, 600, D3DFMT_X8R8G8B8, 60), Mode(800, 600, D3DFMT_X8R8G8B8, 75),
                               Mode(1024, 768),  Mode(1280, 1024), Mode(1280, 720), Mode(640, 480),
                               Mode(640, 400),   Mode(600, 480),   Mode(1600, 1200, D3DFMT_R5G6B5)};
    HWND hDialog = Open();
    EXPECT_EQ(ItemTexts(hDialog, IDC_MODE_LIST),
              Sizes({"1280 x 1024", "1280 x 720", "1024 x 768", "800 x 600", "640 x 480"}));
    // Item data is each item's position in the sorted list, not an index into the adapter's mode
    // list.
    EXPECT_EQ(ItemData(hDialog, IDC_MODE_LIST), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(SettingsDialogTest, SixteenBitModesOnlyWithoutThirtyTwoBitOnes)
{
    // The only 32-bit mode, 640 x 400, is too small to list, so the 16-bit modes are listed
    // instead.
    d3d.m_Adapters[0].modes = {Mode(1024, 768, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_R5G6B5),
                               Mode(640, 400, D3DFMT_X8R8G8B8)};
    test.SetProduct("ModeWidth", "2: 800");
    test.SetProduct("ModeHeight", "2: 600");
    // 23 is D3DFMT_R5G6B5, so the stored 16-bit 800 x 600 mode matches item 1.
    test.SetProduct("ModeFormat", "2: 23");
    test.SetProduct("UseDesktopRes", "2: 0");
    HWND hDialog = Open();
    EXPECT_EQ(ItemTexts(hDialog, IDC_MODE_LIST), Sizes({"1024 x 768", "800 x 600"}));
    EXPECT_EQ(Selection(hDialog, IDC_MODE_LIST), 1);
}

TEST_F(SettingsDialogTest, StoredModeSelectedOrTheLargest)
{
    struct Case
    {
        const char* width;
        const char* height;
        int selected;
    };
    // The first case names 1024 x 768 and finds it at item 2. The second names a width no mode
    // has, so the largest mode, item 0, is selected.
    for (const Case& c : {Case{"2: 1024", "2: 768", 2}, Case{"2: 1111", "2: 768", 0}})
    {
        // A fresh TestPlaces per case keeps one case's stored values out of the next; the runtime
        // window class is copied from the fixture's places.
        TestPlaces own;
        own.places.strRuntimeWindowClass = test.places.strRuntimeWindowClass;
        own.SetProduct("UseDesktopRes", "2: 0");
        own.SetProduct("ModeWidth", c.width);
        own.SetProduct("ModeHeight", c.height);
        own.SetProduct("ModeFormat", "2: 22");
        // Built directly rather than through Open so that it reads own.places;
        // FakeDirect3D::Create still hands out the fixture's fake.
        CSettingsDlg dlg(own.places, FakeDirect3D::Create);
        HWND hDialog = dlg.Create(nullptr);
        EXPECT_EQ(Selection(hDialog, IDC_MODE_LIST), c.selected) << c.width;
        EXPECT_TRUE(IsEnabled(hDialog, IDC_MODE_LIST));
        EXPECT_FALSE(IsChecked(hDialog, IDC_USE_DESKTOP_RES));
    }
}

TEST_F(SettingsDialogTest, MultiHeadAdapterOffersMultiMonitorItems)
{
    d3d.m_Adapters = {TwoModeAdapter(), TwoModeAdapter()};
    // Adapter 0 heads a group of two, which adds the multi-monitor items; their data is 1000 plus
    // the master monitor, so 1000 and 1001.
    d3d.m_Adapters[0].caps.NumberOfAdaptersInGroup = 2;
    HWND hDialog = Open();
    EXPECT_EQ(ItemData(hDialog, IDC_MONITOR_LIST), (std::vector<int>{0, 1, 1000, 1001}));
    EXPECT_TRUE(IsEnabled(hDialog, IDC_MONITOR_LIST));
    // The stored default is the multi-monitor mode on monitor 0.
    EXPECT_EQ(Selection(hDialog, IDC_MONITOR_LIST), 2);
    // Black screens are disabled while a multi-monitor item is selected.
    EXPECT_FALSE(IsEnabled(hDialog, IDC_SHOW_BLACK_SCREENS));

    Choose(hDialog, IDC_MONITOR_LIST, 3);
    EXPECT_FALSE(IsEnabled(hDialog, IDC_SHOW_BLACK_SCREENS));
    // With monitor 1 as master in multi-monitor mode, the mode goes to the keys with suffix 1; 22
    // is D3DFMT_X8R8G8B8.
    Choose(hDialog, IDC_MODE_LIST, 1);
    Click(hDialog, IDOK);
    EXPECT_EQ(test.Product("CurMonitor"), "2: 1");
    EXPECT_EQ(test.Product("EnableMultiMonitorMode"), "2: 1");
    EXPECT_EQ(test.Product("ModeWidth1"), "2: 1024");
    EXPECT_EQ(test.Product("ModeHeight1"), "2: 768");
    EXPECT_EQ(test.Product("ModeFormat1"), "2: 22");
}

// Every item stores the monitor and the mode it names, the first
// multi-monitor item ("multi-monitor, first monitor as master") included.
TEST_F(SettingsDialogTest, EachMonitorItemStoresItsMonitorAndMode)
{
    d3d.m_Adapters = {TwoModeAdapter(), TwoModeAdapter()};
    d3d.m_Adapters[0].caps.NumberOfAdaptersInGroup = 2;
    struct Case
    {
        int item;
        const char* monitor;
        const char* multi;
    };
    // Item k stores monitor k % 2, and stores multi-monitor mode only when k is 2 or more; for
    // example, item 2 gives monitor 0 with multi-monitor mode on.
    const Case cases[] = {{0, "2: 0", "2: 0"}, {1, "2: 1", "2: 0"}, {2, "2: 0", "2: 1"}, {3, "2: 1", "2: 1"}};
    for (const Case& c : cases)
    {
        HWND hDialog = Open();
        // Away from the stored choice first, so that the item itself must store it.
        Choose(hDialog, IDC_MONITOR_LIST, (c.item + 1) % 4);
        Choose(hDialog, IDC_MONITOR_LIST, c.item);
        // Black screens stay enabled only for the single-monitor items 0 and 1.
        EXPECT_EQ(IsEnabled(hDialog, IDC_SHOW_BLACK_SCREENS), c.multi == std::string("2: 0")) << c.item;
        Click(hDialog, IDOK);
        EXPECT_EQ(test.Product("CurMonitor"), c.monitor) << c.item;
        EXPECT_EQ(test.Product("EnableMultiMonitorMode"), c.multi) << c.item;
    }
}

TEST_F(SettingsDialogTest, SeparateAdaptersListOneItemEach)
{
    // No adapter reports a group, so only the two single-monitor items appear.
    d3d.m_Adapters = {TwoModeAdapter(), TwoModeAdapter()};
    HWND hDialog = Open();
    EXPECT_EQ(ItemData(hDialog, IDC_MONITOR_LIST), (std::vector<int>{0, 1}));
    EXPECT_TRUE(IsEnabled(hDialog, IDC_SHOW_BLACK_SCREENS));
    // Clicking the checkbox clears it, so ShowBlackScreens is stored as 0.
    Click(hDialog, IDC_SHOW_BLACK_SCREENS);
    Choose(hDialog, IDC_MODE_LIST, 1);
    Click(hDialog, IDOK);
    EXPECT_EQ(test.Product("EnableMultiMonitorMode"), "2: 1");
    EXPECT_EQ(test.Product("ShowBlackScreens"), "2: 0");
    EXPECT_EQ(test.Product("ModeWidth"), "2: 1024");
    // Monitor 0 writes the unsuffixed ModeWidth and leaves ModeWidth1 unwritten.
    EXPECT_EQ(test.Product("ModeWidth1"), "<missing>");

    // Reopening and choosing monitor 1 stores multi-monitor mode as off.
    hDialog = Open();
    Choose(hDialog, IDC_MONITOR_LIST, 1);
    Click(hDialog, IDOK);
    EXPECT_EQ(test.Product("EnableMultiMonitorMode"), "2: 0");
    EXPECT_EQ(test.Product("CurMonitor"), "2: 1");
}

TEST_F(SettingsDialogTest, StoredMonitorThatIsGoneFallsBackToTheFirst)
{
    d3d.m_Adapters = {TwoModeAdapter(), TwoModeAdapter()};
    // There is no monitor 5 among two adapters, so item 0 is selected and OK stores monitor 0.
    test.SetProduct("CurMonitor", "2: 5");
    HWND hDialog = Open();
    EXPECT_EQ(Selection(hDialog, IDC_MONITOR_LIST), 0);
    Click(hDialog, IDOK);
    EXPECT_EQ(test.Product("CurMonitor"), "2: 0");
}

TEST_F(SettingsDialogTest, SkippedAdapterKeepsTheOrdinalsOfTheOthers)
{
    d3d.m_Adapters = {TwoModeAdapter(), TwoModeAdapter(),
                      FakeAdapter(800, 600, {Mode(800, 600), Mode(640, 480)})};
    // CheckDeviceType fails for adapter 0, so it gets no item; the others keep ordinals 1 and 2
    // rather than being renumbered.
    d3d.m_Adapters[0].bUsable = false;
    test.SetProduct("CurMonitor", "2: 2");
    test.SetProduct("UseDesktopRes2", "2: 0");
    HWND hDialog = Open();
    EXPECT_EQ(ItemData(hDialog, IDC_MONITOR_LIST), (std::vector<int>{1, 2}));
    // Stored monitor 2 is the second listed item, and its mode list comes from adapter 2's own
    // modes.
    EXPECT_EQ(Selection(hDialog, IDC_MONITOR_LIST), 1);
    EXPECT_EQ(ItemTexts(hDialog, IDC_MODE_LIST), Sizes({"800 x 600", "640 x 480"}));

    // A stored monitor that cannot run the scene: the first listed one.
    TestPlaces own;
    own.places.strRuntimeWindowClass = test.places.strRuntimeWindowClass;
    // Monitor 0 is the unusable adapter, so OK stores 1, the first listed monitor.
    own.SetProduct("CurMonitor", "2: 0");
    CSettingsDlg dlg(own.places, FakeDirect3D::Create);
    hDialog = dlg.Create(nullptr);
    Click(hDialog, IDOK);
    EXPECT_EQ(own.Product("CurMonitor"), "2: 1");
}

TEST_F(SettingsDialogTest, UseDesktopSettingsPerMonitor)
{
    d3d.m_Adapters = {TwoModeAdapter(), FakeAdapter(1024, 768, {Mode(1280, 1024), Mode(1024, 768)})};
    test.SetProduct("CurMonitor", "2: 1");
    // These unsuffixed keys belong to monitor 0, while monitor 1 is the current one.
    test.SetProduct("UseDesktopRes", "2: 0");
    test.SetProduct("ModeWidth", "2: 1280");
    test.SetProduct("ModeHeight", "2: 1024");
    test.SetProduct("ModeFormat", "2: 22");
    HWND hDialog = Open();
    EXPECT_EQ(Selection(hDialog, IDC_MODE_LIST), 0);
    // Checking the box disables the list and moves its selection to monitor 1's desktop size, 1024
    // x 768 at item 1.
    Click(hDialog, IDC_USE_DESKTOP_RES);
    EXPECT_FALSE(IsEnabled(hDialog, IDC_MODE_LIST));
    // Monitor 1's desktop is 1024 x 768.
    EXPECT_EQ(Selection(hDialog, IDC_MODE_LIST), 1);
    // Unchecking re-enables the list and returns it to item 0.
    Click(hDialog, IDC_USE_DESKTOP_RES);
    EXPECT_TRUE(IsEnabled(hDialog, IDC_MODE_LIST));
    EXPECT_EQ(Selection(hDialog, IDC_MODE_LIST), 0);
    Click(hDialog, IDC_USE_DESKTOP_RES);
    Click(hDialog, IDOK);
    // Only monitor 1's flag changes; monitor 0's stored value stays 0.
    EXPECT_EQ(test.Product("UseDesktopRes1"), "2: 1");
    EXPECT_EQ(test.Product("UseDesktopRes"), "2: 0");
}

TEST_F(SettingsDialogTest, WithoutDirect3DTheListsStayEmpty)
{
    // CreateNone returns null, so there are no adapters to list.
    HWND hDialog = Open(FakeDirect3D::CreateNone);
    EXPECT_EQ(ItemTexts(hDialog, IDC_MONITOR_LIST).size(), 0u);
    EXPECT_FALSE(IsEnabled(hDialog, IDC_MONITOR_LIST));
    EXPECT_EQ(ItemTexts(hDialog, IDC_MODE_LIST).size(), 0u);
    EXPECT_TRUE(dialog->m_Adapters.size() <= 1);
}

TEST_F(SettingsDialogTest, ListsTheSystemsOwnDisplays)
{
    // Uses the machine's real Direct3D, so it needs at least one display and checks only counts
    // and a selection, not texts.
    HWND hDialog = Open(Direct3DCreate9);
    EXPECT_GE(ItemTexts(hDialog, IDC_MONITOR_LIST).size(), 1u);
    EXPECT_GE(ItemTexts(hDialog, IDC_MODE_LIST).size(), 1u);
    EXPECT_NE(Selection(hDialog, IDC_MONITOR_LIST), CB_ERR);
}

TEST(MonitorFriendlyName, SecondPathPart)
{
    // The result is the second backslash-separated part, where leading and doubled backslashes
    // count as one separator; a path with fewer than two parts gives an empty string.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"MONITOR\\ABC1234\\{4d36e96e}\\0001", L"ABC1234"},
        {L"\\\\MONITOR\\\\DEF5678", L"DEF5678"},
        {L"DISPLAY\\XYZ0001\\4&1a2b&0&UID0_0", L"XYZ0001"},
        {L"MONITOR", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSecondPathPart(c.first), c.second);
}
