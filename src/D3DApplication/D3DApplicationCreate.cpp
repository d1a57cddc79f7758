/*
 * Brings the application up and takes it down. Create logs the machine, builds the adapter and
 * monitor lists, picks the start adapter, makes the main window and then the Direct3D device;
 * Cleanup3DEnvironment undoes it. Device creation steps down a chain of fallbacks: an
 * adapter-group device across monitors, then one device with a swap chain per monitor, then a
 * single-monitor device, then windowed mode, and finally 640 x 480 in 16 bits. Some start-up
 * failures end the process through ExitProcess after logging, and the rest return a failing
 * HRESULT. m_pPresentParams points at m_PresentParams or into m_GroupPresentParams, depending on
 * the mode.
 */
#include "D3DApplication/D3DApplication.h"

#include "Render/D3DErrorName.h"
#include "TextCopy.h"
#include "Telemetry/Analytics.h"
#include "Telemetry/FatalErrorHook.h"
#include "Platform/AppTimer.h"
#include "Render/DeviceCursor.h"
#include "Platform/LogFile.h"
#include "Platform/MultimediaTimer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/MouseInput.h"
#include "Platform/SystemReport.h"
#include "Platform/Timer.h"
#include "Platform/VideoMemory.h"

#include <dwmapi.h>
#include <mmsystem.h>

#include <algorithm>

// Create, the main window, device creation with its fallbacks, clean-up.

namespace
{
// The source position logged by fatal start-up failures.
const char* const kSourceName = "src/D3DApplication/d3dapp";
const char* const kWindowClass = "Direct3D Window";
const int kAppIconId = 100;
const UINT kMaxAdditionalSwapChains = 10;

// The controlled cameras read the mouse; nothing else acquires it, and no
// cooperative level is set. The results are not looked at: without the
// mouse the cameras work from the keyboard.
void AcquireMouse()
{
    if (IDirectInputDevice8A* pMouse = GetMouseInput()->GetDevice())
    {
        pMouse->SetDataFormat(&c_dfDIMouse);
        pMouse->Acquire();
    }
}

bool IsWindows7OrLater()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&version))
        return false;
#pragma GCC diagnostic pop
    // Versions are compared as major x 100 + minor, so 6.1 gives 601 and passes, while 6.0 gives
    // 600 and does not.
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion * 100 + version.dwMinorVersion > 600;
}

bool IsDesktopCompositionEnabled()
{
    BOOL bEnabled = FALSE;
    // A failing query counts as composition being off.
    return SUCCEEDED(DwmIsCompositionEnabled(&bEnabled)) && bEnabled > 0;
}

float ReadIdleSeconds()
{
    LASTINPUTINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetLastInputInfo(&info))
    {
        LogPrintf(&g_MainLog, "PM: GetLastInputInfo call failed! Error code: %u\n",
                  static_cast<unsigned>(GetLastError()));
        return 0.0f;
    }
    // Idle time is the current tick minus the last input's tick, in seconds: a tick count of 50000
    // with the last input at 48000 gives 2.0, and unsigned subtraction keeps it right across a
    // wrap. A failed query gives 0, as if input had just happened.
    return static_cast<float>(GetTickCount() - info.dwTime) * 0.001f;
}

void PumpWaitingMessages()
{
    MSG msg;
    // Every waiting message is dispatched until none is left.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

HRESULT LogCantCreateDevice(HRESULT hr)
{
    // Logs the error's name and hands the same HRESULT back, so callers can return it in one
    // statement.
    LogPrintf(&g_MainLog, "Can't CreateDevice: %s!\n", GetD3DErrorName(hr));
    return hr;
}
}

