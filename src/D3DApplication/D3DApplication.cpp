/*
 * Holds the application object's construction and teardown. The constructor makes the object the
 * one g_pD3DApp names, reads the testing switch from the command line, takes the timers and opens
 * four named events; each event stays null when no process created it. The destructor closes
 * whatever is set and releases the desktop-presentation objects. ReleaseAtExit is the exit path
 * after Run: it resets, hides and destroys the window and releases Direct3D.
 */
#include "D3DApplication/D3DApplication.h"

#include "RenderToDesktop.h"
#include "Graphics/ManagedTexture.h"
#include "Platform/LogFile.h"
#include "Platform/MultimediaTimer.h"
#include "Platform/Timer.h"

#include <cerrno>
#include <cstdlib>
#include <regex>

CD3DApplication* g_pD3DApp = nullptr;
HINSTANCE g_hInstance = nullptr;

namespace
{
const char* const kManagerStopTimer = "Morquenta screensaver manager event stop timer";
const char* const kManagerStartTimer = "Morquenta screensaver manager event start timer";
const char* const kManagerRestartTimer = "Morquenta screensaver manager event restart timer";
const char* const kManagerMonitorPowerOff = "Morquenta screensaver manager event monitor power off";

bool ParseInt32(const std::string& text, int32_t& value)
{
    // errno is cleared so that ERANGE can only come from this call; a value outside the int32
    // range, or any text after the digits, also fails.
    errno = 0;
    char* end = nullptr;
    long long parsed = strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

void CloseIfSet(HANDLE handle)
{
    if (handle)
        CloseHandle(handle);
}
}

bool ParseTestingMode(const std::string& commandLine, int32_t& nShots, int32_t& nFirstWait, int32_t& nNextWait)
{
    // The first match anywhere in the command line counts; "/TESTINGMODE=3,10,5" gives 3 shots, 10
    // and 5. The regex admits only digits, and a number too large for int32 fails the parse with
    // the outputs left unchanged.
    static const std::regex pattern("/TESTINGMODE=(\\d+),(\\d+),(\\d+)");
    std::smatch match;
    if (!std::regex_search(commandLine, match, pattern))
        return false;
    int32_t values[3];
    for (int i = 0; i < 3; ++i)
    {
        if (!ParseInt32(match[i + 1].str(), values[i]))
            return false;
    }
    nShots = values[0];
    nFirstWait = values[1];
    nNextWait = values[2];
    return true;
}

CD3DApplication::CD3DApplication(const std::string& commandLine)
{
    g_pD3DApp = this;

    m_Testing.m_bTestingMode =
        ParseTestingMode(commandLine, m_Testing.m_nTestShots, m_Testing.m_nTestFirstWait, m_Testing.m_nTestNextWait);
    // Before any timer exists: the whole run then advances by fixed steps.
    if (m_Testing.m_bTestingMode)
        UseDebugTimer();

    m_pGlobalTimer = GetGlobalTimer();
    m_pFrameTimer = new CMultimediaTimer;

    m_Power.m_hMonitorPowerTimerStopEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kManagerStopTimer);
    m_Power.m_hMonitorPowerTimerStartEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kManagerStartTimer);
    m_Power.m_hMonitorPowerTimerRestartEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kManagerRestartTimer);
    m_Power.m_hMonitorPowerOffEvent = OpenEventA(SYNCHRONIZE, FALSE, kManagerMonitorPowerOff);
}

CD3DApplication::~CD3DApplication()
{
    CloseIfSet(m_Power.m_hMonitorPowerTimerStopEvent);
    CloseIfSet(m_Power.m_hMonitorPowerTimerStartEvent);
    CloseIfSet(m_Power.m_hMonitorPowerTimerRestartEvent);
    CloseIfSet(m_Power.m_hMonitorPowerOffEvent);
    if (m_Power.m_hPowerNotify && UnregisterPowerSettingNotification(m_Power.m_hPowerNotify))
        m_Power.m_hPowerNotify = nullptr;
    // The monitor device may be unset or invalid; only a real handle is closed.
    if (m_Power.m_hMonitorDevice && m_Power.m_hMonitorDevice != INVALID_HANDLE_VALUE)
        CloseHandle(m_Power.m_hMonitorDevice);
    m_strAnalyticsPage.clear();
    m_pAnalytics.reset();
    delete m_pFrameTimer;
    DeleteGlobalTimer();
    m_pGlobalTimer = nullptr;
    if (m_Desktop.m_pOverlayTexture)
        m_Desktop.m_pOverlayTexture->Release();
    delete m_Desktop.m_pRenderToDesktop;
    if (m_Desktop.m_pDesktopTarget)
        m_Desktop.m_pDesktopTarget->Release();
    if (m_Desktop.m_pDesktopReadback)
        m_Desktop.m_pDesktopReadback->Release();
    if (m_Desktop.m_pOverlayShader)
        m_Desktop.m_pOverlayShader->Release();
}

LRESULT CALLBACK CD3DApplication::StaticWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Forwards every message to the application the constructor registered in g_pD3DApp.
    return g_pD3DApp->MsgProc(hWnd, uMsg, wParam, lParam);
}

void CD3DApplication::ReleaseAtExit()
{
    // The reset uses m_pPresentParams, which in multi-monitor mode points at the whole group's
    // parameter array.
    if (m_pd3dDevice && m_bResetDeviceOnExit)
        m_pd3dDevice->Reset(m_pPresentParams);
    ShowWindow(m_hWnd, SW_HIDE);
    UpdateWindow(m_hWnd);
    // Asks the desktop to redraw its own wallpaper where ours was.
    if (m_Desktop.m_bDesktopChildWindow)
        RefreshDesktopWorker();
    EndScreensaverRunning();
    // The additional swap chains go before the device they belong to, and the device goes before
    // Direct3D.
    ReleaseAdditionalSwapChains();
    ReleaseDeviceAndDirect3D();
    if (m_hWnd)
        DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

void CD3DApplication::EndScreensaverRunning()
{
    // Clears the system's flag that says a screensaver is running.
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
}
