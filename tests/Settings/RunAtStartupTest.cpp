/*
 * Checks the run-at-startup box. Ticking or unticking writes the Run value at once, and neither OK
 * nor Cancel undoes it. The box starts ticked only when the stored Run value equals, exactly and
 * with the same case, the command built from the install folder. The install folder comes from
 * "AppPath" or, when that is missing or empty, from the uninstall entry's InstallLocation. The
 * helpers that build the command and cut a path down to its folder are checked on their own.
 */
#include "RunAtStartup.h"
#include "SettingsDialogFixture.h"

#include <gtest/gtest.h>

namespace
{
const char* const kCommand = "\"C:\\Apps\\X\\Velunars 3D Screensaver.exe\" /w";
}

TEST_F(SettingsDialogTest, RunAtStartupIsWrittenAtOnceAndShownAsLeft)
{
    test.SetProduct("AppPath", "C:\\Apps\\X");
    HWND hDialog = Open();
    EXPECT_FALSE(IsChecked(hDialog, IDC_RUN_AT_STARTUP));
    Click(hDialog, IDC_RUN_AT_STARTUP);
    EXPECT_EQ(test.RunValue(), kCommand);
    // Cancel does not take it back.
    Click(hDialog, IDCANCEL);
    EXPECT_EQ(test.RunValue(), kCommand);

    hDialog = Open();
    EXPECT_TRUE(IsChecked(hDialog, IDC_RUN_AT_STARTUP));
    Click(hDialog, IDC_RUN_AT_STARTUP);
    // Unticking leaves an empty value rather than removing it, because RunValue would report an
    // absent value as "<missing>".
    EXPECT_EQ(test.RunValue(), "");
    Click(hDialog, IDOK);
    EXPECT_FALSE(IsChecked(Open(), IDC_RUN_AT_STARTUP));
}

TEST_F(SettingsDialogTest, RunAtStartupState)
{
    struct Case
    {
        const char* appPath;          // null: none
        const char* installLocation;  // null: none
        const char* run;              // null: none
        bool bTicked;
    };
    // Each row gives what is stored before the dialog opens and whether the box must then start
    // ticked.
    const Case cases[] = {
        {"C:\\Apps\\X", nullptr, kCommand, true},
        {nullptr, "C:\\Apps\\X", kCommand, true},
        {"", "C:\\Apps\\X", kCommand, true},
        // The runtime wrote another spelling of the path.
        {"C:\\Apps\\X", nullptr, "\"c:\\apps\\x\\Velunars 3D Screensaver.exe\" /w", false},
        {"C:\\Apps\\X", nullptr, "", false},
        // Without an install folder nothing can be on.
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "", false},
    };
    for (const Case& c : cases)
    {
        // A fresh TestPlaces gets a new numbered root, so no case sees another case's values;
        // copying the runtime class sends any notice to the fixture's window.
        TestPlaces own;
        own.places.strRuntimeWindowClass = test.places.strRuntimeWindowClass;
        if (c.appPath)
            own.SetProduct("AppPath", c.appPath);
        if (c.installLocation)
            own.SetInstallLocation("_is1", c.installLocation);
        if (c.run)
            own.Set(own.places.strRunKey, "MorquentaAnimatedWallpaper", c.run);
        CSettingsDlg dlg(own.places, FakeDirect3D::Create);
        HWND hDialog = dlg.Create(nullptr);
        EXPECT_EQ(IsChecked(hDialog, IDC_RUN_AT_STARTUP), c.bTicked)
            << (c.appPath ? c.appPath : "-") << " / " << (c.installLocation ? c.installLocation : "-") << " / "
            << (c.run ? c.run : "-");
    }
}

TEST(RunAtStartup, CommandAndFolders)
{
    EXPECT_EQ(GetRunAtStartupCommand("C:\\Apps\\X"), kCommand);
    // A trailing separator is not trimmed, so the joined path ends up with a doubled backslash.
    EXPECT_EQ(GetRunAtStartupCommand("C:\\Apps\\X\\"), "\"C:\\Apps\\X\\\\Velunars 3D Screensaver.exe\" /w");
    // An empty folder yields an empty command, which leaves nothing to compare against or write.
    EXPECT_EQ(GetRunAtStartupCommand(""), "");
    // The folder keeps its trailing backslash, and a bare file name has no folder at all.
    EXPECT_EQ(GetFolderOfPath("C:\\Apps\\X\\saver.scr"), "C:\\Apps\\X\\");
    EXPECT_EQ(GetFolderOfPath("saver.scr"), "");
}
