/*
 * Tests how RenderToDesktop takes over the user's desktop and gives it back. This covers the
 * wallpaper style in the registry, the picture path set through SystemParametersInfo, and the
 * background colour. The DesktopState fixture snapshots the real settings before each test and
 * puts them back afterwards, because every case changes the live user's desktop.
 * CDesktopKeyReadOnly denies value writes on the desktop key so that a give-back can be made to
 * fail, and ReadRecord reads the record the object keeps under a test key. SaveDesktopState must
 * come first: without it, RestoreDesktopState and ShowOverlay return E_FAIL.
 */
#include "RenderToDesktop.h"

#include "DesktopColorText.h"
#include "DesktopRenderer.h"
#include "FakeDirectDraw.h"
#include "Platform/Registry.h"
#include "StandInDesktop.h"
#include "TestSupport/OwnDesktop.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
// Relative to HKEY_CURRENT_USER; the wallpaper style value lives under it.
const char* const kDesktopKey = "Control Panel\\Desktop";
// The record of the user's desktop, for the cases that read it.
const char* const kRecordKey = "Software\\Morquenta\\Desktop Record Test";

std::string ReadStyle()
{
    std::string style;
    ReadRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", style, false);
    return style;
}

void WriteStyle(const std::string& style)
{
    WriteRegistryString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", style, false);
}

std::string ReadWallpaper()
{
    // The zeroed buffer makes a failed query come back as an empty string.
    char path[MAX_PATH] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return path;
}

void SetWallpaper(const std::string& path)
{
    // The API takes a non-const pointer, hence the cast; with no SPIF flags the change is neither
    // written to the profile nor broadcast.
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), 0);
}

// Puts the user's desktop settings back whatever a case did.
class DesktopState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strStyle = ReadStyle();
        m_strWallpaper = ReadWallpaper();
        m_Color = GetSysColor(COLOR_BACKGROUND);
    }
    // TearDown also runs after a failed assertion or a GTEST_SKIP, so the user's settings come
    // back in every case.
    void TearDown() override
    {
        WriteStyle(m_strStyle);
        SetWallpaper(m_strWallpaper);
        INT element = COLOR_BACKGROUND;
        SetSysColors(1, &element, &m_Color);
    }

    std::string m_strStyle;
    std::string m_strWallpaper;
    COLORREF m_Color = 0;
};

// While it lives, the desktop's settings key takes no new values: the
// style's write fails, as on a profile the user may no longer write.
class CDesktopKeyReadOnly
{
public:
    CDesktopKeyReadOnly()
    {
        // READ_CONTROL and WRITE_DAC are enough to read and replace the key's DACL; if either step
        // fails, the constructor returns with m_bDenied false, which the tests assert against.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, READ_CONTROL | WRITE_DAC, &m_hKey) != ERROR_SUCCESS ||
            GetSecurityInfo(m_hKey, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &m_pOwnAcl, nullptr,
                            &m_pOwnSecurity) != ERROR_SUCCESS)
            return;
        char everyone[] = "EVERYONE";
        // Two entries for Everyone, which includes the current user: deny setting values and grant
        // reading. SetEntriesInAclA merges them with the key's own entries into a new ACL.
        EXPLICIT_ACCESS_A access[2] = {};
        access[0].grfAccessPermissions = KEY_SET_VALUE;
        access[0].grfAccessMode = DENY_ACCESS;
        access[1].grfAccessPermissions = KEY_READ;
        access[1].grfAccessMode = GRANT_ACCESS;
        for (EXPLICIT_ACCESS_A& entry : access)
            BuildTrusteeWithNameA(&entry.Trustee, everyone);
        // The flag is set only when both the merge and the apply succeed, so the destructor
        // restores the original DACL only if it was actually replaced.
        m_bDenied = SetEntriesInAclA(2, access, m_pOwnAcl, &m_pAcl) == ERROR_SUCCESS &&
                    SetSecurityInfo(m_hKey, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, m_pAcl,
                                    nullptr) == ERROR_SUCCESS;
    }
    // The saved DACL points into m_pOwnSecurity, so it is applied back before that descriptor is
    // freed.
    ~CDesktopKeyReadOnly()
    {
        if (m_bDenied)
            SetSecurityInfo(m_hKey, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, m_pOwnAcl, nullptr);
        LocalFree(m_pAcl);
        LocalFree(m_pOwnSecurity);
        if (m_hKey)
            RegCloseKey(m_hKey);
    }
    // Copying is deleted so that the key handle and both buffers are released exactly once.
    CDesktopKeyReadOnly(const CDesktopKeyReadOnly&) = delete;
    CDesktopKeyReadOnly& operator=(const CDesktopKeyReadOnly&) = delete;

    bool IsDenied() const { return m_bDenied; }