HRESULT CD3DApplication::Create(HINSTANCE hInstance)
{
    g_hInstance = hInstance;
    // Read first, so the idle time passed to SetupPowerPolicy at the end is measured from when
    // Create began.
    float fIdleSeconds = ReadIdleSeconds();

    TIMECAPS timeCaps = {};
    // The smallest multimedia timer period is kept; it is 0 when the timer capabilities cannot be
    // read.
    if (timeGetDevCaps(&timeCaps, sizeof(timeCaps)) == TIMERR_NOERROR)
    {
        m_nTimerResolution = timeCaps.wPeriodMin;
        LogPrintf(&g_MainLog, "Multimedia timer resolution: %u\n", m_nTimerResolution);
    }
    else
    {
        m_nTimerResolution = 0;
    }
    LogSystemReport();

    // Direct3D is made through the m_CreateDirect3D member; a null result shows the error and
    // fails Create.
    m_pD3D = m_CreateDirect3D();
    if (!m_pD3D)
    {
        DisplayErrorMsg(kNoDirect3D);
        return E_FAIL;
    }

    // With no compatible device, every adapter's identity and the video memory go to the log
    // before the process ends with exit code 0, so the log tells which adapters were seen.
    if (BuildDeviceList() == kNoCompatibleDevice)
    {
        LogPrintf(&g_MainLog, "\nNo hardware-accelerated Direct3D devices");
        UINT nCount = m_pD3D->GetAdapterCount();
        for (UINT i = 0; i < nCount; ++i)
        {
            LogPrintf(&g_MainLog, "\n");
            LogPrintf(&g_MainLog, "\nDevice %u:", i);
            LogPrintf(&g_MainLog, "\n");
            D3DADAPTER_IDENTIFIER9 identifier = {};
            m_pD3D->GetAdapterIdentifier(i, 0, &identifier);
            LogAdapterIdentifier(identifier, GetTotalVideoMemory());
        }
        m_pD3D->Release();
        m_pD3D = nullptr;
        DisplayErrorMsg(kNoHardwareDevice);
        ExitProcess(0);
    }
    // The adapter and monitor lists must both exist before SelectStartupAdapter, which reads them.
    BuildMonitorList();
    SelectStartupAdapter();

    // A window that is already set is used as it is; otherwise one is made now.
    if (!m_hWnd)
    {
        HRESULT hr = CreateMainWindow(hInstance);
        if (FAILED(hr))
            return hr;
    }

    // The caps logged are those of the first adapter with a device, which need not be the adapter
    // chosen.
    LogDeviceCaps(m_Adapters[FirstUsableAdapter()].d3dAdapterIdentifier, GetTotalVideoMemory(), m_DeviceCaps);

    // The focus window defaults to the main window; SetupGroupPresentParams replaces it in
    // multi-monitor mode.
    if (!m_hWndFocus)
        m_hWndFocus = m_hWnd;
    // CreateMainWindow can succeed without making a window, for example when no listed monitor is
    // on the chosen adapter; the process then ends.
    if (!m_hWnd)
    {
        LogPrintf(&g_MainLog, "Failed to create window.\n");
        ExitProcess(0);
    }
    // The style and rectangles are read back from the window itself, since Initialize3DEnvironment
    // sizes a windowed back buffer from m_rcWindowClient.
    m_dwWindowStyle = static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
    GetWindowRect(m_hWnd, &m_rcWindowBounds);
    GetClientRect(m_hWnd, &m_rcWindowClient);

    if (FAILED(InitApplication()))
    {
        // Direct3D is released before the report, so a failed Create leaves no Direct3D object
        // behind.
        m_pD3D->Release();
        m_pD3D = nullptr;
        return FatalStartupError(__LINE__);
    }

    HRESULT hr = Initialize3DEnvironment();
    if (FAILED(hr))
    {
        // Before leaving, a fullscreen device is reset to windowed so the desktop's display mode
        // returns, and the window is minimised.
        m_PresentParams.Windowed = TRUE;
        if (m_pd3dDevice)
            m_pd3dDevice->Reset(&m_PresentParams);
        CloseWindow(m_hWnd);
        // Out-of-memory errors get their own message, a lost device ends quietly, and anything
        // else is a fatal start-up error; every one of these paths ends the process.
        if (hr == D3DERR_OUTOFVIDEOMEMORY || hr == E_OUTOFMEMORY)
            DisplayErrorMsg(hr);
        else if (hr != D3DERR_DEVICELOST)
            FatalStartupError(__LINE__);
        ExitProcess(0);
    }

    // Analytics, the power policy and the application timer start only once the device and its
    // objects exist.
    if (!IsAnalyticsDisabled())
        StartAnalytics();
    SetupPowerPolicy(fIdleSeconds);
    AppTimer(APPTIMER_START);
    m_bReady = 1;
    return S_OK;
}

AnalyticsStart CD3DApplication::DescribeAnalyticsStart()
{
    AnalyticsStart start;
    start.strAppName = GetAppName();
    start.strVersion = GetVersionString();
    start.strBuildHash = GetBuildHash();
    start.strLanguage = GetLanguage();
    start.bWallpaper = m_bWallpaperMode;
    start.nBackBufferWidth = m_PresentParams.BackBufferWidth;
    start.nBackBufferHeight = m_PresentParams.BackBufferHeight;
    // One rectangle is added per listed monitor, in list order.
    for (uint32_t i = 0; i < m_nNumMonitors; ++i)
        start.monitors.push_back(m_Monitors[i].rcMonitor);
    // The frame timer runs from the application's construction, the
    // program's start, until the first frame restarts it.
    start.fTime = static_cast<float>(m_pFrameTimer->GetTime());
    return start;
}

void CD3DApplication::StartAnalytics()
{
    AnalyticsSession session = InitAnalytics(DescribeAnalyticsStart());
    m_pAnalytics = session.pAnalytics;
    m_strAnalyticsPage = session.strPage;
}

UINT CD3DApplication::FirstUsableAdapter() const
{
    // Returns the first adapter with any device, or the last adapter when none has one: device
    // counts {0, 0, 2} give 2, and {0, 0, 0} also give 2.
    UINT nAdapter = 0;
    while (nAdapter + 1 < m_nNumAdapters && m_Adapters[nAdapter].nNumDevices == 0)
        ++nAdapter;
    return nAdapter;
}

void CD3DApplication::SelectStartupAdapter()
{
    // The first adapter is the master of an adapter group: only its caps
    // tell how many adapters the group has, whichever monitor shows the scene.
    UINT nFirstAdapter = FirstUsableAdapter();
    m_DeviceCaps = m_Adapters[nFirstAdapter].devices[0].d3dCaps;
    if (m_bWallpaperMode)
    {
        // A child window of the desktop needs Windows 7 or later with desktop composition on;
        // otherwise the wallpaper is drawn on monitor 0. Wallpaper mode never spans monitors or
        // blacks out the others.
        m_Desktop.m_bDesktopChildWindow = IsWindows7OrLater() && IsDesktopCompositionEnabled();
        if (!m_Desktop.m_bDesktopChildWindow)
            m_nCurMonitor = 0;
        m_bMultiMonitorMode = 0;
        m_bShowBlackScreens = 0;
    }
    // An adapter group of fewer than two adapters cannot drive several monitors.
    if (m_DeviceCaps.NumberOfAdaptersInGroup < 2)
        m_bMultiMonitorMode = 0;
    // An out-of-range monitor falls back to 0 before the adapter check.
    if (m_nCurMonitor >= m_nNumMonitors)
        m_nCurMonitor = 0;
    // The chosen monitor's adapter may have no usable device: take the first that has one.
    if (m_nCurMonitor >= m_nNumAdapters || m_Adapters[m_nCurMonitor].nNumDevices == 0)
        m_nCurMonitor = nFirstAdapter;
}

