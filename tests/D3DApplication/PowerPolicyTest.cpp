#include "D3DApplication/D3DApplication.h"
#include "Platform/LogFile.h"
#include "Platform/Timer.h"

#include <gtest/gtest.h>

namespace
{
const char* const kManagerStart = "Morquenta screensaver manager event start timer";
const char* const kManagerRestart = "Morquenta screensaver manager event restart timer";
const char* const kManagerStop = "Morquenta screensaver manager event stop timer";
const char* const kManagerPowerOff = "Morquenta screensaver manager event monitor power off";

// A window of its own for the messages the power policy sends and posts.
class PowerPolicy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hWnd = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
    }
    void TearDown() override { DestroyWindow(m_hWnd); }

    // Builds the application after the test created the manager's events.
    // One application at a time, as in the program: each one frees the global
    // timer at its end, and a successor built before that would keep a freed
    // timer (called as soon as the monitors go off, which a manager's event of
    // a test program running beside this one can bring about).
    CD3DApplication& MakeApp()
    {
        m_pApp.reset();
        m_pApp.reset(new CD3DApplication(""));
        EXPECT_EQ(m_pApp->m_pGlobalTimer, GetGlobalTimer()) << "the application holds the live global timer";
        m_pApp->m_hWnd = m_hWnd;
        m_pApp->m_bActive = 1;
        m_pApp->m_bReady = 1;
        return *m_pApp;
    }

    bool ClosePosted()
    {
        MSG msg;
        return PeekMessageA(&msg, m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
    }

    HWND m_hWnd = nullptr;
    std::unique_ptr<CD3DApplication> m_pApp;
};

bool IsSignalled(HANDLE hEvent)
{
    return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0;
}
}

TEST_F(PowerPolicy, CountdownsStartFromTheTimeoutsLessTheIdleTime)
{
    struct Case
    {
        int32_t nMonitor, nSleep;
        float fIdle;
        BOOL bDisableMonitorSleep;
        int32_t nExpectedMonitor;
        float fExpectedMonitor, fExpectedSleep;
    };
    const Case cases[] = {
        {600, 1200, 100.0f, 0, 600, 500.0f, 1100.0f},
        {600, 0, 100.0f, 0, 600, 500.0f, 0.0f},
        {0, 900, 30.0f, 0, 0, 0.0f, 870.0f},
        {600, 900, 0.0f, 0, 600, 600.0f, 900.0f},
        // The monitors stay on whatever the system says; sleep still counts.
        {600, 900, 100.0f, 1, 0, 0.0f, 800.0f},
    };
    for (const Case& c : cases)
    {
        CD3DApplication& app = MakeApp();
        app.m_bDisableMonitorSleep = c.bDisableMonitorSleep;
        app.SetPowerTimeouts(c.nMonitor, c.nSleep, c.fIdle);
        EXPECT_EQ(app.m_Power.m_nMonitorPowerOffTimeout, c.nExpectedMonitor) << c.nMonitor << "/" << c.nSleep;
        EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, c.fExpectedMonitor) << c.nMonitor << "/" << c.nSleep;
        EXPECT_EQ(app.m_Power.m_nSleepTimeout, c.nSleep);
        EXPECT_FLOAT_EQ(app.m_Power.m_fSleepCountdown, c.fExpectedSleep) << c.nMonitor << "/" << c.nSleep;
    }
}

TEST_F(PowerPolicy, MonitorsGoOffWhenTheCountdownRunsOutAndComeBackOnInput)
{
    HANDLE hStop = CreateEventA(nullptr, TRUE, FALSE, kManagerStop);
    HANDLE hStart = CreateEventA(nullptr, TRUE, FALSE, kManagerStart);
    HANDLE hRestart = CreateEventA(nullptr, TRUE, FALSE, kManagerRestart);
    CD3DApplication& app = MakeApp();

    // 600 s time-out after 100 s of idleness: off 500 s into the run.
    app.SetPowerTimeouts(600, 0, 100.0f);
    app.StepMonitorPowerOff(499.0f);
    EXPECT_FALSE(app.m_Power.m_bMonitorOff);
    EXPECT_TRUE(app.m_bActive);
    app.StepMonitorPowerOff(1.5f);
    EXPECT_TRUE(app.m_Power.m_bMonitorOff);
    EXPECT_FALSE(app.m_bActive);
    EXPECT_TRUE(IsSignalled(hStop));
    EXPECT_NE(g_MainLog.GetContents().find("PM: sending SC_MONITORPOWER\n"), std::string::npos);

    // A key brings them back and restarts the countdown.
    app.MsgProc(m_hWnd, WM_KEYDOWN, 'A', 0);
    EXPECT_FALSE(app.m_Power.m_bMonitorOff);
    EXPECT_TRUE(app.m_bActive);
    EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, 600.0f);
    EXPECT_TRUE(IsSignalled(hStart));
    EXPECT_FALSE(IsSignalled(hRestart));

    // Input while they are on only restarts the manager's timer.
    app.MsgProc(m_hWnd, WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(IsSignalled(hRestart));

    m_pApp.reset();
    CloseHandle(hStop);
    CloseHandle(hStart);
    CloseHandle(hRestart);
}