private:
    HKEY m_hKey = nullptr;
    PACL m_pOwnAcl = nullptr;
    PSECURITY_DESCRIPTOR m_pOwnSecurity = nullptr;
    PACL m_pAcl = nullptr;
    bool m_bDenied = false;
};

// The record's colour, picture and style; empty where a value is missing.
using TRecord = std::tuple<std::string, std::string, std::string>;

TRecord ReadRecord(const char* pszKey)
{
    TRecord record;
    ReadRegistryString(HKEY_CURRENT_USER, pszKey, "UserDesktopColor", std::get<0>(record), true);
    ReadRegistryString(HKEY_CURRENT_USER, pszKey, "UserWallpaper", std::get<1>(record), true);
    ReadRegistryString(HKEY_CURRENT_USER, pszKey, "UserWallpaperStyle", std::get<2>(record), true);
    return record;
}
}

TEST_F(DesktopState, RestoreKeepsWhatTheUserChangedMeanwhile)
{
    struct Case
    {
        const char* name;
        const char* userStyle;     // written while the wallpaper runs, or null
        const char* userWallpaper; // chosen while the wallpaper runs, or null
        const char* expectedStyle;
        const char* expectedWallpaper;
    };
    // The wallpaper's own style is "2". If the user chose a new picture meanwhile, that picture
    // stays with style "2". If the user wrote a new style, that style stays and the user's own
    // picture comes back.
    const Case cases[] = {
        {"untouched", nullptr, nullptr, "0", "C:\\users\\own.bmp"},
        {"new picture", nullptr, "C:\\users\\new.bmp", "2", "C:\\users\\new.bmp"},
        {"new style", "1", nullptr, "1", "C:\\users\\own.bmp"},
    };
    for (const Case& c : cases)
    {
        WriteStyle("0");
        SetWallpaper("C:\\users\\own.bmp");
        // The case is skipped where the system does not report back the path just set.
        if (ReadWallpaper() != "C:\\users\\own.bmp")
            GTEST_SKIP() << "this desktop keeps no picture path";

        RenderToDesktop desktop;
        desktop.SaveDesktopState();
        desktop.SetBackgroundWallpaper();
        EXPECT_EQ(ReadStyle(), "2") << c.name;
        EXPECT_EQ(ReadWallpaper(), desktop.GetBackgroundPath()) << c.name;

        if (c.userStyle)
            WriteStyle(c.userStyle);
        if (c.userWallpaper)
            SetWallpaper(c.userWallpaper);
        // Only a style written after SetBackgroundWallpaper counts as a style change; a new
        // picture alone does not.
        EXPECT_EQ(desktop.IsWallpaperStyleChanged(), c.userStyle != nullptr) << c.name;

        EXPECT_EQ(desktop.RestoreDesktopState(), S_OK) << c.name;
        EXPECT_EQ(ReadStyle(), c.expectedStyle) << c.name;
        EXPECT_EQ(ReadWallpaper(), c.expectedWallpaper) << c.name;
    }
}

// The user's desktop is in the record from the wallpaper's first change on,
// its picture set before the colour is keyed, until the desktop is given
// back. A give-back whose write fails keeps the record and leaves the
// picture with the style, for a later give-back or the next run to take. A
// user's own stretched style needs no write: the picture goes back even
// where the desktop's key takes none.
TEST_F(DesktopState, TheRecordLastsUntilTheDesktopIsGivenBack)
{
    struct Case
    {
        const char* name;
        const char* userStyle;
        HRESULT hrReadOnly; // the give-back where the desktop's key takes no writes
    };
    // A centred user style must be written back, which fails on the read-only key. A stretched
    // style already matches the wallpaper's "2", so no write is needed and the picture goes back.
    const Case cases[] = {{"the user's style centred", "0", E_FAIL}, {"the user's style stretched", "2", S_OK}};
    for (const Case& c : cases)
    {
        WriteStyle(c.userStyle);
        SetWallpaper("C:\\users\\own.bmp");
        if (ReadWallpaper() != "C:\\users\\own.bmp")
            GTEST_SKIP() << "this desktop keeps no picture path";
        // The colour recorded is the one the fixture snapshot took in SetUp, written as text by
        // DesktopColorText.
        const TRecord users(DesktopColorText(m_Color), "C:\\users\\own.bmp", c.userStyle);
        {
            RenderToDesktop desktop(nullptr, kRecordKey);
            desktop.SaveDesktopState();
            EXPECT_EQ(ReadRecord(kRecordKey), TRecord()) << c.name << ": before the first change";
            desktop.SetBackgroundWallpaper();
            EXPECT_EQ(ReadRecord(kRecordKey), users) << c.name << ": after the picture";
            {
                CDesktopKeyReadOnly readOnly;
                ASSERT_TRUE(readOnly.IsDenied());
                EXPECT_EQ(desktop.RestoreDesktopState(), c.hrReadOnly) << c.name;
            }
            const bool bGivenBack = c.hrReadOnly == S_OK;
            // After a failed give-back, the record remains and the background picture stays with
            // style "2".
            EXPECT_EQ(ReadRecord(kRecordKey), bGivenBack ? TRecord() : users) << c.name << ": after the give-back";
            EXPECT_EQ(ReadStyle(), bGivenBack ? c.userStyle : "2") << c.name;
            EXPECT_EQ(ReadWallpaper(), bGivenBack ? "C:\\users\\own.bmp" : desktop.GetBackgroundPath()) << c.name;

            EXPECT_EQ(desktop.RestoreDesktopState(), S_OK) << c.name;
            EXPECT_EQ(ReadStyle(), c.userStyle) << c.name;
            EXPECT_EQ(ReadWallpaper(), "C:\\users\\own.bmp") << c.name;
            EXPECT_EQ(ReadRecord(kRecordKey), TRecord()) << c.name << ": after the last give-back";
        }
        // Deleting the test key between cases means the next case starts with no record.
        RegDeleteKeyA(HKEY_CURRENT_USER, kRecordKey);
    }
}

