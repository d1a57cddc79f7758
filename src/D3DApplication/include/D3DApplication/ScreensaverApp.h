#pragma once
// The screensaver host: turns the framework into the product's program. It
// reads the command line and the user's settings, keeps one instance per
// mode, sorts key and mouse input as a screensaver must, and as animated
// wallpaper answers the tray commands and the instance signals. The product
// derives from it and supplies the scene through the pure virtuals.
//
// One instance per process, built by WinMain; everything runs on the main
// thread except the tray menu thread, which only posts WM_COMMAND.

#include "Audio/SoundObject.h"
#include "D3DApplication/D3DApplication.h"
#include "D3DApplication/InstanceSignals.h"
#include "Graphics/Map.h"
#include "SceneGraph/Scene.h"
#include "SettingsTree/Node.h"
#include "Text/BinaryFont.h"
#include "Text/CachedText.h"
#include "Tuning/TuningControl.h"

#include <shellapi.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHostSound;
class CHotkeyHelp;
class CLoadingProgress;
class CLocalTimer;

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

class CScreensaverApp : public CD3DApplication,
                        public TuningControl::CChangeHandler,
                        public Scene::CLoadingProgressHandler,
                        public SoundObject::CLoadingProgressHandler,
                        public Map::CTextureSizeModifier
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
    HRESULT InitApplication() override;
    void SelectDisplayMode(UINT nAdapter) override;
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT Render() override;
    HRESULT DestroyDeviceObjects() override;
    HRESULT AdvanceFrame() override = 0;
    void OnIdle() override;
    LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    std::string Translate(const std::string& text) override;
    std::string GetLanguage() override;
    std::string GetAppName() override { return m_strName; }
    std::string GetAppId() override { return m_strId; }
    std::string GetVersionString() override { return m_strVersion; }
    std::string GetBuildHash() override;

    virtual void UpdateAmbientSounds() {}
    // Adds the steps to the loading counter and draws the loading screen
    // when it is due.
    virtual void DrawLoadingScreen(int nSteps);
    // The product announces the steps its loaders will report, so the bar
    // moves through the load and reaches 100 % at its end.
    void AddExpectedLoadingSteps(unsigned nSteps);
    unsigned GetLoadingStep() const;
    unsigned GetExpectedLoadingSteps() const;
    virtual void DrawHotkeyHelp(D3DCOLOR color, int x, int y, int nLineStep);
    virtual void DrawLoadingHelp() {}
    virtual int GetMessageAlpha();
    virtual void ToggleHotkeyHelp();
    // The first existing candidate among the program's folders; empty when none.
    virtual std::string FindFile(const std::string& name);
    // The folder of the product's external scene file; without it the
    // program starts itself again with /SHOWNORES and ends.
    virtual std::string CheckExternalSceneFile();
    virtual bool OnKeyOrMouseButton(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual bool OnMouseMove(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual bool OnMusicVolumeMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The camera switch for a product that routes keys here (the window
    // procedure does not): F1 makes the scene's "Camera01" current, F2 the
    // interactive camera, which then reads the cursor against our window.
    virtual bool OnCameraKey(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The on-screen tuning editor's keys while "EnableControl" is on, for a
    // product that routes keys here (the window procedure does not); Escape
    // saves changed values to "values.txt" and ends the run.
    virtual bool OnTuningEditorKey(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void LoadScene() = 0;
    virtual void InitSound();
    virtual HRESULT ReadSettings();
    virtual void SetDefaultSettings();
    virtual void SetSoundsVolume(int nPercent, bool bOnly3D);
    virtual void ReleaseSound();
    virtual void DeleteResources() = 0;
    virtual void Update3DSounds();
    virtual void RenderScene() = 0;
    virtual void ApplyRenderOptions();
    virtual bool OnHotkey(uintptr_t argument);
    virtual void RegisterHotkey(UINT nKey, UINT nIgnored, UINT nMessage, const std::string& keyName,
                                const std::string& help, std::function<bool(uintptr_t)> handler, UINT nArgument);

    // The loaders' progress (scene and sounds): one loading step each call.
    int OnLoadingProgress(int nProgress, int nTotal) override;
    void ModifyTextureSize(const std::string& name, UINT* pWidth, UINT* pHeight) override;
    void OnValueChanged(const std::string& name, float value) override {}

    // The aspect ratio the setting "MonitorAspectRatio" names.
    float GetMonitorAspectRatio();
    float GetTextWidthFactor() const;
    void SetupFont();
    SoundObject* LoadSound(const std::string& name, bool b3D, bool bFrequencyControl = false);
    CHostSound& GetSound();
    // The log file's path: "LogsRootDir" when set, else the system folder.
    std::string GetLogPath();
    // The settings program beside the system's screensavers.
    std::string GetSettingsProgramPath();

    // The user's integer setting; 0 when missing or of another kind.
    int GetIntSetting(const std::string& key);
    std::string GetSettingsKey() const { return "Software\\Morquenta\\" + m_strProgramTitle; }
    // The product's key, below the user's root: the desktop is the user's.
    std::string GetDesktopRecordKey() override { return GetSettingsKey(); }

    // Wallpaper control.
    void StopWallpaper();
    void StartWallpaper();
    void RestartWallpaper();
    void ExitWallpaper();
    bool IsWallpaperStopped() const { return !m_bActive; }

    // Tray icon and notices (wallpaper with desktop rendering). The icon
    // belongs to the application window, or, while that is a child of the
    // desktop, to a hidden top-level window of ours: a child neither hears
    // "TaskbarCreated", WM_SETTINGCHANGE and WM_DWMCOMPOSITIONCHANGED, which
    // go to top-level windows, nor outlives the shell's windows.
    HWND GetTrayWindow();
    void DestroyTrayWindow();
    void AddTrayIcon();
    void RestoreTrayIcon();
    void RemoveTrayIcon();
    void ShowTrayNotice(const std::string& text, float fSeconds);
    // 0 when handled, -1 when the window procedure goes on.
    int HandleTrayMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // A wallpaper with desktop rendering: the composition change, the tray
    // commands and the tray's messages, for the application window and the
    // tray's own. True when handled.
    bool HandleWallpaperMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The desktop child window lost with a restarting shell, and found again:
    // looked at every idle pass; a search for the new desktop begins once a
    // second (bSearch) and goes on a step each pass until it ends. A desktop
    // presenter the frame loop dropped is made again at such a second.
    void FollowDesktop(bool bSearch);

    // The desktop-picture watch: a change of "WallPaper" stops the wallpaper.
    // A look takes the picture it finds as seen.
    void ArmDesktopPictureWatch();
    bool HasDesktopPictureChanged();
    void CloseDesktopPictureWatch();

    // The end of a wallpaper run: autorun entry, tray icon, and the desktop
    // given back.
    void TidyUpWallpaper();
    // The desktop picture, colour, style and composition as they were; also
    // the first thing a close or the session's end does, as a run may be
    // ended by force before its clean-up is done.
    void GiveDesktopBack();
    // Starts the settings program and waits up to a minute for it.
    void LaunchSettingsProgram();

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
    bool m_bSplashWanted = true;
    // Cleared by the first InitSound: the sound set-up runs once.
    bool m_bSoundWanted = true;
    bool m_bDebugTimer = false;
    D3DCOLOR m_ClearColor = 0xFF000000;
    float m_fGamma = 1.0f;
    float m_fTextScale = 1.0f;
    int m_nHighQualityTextures = 1;
    float m_fTextWidthFactors[4] = {1.5f, 1.35f, 1.2f, 1.1f};
    D3DVIEWPORT9 m_FullViewport = {};
    D3DVIEWPORT9 m_LetterboxViewport = {};

    TuningControl m_Tuning;
    Scene* m_pMainScene = nullptr;
    BinaryFont m_Font;
    CachedText m_Text;
    std::unique_ptr<CLoadingProgress> m_pLoading;
    std::unique_ptr<CHotkeyHelp> m_pHotkeyHelp;
    std::string m_strBuildHash;
    bool m_bLanguageSelected = false;

    // Frame statistics for the shutdown log, on the host's own clock.
    std::unique_ptr<CLocalTimer> m_pAppTimer;
    int m_nFrameCount = 0;
    float m_fLowestFps = 0.0f;
    float m_fHighestFps = 0.0f;
    float m_fFirstFrameTime = 0.0f;
    bool m_bFirstRenderDone = false;
    bool m_bFirstRateSeen = false;

    // Input state: -1 = not yet seen.
    int m_nLastMouseX = -1;
    int m_nLastMouseY = -1;
    bool m_bSettingsRequested = false;

    bool m_bAutorunEnabled = false;
    bool m_bAutorunChanged = false;
    bool m_bPaused = false;

    NOTIFYICONDATAA m_TrayIcon = {};
    HWND m_hTrayWindow = nullptr;
    UINT m_nTaskbarCreatedMessage = 0;
    HANDLE m_hPictureEvent = nullptr;
    HKEY m_hDesktopKey = nullptr;
    std::string m_strDesktopPicture;

    // The idle hook's last look at the pause side, once a second.
    bool m_bIdleCheckStarted = false;
    DWORD m_nLastSignalCheck = 0;

private:
    void RunTrayCommand(UINT nCommand);
    // The sound plays while the wallpaper runs in its window: without it
    // (the shell took it) nobody sees the wallpaper, and the sound is held
    // until it is back behind the icons.
    void HoldSoundUnlessSeen();
    void CloseRun(HWND hWnd);
    void HandleStartSwitches();
    bool IsStartedByExplorer();
    // At the end of a run the "S" hotkey ended: the settings program, or the
    // product's page when it does not start.
    void OpenSettingsAfterRun();
    bool ToggleWidescreen();
    // Whether the current camera is the interactive one and takes this key.
    bool IsCameraControlKey(int nKey) const;
    void TakeScreenshot();
    // The loading screen's logo and its place, made at its first frame.
    void LoadLogo(float fScaleY);
    void DrawProgressBar(float fScaleX, float fScaleY, int nPercent);
    void RenderTuningEditor();
    void LogVideoMemory();
    // A WM_CLOSE or a new instance's quit signal while the scene loads: the
    // desktop as it was, then the end.
    [[noreturn]] void EndDuringLoading(const char* pszCause);

    std::unique_ptr<CHostSound> m_pSound;
    IDirect3DTexture9* m_pLogo = nullptr;
    bool m_bLogoTried = false;
    RECT m_rcLogo = {};
    D3DXCOLOR m_LoadingColors[4];
    bool m_bLoadingColorsRead = false;
    // Render's tuning values, looked up at the first frame.
    const float* m_pEditorDraw = nullptr;
    const float* m_pEditorControl = nullptr;
    const float* m_pShadowShiftX = nullptr;
    const float* m_pShadowShiftY = nullptr;
    const float* m_pLogoColor[3] = {};
};

// Plain case-sensitive substring test, as the switches are found.
bool HasSwitch(const std::string& commandLine, const char* pszSwitch);
// Whether a Run value starts our wallpaper: equal ignoring letter case and
// not empty.
bool IsAutorunValueOurs(const std::string& value, const std::string& expectedCommand);
// The text width factor for a back-buffer width: the table's entry for
// widths up to 640, 800, 1024 and 1280 pixels, 1.0 above.
float TextWidthFactorFor(const float factors[4], UINT nWidth);
// The settings program among its two spellings: with blanks turned into
// "_" when drive C: is NTFS and that file exists, else as titled.
std::string ChooseSettingsProgramPath(const std::string& systemFolder, const std::string& programTitle, bool bNtfs,
                                      const std::function<bool(const std::string&)>& exists);
// Parent-process check: whether the parent is "explorer.exe", walking one
// process snapshot (pairs of process id, parent id, image name).
struct TProcessEntry
{
    DWORD nId;
    DWORD nParentId;
    std::string strImage;
};
bool IsParentExplorer(const std::vector<TProcessEntry>& snapshot, DWORD nOwnId);
