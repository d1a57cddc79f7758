/*
 * Runs the settings dialog. On WM_INITDIALOG it loads defaults and stored values into the
 * m_Settings tree, lists the displays, then sets the controls from that tree. Most handlers write
 * their value into the tree at once and update which controls are enabled. The trackbars are
 * driven by the kTrackbars table, which gives each one's range, label and setting key. The tree is
 * written only on OK, which then posts a reload message whether or not the save succeeded.
 */
#include "SettingsDlg.h"

#include "PlaylistDlg.h"
#include "RegistryWriteError.h"
#include "ReloadNotice.h"
#include "RunAtStartup.h"
#include "SettingsLanguage.h"
#include "Settings/SettingsResources.h"
#include "Platform/FormatString.h"
#include "Telemetry/GoogleAnalytics4.h"
#include "Text/LanguageTable.h"

#include <commctrl.h>
#include <shellapi.h>

// The dialog's set-up, its controls and OK. The display lists live in
// SettingsDlgDisplays.cpp, the defaults in SettingsDlgDefaults.cpp.

std::shared_ptr<GoogleAnalytics4> g_pAnalytics;

namespace
{
// Selected as the language table's text block before the window is translated.
const char* const kTextBlock = "Screensaver Settings Dialog";
const char* const kVersion = "1.1";

// Binds a trackbar to its label control, its integer setting key and its upper limit. The lower
// limit is always 0.
struct TTrackbar
{
    int nId;
    int nLabelId;
    const char* szSetting;
    int nMax;
};

// OnHScroll and UpdateLabel find trackbars here by control id, so a trackbar without an entry is
// never stored or labelled. Quality runs 0 to 4, matching kQualityNames.
const TTrackbar kTrackbars[] = {
    {IDC_GAMMA, IDC_GAMMA_LABEL, "GammaControl", 100},
    {IDC_QUALITY, IDC_QUALITY_LABEL, "GraphicsQuality", 4},
    {IDC_ROCKING, IDC_ROCKING_LABEL, "CameraRockingPercentage", 100},
    {IDC_ROCKING_WALLPAPER, IDC_ROCKING_LABEL_WALLPAPER, "CameraRockingPercentageWallpaper", 100},
    {IDC_SOUNDS_VOLUME, IDC_SOUNDS_VOLUME_LABEL, "SoundsVolumePercentage", 100},
    {IDC_MUSIC_VOLUME, IDC_MUSIC_VOLUME_LABEL, "MusicVolumePercentage", 100},
};

// Linear search by control id. Returns null for a control that is not in kTrackbars.
const TTrackbar* FindTrackbar(int nId)
{
    for (const TTrackbar& trackbar : kTrackbars)
    {
        if (trackbar.nId == nId)
            return &trackbar;
    }
    return nullptr;
}

struct TAspectRatio
{
    const char* szText;
    int nValue;
};

// The item data is nValue, not the position: Autodetect is listed last but stores 4, and 21:9
// stores 5. Selections are therefore read back through CB_GETITEMDATA.
const TAspectRatio kAspectRatios[] = {
    {"5:4 (most LCDs 17-19\")", 0},      {"4:3 (CRT, most LCDs 15, 20-21\")", 1},
    {"16:9 (widescreen LCDs)", 2},       {"16:10 (most widescreen LCDs)", 3},
    {"21:9 (ultra widescreen LCDs)", 5}, {"Autodetect", 4},
};
// The only aspect value for which UpdateWidescreenEnabled looks at the monitor's desktop size.
const int kAspectAutodetect = 4;

// Indexed by the GraphicsQuality level 0 to 4, and translated before display.
const char* const kQualityNames[] = {"Minimal", "Low", "Middle", "High", "Maximal"};

// Editions of the maker's web site by language tag.
struct TSite
{
    const char* szTag;
    const char* szAddress;
};
// Chosen by exact match with the language table's tag; any other tag uses kMainSite.
const TSite kSites[] = {
    {"de", "https://www.morquenta.com/de/"},
    {"fr", "https://www.morquenta.com/fr/"},
    {"ru", "https://www.morquenta.com/ru/"},
};
const char* const kMainSite = "https://www.morquenta.com/";
// Appended to whichever address was chosen.
const char* const kSiteQuery = "?source=velunars&url=settings_more";
}