// A colour the user picks while the desktop is not keyed is the user's,
// also black, which the wallpaper has not keyed before its overlay showed;
// a colour given back by a give-back that failed for the picture is saved
// anew, and recorded, when the wallpaper starts again and keys it.
TEST_F(DesktopState, AColourPickedWhileTheDesktopIsNotKeyedStays)
{
    // Black is chosen because the wallpaper has not keyed it before its overlay shows; kBefore is
    // a distinct colour so the two can be told apart.
    const COLORREF kPicked = RGB(0, 0, 0);
    const COLORREF kBefore = RGB(90, 80, 70);
    struct Case
    {
        const char* name;
        bool bFailedGiveBack; // keyed, then given back where the desktop's key takes no writes
        bool bStartedAgain;
    };
    const Case cases[] = {
        {"picked while the wallpaper loads", false, false},
        {"picked after a give-back that failed for the picture", true, false},
        {"picked after a give-back that failed for the picture, started again", true, true},
    };
    for (const Case& c : cases)
    {
        WriteStyle("0");
        SetWallpaper("C:\\users\\own.bmp");
        if (ReadWallpaper() != "C:\\users\\own.bmp")
            GTEST_SKIP() << "this desktop keeps no picture path";
        INT element = COLOR_BACKGROUND;
        SetSysColors(1, &element, &kBefore);
        CFakeDirectDraw driver;
        RenderToDesktop desktop(driver.Use(), kRecordKey);
        desktop.SaveDesktopState();
        ASSERT_EQ(desktop.InitOverlay(64, 48), S_OK) << c.name;
        desktop.SetBackgroundWallpaper();
        if (c.bFailedGiveBack)
        {
            ASSERT_EQ(desktop.ShowOverlay(), S_OK) << c.name;
            CDesktopKeyReadOnly readOnly;
            ASSERT_TRUE(readOnly.IsDenied());
            EXPECT_EQ(desktop.RestoreDesktopState(), E_FAIL) << c.name;
            EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), kBefore) << c.name;
        }
        SetSysColors(1, &element, &kPicked);
        if (c.bStartedAgain)
        {
            // As the tray's Start: what is still held is not saved again.
            ASSERT_TRUE(desktop.HasDesktopToGiveBack()) << c.name;
            // Starting again does not save the held picture a second time, but it does record the
            // black just picked before keying the desktop again.
            desktop.SetBackgroundWallpaper();
            ASSERT_EQ(desktop.ShowOverlay(), S_OK) << c.name;
            ASSERT_EQ(GetSysColor(COLOR_BACKGROUND), DesktopRenderer::kKeyColor) << c.name;
            EXPECT_EQ(std::get<0>(ReadRecord(kRecordKey)), DesktopColorText(kPicked)) << c.name;
        }
        // The final give-back, with a writable key, returns the picked black, style "0" and
        // own.bmp, and empties the record.
        EXPECT_EQ(desktop.RestoreDesktopState(), S_OK) << c.name;
        EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), kPicked) << c.name;
        EXPECT_EQ(ReadStyle(), "0") << c.name;
        EXPECT_EQ(ReadWallpaper(), "C:\\users\\own.bmp") << c.name;
        EXPECT_EQ(ReadRecord(kRecordKey), TRecord()) << c.name;
        desktop.Release();
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kRecordKey);
}

TEST_F(DesktopState, NothingIsRestoredBeforeItWasSaved)
{
    RenderToDesktop desktop;
    // Nothing was saved, so both the give-back and showing the overlay refuse with E_FAIL.
    EXPECT_EQ(desktop.RestoreDesktopState(), E_FAIL);
    EXPECT_EQ(desktop.ShowOverlay(), E_FAIL);
}

