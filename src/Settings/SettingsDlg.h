#pragma once
// The settings program's configuration dialog (template 2003): shows the
// user's settings, edits them in its own settings tree, writes the whole tree
// under the product key on OK and tells a running wallpaper to reload it.
// Only the wallpaper's autorun value and the playlist are written at once,
// by their own controls.
//
//   CSettingsDlg dlg;
//   dlg.DoModal(hParent);
//
// A failed save shows an error box and leaves the dialog open with the
// user's changes.

#include "DialogBase.h"
#include "DisplayTables.h"
#include "Settings/SettingsPlaces.h"
#include "SettingsTree/Node.h"

#include <d3d9.h>

#include <memory>
#include <string>
#include <vector>

class GoogleAnalytics4;

// The settings program's analytics client; empty until its start succeeds.
extern std::shared_ptr<GoogleAnalytics4> g_pAnalytics;

class CSettingsDlg : public CDialogBase
{
public:
    explicit CSettingsDlg(const SettingsPlaces& places = SettingsPlaces(),
                          Direct3DCreator createDirect3D = Direct3DCreate9);
    ~CSettingsDlg() override;

    virtual HRESULT ConfirmDevice(const D3DCAPS9& caps, DWORD dwBehavior, D3DFORMAT format);

    // Set-up (the dialog's WM_INITDIALOG).
    void LoadSettings();
    void SetDefaultSettings();
    HRESULT EnumerateDisplays();
    void FillMonitorList();
    void FillModeList();
    void FillAspectRatioList();
    void UpdateCameraControls();

    // Control handlers.
    void OnHScroll(HWND hTrackbar);
    void OnMonitorSelected();
    void OnModeSelected();
    void OnUseDesktopRes();
    void OnRunAtStartup();
    void OnOK();

    // Index of the first mode of the adapter with that size and format; 0
    // when none matches or the adapter has no entry.
    UINT FindModeIndex(UINT nAdapter, UINT nWidth, UINT nHeight, D3DFORMAT format) const;
    // Whether the adapter has an entry with a usable device.
    bool IsListed(UINT nAdapter) const;

    std::vector<TAdapterInfo> m_Adapters;
    std::vector<TMonitorInfo> m_Monitors;
    D3DCAPS9 m_PrimaryCaps;
    Node m_Settings;
    HICON m_hIcon = nullptr;

protected:
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    BOOL OnInitDialog();
    void OnCommand(int nId, int nCode);
    void InitControls();
    void OnCameraClicked();
    void OnAspectRatioSelected(bool bEnded);
    void UpdateWidescreenEnabled(int nAspect);
    void UpdateMusicControls();
    void UpdateLabel(int nTrackbarId);
    void OnEditPlaylist();
    void OnVisit();
    void StartAnalytics();
    bool SaveSettings();

    int GetInt(const std::string& key);
    void SetInt(const std::string& key, int value);
    void SetCheck(int nId, bool bChecked);
    bool IsChecked(int nId) const;
    void Enable(int nId, bool bEnabled);
    UINT CountListedMonitors() const;
    // Key of a per-monitor value: the plain name for monitor 0.
    static std::string MonitorKey(const char* szName, int nMonitor);

    SettingsPlaces m_Places;
    Direct3DCreator m_CreateDirect3D;
};