HRESULT CD3DApplication::FatalStartupError(unsigned nLine)
{
    // The line number comes from the caller's __LINE__, so the log names the failing step in
    // Create.
    LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, nLine);
    if (g_pFatalErrorHook)
        g_pFatalErrorHook();
    // The host's hook ends the process; without one, Create fails instead
    // of going on with what was just released.
    return E_FAIL;
}

namespace
{
// Registered once; the icon for WM_SETICON.
HICON RegisterMainWindowClass(HINSTANCE hInstance)
{
    WNDCLASSA wc = {};
    // A class already registered by an earlier window is reused, together with its icon.
    if (GetClassInfoA(hInstance, kWindowClass, &wc))
        return wc.hIcon;
    wc.lpfnWndProc = CD3DApplication::StaticWndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(kAppIconId));
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);
    return wc.hIcon;
}
} // namespace

HRESULT CD3DApplication::CreateMainWindow(HINSTANCE hInstance)
{
    HICON hIcon = RegisterMainWindowClass(hInstance);

    // A wallpaper without a desktop child window starts hidden; every other window is visible from
    // creation.
    m_dwWindowStyle = (m_bWallpaperMode && !m_Desktop.m_bDesktopChildWindow) ? WS_POPUP : (WS_POPUP | WS_VISIBLE);
    RECT rcSize = {0, 0, static_cast<LONG>(m_nCreateWidth), static_cast<LONG>(m_nCreateHeight)};
    // The requested client size becomes the outer window size, which is used only for a windowed
    // window on monitor 0.
    AdjustWindowRect(&rcSize, m_dwWindowStyle, FALSE);

    // Every listed monitor on the chosen adapter gets a window here, and the last one made stays
    // in m_hWnd.
    for (uint32_t i = 0; i < m_nNumMonitors; ++i)
    {
        TMonitorInfo& monitor = m_Monitors[i];
        if (!monitor.hMonitor || monitor.nAdapter != static_cast<int32_t>(m_nCurMonitor))
            continue;

        RECT rc = monitor.rcMonitor;
        // Only a plain windowed run on adapter 0 is sized to the request; otherwise the window
        // covers the whole monitor.
        if (m_nCurMonitor == 0 && m_bWindowed && !m_bWallpaperMode)
        {
            rc.right = rc.left + (rcSize.right - rcSize.left);
            rc.bottom = rc.top + (rcSize.bottom - rcSize.top);
        }

        // A refresh rate that is a multiple of 25 caps the frame rate at 25 and any other rate
        // caps it at 30: 50 or 100 Hz give 25, and 60 Hz gives 30.
        m_fMaxFrameRate = (monitor.nRefreshRate % 25 == 0) ? 25.0f : 30.0f;
        m_fRefreshRate = static_cast<float>(monitor.nRefreshRate);

        // Each step logs its start: a log that stops names the step that holds it.
        if (m_bWindowed && m_Desktop.m_bDesktopChildWindow)
        {
            // When no desktop parent is set after the search, the wallpaper cannot be set up and
            // Create fails.
            m_dwWindowStyle = WS_CHILD | WS_VISIBLE;
            LogPrintf(&g_MainLog, "Searching for the desktop's worker window\n");
            FindDesktopWorkerWindow();
            LogPrintf(&g_MainLog, "Creating the window\n");
            m_hWnd = CreateDesktopChildWindow(hInstance, rc, true);
            if (!m_Desktop.m_hWndDesktopParent)
            {
                DisplayErrorMsg(kWallpaperSetupFailed);
                return E_FAIL;
            }
        }
        else
        {
            LogPrintf(&g_MainLog, "Creating the window\n");
            m_hWnd = CreateWindowExA(m_bWindowed ? 0 : WS_EX_TOPMOST, kWindowClass, m_pszWindowTitle, m_dwWindowStyle,
                                     rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr,
                                     hInstance, nullptr);
            m_rcCreateWindow = rc;
            // The class icon is also set as the window's large icon.
            SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
        }
        // The monitor records its window, which GetMonitorWindow hands to swap chains and to
        // device creation.
        monitor.hWnd = m_hWnd;
        LogPrintf(&g_MainLog, "Querying the video memory through WMI\n");
        DWORD dwVideoMemory = 0;
        // No matching controller is a usual answer, not a fault: only a
        // service that kept the query past its wait is worth a line.
        if (GetVideoMemoryFromWMI(monitor.hMonitor, &dwVideoMemory) == HRESULT_FROM_WIN32(ERROR_TIMEOUT))
            LogPrintf(&g_MainLog, "WMI gave no answer within %u ms: DirectDraw's figure is used\n",
                      static_cast<unsigned>(kWmiAnswerMs));
        // dwVideoMemory starts at 0, and that value stays when the query writes nothing.
        m_nVideoMemory = dwVideoMemory;
    }
    return S_OK;
}