TEST_F(DesktopState, AFailedOverlayLeavesTheDesktopColourAlone)
{
    RenderToDesktop desktop;
    desktop.SaveDesktopState();
    // Only a display without overlays reaches the checks: then the object stays uninitialised with
    // no presenter, and the desktop colour is never touched.
    if (SUCCEEDED(desktop.InitOverlay(64, 48)))
        GTEST_SKIP() << "this display has overlays";
    EXPECT_FALSE(desktop.IsInitialized());
    EXPECT_EQ(desktop.GetActivePresenter(), nullptr);
    EXPECT_EQ(desktop.ShowOverlay(), E_FAIL);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), m_Color);
    EXPECT_EQ(desktop.RestoreDesktopState(), S_OK);
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), m_Color);
}

TEST_F(DesktopState, APictureOtherThanTheBackgroundIsAChange)
{
    SetWallpaper("C:\\users\\own.bmp");
    if (ReadWallpaper() != "C:\\users\\own.bmp")
        GTEST_SKIP() << "this desktop keeps no picture path";
    RenderToDesktop desktop;
    desktop.SaveDesktopState();
    EXPECT_TRUE(desktop.IsWallpaperChanged()) << "the user's own picture";
    desktop.SetBackgroundWallpaper();
    EXPECT_FALSE(desktop.IsWallpaperChanged());
    std::string upper = desktop.GetBackgroundPath();
    // CharUpperA changes the string's buffer in place; the upper-cased path must still match the
    // background picture.
    CharUpperA(&upper[0]);
    SetWallpaper(upper);
    EXPECT_FALSE(desktop.IsWallpaperChanged()) << "paths compare without regard to case";
    SetWallpaper("C:\\users\\new.bmp");
    EXPECT_TRUE(desktop.IsWallpaperChanged());
}

TEST_F(DesktopState, TheGdiPresenterKeysTheDesktopAndGivesItsColourBack)
{
    // On a desktop of its own, where the presenter meets the stand-in's windows only.
    ASSERT_TRUE(RunOnOwnDesktop([&] {
        CStandInDesktop shell;
        ASSERT_TRUE(shell.IsTheDesktop());
        const COLORREF userColor = RGB(1, 2, 3);
        struct Case
        {
            const char* name;
            bool bUserPicksAColour;
            COLORREF restored;
        };
        const Case cases[] = {{"untouched", false, RGB(90, 80, 70)}, {"user's colour", true, userColor}};
        for (const Case& c : cases)
        {
            INT element = COLOR_BACKGROUND;
            COLORREF before = RGB(90, 80, 70);
            SetSysColors(1, &element, &before);
            RenderToDesktop desktop;
            desktop.SaveDesktopState();
            ASSERT_EQ(desktop.InitBitBlt(CStandInDesktop::WIDTH, CStandInDesktop::HEIGHT), S_OK) << c.name;
            EXPECT_TRUE(desktop.IsInitialized());
            ASSERT_NE(desktop.GetActivePresenter(), nullptr);
            // Until ShowOverlay sets the key colour, the desktop colour differs from the key, so
            // it reports a change.
            EXPECT_TRUE(desktop.IsDesktopColorChanged()) << "no key shown yet";

            EXPECT_EQ(desktop.ShowOverlay(), S_OK) << c.name;
            EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), DesktopRenderer::kKeyColor) << c.name;
            EXPECT_FALSE(desktop.IsDesktopColorChanged()) << c.name;
            std::vector<uint32_t> frame(CStandInDesktop::WIDTH * CStandInDesktop::HEIGHT, 0x00336699);
            EXPECT_EQ(desktop.GetActivePresenter()->PresentFrame(frame.data(), CStandInDesktop::WIDTH * 4), 0);
            EXPECT_EQ(shell.Pixel(30, 30), RGB(0x33, 0x66, 0x99)) << c.name;

            if (c.bUserPicksAColour)
                SetSysColors(1, &element, &userColor);
            // Only a colour the user sets after keying counts as a change, and it is the colour
            // the give-back keeps.
            EXPECT_EQ(desktop.IsDesktopColorChanged(), c.bUserPicksAColour) << c.name;
            EXPECT_EQ(desktop.RestoreDesktopState(), S_OK) << c.name;
            EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), c.restored) << c.name;

            // After Release, the presenter is gone and ShowOverlay fails again, as it did before
            // initialisation.
            desktop.Release();
            EXPECT_FALSE(desktop.IsInitialized()) << c.name;
            EXPECT_EQ(desktop.GetActivePresenter(), nullptr) << c.name;
            EXPECT_EQ(desktop.ShowOverlay(), E_FAIL) << c.name;
        }
    }));
}
