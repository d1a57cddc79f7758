#pragma once
// The Direct3D 9 application framework: window, device, enumeration, frame
// loop, presenting, power policy and desktop ("wallpaper") output. The
// screensaver host and the product derive from it and take part through the
// virtual operations below.
//
// Lifecycle (one instance per process, built by WinMain):
//   constructed -> Create (window, device: InitApplication, InitDeviceObjects)
//   -> Run (idle passes: AdvanceFrame, Render, present; device lost/reset)
//   -> WM_CLOSE (Cleanup3DEnvironment) -> WinMain releases and destroys.

#include "D3DApplication/DesktopOutput.h"
#include "D3DApplication/PowerPolicy.h"
#include "D3DApplication/Splash.h"
#include "D3DApplication/TestingMode.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The framework's own error codes for DisplayErrorMsg.
constexpr HRESULT kNoDirect3D = static_cast<HRESULT>(0x82000001);
constexpr HRESULT kNoCompatibleDevice = static_cast<HRESULT>(0x82000003);
constexpr HRESULT kNoHardwareDevice = static_cast<HRESULT>(0x82000005);
constexpr HRESULT kWallpaperSetupFailed = static_cast<HRESULT>(0x8200000D);

class CTimer;
class CMultimediaTimer;
class CManagedTexture;
class CRenderToTexture;
class RenderToDesktop;
class GoogleAnalytics4;
struct AnalyticsStart;

struct TModeInfo
{
    uint32_t nWidth;
    uint32_t nHeight;
    D3DFORMAT Format;
    DWORD dwBehavior;
    D3DFORMAT DepthStencilFormat;
};

struct TDeviceInfo
{
    D3DDEVTYPE DeviceType;
    D3DCAPS9 d3dCaps;
    const char* strDesc;
    BOOL bCanDoWindowed;
    uint32_t nNumModes;
    TModeInfo modes[150];
    uint32_t nCurrentMode;
    BOOL bWindowed;
    D3DMULTISAMPLE_TYPE MultiSampleType;
};

struct TAdapterInfo
{
    D3DADAPTER_IDENTIFIER9 d3dAdapterIdentifier;
    D3DDISPLAYMODE d3ddmDesktop;
    uint32_t nNumDevices;
    TDeviceInfo devices[5];
    uint32_t nCurrentDevice;
};

struct TMonitorInfo
{
    char szAdapterDescription[128];
    char szMonitorDescription[128];
    HMONITOR hMonitor;
    RECT rcMonitor;
    int32_t nAdapter;
    HWND hWnd;
    uint32_t nRefreshRate;
};

class CD3DApplication
{
public:
    explicit CD3DApplication(const std::string& commandLine);
    virtual ~CD3DApplication();

    virtual void OnFrameRendered() {}
    virtual HRESULT OnBeforeDeviceCreate() { return 0; }
    virtual HRESULT CheckDeviceCaps(const D3DCAPS9* pCaps, DWORD dwBehavior, D3DFORMAT Format) { return S_OK; }
    virtual HRESULT InitApplication() { return 0; }
    // The device hooks follow the lifecycle of Render/DeviceObject.h: resources
    // held by device objects need nothing here. InitDeviceObjects runs once
    // after the device exists; RestoreDeviceObjects, on a device that must be
    // reset, resets it through RenderDevice::ResetDevice (which tells every
    // device object first); Release/DestroyDeviceObjects run before the device
    // is released.
    virtual HRESULT InitDeviceObjects() { return 0; }
    virtual HRESULT RestoreDeviceObjects() { return 0; }
    virtual HRESULT AdvanceFrame() { return 0; }
    virtual HRESULT Render() { return 0; }
    virtual HRESULT ReleaseDeviceObjects() { return 0; }
    virtual HRESULT DestroyDeviceObjects() { return 0; }
    virtual HRESULT FinalCleanup() { return 0; }
    virtual bool IsFrameDue();
    virtual bool CanRender();
    virtual void PollMonitorPower();
    virtual void OnIdle() {}
    virtual void SelectDisplayMode(UINT nAdapter) {}
    virtual HRESULT Create(HINSTANCE hInstance);
    virtual int Run();
    virtual int RunTestingMode();
    virtual LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual std::string Translate(const std::string& text) { return text; }
    virtual void OnMonitorPowerChange(bool bOn) {}
    virtual void OnPowerEvent() {}
    virtual std::string GetAppName() { return "Undefined"; }
    virtual std::string GetAppId() { return "Undefined"; }
    virtual std::string GetVersionString() { return "0.0.0"; }
    virtual std::string GetLanguage() { return "en"; }
    virtual std::string GetBuildHash() { return ""; }
    // Where (below HKEY_CURRENT_USER) the wallpaper keeps the user's desktop
    // until it has given it back (RenderToDesktop's record key); none when
    // empty.
    virtual std::string GetDesktopRecordKey() { return std::string(); }