HWND CD3DApplication::CreateDesktopChildWindow(HINSTANCE hInstance, const RECT& rcMonitor, bool bVisible)
{
    if (!m_Desktop.m_hWndDesktopParent)
        return nullptr;
    // The origin is the top-left corner of all monitors together, never to the right of or below
    // 0, and each rectangle is moved by it: beside a monitor at x = -1920, a monitor at x = 0 is
    // placed at x = 1920 in the parent.
    LONG nOriginX = 0, nOriginY = 0;
    for (uint32_t i = 0; i < m_nNumMonitors; ++i)
    {
        nOriginX = std::min(nOriginX, m_Monitors[i].rcMonitor.left);
        nOriginY = std::min(nOriginY, m_Monitors[i].rcMonitor.top);
    }
    RECT rc = rcMonitor;
    OffsetRect(&rc, -nOriginX, -nOriginY);

    HICON hIcon = RegisterMainWindowClass(hInstance);
    // No WM_PARENTNOTIFY: it would be a message to the shell without a time-out.
    const DWORD dwExStyle = WS_EX_NOPARENTNOTIFY | (m_Desktop.m_bLayeredDesktopChild ? WS_EX_LAYERED : 0);
    HWND hWnd = CreateWindowExA(dwExStyle, kWindowClass, m_pszWindowTitle, WS_CHILD | (bVisible ? WS_VISIBLE : 0),
                                rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_Desktop.m_hWndDesktopParent,
                                nullptr, hInstance, nullptr);
    if (!hWnd)
        return nullptr;
    m_rcCreateWindow = rc;
    // A layered child is made fully opaque and placed just below the icon view in z-order, so the
    // icons stay on top; m_bPlacingWindow is true only while that SetWindowPos runs.
    if (m_Desktop.m_bLayeredDesktopChild)
    {
        SetLayeredWindowAttributes(hWnd, 0, 255, LWA_ALPHA);
        HWND hIcons = FindWindowExA(m_Desktop.m_hWndDesktopParent, nullptr, "SHELLDLL_DefView", nullptr);
        m_Desktop.m_bPlacingWindow = true;
        SetWindowPos(hWnd, hIcons, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        m_Desktop.m_bPlacingWindow = false;
        // Every window and its children are then repainted at once, so the desktop shows the new
        // order.
        RedrawWindow(nullptr, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    }
    SendMessageA(hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    return hWnd;
}

bool CD3DApplication::IsOtherMonitor(const TMonitorInfo& monitor) const
{
    return monitor.hMonitor && monitor.nAdapter != static_cast<int32_t>(m_nCurMonitor);
}

HWND CD3DApplication::GetMonitorWindow(UINT nAdapter)
{
    int nMonitor = FindMonitorByAdapter(static_cast<int>(nAdapter));
    // An adapter without a listed monitor or window falls back to the main window.
    return nMonitor >= 0 && m_Monitors[nMonitor].hWnd ? m_Monitors[nMonitor].hWnd : m_hWnd;
}

void CD3DApplication::CreateOtherMonitorWindows()
{
    // The extra windows exist only to black out, or render to, the other monitors.
    if (!m_bShowBlackScreens && !m_bMultiMonitorMode)
        return;
    for (uint32_t i = 0; i < m_nNumMonitors; ++i)
    {
        TMonitorInfo& monitor = m_Monitors[i];
        if (!IsOtherMonitor(monitor))
            continue;
        const RECT& rc = monitor.rcMonitor;
        // Each other monitor gets a topmost window in the main window's style, covering that
        // monitor.
        monitor.hWnd = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, m_pszWindowTitle, m_dwWindowStyle, rc.left, rc.top,
                                       rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, g_hInstance, nullptr);
    }
}

void CD3DApplication::ShowOtherMonitorWindows()
{
    if (!m_bShowBlackScreens && !m_bMultiMonitorMode)
        return;
    for (uint32_t i = 0; i < m_nNumMonitors; ++i)
    {
        // The windows are shown maximised only once the device exists, which is when
        // Initialize3DEnvironment calls this.
        if (IsOtherMonitor(m_Monitors[i]) && m_Monitors[i].hWnd)
            ShowWindow(m_Monitors[i].hWnd, SW_SHOWMAXIMIZED);
    }
}

void CD3DApplication::SetupGroupPresentParams()
{
    // There is one entry per adapter of the group, never fewer than one, and each starts as a copy
    // of m_PresentParams; the chosen monitor's entry stays that copy.
    m_GroupPresentParams.assign(std::max(1u, static_cast<UINT>(m_DeviceCaps.NumberOfAdaptersInGroup)), m_PresentParams);
    for (UINT k = 0; k < m_GroupPresentParams.size(); ++k)
    {
        D3DPRESENT_PARAMETERS& params = m_GroupPresentParams[k];
        // Adapters past the adapter list keep the copy too.
        if (k == m_nCurMonitor || k >= m_nNumAdapters)
            continue;
        // Each other adapter's display mode is selected before its size and format are read.
        SelectDisplayMode(k);
        const TAdapterInfo& adapter = m_Adapters[k];
        const TDeviceInfo& device = adapter.devices[adapter.nCurrentDevice];
        const TModeInfo& mode = device.modes[device.nCurrentMode];
        params.hDeviceWindow = GetMonitorWindow(k);
        params.BackBufferWidth = mode.nWidth;
        params.BackBufferHeight = mode.nHeight;
        params.BackBufferFormat = mode.Format;
    }
    // From here on, device creation and resets read the group array; reassigning
    // m_GroupPresentParams would leave this pointer dangling.
    m_pPresentParams = m_GroupPresentParams.data();
    // The group device's focus window is adapter 0's window, the group's master.
    m_hWndFocus = GetMonitorWindow(0);
}

HRESULT CD3DApplication::Initialize3DEnvironment()
{
    TAdapterInfo& adapter = m_Adapters[m_nCurMonitor];
    TDeviceInfo& device = adapter.devices[adapter.nCurrentDevice];
    const TModeInfo& mode = device.modes[device.nCurrentMode];

    OnBeforeDeviceCreate();
    // A group of monitors presents without waiting for vertical sync.
    if (m_bMultiMonitorMode)
        m_bVSync = false;

    m_PresentParams = D3DPRESENT_PARAMETERS();
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_PresentParams.hDeviceWindow = m_hWnd;
    m_PresentParams.Windowed = m_bWindowed;
    // Multi-monitor mode makes its own depth surface in SetupGroupRenderTargets, so no automatic
    // one is requested.
    m_PresentParams.EnableAutoDepthStencil = m_bMultiMonitorMode ? FALSE : m_bUseDepthBuffer;
    m_PresentParams.AutoDepthStencilFormat = mode.DepthStencilFormat;
    m_PresentParams.Flags = 0;
    if (m_bMultiSample)
    {
        DWORD dwLevels = 0;
        if (SUCCEEDED(m_pD3D->CheckDeviceMultiSampleType(m_nCurMonitor, device.DeviceType, adapter.d3ddmDesktop.Format,
                                                         m_bWindowed, D3DMULTISAMPLE_NONMASKABLE, &dwLevels)) &&
            dwLevels > 0)
        {
            m_PresentParams.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
            // Quality is capped one below the reported level count: with 4 levels, a requested
            // quality of 7 becomes 3. Without support, no multisampling is set.
            m_PresentParams.MultiSampleQuality = std::min<DWORD>(m_nMultiSampleQuality, dwLevels - 1);
        }
    }
    m_PresentParams.PresentationInterval = m_bVSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    if (m_bWindowed)
    {
        // Windowed back buffers take the client area and the desktop's format; fullscreen ones
        // take the selected mode.
        m_PresentParams.BackBufferWidth = m_rcWindowClient.right - m_rcWindowClient.left;
        m_PresentParams.BackBufferHeight = m_rcWindowClient.bottom - m_rcWindowClient.top;
        m_PresentParams.BackBufferFormat = adapter.d3ddmDesktop.Format;
    }
    else
    {
        m_PresentParams.BackBufferWidth = mode.nWidth;
        m_PresentParams.BackBufferHeight = mode.nHeight;
        m_PresentParams.BackBufferFormat = mode.Format;
        m_PresentParams.FullScreen_RefreshRateInHz = 0;
    }

    UINT nCreateAdapter = m_nCurMonitor;
    D3DDEVTYPE createType = device.DeviceType;
    DWORD dwBehavior = mode.dwBehavior;
    // The first adapter whose description contains the marker string replaces the chosen one, with
    // a reference device and hardware vertex processing.
    for (UINT a = 0; a < m_nNumAdapters; ++a)
    {
        if (strstr(m_Adapters[a].d3dAdapterIdentifier.Description, "PerfHUD"))
        {
            nCreateAdapter = a;
            createType = D3DDEVTYPE_REF;
            dwBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
            break;
        }
    }

    // The other monitors' windows must exist before SetupGroupPresentParams hands them to the
    // group's entries.
    CreateOtherMonitorWindows();
    if (m_bMultiMonitorMode)
    {
        dwBehavior |= D3DCREATE_ADAPTERGROUP_DEVICE;
        SetupGroupPresentParams();
        // A group device is always created on adapter 0, whichever monitor shows the scene.
        nCreateAdapter = 0;
    }
    else
    {
        m_pPresentParams = &m_PresentParams;
    }

    HRESULT hr = CreateDeviceWithFallbacks(nCreateAdapter, createType, dwBehavior);
    if (FAILED(hr))
        return hr;

    ShowOtherMonitorWindows();
    GetRenderDevice()->SetDevice(m_pd3dDevice);
    AcquireMouse();

    // The caps taken at start-up from the device list are replaced by the created device's own
    // caps.
    m_pd3dDevice->GetDeviceCaps(&m_DeviceCaps);
    m_dwCreateBehavior = mode.dwBehavior;
    BuildDeviceDescription(mode.dwBehavior);
    LogPrintf(&g_MainLog, "Using device: %s\n", m_szDeviceDescription);
    LogPrintf(&g_MainLog, "Available texture memory: %.2f MB\n", m_pd3dDevice->GetAvailableTextureMem() / 1048576.0);
    LogPrintf(&g_MainLog, "\n");

    IDirect3DSurface9* pBackBuffer = nullptr;
    if (SUCCEEDED(m_pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)))
    {
        pBackBuffer->GetDesc(&m_BackBufferDesc);
        pBackBuffer->Release();
    }
    // The scales are taken against a 1024 x 768 reference: a 1920 x 1080 back buffer gives 1.875
    // and 1.40625. If GetBackBuffer fails, the previous description stays.
    m_fScaleX = m_BackBufferDesc.Width / 1024.0f;
    m_fScaleY = m_BackBufferDesc.Height / 768.0f;

    if (m_bMultiMonitorMode)
        SetupGroupRenderTargets(mode);

    if (m_bWallpaperMode)
    {
        // A desktop child window already draws on the desktop; otherwise SetupRenderToDesktop must
        // succeed or the process ends.
        if (m_Desktop.m_bDesktopChildWindow)
        {
            m_Desktop.m_bRenderToDesktop = true;
        }
        else if (FAILED(SetupRenderToDesktop()))
        {
            MessageBoxA(nullptr, "Failed to setup wallpaper", "Error", MB_ICONERROR);
            ExitProcess(0);
        }
    }

    if (m_bShowCursorWhenFullscreen && !m_bWindowed)
    {
        // The window class's cursor is handed to the device as its cursor.
        HCURSOR hCursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(m_hWnd, GCLP_HCURSOR));
        SetDeviceCursorFromIcon(m_pd3dDevice, hCursor);
        m_pd3dDevice->ShowCursor(TRUE);
    }

    hr = InitDeviceObjects();
    // The global timer is reset to 0 and paused whether or not the objects were made.
    m_pGlobalTimer->Reset(0.0f);
    m_pGlobalTimer->Pause();
    LogPrintf(&g_MainLog, "Available texture memory: %.2f MB\n", m_pd3dDevice->GetAvailableTextureMem() / 1048576.0);
    if (FAILED(hr))
    {
        // A failure undoes the objects before the device, and Create then ends the process.
        LogPrintf(&g_MainLog, "Error: InitDeviceObjects FAILED!\n");
        ReleaseDeviceObjects();
        DestroyDeviceObjects();
        m_pd3dDevice->Release();
        m_pd3dDevice = nullptr;
        return hr;
    }
    m_bActive = 1;
    return S_OK;
}

