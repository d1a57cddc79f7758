// The loopback stand-in's sockets come before anything includes windows.h.
#include "TestSupport/LoopbackHttpRecorder.h"

#include "SettingsDialogFixture.h"

#include "Platform/RegistryTestKey.h"
#include "Telemetry/Analytics.h"
#include "Telemetry/ServiceEndpoints.h"

#include <gtest/gtest.h>

// Opens the dialog with no Direct3D on an empty registry, checks every default it shows, and then
// checks that OK closes the dialog, sends the reload notice and writes the full set of values.
TEST_F(SettingsDialogTest, ShowsDefaultsOnAnEmptyRegistryAndOkStoresThemAll)
{
    // No Direct3D: the hardware choice falls to its lowest level.
    HWND hDialog = Open(FakeDirect3D::CreateNone);
    ASSERT_NE(hDialog, nullptr);
    EXPECT_FALSE(IsChecked(hDialog, IDC_EXIT_ON_MOUSE_MOVE));
    EXPECT_EQ(TrackbarPosition(hDialog, IDC_MUSIC_VOLUME), 60);
    EXPECT_EQ(TextOf(hDialog, IDC_MUSIC_VOLUME_LABEL), "Music volume: 60%");
    EXPECT_EQ(TextOf(hDialog, IDC_SOUNDS_VOLUME_LABEL), "Sounds volume: 80%");
    EXPECT_EQ(TextOf(hDialog, IDC_QUALITY_LABEL), "Graphics quality: Minimal");
    EXPECT_EQ(TextOf(hDialog, IDC_GAMMA_LABEL), "Gamma control: 1.00");
    EXPECT_FALSE(IsEnabled(hDialog, IDC_GAMMA));
    EXPECT_TRUE(IsChecked(hDialog, IDC_DYNAMIC_CAMERA));
    EXPECT_FALSE(IsEnabled(hDialog, IDC_ROCKING));
    EXPECT_TRUE(IsChecked(hDialog, IDC_STATIC_CAMERA_WALLPAPER));
    EXPECT_TRUE(IsEnabled(hDialog, IDC_ROCKING_WALLPAPER));
    EXPECT_TRUE(IsChecked(hDialog, IDC_ENABLE_MUSIC));
    EXPECT_FALSE(IsEnabled(hDialog, IDC_EDIT_PLAYLIST));
    EXPECT_FALSE(IsEnabled(hDialog, IDC_MONITOR_LIST));
    // With no Direct3D there are no display modes to list.
    EXPECT_EQ(ItemTexts(hDialog, IDC_MODE_LIST).size(), 0u);
    char caption[128] = {};
    GetWindowTextA(hDialog, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Velunars 3D Screensaver 1.1 Configuration");
    EXPECT_NE(dialog->m_hIcon, nullptr);
    // The icon the dialog holds must be the one set as its big window icon.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(hDialog, WM_GETICON, ICON_BIG, 0)), dialog->m_hIcon);

    Click(hDialog, IDOK);
    EXPECT_FALSE(IsWindow(hDialog));
    EXPECT_EQ(dialog->GetResult(), 0);
    // The notice lands in the fixture's runtime window because the places share its class name.
    EXPECT_TRUE(runtime.TakeReload());
    const std::pair<const char*, const char*> stored[] = {
        {"EnableMultiMonitorMode", "2: 1"}, {"ShowBlackScreens", "2: 1"},
        {"ShowFPS", "2: 0"},                {"GammaControl", "2: 50"},
        {"DisableOnMouseActivate", "2: 1"}, {"DisableSound", "2: 0"},
        {"DisableMusic", "2: 0"},           {"MonitorAspectRatio", "2: 4"},
        {"WidescreenMode", "2: 0"},         {"GraphicsQuality", "2: 0"},
        {"UseDesktopRes", "2: 0"},          {"ModeWidth", "2: 800"},
        {"ModeHeight", "2: 600"},           {"MusicVolumePercentage", "2: 60"},
        {"SoundsVolumePercentage", "2: 80"}, {"CameraRockingPercentage", "2: 100"},
        {"CameraRockingPercentageWallpaper", "2: 100"}, {"UseStaticCamera", "2: 0"},
        {"UseStaticCameraWallpaper", "2: 1"},
    };
    for (const auto& value : stored)
        EXPECT_EQ(test.Product(value.first), value.second) << value.first;
    // Only the presence of ModeFormat is checked, while HighQualityTextures, having no control of
    // its own, is not written when it was absent.
    EXPECT_NE(test.Product("ModeFormat"), "<missing>");
    EXPECT_EQ(test.Product("HighQualityTextures"), "<missing>");
}

TEST_F(SettingsDialogTest, EveryControlChangesItsStoredValue)
{
    // Values stored beforehand must show in the controls, and a value the dialog has no control
    // for must survive OK unchanged (see the last line of this test).
    test.SetProduct("MusicVolumePercentage", "2: 50");
    test.SetProduct("HighQualityTextures", "2: 1");
    HWND hDialog = Open();
    EXPECT_EQ(TrackbarPosition(hDialog, IDC_MUSIC_VOLUME), 50);

    struct Step
    {
        void (*act)(HWND);
        const char* key;
        const char* stored;
    };
    // Each step acts on one control and names the text its key must hold after OK.
    const Step steps[] = {
        {[](HWND h) { Click(h, IDC_EXIT_ON_MOUSE_MOVE); }, "DisableOnMouseActivate", "2: 0"},
        {[](HWND h) { Slide(h, IDC_GAMMA, 0); }, "GammaControl", "2: 0"},
        {[](HWND h) { Slide(h, IDC_MUSIC_VOLUME, 30); }, "MusicVolumePercentage", "2: 30"},
        {[](HWND h) { Slide(h, IDC_SOUNDS_VOLUME, 70); }, "SoundsVolumePercentage", "2: 70"},
        {[](HWND h) { Slide(h, IDC_QUALITY, 3); }, "GraphicsQuality", "2: 3"},
        {[](HWND h) { Click(h, IDC_STATIC_CAMERA); }, "UseStaticCamera", "2: 1"},
        {[](HWND h) { Slide(h, IDC_ROCKING, 40); }, "CameraRockingPercentage", "2: 40"},
        {[](HWND h) { Click(h, IDC_DYNAMIC_CAMERA_WALLPAPER); }, "UseStaticCameraWallpaper", "2: 0"},
        {[](HWND h) { Choose(h, IDC_ASPECT_RATIO, 1); }, "MonitorAspectRatio", "2: 1"},
        {[](HWND h) { Click(h, IDC_ENABLE_SOUNDS); }, "DisableSound", "2: 1"},
        {[](HWND h) { Click(h, IDC_ENABLE_MUSIC); }, "DisableMusic", "2: 1"},
    };
    for (const Step& step : steps)
        step.act(hDialog);

    // The gamma label is 0.50 plus the position divided by 100: 0 gives 0.50, the stored default
    // 50 gives 1.00 and 100 gives 1.50.
    EXPECT_EQ(TextOf(hDialog, IDC_GAMMA_LABEL), "Gamma control: 0.50");
    EXPECT_EQ(TextOf(hDialog, IDC_MUSIC_VOLUME_LABEL), "Music volume: 30%");
    EXPECT_EQ(TextOf(hDialog, IDC_QUALITY_LABEL), "Graphics quality: High");
    EXPECT_EQ(TextOf(hDialog, IDC_ROCKING_LABEL), "Camera rocking: 40%");
    // The static camera enables screensaver rocking, the dynamic wallpaper camera disables
    // wallpaper rocking, and turning off sounds and music greys out their sliders.
    EXPECT_TRUE(IsEnabled(hDialog, IDC_ROCKING));
    EXPECT_FALSE(IsEnabled(hDialog, IDC_ROCKING_WALLPAPER));
    EXPECT_FALSE(IsEnabled(hDialog, IDC_SOUNDS_VOLUME));
    EXPECT_FALSE(IsEnabled(hDialog, IDC_MUSIC_VOLUME));
    Slide(hDialog, IDC_GAMMA, 100);
    EXPECT_EQ(TextOf(hDialog, IDC_GAMMA_LABEL), "Gamma control: 1.50");

    Click(hDialog, IDOK);
    for (const Step& step : steps)
    {
        // Gamma is skipped here because it was slid again to 100 after its step.
        if (strcmp(step.key, "GammaControl") != 0)
        {
            EXPECT_EQ(test.Product(step.key), step.stored) << step.key;
        }
    }
    EXPECT_EQ(test.Product("GammaControl"), "2: 100");
    EXPECT_EQ(test.Product("HighQualityTextures"), "2: 1");
}

// With music disabled, the volume, its label, the play-my-music box and the playlist button are
// all greyed out. Enabling music brings back the first three, while the playlist button follows
// UsePlaylist and then flips with the play-my-music box.
TEST_F(SettingsDialogTest, MusicControlsFollowEnableMusicAndPlayMyMusic)
{
    for (const char* usePlaylist : {"2: 1", "2: 0"})
    {
        TestPlaces own;
        own.places.strRuntimeWindowClass = test.places.strRuntimeWindowClass;
        own.SetProduct("DisableMusic", "2: 1");
        own.SetProduct("UsePlaylist", usePlaylist);
        CSettingsDlg dlg(own.places, FakeDirect3D::Create);
        HWND hDialog = dlg.Create(nullptr);
        for (int id : {IDC_MUSIC_VOLUME, IDC_MUSIC_VOLUME_LABEL, IDC_PLAY_MY_MUSIC, IDC_EDIT_PLAYLIST})
            EXPECT_FALSE(IsEnabled(hDialog, id)) << id;
        Click(hDialog, IDC_ENABLE_MUSIC);
        for (int id : {IDC_MUSIC_VOLUME, IDC_MUSIC_VOLUME_LABEL, IDC_PLAY_MY_MUSIC})
            EXPECT_TRUE(IsEnabled(hDialog, id)) << id;
        const bool bPlaylist = strcmp(usePlaylist, "2: 1") == 0;
        EXPECT_EQ(IsEnabled(hDialog, IDC_EDIT_PLAYLIST), bPlaylist);
        Click(hDialog, IDC_PLAY_MY_MUSIC);
        EXPECT_EQ(IsEnabled(hDialog, IDC_EDIT_PLAYLIST), !bPlaylist);
    }
}

TEST_F(SettingsDialogTest, AspectRatioListAndWidescreenRule)
{
    struct Case
    {
        const char* stored;
        UINT nDesktopWidth, nDesktopHeight;
        int selected;
        bool bWidescreen;
    };
    // The list's item data is {0, 1, 2, 3, 5, 4}, so stored 5 sits at index 4 and stored 4 at
    // index 5; stored 7 matches no item and shows the first one, yet OK writes the 7 back
    // unchanged. Stored 4 enables widescreen only on the 1280 x 1024 desktop.
    const Case cases[] = {
        {"2: 7", 1920, 1080, 0, false},  // no such item: the first, stored value kept
        {"2: 0", 1920, 1080, 0, true},  {"2: 1", 1920, 1080, 1, true},
        {"2: 2", 1920, 1080, 2, false}, {"2: 5", 1920, 1080, 4, false},
        {"2: 4", 1920, 1080, 5, false}, {"2: 4", 1280, 1024, 5, true},
    };
    for (const Case& c : cases)
    {
        // This changes the fake adapter that FakeDirect3D::Create reads, before each dialog is
        // built.
        d3d.m_Adapters[0].desktop = Mode(c.nDesktopWidth, c.nDesktopHeight);
        TestPlaces own;
        own.places.strRuntimeWindowClass = test.places.strRuntimeWindowClass;
        own.SetProduct("MonitorAspectRatio", c.stored);
        CSettingsDlg dlg(own.places, FakeDirect3D::Create);
        HWND hDialog = dlg.Create(nullptr);
        SCOPED_TRACE(testing::Message() << c.stored << " on " << c.nDesktopWidth << " x " << c.nDesktopHeight);
        EXPECT_EQ(Selection(hDialog, IDC_ASPECT_RATIO), c.selected);
        EXPECT_EQ(IsEnabled(hDialog, IDC_WIDESCREEN), c.bWidescreen);
        Click(hDialog, IDOK);
        EXPECT_EQ(own.Product("MonitorAspectRatio"), c.stored);
        // Each OK posts one notice, which is drained so that it cannot be counted by a later
        // check.
        runtime.TakeReload();
    }
    EXPECT_EQ(ItemData(Open(), IDC_ASPECT_RATIO), (std::vector<int>{0, 1, 2, 3, 5, 4}));
}

// The default aspect, stored 4, starts with widescreen greyed out. A selection change updates only
// whether widescreen is enabled, so after choosing index 0, ticking the box and choosing index 2,
// OK still writes aspect 4, and widescreen stays 1 although its box is now greyed out.
TEST_F(SettingsDialogTest, WidescreenFollowsTheAspectPickedAndItsBox)
{
    HWND hDialog = Open();
    EXPECT_FALSE(IsEnabled(hDialog, IDC_WIDESCREEN));
    Choose(hDialog, IDC_ASPECT_RATIO, 0, CBN_SELCHANGE);
    EXPECT_TRUE(IsEnabled(hDialog, IDC_WIDESCREEN));
    Click(hDialog, IDC_WIDESCREEN);
    Choose(hDialog, IDC_ASPECT_RATIO, 2, CBN_SELCHANGE);
    EXPECT_FALSE(IsEnabled(hDialog, IDC_WIDESCREEN));
    Click(hDialog, IDOK);
    EXPECT_EQ(test.Product("WidescreenMode"), "2: 1");
    EXPECT_EQ(test.Product("MonitorAspectRatio"), "2: 4");
}

TEST_F(SettingsDialogTest, CancelAndCloseStoreNothing)
{
    // Cancel and the close message must both destroy the window, return 0, write nothing and send
    // no notice.
    for (bool bClose : {false, true})
    {
        HWND hDialog = Open();
        Slide(hDialog, IDC_MUSIC_VOLUME, 10);
        if (bClose)
            SendMessageA(hDialog, WM_CLOSE, 0, 0);
        else
            Click(hDialog, IDCANCEL);
        EXPECT_FALSE(IsWindow(hDialog));
        EXPECT_EQ(dialog->GetResult(), 0);
        EXPECT_EQ(test.Product("MusicVolumePercentage"), "<missing>");
        EXPECT_FALSE(runtime.TakeReload());
    }
}

TEST_F(SettingsDialogTest, FailedSaveShowsTheErrorAndKeepsTheChanges)
{
    // A root that is no open key: every read and write fails.
    test.places.hMachineRoot = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7FFF1234));
    HWND hDialog = Open();
    Slide(hDialog, IDC_MUSIC_VOLUME, 15);
    {
        // The closer lives only in this block, so its timer stops before the checks that follow.
        MessageBoxCloser closer;
        Click(hDialog, IDOK);
        ASSERT_EQ(closer.texts.size(), 1u);
        EXPECT_NE(closer.texts[0].find("Error writing to the system registry."), std::string::npos);
    }
    EXPECT_TRUE(IsWindow(hDialog));
    // A failed save returns -1 and leaves the dialog open, with both the slider and the in-memory
    // settings still at 15.
    EXPECT_EQ(dialog->GetResult(), -1);
    EXPECT_EQ(TrackbarPosition(hDialog, IDC_MUSIC_VOLUME), 15);
    EXPECT_EQ(dialog->m_Settings.Get("MusicVolumePercentage").GetInt(), 15);
}