// m_PrimaryCaps is value-initialized to zeros until LoadSettings or EnumerateDisplays fills it
// from adapter 0. Every Direct3D object in the dialog is made through the stored factory.
CSettingsDlg::CSettingsDlg(const SettingsPlaces& places, Direct3DCreator createDirect3D)
    : CDialogBase(IDD_SETTINGS), m_PrimaryCaps(), m_Places(places), m_CreateDirect3D(createDirect3D)
{
}

CSettingsDlg::~CSettingsDlg() = default;

// Accepts every device, behaviour and format. In EnumerateDisplays this means hardware vertex
// processing is chosen whenever the adapter reports hardware transform and lighting.
HRESULT CSettingsDlg::ConfirmDevice(const D3DCAPS9&, DWORD, D3DFORMAT)
{
    return S_OK;
}

// Returns TRUE for the five messages handled here and FALSE for every other message. WM_DESTROY
// also posts WM_QUIT, which ends the thread's message loop.
BOOL CSettingsDlg::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    switch (uMsg)
    {
    case WM_INITDIALOG:
        lResult = OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_HSCROLL:
        OnHScroll(reinterpret_cast<HWND>(lParam));
        return TRUE;
    case WM_CLOSE:
        EndDialog(0);
        return TRUE;
    case WM_DESTROY:
        if (m_hIcon)
            DestroyIcon(m_hIcon);
        m_hIcon = nullptr;
        PostQuitMessage(0);
        return TRUE;
    }
    return FALSE;
}

// Order matters. The language must be chosen before the window is translated. LoadSettings must
// fill the tree before EnumerateDisplays reads stored modes and corrects CurMonitor. InitControls
// and the lists need the adapters and caps that EnumerateDisplays fills.
BOOL CSettingsDlg::OnInitDialog()
{
    LanguageTable& languages = GetLanguageTable();
    languages.SelectLanguage(GetSettingsLanguage(m_Places));
    languages.SelectTextBlock(kTextBlock);
    languages.TranslateWindow(m_hWnd);

    LoadSettings();
    EnumerateDisplays();
    InitControls();
    FillMonitorList();
    FillModeList();

    const std::string caption = FormatString(TranslateString("%s %s Configuration").c_str(), PRODUCT_TITLE, kVersion);
    SendMessageA(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption.c_str()));
    ShowWindow(m_hWnd, SW_SHOWNORMAL);

    // The handle is kept so that WM_DESTROY can destroy the icon.
    m_hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_SETTINGS));
    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    return TRUE;
}

void CSettingsDlg::InitControls()
{
    // The box shows the opposite of DisableOnMouseActivate, so it is checked when the setting is
    // 0.
    SetCheck(IDC_EXIT_ON_MOUSE_MOVE, GetInt("DisableOnMouseActivate") == 0);

    // Gamma is offered only when adapter 0 reports full-screen gamma support.
    const bool bGamma = (m_PrimaryCaps.Caps2 & D3DCAPS2_FULLSCREENGAMMA) != 0;
    Enable(IDC_GAMMA, bGamma);
    Enable(IDC_GAMMA_LABEL, bGamma);
    for (const TTrackbar& trackbar : kTrackbars)
    {
        HWND hTrackbar = GetDlgItem(trackbar.nId);
        SendMessageA(hTrackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, trackbar.nMax));
        // UpdateLabel reads the stored setting rather than the trackbar position.
        SendMessageA(hTrackbar, TBM_SETPOS, TRUE, GetInt(trackbar.szSetting));
        UpdateLabel(trackbar.nId);
    }

    SetCheck(IDC_WIDESCREEN, GetInt("WidescreenMode") != 0);
    UpdateWidescreenEnabled(GetInt("MonitorAspectRatio"));
    FillAspectRatioList();

    const bool bSound = GetInt("DisableSound") == 0;
    SetCheck(IDC_ENABLE_SOUNDS, bSound);
    Enable(IDC_SOUNDS_VOLUME, bSound);
    Enable(IDC_SOUNDS_VOLUME_LABEL, bSound);

    // Any value above 0 counts as static, and 0 or below checks the dynamic button. Exactly one
    // button of each pair is therefore checked.
    SetCheck(IDC_STATIC_CAMERA, GetInt("UseStaticCamera") > 0);
    SetCheck(IDC_DYNAMIC_CAMERA, GetInt("UseStaticCamera") <= 0);
    SetCheck(IDC_STATIC_CAMERA_WALLPAPER, GetInt("UseStaticCameraWallpaper") > 0);
    SetCheck(IDC_DYNAMIC_CAMERA_WALLPAPER, GetInt("UseStaticCameraWallpaper") <= 0);
    UpdateCameraControls();

    SetCheck(IDC_RUN_AT_STARTUP, IsRunAtStartupSet(m_Places));

    SetCheck(IDC_ENABLE_MUSIC, GetInt("DisableMusic") == 0);
    SetCheck(IDC_PLAY_MY_MUSIC, GetInt("UsePlaylist") != 0);
    UpdateMusicControls();
}