void CD3DApplication::BuildDeviceDescription(DWORD dwBehavior)
{
    const TAdapterInfo& adapter = m_Adapters[m_nCurMonitor];
    CopyText(m_szDeviceDescription, adapter.devices[adapter.nCurrentDevice].strDesc);
    // Pure is reported only together with hardware vertex processing, and the first matching flag
    // wins, giving for example "<device> (hw vp): <adapter>".
    if ((dwBehavior & D3DCREATE_PUREDEVICE) && (dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING))
        AppendText(m_szDeviceDescription, " (pure hw vp)");
    else if (dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        AppendText(m_szDeviceDescription, " (hw vp)");
    else if (dwBehavior & D3DCREATE_MIXED_VERTEXPROCESSING)
        AppendText(m_szDeviceDescription, " (mixed vp)");
    else if (dwBehavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        AppendText(m_szDeviceDescription, " (sw vp)");
    AppendText(m_szDeviceDescription, ": ");
    AppendText(m_szDeviceDescription, adapter.d3dAdapterIdentifier.Description);
}

HRESULT CD3DApplication::CreateDeviceWithFallbacks(UINT nAdapter, D3DDEVTYPE DeviceType, DWORD dwBehavior)
{
    // Every attempt that reports a lost device ends the chain with that error; other failures move
    // on to the next fallback.
    HRESULT hr = m_pD3D->CreateDevice(nAdapter, DeviceType, m_hWndFocus, dwBehavior | D3DCREATE_FPU_PRESERVE,
                                      m_pPresentParams, &m_pd3dDevice);
    if (hr == D3DERR_DEVICELOST)
        return LogCantCreateDevice(hr);

    // A failed group device is retried as one device on the chosen monitor, with a swap chain for
    // each other monitor.
    if (FAILED(hr) && m_bMultiMonitorMode)
    {
        LogPrintf(&g_MainLog, "ERROR: Failed to create multihead device %s\n", GetD3DErrorName(hr));
        dwBehavior &= ~D3DCREATE_ADAPTERGROUP_DEVICE;
        hr = CreateDeviceOnOwnMonitorWithSwapChains(dwBehavior | D3DCREATE_FPU_PRESERVE);
        if (hr == D3DERR_DEVICELOST)
            return LogCantCreateDevice(hr);
        if (FAILED(hr))
        {
            // A device whose swap chains failed is not kept beside the next one.
            ReleaseAdditionalSwapChains();
            if (m_pd3dDevice)
            {
                m_pd3dDevice->Release();
                m_pd3dDevice = nullptr;
            }
            LogPrintf(&g_MainLog, "ERROR: Failed to create device in multi head mode: %s\n", GetD3DErrorName(hr));
            LogPrintf(&g_MainLog, "       Trying to create device when multi head mode is disabled\n");
            // After that the group is given up: one plain device is made on the chosen monitor,
            // with its own depth buffer.
            m_bMultiMonitorMode = 0;
            m_PresentParams.EnableAutoDepthStencil = m_bUseDepthBuffer;
            m_hWndFocus = GetMonitorWindow(m_nCurMonitor);
            nAdapter = m_nCurMonitor;
            hr = m_pD3D->CreateDevice(nAdapter, DeviceType, m_hWndFocus, dwBehavior | D3DCREATE_FPU_PRESERVE,
                                      &m_PresentParams, &m_pd3dDevice);
            if (hr == D3DERR_DEVICELOST)
                return LogCantCreateDevice(hr);
        }
    }

    // A fullscreen failure is retried windowed on the same adapter.
    if (FAILED(hr) && !m_PresentParams.Windowed)
    {
        LogPrintf(&g_MainLog, "ERROR: Failed to create device %s\n", GetD3DErrorName(hr));
        LogPrintf(&g_MainLog, "       Trying to create device in windowed mode\n");
        m_PresentParams.Windowed = TRUE;
        hr = m_pD3D->CreateDevice(nAdapter, DeviceType, m_hWndFocus, dwBehavior | D3DCREATE_FPU_PRESERVE,
                                  &m_PresentParams, &m_pd3dDevice);
        if (hr == D3DERR_DEVICELOST)
            return LogCantCreateDevice(hr);
    }

    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "ERROR: Failed to create device %s\n", GetD3DErrorName(hr));
        LogPrintf(&g_MainLog, "       Trying to create device in 640x480x16 mode\n");
        // The last fallback is a 640 x 480 R5G6B5 back buffer with copy swapping, using the chosen
        // monitor's device type and its mode's behaviour flags; if that fails too, Create fails.
        m_PresentParams.BackBufferWidth = 640;
        m_PresentParams.BackBufferHeight = 480;
        m_PresentParams.BackBufferFormat = D3DFMT_R5G6B5;
        m_PresentParams.SwapEffect = D3DSWAPEFFECT_COPY;
        TAdapterInfo& adapter = m_Adapters[m_nCurMonitor];
        TDeviceInfo& device = adapter.devices[adapter.nCurrentDevice];
        hr = m_pD3D->CreateDevice(m_nCurMonitor, device.DeviceType, m_hWndFocus,
                                  device.modes[device.nCurrentMode].dwBehavior, &m_PresentParams, &m_pd3dDevice);
        if (FAILED(hr))
            return LogCantCreateDevice(hr);
        D3DDISPLAYMODE small = {640, 480, 0, D3DFMT_R5G6B5};
        // On success, the adapter's first device is moved to the index FindModeIndex gives for 640
        // x 480 R5G6B5.
        adapter.devices[0].nCurrentMode = FindModeIndex(m_nCurMonitor, small);
    }
    return hr;
}