TEST_F(SettingsDialogTest, RunsModallyUntilCancel)
{
    // The value is static because the timer callback is a captureless lambda, which is required
    // for it to convert to a timer procedure.
    static HWND s_hDialog = nullptr;
    CSettingsDlg dlg(test.places, FakeDirect3D::Create);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND hDialog = FindWindowA("#32770", "Velunars 3D Screensaver 1.1 Configuration");
        // The thread check keeps a dialog with the same caption in another program from being
        // cancelled.
        if (hDialog && GetWindowThreadProcessId(hDialog, nullptr) == GetCurrentThreadId())
        {
            s_hDialog = hDialog;
            PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    // DoModal runs its own loop, which dispatches the timer that cancels the dialog.
    EXPECT_EQ(dlg.DoModal(nullptr), 0);
    KillTimer(nullptr, timer);
    EXPECT_NE(s_hDialog, nullptr);
    // The dialog's end asks the program's loop to stop.
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(SettingsDialogTest, ShowsTheStoredLanguage)
{
    struct Case
    {
        const char* stored;
        const char* exitOnMouseMove;
    };
    // A value without its prefix or with an unknown language falls back to the English text.
    const Case cases[] = {
        {"3: fr", "Quitter si la souris bouge"},
        {"3: de", "Bei Mausbewegung beenden"},
        {"fr", "Exit on mouse move"},
        {"3: xx", "Exit on mouse move"},
    };
    for (const Case& c : cases)
    {
        test.SetProduct("Language", c.stored);
        HWND hDialog = Open();
        EXPECT_EQ(TextOf(hDialog, IDC_EXIT_ON_MOUSE_MOVE), c.exitOnMouseMove) << c.stored;
        Click(hDialog, IDCANCEL);
    }
}

TEST_F(SettingsDialogTest, TemplateHoldsItsControlsInTabOrder)
{
    HWND hDialog = Open();
    // The ids follow the children's z-order; static controls have id 0xFFFF, which the cast
    // through short turns into -1.
    const int expected[] = {1012, 1014, 1, 2, 1001, -1, 1027, -1, 1023, 6, 1042, 1043, 1013,
                            1002, 1015, 1058, -1, 1059, -1, 1045, 1032, 1044, -1, 4, 1069, 1022,
                            1046, 1047, 1070, 1071, -1, 1072, 1074, 1075, 1077, 1076, 1078, 1079, 1081, 1080};
    std::vector<int> ids;
    for (HWND hChild = GetWindow(hDialog, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT))
        ids.push_back(static_cast<int>(static_cast<short>(GetDlgCtrlID(hChild))));
    EXPECT_EQ(ids, std::vector<int>(std::begin(expected), std::end(expected)));
    // The two camera pairs are groups of their own.
    Click(hDialog, IDC_STATIC_CAMERA);
    // Ticking the screensaver's static camera must not clear the wallpaper's, because the two
    // pairs are separate radio groups.
    EXPECT_TRUE(IsChecked(hDialog, IDC_STATIC_CAMERA_WALLPAPER));
}

TEST_F(SettingsDialogTest, GoingWhileOpenClosesItsWindow)
{
    HWND hDialog = Open();
    // Destroying the dialog object must also destroy its window.
    dialog.reset();
    EXPECT_FALSE(IsWindow(hDialog));
}

// "DisableAnalytics" under the analytics key stops every hit of the settings
// program; without it the dialog's start describes it to the service (here a
// stand-in).
TEST_F(SettingsDialogTest, AnalyticsStartUnlessDisabled)
{
    CLoopbackHttpRecorder recorder;
    ASSERT_NE(recorder.Port(), 0);
    SetAnalyticsEndpoint({"127.0.0.1", recorder.Port(), false});
    const std::string productKey = AnalyticsKey();
    // The same flow runs first with analytics disabled and then enabled, against a loopback
    // recorder on a port of its own.
    for (const bool bDisabled : {true, false})
    {
        CRegistryTestKey key(HKEY_LOCAL_MACHINE, "SettingsAnalytics", KEY_WOW64_64KEY);
        if (bDisabled)
            key.Set("DisableAnalytics", REG_SZ, std::string("1") + '\0');
        SetAnalyticsKey(key.Path());
        Open();
        // The page view and the screen view of the start.
        const std::vector<std::string> hits = recorder.Wait(bDisabled ? 1 : 2, bDisabled ? 2000 : 30000);
        EXPECT_EQ(hits.size(), bDisabled ? 0u : 2u) << (bDisabled ? "disabled" : "enabled");
        for (const std::string& hit : hits)
            EXPECT_NE(hit.find("dl=Velunars%2FSettings"), std::string::npos) << hit;
    }
    // The original key is restored so that later tests see the program's real analytics setting.
    SetAnalyticsKey(productKey);
}