TEST_F(PowerPolicy, TheManagersEventReplacesTheCountdown)
{
    HANDLE hPowerOff = CreateEventA(nullptr, TRUE, FALSE, kManagerPowerOff);
    CD3DApplication& app = MakeApp();
    app.SetPowerTimeouts(600, 0, 0.0f);

    app.StepMonitorPowerOff(1000.0f);
    EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, 1.0f);
    EXPECT_FALSE(app.m_Power.m_bMonitorOff);

    SetEvent(hPowerOff);
    app.StepMonitorPowerOff(0.0f);
    EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, -1.0f);
    EXPECT_TRUE(app.m_Power.m_bMonitorOff);

    m_pApp.reset();
    CloseHandle(hPowerOff);
}

TEST_F(PowerPolicy, OnlyAMovedMouseCountsAsActivity)
{
    CD3DApplication& app = MakeApp();
    app.SetPowerTimeouts(600, 0, 0.0f);
    app.m_Power.m_fMonitorPowerOffCountdown = 10.0f;

    // The first position is only recorded; the same position again is no activity.
    app.MsgProc(m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 200));
    EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, 10.0f);
    app.MsgProc(m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 200));
    EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, 10.0f);
    app.MsgProc(m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(101, 200));
    EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, 600.0f);

    // SC_MONITORPOWER from the system switches them off at the next step.
    app.MsgProc(m_hWnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, -1.0f);
}

TEST_F(PowerPolicy, SleepCountdownClosesTheApplication)
{
    CD3DApplication& app = MakeApp();
    app.SetPowerTimeouts(0, 60, 0.0f);
    app.StepSleepCountdown(59.0f);
    EXPECT_TRUE(app.m_bActive);
    EXPECT_FALSE(ClosePosted());
    app.StepSleepCountdown(2.0f);
    EXPECT_FALSE(app.m_bActive);
    EXPECT_TRUE(ClosePosted());
    EXPECT_NE(g_MainLog.GetContents().find("PM: executing SetSuspendState\n"), std::string::npos);
}

// Someone using the machine keeps it awake: every kind of input restarts the
// sleep count-down along with the monitor-off one.
TEST_F(PowerPolicy, InputRestartsTheSleepCountdownToo)
{
    struct Input
    {
        const char* what;
        UINT uMsg;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Input inputs[] = {
        {"key", WM_KEYDOWN, 'A', 0},
        {"left button", WM_LBUTTONDOWN, 0, 0},
        {"right button", WM_RBUTTONDOWN, 0, 0},
        {"middle button", WM_MBUTTONDOWN, 0, 0},
        {"moved mouse", WM_MOUSEMOVE, 0, MAKELPARAM(300, 200)},
    };
    for (const Input& input : inputs)
    {
        CD3DApplication& app = MakeApp();
        app.SetPowerTimeouts(600, 60, 0.0f);
        app.MsgProc(m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 200));
        app.StepSleepCountdown(50.0f);
        app.StepMonitorPowerOff(50.0f);

        app.MsgProc(m_hWnd, input.uMsg, input.wParam, input.lParam);
        EXPECT_FLOAT_EQ(app.m_Power.m_fSleepCountdown, 60.0f) << input.what;
        EXPECT_FLOAT_EQ(app.m_Power.m_fMonitorPowerOffCountdown, 600.0f) << input.what;

        // 50 s more after the input: the machine stays awake.
        app.StepSleepCountdown(50.0f);
        EXPECT_TRUE(app.m_bActive) << input.what;
        EXPECT_FALSE(ClosePosted()) << input.what;
    }
}

TEST_F(PowerPolicy, TheMonitorStateTheWallpaperIsToldStopsAndStartsRendering)
{
    CD3DApplication& app = MakeApp();
    app.m_bWallpaperMode = true;
    EXPECT_TRUE(app.CanRender());
    app.OnMonitorPowerSetting(0);
    EXPECT_FALSE(app.m_Power.m_bMonitorOn);
    EXPECT_FALSE(app.m_bActive);
    EXPECT_FALSE(app.CanRender());
    app.OnMonitorPowerSetting(1);
    EXPECT_TRUE(app.m_Power.m_bMonitorOn);
    EXPECT_TRUE(app.m_bActive);
    EXPECT_TRUE(app.CanRender());
}

TEST(ScreensaverRunning, EveryExitClearsTheSystemFlag)
{
    CD3DApplication app("");
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0);
    BOOL bRunning = FALSE;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &bRunning, 0));
    if (!bRunning)
        GTEST_SKIP() << "this system does not keep the flag";
    app.ReleaseAtExit();
    SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &bRunning, 0);
    EXPECT_FALSE(bRunning);
}