    static LRESULT CALLBACK StaticWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // Start-up: enumeration, window, device with its fallbacks, clean-up.
    HRESULT Initialize3DEnvironment();
    HRESULT Cleanup3DEnvironment();
    HRESULT BuildDeviceList();
    void BuildMonitorList();
    bool FindDepthStencilFormat(UINT nAdapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, D3DFORMAT* pDepthFormat);
    UINT FindModeIndex(UINT nAdapter, D3DDISPLAYMODE mode);
    // The last mode found that is both wider and taller than the largest so
    // far; 0 when there is none.
    UINT FindLargestModeIndex(UINT nAdapter);
    int FindMonitorByAdapter(int nAdapter);
    int FindAdapterByDeviceName(const char* pszName);
    UINT GetTotalVideoMemory();
    int LogTextureFormats(DWORD dwUsage, D3DFORMAT AdapterFormat);
    int LogDepthFormats(D3DFORMAT AdapterFormat);
    static const char* GetFormatName(D3DFORMAT Format);
    // The start-up caps, the multi-monitor switch and the monitor to use.
    void SelectStartupAdapter();

    // Frame loop.
    HRESULT Render3DEnvironment();
    // Resets a device that needs it (RenderDevice::ResetDevice, so that every
    // device object hears of it); in multi-monitor mode the other monitors'
    // swap chains and the depth/stencil surface go first and are made again
    // after it, as the set-up makes them. True when the device was reset.
    bool ResetDevice();
    void DrawFadeQuad(IDirect3DDevice9* pDevice, const D3DXCOLOR& color, float fWidth, float fHeight);

    // Presenting and the power policy. The countdown steps take the time
    // that passed since the previous step. A frame the desktop presenter
    // did not show fails PresentFrame with PresentToDesktop's error.
    HRESULT PresentFrame();
    HRESULT CopyToOtherMonitors();
    void SetPowerTimeouts(int32_t nMonitorPowerOffTimeout, int32_t nSleepTimeout, float fIdleSeconds);
    void StepMonitorPowerOff(float fElapsed);
    void StepSleepCountdown(float fElapsed);
    void OnMonitorPowerSetting(DWORD dwMonitorOn);

    // Start-up error messages.
    HRESULT DisplayErrorMsg(HRESULT hr);

    // Desktop ("wallpaper") output. Messages to the shell's windows go with
    // a time-out (about a second): a hung shell never holds the wallpaper.
    // The search for the desktop window behind the icons, whole: the first
    // start's, which waits up to about 5 s for the shell to make its worker.
    void FindDesktopWorkerWindow();
    // The same search a step at a time, for the idle passes: a step sends
    // the shell at most one message, so a slow or hung shell holds the main
    // thread no longer than one time-out. Begin starts a search (with
    // bAnswerNeeded, a desktop that does not answer counts as not found);
    // Step answers whether it has ended, with m_hWndDesktopParent null when
    // it found no desktop window.
    void BeginDesktopSearch(bool bAnswerNeeded);
    bool StepDesktopSearch();
    bool IsDesktopSearchRunning() const { return m_Desktop.m_Search.stage != TDesktopSearch::kIdle; }
    // The window behind the desktop icons for a monitor: a child of the
    // desktop window the search found (m_hWndDesktopParent), over the
    // monitor's rectangle in that window's coordinates, which start at the
    // virtual desktop's origin (the top left of all monitors). Null without
    // a desktop window or when the window cannot be made.
    HWND CreateDesktopChildWindow(HINSTANCE hInstance, const RECT& rcMonitor, bool bVisible);
    // A shell that restarts destroys its desktop windows and the wallpaper's
    // window inside them. The wallpaper then has no window (m_hWnd null:
    // nothing is drawn) until ReturnToDesktop, called on idle passes, has
    // searched the new desktop step by step, made a new window behind its
    // icons and reset the device into it. Both answer whether they did so.
    // A desktop presenter that failed a frame, or whose frame could not be
    // bound to its render target, is lost the same way: the frame loop
    // drops it (DropDesktopPresenter), nothing is drawn, and
    // ReturnToDesktop makes it again, which finds the desktop's surfaces
    // anew, once the presenter's wait is over (CDesktopOutput's
    // m_PresenterRetry). IsDesktopLost answers whether either is lost.
    bool DropLostDesktopWindow();
    void DropDesktopPresenter();
    bool IsDesktopLost() const;
    bool ReturnToDesktop(bool bVisible);
    // Ends the run through WM_CLOSE and its clean-up. A desktop child window
    // can go with the shell's windows before the close is taken from the
    // queue, and a message to a gone window is lost: its close goes to the
    // thread's queue.
    void PostClose();
    HRESULT SetupRenderToDesktop();
    HRESULT PresentToDesktop();
    // The overlay's colour conversion, "Overlay.psh" from the working folder,
    // else from the program's data, as m_Desktop.m_pOverlayShader; failures
    // are logged. S_OK when the shader was made.
    HRESULT LoadOverlayShader();
    // Draws the frame's target through the overlay shader into the overlay
    // texture, which stays the render target. A failing step is logged once
    // per run, like every wallpaper error.
    HRESULT ConvertToOverlayFormat();
    void SleepWithTimerResolution(DWORD dwMilliseconds);
    void RefreshDesktopWorker();
    // Turns desktop composition off, or on again where this run turned it
    // off: a user who had it off keeps it off.
    void SetDesktopComposition(bool bEnable);
    // Composition is as this run's last switch left it, and not on under the
    // running overlay: a notice of its change is then the run's own switch.
    bool IsCompositionAsSwitched() const;
    // The adapter's display mode differs in size from the enumerated
    // desktop mode.
    bool HasDesktopModeChanged(UINT nAdapter);