HRESULT CD3DApplication::CreateDeviceOnOwnMonitorWithSwapChains(DWORD dwBehavior)
{
    // The device is windowed from here on, and waiting messages are dispatched before the windows
    // are resized.
    m_bWindowed = 1;
    PumpWaitingMessages();
    // The group's parameter array has one entry per adapter of the group;
    // adapters beyond it get no swap chain.
    UINT nEntries = std::min(m_pD3D->GetAdapterCount(), static_cast<UINT>(m_GroupPresentParams.size()));
    for (UINT k = 0; k < nEntries; ++k)
    {
        D3DDISPLAYMODE mode = {};
        m_pD3D->GetAdapterDisplayMode(k, &mode);
        D3DPRESENT_PARAMETERS& params = m_GroupPresentParams.at(k);
        // Each group window is resized to its adapter's current display mode, and its swap chain
        // takes that mode's size and format, with vertical sync.
        SetWindowPos(params.hDeviceWindow, nullptr, 0, 0, mode.Width, mode.Height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
                         SWP_NOSENDCHANGING);
        params.Windowed = TRUE;
        params.BackBufferWidth = mode.Width;
        params.BackBufferHeight = mode.Height;
        params.BackBufferFormat = mode.Format;
        params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    }

    // The device's own chain shows the main window's client area in the desktop's format, without
    // multisampling.
    m_PresentParams.Windowed = TRUE;
    m_PresentParams.BackBufferWidth = m_rcWindowClient.right - m_rcWindowClient.left;
    m_PresentParams.BackBufferHeight = m_rcWindowClient.bottom - m_rcWindowClient.top;
    m_PresentParams.BackBufferFormat = m_Adapters[m_nCurMonitor].d3ddmDesktop.Format;
    m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    m_PresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    m_PresentParams.MultiSampleQuality = 0;
    m_PresentParams.EnableAutoDepthStencil = m_bUseDepthBuffer;
    m_hWndFocus = GetMonitorWindow(m_nCurMonitor);

    const TAdapterInfo& adapter = m_Adapters[m_nCurMonitor];
    HRESULT hr = m_pD3D->CreateDevice(m_nCurMonitor, adapter.devices[adapter.nCurrentDevice].DeviceType, m_hWndFocus,
                                      dwBehavior, &m_PresentParams, &m_pd3dDevice);
    if (FAILED(hr))
        return hr;
    // The flag is recorded before the swap chains are made, so ResetDevice makes them again after
    // each reset.
    m_bSwapChainPerMonitor = true;
    return CreateAdditionalSwapChains();
}

