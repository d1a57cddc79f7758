/*
 * Presents each frame, mirrors it onto the other monitors, handles the framework's window messages
 * and runs a power policy that counts idle time down to turning monitors off and suspending the
 * machine. PresentFrame either hands off to the desktop presenter or first stretches the main back
 * buffer onto the other swap chains and then presents. Input seen by MsgProc restarts both
 * countdowns through OnUserActivity. UpdateMonitorPowerOff and UpdateSleepCountdown step the
 * countdowns and call SwitchMonitorsOff or suspend once a countdown drops below zero. Monitor on
 * and off changes arrive as power-setting broadcasts, or are found by PollMonitorPower when
 * registration failed; each change pauses or resumes the timers and m_bActive together.
 */
#include "D3DApplication/D3DApplication.h"

#include "MonitorCopy.h"
#include "Platform/AppTimer.h"
#include "Platform/LogFile.h"
#include "Platform/SafeRelease.h"
#include "Platform/Timer.h"

#include <mmsystem.h>
#include <powrprof.h>

// Presenting, the window messages of the framework and the power policy.

namespace
{
// Power-setting GUID that RegisterMonitorPowerNotification registers for and that MsgProc matches;
// its payload is read as a DWORD, and OnMonitorPowerSetting acts on 0 as off and 1 as on.
const GUID kMonitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xE6, 0xE5, 0xA1, 0x7E, 0xBD, 0x1A, 0xEA}};

// Optional events are null when not open, so callers can signal without checking each handle.
void SetIfOpen(HANDLE hEvent)
{
    if (hEvent)
        SetEvent(hEvent);
}
}

HRESULT CD3DApplication::PresentFrame()
{
    // The desktop presenter path returns its own result and skips both the monitor copy and the
    // device Present.
    if (PresentsToDesktop())
        return PresentToDesktop();
    // The copy comes before Present so the other monitors get the same frame. Its HRESULT is
    // dropped, and this path returns S_OK whatever Present returns.
    if (m_bMultiMonitorMode)
        CopyToOtherMonitors();
    // Raises the system timer resolution only for the Present call. The timeEndPeriod call must
    // use the same value as timeBeginPeriod.
    timeBeginPeriod(m_nTimerResolution);
    m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    timeEndPeriod(m_nTimerResolution);
    return S_OK;
}

// Stretches the main back buffer onto every other monitor's back buffer. With additional swap
// chains, the main picture is device chain 0 and the targets are numbered over all adapters, each
// taking the next additional chain. Without them, the device's implicit chains are indexed by
// monitor within the adapter group. The returned HRESULT is that of the last step run in the loop.
HRESULT CD3DApplication::CopyToOtherMonitors()
{
    IDirect3DSwapChain9* pMainChain = nullptr;
    HRESULT hr = m_pd3dDevice->GetSwapChain(m_nAdditionalSwapChains ? 0 : m_nCurMonitor, &pMainChain);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pd3dDevice->GetSwapChain FAILED: \n");
        return hr;
    }
    IDirect3DSurface9* pSource = nullptr;
    hr = pMainChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pSource);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "pMainSwapChain->GetBackBuffer FAILED: \n");
        SafeRelease(pMainChain);
        return hr;
    }
    D3DSURFACE_DESC source = {};
    pSource->GetDesc(&source);
    // Uses linear filtering when the StretchRect caps report either a linear minify or a linear
    // magnify bit; otherwise it uses point filtering.
    D3DTEXTUREFILTERTYPE filter =
        (m_DeviceCaps.StretchRectFilterCaps & (D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR))
            ? D3DTEXF_LINEAR
            : D3DTEXF_POINT;

    UINT nTargets = m_nAdditionalSwapChains ? m_pD3D->GetAdapterCount() : m_DeviceCaps.NumberOfAdaptersInGroup;
    UINT nNextChain = 0;
    for (UINT i = 0; i < nTargets; ++i)
    {
        // The current monitor already shows the source, so it is skipped.
        if (i == m_nCurMonitor)
            continue;
        // With additional swap chains, one per target in order while they last.
        IDirect3DSwapChain9* pChain = nullptr;
        bool bOwnChain = false;
        if (m_nAdditionalSwapChains)
        {
            // Targets beyond the last additional chain get nothing. With 3 adapters, current
            // monitor 0 and one chain, adapter 1 takes chain 0, and at adapter 2 the loop breaks.
            if (nNextChain >= m_nAdditionalSwapChains)
                break;
            pChain = m_pAdditionalSwapChains[nNextChain++];
        }
        // A null slot, or the no-additional-chains case, falls back to the device's implicit chain
        // i. GetSwapChain adds a reference to it, so bOwnChain marks it for release here.
        if (!pChain)
        {
            hr = m_pd3dDevice->GetSwapChain(i, &pChain);
            if (FAILED(hr))
            {
                LogPrintf(&g_MainLog, "m_pd3dDevice->GetSwapChain FAILED: \n");
                continue;
            }
            bOwnChain = true;
        }
        IDirect3DSurface9* pTarget = nullptr;
        hr = pChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pTarget);
        if (SUCCEEDED(hr))
        {
            D3DSURFACE_DESC target = {};
            pTarget->GetDesc(&target);
            // GetCenteredSourceRect derives the part of the source to read from both sizes; the
            // null destination rectangle fills the whole target.
            RECT rcSource = GetCenteredSourceRect(source.Width, source.Height, target.Width, target.Height);
            hr = m_pd3dDevice->StretchRect(pSource, &rcSource, pTarget, nullptr, filter);
            // Additional chains are presented right after their copy, while implicit chains are
            // left to the device Present that follows in PresentFrame.
            if (FAILED(hr))
                LogPrintf(&g_MainLog, "m_pd3dDevice->StretchRect FAILED: \n");
            else if (m_nAdditionalSwapChains)
                hr = pChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
            SafeRelease(pTarget);
        }
        else
        {
            LogPrintf(&g_MainLog, "pSwapChain->GetBackBuffer FAILED: \n");
        }
        if (bOwnChain)
            SafeRelease(pChain);
    }
    SafeRelease(pSource);
    SafeRelease(pMainChain);
    return hr;
}