void CSettingsDlg::OnCommand(int nId, int nCode)
{
    // Combo box notifications carry codes other than BN_CLICKED, so they are dispatched before
    // that filter.
    if (nId == IDC_MONITOR_LIST && nCode == CBN_SELENDOK)
        return OnMonitorSelected();
    if (nId == IDC_MODE_LIST && nCode == CBN_SELENDOK)
        return OnModeSelected();
    // CBN_SELCHANGE only previews the widescreen state; CBN_SELENDOK stores the value.
    if (nId == IDC_ASPECT_RATIO && (nCode == CBN_SELENDOK || nCode == CBN_SELCHANGE))
        return OnAspectRatioSelected(nCode == CBN_SELENDOK);
    if (nCode != BN_CLICKED)
        return;

    switch (nId)
    {
    case IDOK:
        return OnOK();
    case IDCANCEL:
        return EndDialog(0);
    case IDC_USE_DESKTOP_RES:
        return OnUseDesktopRes();
    case IDC_SHOW_BLACK_SCREENS:
        return SetInt("ShowBlackScreens", IsChecked(IDC_SHOW_BLACK_SCREENS));
    case IDC_EXIT_ON_MOUSE_MOVE:
        return SetInt("DisableOnMouseActivate", !IsChecked(IDC_EXIT_ON_MOUSE_MOVE));
    case IDC_WIDESCREEN:
        return SetInt("WidescreenMode", IsChecked(IDC_WIDESCREEN));
    case IDC_STATIC_CAMERA:
    case IDC_DYNAMIC_CAMERA:
    case IDC_STATIC_CAMERA_WALLPAPER:
    case IDC_DYNAMIC_CAMERA_WALLPAPER:
        return OnCameraClicked();
    case IDC_RUN_AT_STARTUP:
        return OnRunAtStartup();
    case IDC_ENABLE_SOUNDS:
    {
        const bool bSound = IsChecked(IDC_ENABLE_SOUNDS);
        SetInt("DisableSound", !bSound);
        Enable(IDC_SOUNDS_VOLUME, bSound);
        Enable(IDC_SOUNDS_VOLUME_LABEL, bSound);
        return;
    }
    case IDC_ENABLE_MUSIC:
        SetInt("DisableMusic", !IsChecked(IDC_ENABLE_MUSIC));
        return UpdateMusicControls();
    case IDC_PLAY_MY_MUSIC:
        SetInt("UsePlaylist", IsChecked(IDC_PLAY_MY_MUSIC));
        Enable(IDC_EDIT_PLAYLIST, GetInt("UsePlaylist") != 0);
        return;
    case IDC_EDIT_PLAYLIST:
        return OnEditPlaylist();
    case IDC_VISIT:
        return OnVisit();
    }
}