HRESULT CD3DApplication::CreateAdditionalSwapChains()
{
    HRESULT hr = S_OK;
    UINT nEntries = std::min(m_pD3D->GetAdapterCount(), static_cast<UINT>(m_GroupPresentParams.size()));
    for (UINT k = 0; k < nEntries; ++k)
    {
        // The device's own chain already covers the chosen monitor, and at most
        // kMaxAdditionalSwapChains more fit in the array.
        if (k == m_nCurMonitor)
            continue;
        if (m_nAdditionalSwapChains >= kMaxAdditionalSwapChains)
            break;
        UINT nIndex = m_nAdditionalSwapChains++;
        hr = m_pd3dDevice->CreateAdditionalSwapChain(&m_GroupPresentParams.at(k), &m_pAdditionalSwapChains[nIndex]);
        if (FAILED(hr))
        {
            LogPrintf(&g_MainLog, "ERROR: Failed to create additional swap chain\n");
            // A failure sets the count back to 0 and the loop goes on; the result returned is that
            // of the last chain tried.
            m_nAdditionalSwapChains = 0;
        }
    }
    return hr;
}

bool CD3DApplication::ResetDevice()
{
    // Direct3D resets a device only once its additional swap chains and the
    // depth/stencil surface made for it are gone.
    ReleaseAdditionalSwapChains();
    // Only multi-monitor mode has a depth surface of its own; the automatic one is reset together
    // with the device.
    if (m_bMultiMonitorMode && m_bUseDepthBuffer)
        m_pd3dDevice->SetDepthStencilSurface(nullptr);
    // The reset uses m_PresentParams; on failure, the swap chains and the depth surface stay
    // released.
    if (!GetRenderDevice()->ResetDevice(&m_PresentParams))
        return false;
    if (m_bMultiMonitorMode)
    {
        // After a reset, the swap chains and the group's depth surface and render target are made
        // again.
        if (m_bSwapChainPerMonitor)
            CreateAdditionalSwapChains();
        const TAdapterInfo& adapter = m_Adapters[m_nCurMonitor];
        const TDeviceInfo& device = adapter.devices[adapter.nCurrentDevice];
        SetupGroupRenderTargets(device.modes[device.nCurrentMode]);
    }
    return true;
}