    // The release half of WinMain: reset when asked, hide, release the
    // device and Direct3D, destroy the window.
    void ReleaseAtExit();
    // Tells the system no screensaver runs any more; every way out of the
    // run passes here.
    void EndScreensaverRunning();

    bool m_bWallpaperMode = false;
    uint32_t m_nRenderedFrames = 0;
    float m_fRefreshRate = 30.0f;
    float m_fMaxFrameRate = 100000.0f;
    bool m_bVSync = true;
    uint32_t m_nMinPixelShaderVersion = 0;
    bool m_bMultiSample = false;
    uint32_t m_nMultiSampleQuality = 1;
    CTimer* m_pGlobalTimer = nullptr;
    CMultimediaTimer* m_pFrameTimer = nullptr;
    TAdapterInfo m_Adapters[10] = {};
    uint32_t m_nNumAdapters = 0;
    uint32_t m_nAdapter = 0;
    BOOL m_bActive = 0;
    BOOL m_bReady = 0;
    BOOL m_bWindowed = 0;
    TMonitorInfo m_Monitors[9] = {};
    uint32_t m_nNumMonitors = 0;
    uint32_t m_nCurMonitor = 0;
    BOOL m_bShowBlackScreens = 1;
    BOOL m_bMultiMonitorMode = 0;
    // Bytes, -1 = not known; wide enough for cards of 2 GB and more.
    int64_t m_nVideoMemory = -1;
    // DirectDraw's total, asked once: starting DirectDraw takes a good part
    // of a second (over a second under Wine), and the total does not change.
    int64_t m_nDirectDrawVideoMemory = -1;
    BOOL m_bFrameMoving = 1;
    BOOL m_bSingleStep = 0;
    bool m_bResetDeviceOnExit = false;
    RECT m_rcCreateWindow = {};
    uint32_t m_nTimerResolution = 0;
    D3DPRESENT_PARAMETERS m_PresentParams = {};
    D3DPRESENT_PARAMETERS* m_pPresentParams = nullptr;
    HWND m_hWnd = nullptr;
    HWND m_hWndFocus = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    // Makes the Direct3D object that Create starts from, and through it the
    // device: the system's, or a test's stand-in.
    std::function<IDirect3D9*()> m_CreateDirect3D = [] { return Direct3DCreate9(D3D_SDK_VERSION); };
    IDirect3DDevice9* m_pd3dDevice = nullptr;
    D3DCAPS9 m_DeviceCaps = {};
    D3DSURFACE_DESC m_BackBufferDesc = {};
    DWORD m_dwCreateBehavior = 0;
    DWORD m_dwWindowStyle = 0;
    RECT m_rcWindowBounds = {};
    RECT m_rcWindowClient = {};
    uint16_t m_nAdditionalSwapChains = 0;
    IDirect3DSwapChain9* m_pAdditionalSwapChains[10] = {};
    float m_fFrameRate = 0.0f;
    char m_szDeviceDescription[90] = {};
    float m_fScaleX = 0.0f;
    float m_fScaleY = 0.0f;
    uint32_t m_nCreateWidth = 400;
    uint32_t m_nCreateHeight = 300;
    const char* m_pszWindowTitle = "D3D9 Application";
    BOOL m_bUseDepthBuffer = 1;
    uint32_t m_nMinDepthBits = 16;
    uint32_t m_nMinStencilBits = 0;
    BOOL m_bShowCursorWhenFullscreen = 0;
    BOOL m_bHwVpNeedsShaders = 1;
    BOOL m_bDisableMonitorSleep = 0;
    CPowerPolicy m_Power;
    CDesktopOutput m_Desktop;
    CTestingMode m_Testing;
    CSplash m_Splash;
    // Frame loop: whether a rendered frame waits for its present, and whether
    // the next frame is the run's first.
    bool m_bRenderPending = true;
    bool m_bFirstFrame = true;
    // Render3DEnvironment drew a frame, to be presented: none while the
    // device is lost or waits for its reset, nor one the desktop's render
    // target does not take.
    bool m_bFrameRendered = false;
    std::shared_ptr<GoogleAnalytics4> m_pAnalytics;
    // Frame-timer time of the last keep-alive: the frame timer runs from the
    // program's start and again from 0 at the first frame.
    float m_fLastAnalyticsPing = 0.0f;
    std::string m_strAnalyticsPage;