void CSettingsDlg::OnHScroll(HWND hTrackbar)
{
    // A WM_HSCROLL whose lParam is not one of this dialog's table trackbars is ignored.
    const TTrackbar* pTrackbar = FindTrackbar(GetDlgCtrlID(hTrackbar));
    if (!pTrackbar || GetDlgItem(pTrackbar->nId) != hTrackbar)
        return;
    // Stores the position, which is already within 0 to nMax, then redraws the label from the
    // stored value.
    SetInt(pTrackbar->szSetting, static_cast<int>(SendMessageA(hTrackbar, TBM_GETPOS, 0, 0)));
    UpdateLabel(pTrackbar->nId);
}

void CSettingsDlg::UpdateLabel(int nTrackbarId)
{
    const TTrackbar* pTrackbar = FindTrackbar(nTrackbarId);
    const int value = GetInt(pTrackbar->szSetting);
    std::string text;
    if (nTrackbarId == IDC_GAMMA)
        text = FormatString(TranslateString("Gamma control: %.2f").c_str(), value / 100.0f + 0.5f);
    else if (nTrackbarId == IDC_QUALITY)
    {
        // A level outside the named ones shows its number.
        const std::string level = (value >= 0 && value <= 4) ? TranslateString(kQualityNames[value]) : std::to_string(value);
        text = FormatString(TranslateString("Graphics quality: %s").c_str(), level.c_str());
    }
    else
    {
        // This format serves both rocking trackbars; the two volume trackbars pick their own.
        const char* szFormat = "Camera rocking: %.01i%%";
        if (nTrackbarId == IDC_SOUNDS_VOLUME)
            szFormat = "Sounds volume: %.01i%%";
        else if (nTrackbarId == IDC_MUSIC_VOLUME)
            szFormat = "Music volume: %.01i%%";
        text = FormatString(TranslateString(szFormat).c_str(), value);
    }
    SetWindowTextA(GetDlgItem(pTrackbar->nLabelId), text.c_str());
}

