#pragma once
// The screensaver host: turns the framework into the product's program. It
// reads the command line and the user's settings, keeps one instance per
// mode, sorts key and mouse input as a screensaver must, and as animated
// wallpaper answers the tray commands and the instance signals. The product
// derives from it and supplies the scene through the pure virtuals.
//
// One instance per process, built by WinMain; everything runs on the main
// thread except the tray menu thread, which only posts WM_COMMAND.

#include "D3DApplication/D3DApplication.h"
#include "D3DApplication/InstanceSignals.h"
#include "SettingsTree/Node.h"

#include <shellapi.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Tray menu commands, posted as WM_COMMAND to the application window.
enum ETrayCommand : UINT
{
    kTrayExit = 1001,
    kTrayStart = 1002,
    kTrayStop = 1003,
    kTraySettings = 1004,
    kTrayAutorun = 1006,
    kTrayRestart = 1007,
    kTraySounds = 1008,
    kTrayMusic = 1009
};

class CScreensaverApp : public CD3DApplication
{
public:
    struct THotkey
    {
        UINT nKey;
        UINT nMessage;
        std::function<bool(uintptr_t)> handler;
        std::string strKeyName;
        std::string strHelp;
        UINT nArgument;
    };

    explicit CScreensaverApp(const std::string& commandLine);
    ~CScreensaverApp() override;

    HRESULT Create(HINSTANCE hInstance) override;
    int Run() override;
    HRESULT AdvanceFrame() override = 0;
    void OnIdle() override;
    LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    std::string GetLanguage() override;

    virtual void UpdateAmbientSounds() {}
    virtual void DrawLoadingHelp() {}
    virtual bool OnKeyOrMouseButton(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual bool OnMouseMove(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual bool OnMusicVolumeMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void LoadScene() = 0;
    virtual HRESULT ReadSettings();
    virtual void SetDefaultSettings();
    virtual void SetSoundsVolume(int nPercent, bool bOnly3D);
    virtual void DeleteResources() = 0;
    virtual void RenderScene() = 0;
    virtual bool OnHotkey(uintptr_t argument);
    virtual void RegisterHotkey(UINT nKey, UINT nIgnored, UINT nMessage, const std::string& keyName,
                                const std::string& help, std::function<bool(uintptr_t)> handler, UINT nArgument);

    // The user's integer setting; 0 when missing or of another kind.
    int GetIntSetting(const std::string& key);
    std::string GetSettingsKey() const { return "Software\\Morquenta\\" + m_strProgramTitle; }

    // Wallpaper control.
    void StopWallpaper();
    void StartWallpaper();
    void RestartWallpaper();
    void ExitWallpaper();
    bool IsWallpaperStopped() const { return !m_bActive; }

    // Tray icon and notices (wallpaper with desktop rendering).
    void AddTrayIcon();
    void RestoreTrayIcon();
    void RemoveTrayIcon();
    void ShowTrayNotice(const std::string& text, float fSeconds);
    // 0 when handled, -1 when the window procedure goes on.
    int HandleTrayMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The desktop-picture watch: a change of "WallPaper" stops the wallpaper.
    void ArmDesktopPictureWatch();
    bool HasDesktopPictureChanged();
    void CloseDesktopPictureWatch();

    // Autorun: the Run entry that starts the wallpaper at log-on.
    void ReadAutorunState();
    void WriteAutorunState();
    std::string GetAutorunCommand() const;
    bool IsAutorunEnabled() const { return m_bAutorunEnabled; }
    void SetAutorunEnabled(bool bEnabled) { m_bAutorunEnabled = bEnabled; }
    void MarkAutorunChanged() { m_bAutorunChanged = true; }

    // Identity.
    std::string m_strName = "Simple";
    std::string m_strProgramTitle;
    std::string m_strWallpaperTitle;
    std::string m_strId = "simple";
    std::string m_strVersion = std::string(1, '\x01');

    std::string m_strWindowTitle;
    CInstanceSignals m_Instance;
    UINT m_nReloadMessage = 0;
    Node m_Settings;
    std::vector<THotkey> m_Hotkeys;
    bool m_bAutorunSwitch = false;

    // Display flags.
    bool m_bFpsLocked = true;
    int m_nShowFPS = 0;
    bool m_bFpsToggled = false;
    bool m_bWidescreenEmulation = false;
    bool m_bWidescreenToggled = false;
    bool m_bNoWidescreenKey = false;
    bool m_bLetterboxForced = false;
    float m_fMonitorAspectRatio = 4.0f / 3.0f;
    float m_fTargetAspectRatio = 1.6f;
    bool m_bFirstFrameRendered = false;

    // Input state: -1 = not yet seen.
    int m_nLastMouseX = -1;
    int m_nLastMouseY = -1;
    bool m_bSettingsRequested = false;

    bool m_bAutorunEnabled = false;
    bool m_bAutorunChanged = false;
    bool m_bPaused = false;

    NOTIFYICONDATAA m_TrayIcon = {};
    UINT m_nTaskbarCreatedMessage = 0;
    HANDLE m_hPictureEvent = nullptr;
    HKEY m_hDesktopKey = nullptr;
    std::string m_strDesktopPicture;

    // The idle hook's last look at the pause side, once a second.
    bool m_bIdleCheckStarted = false;
    DWORD m_nLastSignalCheck = 0;

private:
    void RunTrayCommand(UINT nCommand);
    void CloseRun(HWND hWnd);
};

// Plain case-sensitive substring test, as the switches are found.
bool HasSwitch(const std::string& commandLine, const char* pszSwitch);
// Whether a Run value starts our wallpaper: equal ignoring letter case and
// not empty.
bool IsAutorunValueOurs(const std::string& value, const std::string& expectedCommand);