    // The run as the analytics start-up describes it, timed since the
    // program's start.
    AnalyticsStart DescribeAnalyticsStart();
    // The idle pass's keep-alive, every 300 s of running.
    void UpdateAnalyticsHeartbeat();

private:
    HRESULT CreateMainWindow(HINSTANCE hInstance);
    void CreateOtherMonitorWindows();
    void ShowOtherMonitorWindows();
    bool IsOtherMonitor(const TMonitorInfo& monitor) const;
    HWND GetMonitorWindow(UINT nAdapter);
    void SetupGroupPresentParams();
    HRESULT CreateDeviceWithFallbacks(UINT nAdapter, D3DDEVTYPE DeviceType, DWORD dwBehavior);
    HRESULT CreateDeviceOnOwnMonitorWithSwapChains(DWORD dwBehavior);
    // A swap chain for each other adapter of the group's parameters, in
    // order; a failure counts again from 0. The last call's result.
    HRESULT CreateAdditionalSwapChains();
    void ReleaseAdditionalSwapChains();
    // Releases the device and Direct3D; the render device forgets the device first.
    void ReleaseDeviceAndDirect3D();
    void SetupGroupRenderTargets(const TModeInfo& mode);
    void BuildDeviceDescription(DWORD dwBehavior);
    HRESULT FatalStartupError(unsigned nLine);
    // Hands the run's description to the analytics start-up and keeps its client.
    void StartAnalytics();
    UINT FirstUsableAdapter() const;
    void SetupPowerPolicy(float fIdleSeconds);
    // The monitor-power notification, to the application window (again).
    bool RegisterMonitorPowerNotification();
    void OnUserActivity(HWND hWnd);
    void SwitchMonitorsOff();
    void UpdateMonitorPowerOff();
    void UpdateSleepCountdown();
    // The desktop's frames drawn into their render target; a failure is
    // logged once a run.
    HRESULT BindDesktopTarget();
    // Frames go through the desktop presenter (the overlay path).
    bool PresentsToDesktop() const;
    // The overlay presenter made (again) over the frame's size, in the
    // overlay shader's mode when there is one; it shows the overlay with
    // its first frame.
    HRESULT InitDesktopPresenter();
    // ReturnToDesktop's remake of a dropped presenter, once its wait is over.
    bool RemakeDesktopPresenter();
    // The search's end: the desktop window found (null for none) becomes the parent.
    bool EndDesktopSearch(HWND hFound);
    // Logs the text unless a wallpaper error was logged this run; gives hr.
    HRESULT DesktopError(HRESULT hr, const char* pszText);
    void DrawSplash();
    LRESULT DesktopChildMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The per-adapter presentation parameters of the adapter-group device
    // (m_pPresentParams points at them in multi-monitor mode).
    std::vector<D3DPRESENT_PARAMETERS> m_GroupPresentParams;
    // The multi-monitor device is its own monitor's, and shows the others
    // through additional swap chains.
    bool m_bSwapChainPerMonitor = false;
};

extern CD3DApplication* g_pD3DApp;
extern HINSTANCE g_hInstance;

// Parses "/TESTINGMODE=shots,firstWait,nextWait" anywhere in a command line.
// False when absent, malformed, or a number does not fit a 32-bit integer.
bool ParseTestingMode(const std::string& commandLine, int32_t& nShots, int32_t& nFirstWait, int32_t& nNextWait);