void CSettingsDlg::FillAspectRatioList()
{
    HWND hList = GetDlgItem(IDC_ASPECT_RATIO);
    SendMessageA(hList, CB_RESETCONTENT, 0, 0);
    // A stored value with no entry leaves item 0 selected. The selection uses the index that
    // CB_ADDSTRING returned for the matching entry.
    const int stored = GetInt("MonitorAspectRatio");
    int selected = 0;
    for (const TAspectRatio& aspect : kAspectRatios)
    {
        const std::string text = TranslateString(aspect.szText);
        LRESULT item = SendMessageA(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(hList, CB_SETITEMDATA, item, aspect.nValue);
        if (aspect.nValue == stored)
            selected = static_cast<int>(item);
    }
    SendMessageA(hList, CB_SETCURSEL, selected, 0);
}

void CSettingsDlg::OnAspectRatioSelected(bool bEnded)
{
    HWND hList = GetDlgItem(IDC_ASPECT_RATIO);
    const LRESULT item = SendMessageA(hList, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return;
    const int value = static_cast<int>(SendMessageA(hList, CB_GETITEMDATA, item, 0));
    if (bEnded)
        SetInt("MonitorAspectRatio", value);
    else
        UpdateWidescreenEnabled(value);
}

void CSettingsDlg::UpdateWidescreenEnabled(int nAspect)
{
    // Among the fixed ratios, only 5:4 (0) and 4:3 (1) allow widescreen mode.
    bool bEnabled = nAspect == 0 || nAspect == 1;
    const UINT nMonitor = static_cast<UINT>(GetInt("CurMonitor"));
    if (nAspect == kAspectAutodetect && nMonitor < m_Adapters.size())
    {
        const D3DDISPLAYMODE& desktop = m_Adapters[nMonitor].DesktopMode;
        // Autodetect uses the current monitor's desktop size. 1280 x 1024 gives 1.25 and enables
        // the box; 1920 x 1080 gives about 1.78 and disables it. A zero height or an unknown
        // monitor leaves it disabled.
        bEnabled = desktop.Height > 0 && static_cast<float>(desktop.Width) / static_cast<float>(desktop.Height) < 1.59f;
    }
    Enable(IDC_WIDESCREEN, bEnabled);
}

void CSettingsDlg::OnCameraClicked()
{
    // A click on any of the four buttons stores both pairs, since each pair's static button alone
    // decides its value.
    SetInt("UseStaticCamera", IsChecked(IDC_STATIC_CAMERA));
    SetInt("UseStaticCameraWallpaper", IsChecked(IDC_STATIC_CAMERA_WALLPAPER));
    UpdateCameraControls();
}

void CSettingsDlg::UpdateCameraControls()
{
    // Rocking is offered only for a static camera, separately for the screensaver pair and the
    // wallpaper pair.
    const bool bStatic = GetInt("UseStaticCamera") > 0;
    Enable(IDC_ROCKING, bStatic);
    Enable(IDC_ROCKING_LABEL, bStatic);
    const bool bStaticWallpaper = GetInt("UseStaticCameraWallpaper") > 0;
    Enable(IDC_ROCKING_WALLPAPER, bStaticWallpaper);
    Enable(IDC_ROCKING_LABEL_WALLPAPER, bStaticWallpaper);
}

void CSettingsDlg::UpdateMusicControls()
{
    const bool bMusic = GetInt("DisableMusic") == 0;
    Enable(IDC_MUSIC_VOLUME, bMusic);
    Enable(IDC_MUSIC_VOLUME_LABEL, bMusic);
    Enable(IDC_PLAY_MY_MUSIC, bMusic);
    // The playlist button needs music on and UsePlaylist set.
    Enable(IDC_EDIT_PLAYLIST, bMusic && GetInt("UsePlaylist") != 0);
}

void CSettingsDlg::OnRunAtStartup()
{
    SetRunAtStartup(m_Places, IsChecked(IDC_RUN_AT_STARTUP));
}

void CSettingsDlg::OnEditPlaylist()
{
    // Runs modally over the active window and works from m_Places, not from this dialog's tree.
    CPlaylistDlg playlist(m_Places);
    playlist.DoModal(GetActiveWindow());
}

void CSettingsDlg::OnVisit()
{
    // The event is sent only when the analytics client has started.
    if (g_pAnalytics)
        g_pAnalytics->SendEvent("VisitWebsiteClicked");
    const std::string tag = GetLanguageTable().GetLanguageTag();
    std::string address = kMainSite;
    for (const TSite& site : kSites)
    {
        // The last matching entry wins; with no match the main site is kept.
        if (tag == site.szTag)
            address = site.szAddress;
    }
    address += kSiteQuery;
    ShellExecuteA(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CSettingsDlg::OnOK()
{
    const bool bSaved = SaveSettings();
    // Part of the tree may have been written before the failure.
    PostReloadMessage(m_Places.strRuntimeWindowClass.c_str());
    // After a failed save the dialog stays open, so the changes are not lost.
    if (bSaved)
        EndDialog(0);
}

bool CSettingsDlg::SaveSettings()
{
    // Writes the whole tree under the product key. On failure the user sees the error box and OnOK
    // keeps the dialog open.
    if (m_Settings.SaveSettingsTree(m_Places.hMachineRoot, m_Places.strProductKey))
        return true;
    ShowRegistryWriteError(m_hWnd);
    return false;
}

int CSettingsDlg::GetInt(const std::string& key)
{
    return m_Settings.Get(key).GetInt();
}

void CSettingsDlg::SetInt(const std::string& key, int value)
{
    // Replaces the node's value with an int; bools passed here store 1 or 0.
    m_Settings.Get(key) = NodeValue(value);
}

void CSettingsDlg::SetCheck(int nId, bool bChecked)
{
    SendMessageA(GetDlgItem(nId), BM_SETCHECK, bChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CSettingsDlg::IsChecked(int nId) const
{
    // Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
    return SendMessageA(GetDlgItem(nId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CSettingsDlg::Enable(int nId, bool bEnabled)
{
    EnableWindow(GetDlgItem(nId), bEnabled);
}

std::string CSettingsDlg::MonitorKey(const char* szName, int nMonitor)
{
    // ("ModeWidth", 2) gives "ModeWidth2", while monitor 0 or a negative number gives "ModeWidth".
    return nMonitor < 1 ? std::string(szName) : FormatString("%s%i", szName, nMonitor);
}