void CD3DApplication::ReleaseAdditionalSwapChains()
{
    for (IDirect3DSwapChain9*& pChain : m_pAdditionalSwapChains)
    {
        if (pChain)
            pChain->Release();
        pChain = nullptr;
    }
    m_nAdditionalSwapChains = 0;
}

void CD3DApplication::SetupGroupRenderTargets(const TModeInfo& mode)
{
    // The depth surface matches the chosen monitor's rectangle, or the client area when no monitor
    // is listed for that adapter; failing to make it ends the process.
    if (m_bUseDepthBuffer)
    {
        int nMonitor = FindMonitorByAdapter(static_cast<int>(m_nCurMonitor));
        RECT rc = nMonitor >= 0 ? m_Monitors[nMonitor].rcMonitor : m_rcWindowClient;
        IDirect3DSurface9* pDepth = nullptr;
        HRESULT hr = m_pd3dDevice->CreateDepthStencilSurface(
            rc.right - rc.left, rc.bottom - rc.top, mode.DepthStencilFormat, m_PresentParams.MultiSampleType,
            m_PresentParams.MultiSampleQuality, TRUE, &pDepth, nullptr);
        if (FAILED(hr))
        {
            LogPrintf(&g_MainLog, "ERROR: Failed to create depth stencil surface: %s\n", GetD3DErrorName(hr));
            ExitProcess(0);
        }
        m_pd3dDevice->SetDepthStencilSurface(pDepth);
        // The device keeps its own reference once the surface is set, so this one is dropped.
        pDepth->Release();
        // A device without an automatic depth buffer starts, and comes out of
        // a reset, with its depth test off; the render device takes it on.
        m_pd3dDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    }
    // On adapter 0, the render target stays as the device set it.
    if (m_nCurMonitor == 0)
        return;

    IDirect3DSwapChain9* pChain = nullptr;
    // With per-monitor swap chains, the device's own chain 0 is the chosen monitor's; in a group
    // device, the chosen monitor's chain has its adapter's index.
    HRESULT hr = m_pd3dDevice->GetSwapChain(m_nAdditionalSwapChains ? 0 : m_nCurMonitor, &pChain);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "ERROR: Failed to get main swap chain: %s\n", GetD3DErrorName(hr));
        return;
    }
    IDirect3DSurface9* pBackBuffer = nullptr;
    hr = pChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer);
    pChain->Release();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "ERROR: Failed to get main swap chain back buffer: %s\n", GetD3DErrorName(hr));
        return;
    }
    // Render target 0 becomes that chain's back buffer, so the scene is drawn on the chosen
    // monitor.
    hr = m_pd3dDevice->SetRenderTarget(0, pBackBuffer);
    pBackBuffer->Release();
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "ERROR: Failed to set render target for main chain: %s\n", GetD3DErrorName(hr));
}

void CD3DApplication::ReleaseDeviceAndDirect3D()
{
    // Left pointing at a released device, the render device would hand it to
    // the next application's objects and caches.
    if (m_pd3dDevice && GetRenderDevice()->GetDevice() == m_pd3dDevice)
        GetRenderDevice()->SetDevice(nullptr);
    LogPrintf(&g_MainLog, "Release m_pd3dDevice\n");
    if (m_pd3dDevice)
    {
        m_pd3dDevice->Release();
        m_pd3dDevice = nullptr;
    }
    LogPrintf(&g_MainLog, "Release m_pD3D\n");
    if (m_pD3D)
    {
        m_pD3D->Release();
        m_pD3D = nullptr;
    }
}

HRESULT CD3DApplication::Cleanup3DEnvironment()
{
    g_MainLog.SetMaxLines(-1);
    m_bActive = 0;
    m_bReady = 0;
    if (m_pd3dDevice)
    {
        // Device objects go before the reset and the hiding of the window, and the swap chains go
        // before the device, as in ReleaseAtExit.
        ReleaseDeviceObjects();
        DestroyDeviceObjects();
        if (m_bResetDeviceOnExit)
            m_pd3dDevice->Reset(&m_PresentParams);
        ShowWindow(m_hWnd, SW_HIDE);
        UpdateWindow(m_hWnd);
        ReleaseAdditionalSwapChains();
        ReleaseDeviceAndDirect3D();
    }
    // The screensaver flag is cleared and FinalCleanup runs even when no device was ever made.
    EndScreensaverRunning();
    LogPrintf(&g_MainLog, "FinalCleanup\n");
    return FinalCleanup();
}