// Window procedure used while the window is a desktop child. The window never takes activation,
// focus or mouse hits, draws nothing through GDI, and keeps its Z order except while the framework
// places it.
LRESULT CD3DApplication::DesktopChildMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_NCPAINT:
        // These messages are swallowed so the child neither activates nor draws a non-client
        // frame.
        return 0;
    case WM_PAINT:
        // Validating the whole client area stops repeated WM_PAINT messages; the frames reach the
        // screen by other means.
        ValidateRect(hWnd, nullptr);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased so the system paints nothing over the frame.
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_WINDOWPOSCHANGING:
        // Every move gets SWP_NOACTIVATE. SWP_NOZORDER is added unless m_Desktop.m_bPlacingWindow
        // is set, so only the framework's own placement can change the Z order.
        reinterpret_cast<WINDOWPOS*>(lParam)->flags |= (m_Desktop.m_bPlacingWindow ? 0 : SWP_NOZORDER) | SWP_NOACTIVATE;
        return 0;
    case WM_NCHITTEST:
        // Hit tests pass through to the window underneath.
        return HTTRANSPARENT;
    default:
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }
}

// WM_CLOSE is handled first in every mode, and a desktop child then goes to its own procedure.
// Otherwise input feeds the power countdowns and power broadcasts update the monitor state before
// default processing.
LRESULT CD3DApplication::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CLOSE)
    {
        // The 3D environment is torn down before the window is destroyed, and then the message
        // loop is asked to quit.
        Cleanup3DEnvironment();
        DestroyWindow(hWnd);
        PostQuitMessage(0);
        return 0;
    }
    if (m_Desktop.m_bDesktopChildWindow)
        return DesktopChildMsgProc(hWnd, uMsg, wParam, lParam);

    switch (uMsg)
    {
    case WM_SETCURSOR:
        // In active, ready full screen, the cursor is hidden unless wallpaper mode or
        // m_bShowCursorWhenFullscreen applies. Returning 1 keeps DefWindowProc from setting the
        // cursor again.
        if (m_bActive && m_bReady && !m_bWindowed)
        {
            if (!m_bWallpaperMode && !m_bShowCursorWhenFullscreen)
                SetCursor(nullptr);
            return 1;
        }
        break;
    case WM_NCHITTEST:
        // In full screen the whole window counts as client area, so no border or caption hit tests
        // apply.
        if (!m_bWindowed)
            return HTCLIENT;
        break;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        OnUserActivity(hWnd);
        break;
    case WM_MOUSEMOVE:
        // The first move only records the position. Later moves count as activity only when lParam
        // differs, so a repeated message with the same coordinates does not restart the
        // countdowns.
        if (!m_Power.m_bMousePositionKnown)
        {
            m_Power.m_bMousePositionKnown = true;
            m_Power.m_MousePosition = lParam;
        }
        else if (lParam != m_Power.m_MousePosition)
        {
            m_Power.m_MousePosition = lParam;
            OnUserActivity(hWnd);
        }
        break;
    case WM_SYSCOMMAND:
    {
        // The system uses the low four bits of SC_ codes, so they are masked before comparing.
        WPARAM command = wParam & 0xFFF0;
        if (!m_bWindowed && (command == SC_SIZE || command == SC_MOVE || command == SC_KEYMENU))
            return 1;
        if (command == SC_MONITORPOWER)
        {
            LogPrintf(&g_MainLog, "SC_MONITORPOWER received.\n");
            // A negative countdown is what StepMonitorPowerOff treats as expired. When the timeout
            // is non-zero and no off event is open, monitors go off on the next step.
            m_Power.m_fMonitorPowerOffCountdown = -1.0f;
        }
        break;
    }
    case WM_POWERBROADCAST:
        // Returning TRUE to the suspend query grants it.
        if (wParam == PBT_APMQUERYSUSPEND)
            return 1;
        if (wParam == PBT_APMRESUMESUSPEND)
        {
            OnPowerEvent();
            return 1;
        }
        if (wParam == PBT_POWERSETTINGCHANGE)
        {
            auto* pSetting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
            // The length check keeps a payload shorter than a DWORD from being read.
            if (pSetting && IsEqualGUID(pSetting->PowerSetting, kMonitorPowerOn) &&
                pSetting->DataLength >= sizeof(DWORD))
                OnMonitorPowerSetting(*reinterpret_cast<const DWORD*>(pSetting->Data));
        }
        break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Restarts both countdowns from their full timeouts, with no idle time subtracted. If
// SwitchMonitorsOff had turned the monitors off, it undoes those steps: active flag set, WM_USER
// sent with wParam 0, timers resumed and the start event signalled. Otherwise only the restart
// event is signalled.
void CD3DApplication::OnUserActivity(HWND hWnd)
{
    m_Power.m_fSleepCountdown = static_cast<float>(m_Power.m_nSleepTimeout);
    m_Power.m_fMonitorPowerOffCountdown = static_cast<float>(m_Power.m_nMonitorPowerOffTimeout);
    if (m_Power.m_bMonitorOff)
    {
        LogPrintf(&g_MainLog, "PM: monitor power on\n");
        m_bActive = 1;
        m_Power.m_bMonitorOff = 0;
        SendMessageA(hWnd, WM_USER, 0, 0);
        AppTimer(APPTIMER_START);
        m_pGlobalTimer->Resume();
        SetIfOpen(m_Power.m_hMonitorPowerTimerStartEvent);
    }
    else
    {
        SetIfOpen(m_Power.m_hMonitorPowerTimerRestartEvent);
    }
}

// Acts only on a change against m_Power.m_bMonitorOn, so repeated broadcasts of the same state do
// nothing, and values other than 0 and 1 are ignored.
void CD3DApplication::OnMonitorPowerSetting(DWORD dwMonitorOn)
{
    if (dwMonitorOn == 0 && m_Power.m_bMonitorOn)
    {
        LogPrintf(&g_MainLog, "PBT_POWERSETTINGCHANGE received: Monitor Off\n");
        m_Power.m_bMonitorOn = false;
        AppTimer(APPTIMER_STOP);
        m_pGlobalTimer->Pause();
        m_bActive = 0;
        OnMonitorPowerChange(false);
    }
    else if (dwMonitorOn == 1 && !m_Power.m_bMonitorOn)
    {
        LogPrintf(&g_MainLog, "PBT_POWERSETTINGCHANGE received: Monitor On\n");
        m_Power.m_bMonitorOn = true;
        AppTimer(APPTIMER_START);
        m_pGlobalTimer->Resume();
        m_bActive = 1;
        OnMonitorPowerChange(true);
    }
}

// Any earlier registration is dropped first, so at most one handle is held. On failure
// m_hPowerNotify is null, which SetupPowerPolicy and PollMonitorPower take as the cue to poll the
// device instead.
bool CD3DApplication::RegisterMonitorPowerNotification()
{
    if (m_Power.m_hPowerNotify)
        UnregisterPowerSettingNotification(m_Power.m_hPowerNotify);
    m_Power.m_hPowerNotify = RegisterPowerSettingNotification(m_hWnd, &kMonitorPowerOn, DEVICE_NOTIFY_WINDOW_HANDLE);
    return m_Power.m_hPowerNotify != nullptr;
}

// In wallpaper mode it only sets up monitor-power tracking, opening a device handle for polling
// when notification fails, and leaves the countdowns alone. Otherwise it starts from the system
// power-off timeout and the stored sleep timeout, prefers the current policy's video and idle
// timeouts, and passes them to SetPowerTimeouts.
void CD3DApplication::SetupPowerPolicy(float fIdleSeconds)
{
    if (m_bWallpaperMode)
    {
        LogPrintf(&g_MainLog, RegisterMonitorPowerNotification() ? "Register power setting notifications SUCCESSFUL\n"
                                                                 : "Register power setting notifications FAILED\n");
        if (!m_Power.m_hPowerNotify)
        {
            m_Power.m_hMonitorDevice =
                CreateFileA("\\\\.\\LCD", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            LogPrintf(&g_MainLog, m_Power.m_hMonitorDevice == INVALID_HANDLE_VALUE
                                      ? "Get monitor device handle FAILED\n"
                                      : "Get monitor device handle SUCCESSFUL\n");
        }
        return;
    }

    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0);
    int nMonitorTimeout = 0;
    // SPI_GETPOWEROFFTIMEOUT gives seconds; this value remains the monitor timeout only when the
    // policy query fails.
    SystemParametersInfoA(SPI_GETPOWEROFFTIMEOUT, 0, &nMonitorTimeout, 0);
    int nSleepTimeout = m_Power.m_nSleepTimeout;
    LogPrintf(&g_MainLog, "PM: current idle timeout: %f\n", fIdleSeconds);
    LogPrintf(&g_MainLog, "PM: MonitorPowerOffTimeOut: %i\n", nMonitorTimeout);
    if (m_Power.m_hMonitorPowerTimerStopEvent)
        LogPrintf(&g_MainLog, "PM: Found m_hMonitorPowerTimerStopEvent\n");
    if (m_Power.m_hMonitorPowerTimerStartEvent)
        LogPrintf(&g_MainLog, "PM: Found m_hMonitorPowerTimerStartEvent\n");
    if (m_Power.m_hMonitorPowerTimerRestartEvent)
        LogPrintf(&g_MainLog, "PM: Found m_hMonitorPowerTimerRestartEvent\n");
    if (m_Power.m_hMonitorPowerOffEvent)
        LogPrintf(&g_MainLog, "PM: Found m_hMonitorPowerOffEvent\n");

    GLOBAL_POWER_POLICY global = {};
    POWER_POLICY policy = {};
    if (GetCurrentPowerPolicies(&global, &policy))
    {
        const USER_POWER_POLICY& user = policy.user;
        LogPrintf(&g_MainLog, "PM: IdleAc.Action: %u\n", static_cast<unsigned>(user.IdleAc.Action));
        LogPrintf(&g_MainLog, "PM: IdleDc.Action: %u\n", static_cast<unsigned>(user.IdleDc.Action));
        LogPrintf(&g_MainLog, "PM: IdleAc.Flags: %u\n", static_cast<unsigned>(user.IdleAc.Flags));
        LogPrintf(&g_MainLog, "PM: IdleDc.Flags: %u\n", static_cast<unsigned>(user.IdleDc.Flags));
        LogPrintf(&g_MainLog, "PM: IdleAc.EventCode: %u\n", static_cast<unsigned>(user.IdleAc.EventCode));
        LogPrintf(&g_MainLog, "PM: IdleDc.EventCode: %u\n", static_cast<unsigned>(user.IdleDc.EventCode));
        LogPrintf(&g_MainLog, "PM: IdleTimeoutAc: %u\n", static_cast<unsigned>(user.IdleTimeoutAc));
        LogPrintf(&g_MainLog, "PM: IdleTimeoutDc: %u\n", static_cast<unsigned>(user.IdleTimeoutDc));
        LogPrintf(&g_MainLog, "PM: VideoTimeoutAc: %u\n", static_cast<unsigned>(user.VideoTimeoutAc));
        LogPrintf(&g_MainLog, "PM: VideoTimeoutDc: %u\n", static_cast<unsigned>(user.VideoTimeoutDc));
        // AC timeouts are the default, used also when the power status cannot be read.
        nMonitorTimeout = static_cast<int>(user.VideoTimeoutAc);
        nSleepTimeout = static_cast<int>(user.IdleTimeoutAc);
        SYSTEM_POWER_STATUS status = {};
        if (GetSystemPowerStatus(&status))
        {
            LogPrintf(&g_MainLog, "PM: ACLineStatus: %u\n", static_cast<unsigned>(status.ACLineStatus));
            // An ACLineStatus of 0 means offline, so the battery timeouts apply; 1 and the unknown
            // value 255 keep the AC ones.
            if (status.ACLineStatus == 0)
            {
                nMonitorTimeout = static_cast<int>(user.VideoTimeoutDc);
                nSleepTimeout = static_cast<int>(user.IdleTimeoutDc);
            }
        }
        else
        {
            LogPrintf(&g_MainLog, "PM: GetSystemPowerStatus call failed! Error code: %u\n",
                      static_cast<unsigned>(GetLastError()));
        }
    }
    else
    {
        LogPrintf(&g_MainLog, "PM: GetCurrentPowerPolicies call failed! Error code: %u\n",
                  static_cast<unsigned>(GetLastError()));
    }
    SetPowerTimeouts(nMonitorTimeout, nSleepTimeout, fIdleSeconds);
}

// A timeout of 0 means disabled and gives a countdown of 0. Any other timeout starts at the
// timeout less fIdleSeconds: 600 s with 45 s already idle gives 555. A countdown can start
// negative and fire on the next step. m_bDisableMonitorSleep zeroes the monitor timeout, which the
// monitor steps read as disabled.
void CD3DApplication::SetPowerTimeouts(int32_t nMonitorPowerOffTimeout, int32_t nSleepTimeout, float fIdleSeconds)
{
    auto countdown = [fIdleSeconds](int32_t nTimeout) {
        return nTimeout != 0 ? static_cast<float>(nTimeout) - fIdleSeconds : 0.0f;
    };
    m_Power.m_nMonitorPowerOffTimeout = nMonitorPowerOffTimeout;
    m_Power.m_fMonitorPowerOffCountdown = countdown(nMonitorPowerOffTimeout);
    m_Power.m_nSleepTimeout = nSleepTimeout;
    m_Power.m_fSleepCountdown = countdown(nSleepTimeout);
    if (m_bDisableMonitorSleep)
    {
        m_Power.m_nMonitorPowerOffTimeout = 0;
        m_Power.m_fMonitorPowerOffCountdown = 0.0f;
        LogPrintf(&g_MainLog, "PM: Disabling monitor sleep mode\n");
    }
}

void CD3DApplication::UpdateMonitorPowerOff()
{
    // Fed from the application timer, which is stopped while monitors are off, whereas the sleep
    // countdown reads timeGetTime.
    if (m_Power.m_nMonitorPowerOffTimeout != 0)
        StepMonitorPowerOff(static_cast<float>(m_Power.m_MonitorCountdownClock.Step(AppTimer(APPTIMER_GETAPPTIME))));
}

void CD3DApplication::StepMonitorPowerOff(float fElapsed)
{
    if (m_Power.m_nMonitorPowerOffTimeout == 0)
        return;
    // An open off event decides alone. When it is signalled the countdown becomes -1 and monitors
    // switch off; when it is not, the countdown is held at 1 and elapsed time is ignored.
    if (m_Power.m_hMonitorPowerOffEvent)
    {
        if (WaitForSingleObject(m_Power.m_hMonitorPowerOffEvent, 0) == WAIT_OBJECT_0)
        {
            LogPrintf(&g_MainLog, "PM: m_hMonitorPowerOffEvent is signaling\n");
            m_Power.m_fMonitorPowerOffCountdown = -1.0f;
        }
        else
        {
            m_Power.m_fMonitorPowerOffCountdown = 1.0f;
        }
    }
    else
    {
        m_Power.m_fMonitorPowerOffCountdown -= fElapsed;
    }
    // m_bMonitorOff stops this from firing again on every step until OnUserActivity clears it.
    if (!m_Power.m_bMonitorOff && m_Power.m_fMonitorPowerOffCountdown < 0.0f)
        SwitchMonitorsOff();
}

// Leaves the screens black before powering them down. It clears the back buffer to 0 and copies it
// to the other monitors. It then presents chain 0 without waiting, sleeping 1 ms between tries
// while the GPU is still drawing. After that it notifies the window with WM_USER wParam 1, stops
// the timers and asks every top-level window for monitor power state 2, which is off.
void CD3DApplication::SwitchMonitorsOff()
{
    LogPrintf(&g_MainLog, "PM: sending SC_MONITORPOWER\n");
    m_Power.m_bMonitorOff = 1;
    if (m_pd3dDevice)
    {
        m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        if (m_bMultiMonitorMode)
            CopyToOtherMonitors();
        IDirect3DSwapChain9* pChain = nullptr;
        if (SUCCEEDED(m_pd3dDevice->GetSwapChain(0, &pChain)))
        {
            while (pChain->Present(nullptr, nullptr, nullptr, nullptr, D3DPRESENT_DONOTWAIT) == D3DERR_WASSTILLDRAWING)
                SleepWithTimerResolution(1);
            pChain->Release();
        }
    }
    SendMessageA(m_hWnd, WM_USER, 1, 0);
    AppTimer(APPTIMER_STOP);
    m_pGlobalTimer->Pause();
    // SendNotifyMessageA does not wait for windows of other threads to handle the broadcast.
    SendNotifyMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    m_bActive = 0;
    SetIfOpen(m_Power.m_hMonitorPowerTimerStopEvent);
    OnMonitorPowerChange(false);
}

// Uses timeGetTime in seconds, so sleep time keeps counting while the app timer is stopped. With
// monitors off, each call first sleeps 500 ms, which slows the polling.
void CD3DApplication::UpdateSleepCountdown()
{
    if (m_Power.m_nSleepTimeout == 0)
        return;
    if (m_Power.m_bMonitorOff)
        SleepWithTimerResolution(500);
    StepSleepCountdown(static_cast<float>(m_Power.m_SleepCountdownClock.Step(timeGetTime() * 0.001)));
}

// Once the countdown falls below 0, it posts a close and asks for suspend, falling back to
// SetSystemPowerState. If both calls fail, the sleep timeout is zeroed so no further attempts
// follow.
void CD3DApplication::StepSleepCountdown(float fElapsed)
{
    if (m_Power.m_nSleepTimeout == 0)
        return;
    m_Power.m_fSleepCountdown -= fElapsed;
    if (m_Power.m_fSleepCountdown >= 0.0f)
        return;
    PostClose();
    LogPrintf(&g_MainLog, "PM: executing SetSuspendState\n");
    if (SetSuspendState(FALSE, FALSE, FALSE))
        return;
    LogPrintf(&g_MainLog, "PM: SetSuspendState call failed! Error code: %u\n", static_cast<unsigned>(GetLastError()));
    if (SetSystemPowerState(FALSE, FALSE))
        return;
    LogPrintf(&g_MainLog, "PM: SetSystemPowerState call failed! Error code: %u\n",
              static_cast<unsigned>(GetLastError()));
    m_Power.m_nSleepTimeout = 0;
}

// Runs only when no power-setting notification is registered and the device handle from
// SetupPowerPolicy is valid. It applies changes between GetDevicePowerState and m_bMonitorOn as
// OnMonitorPowerSetting does, but without calling OnMonitorPowerChange.
void CD3DApplication::PollMonitorPower()
{
    if (m_Power.m_hPowerNotify || !m_Power.m_hMonitorDevice || m_Power.m_hMonitorDevice == INVALID_HANDLE_VALUE)
        return;
    BOOL bOn = FALSE;
    if (!GetDevicePowerState(m_Power.m_hMonitorDevice, &bOn))
        return;
    if (bOn && !m_Power.m_bMonitorOn)
    {
        m_Power.m_bMonitorOn = true;
        AppTimer(APPTIMER_START);
        m_pGlobalTimer->Resume();
        m_bActive = 1;
        LogPrintf(&g_MainLog, "GetDevicePowerState: Monitor On\n");
    }
    else if (!bOn && m_Power.m_bMonitorOn)
    {
        m_Power.m_bMonitorOn = false;
        AppTimer(APPTIMER_STOP);
        m_pGlobalTimer->Pause();
        m_bActive = 0;
        LogPrintf(&g_MainLog, "GetDevicePowerState: Monitor Off\n");
    }
}
