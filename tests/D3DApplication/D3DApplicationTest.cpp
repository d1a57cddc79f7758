#include "D3DApplication/ApplicationMain.h"
#include "Platform/LogFile.h"
#include "Platform/Timer.h"
#include "Telemetry/Analytics.h"
#include "Telemetry/GoogleAnalytics4.h"
#include "Telemetry/ServiceEndpoints.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <memory>

TEST(TestingModeSwitch, ParsesThreeNumbersAnywhere)
{
    struct Case
    {
        const char* commandLine;
        bool found;
        int32_t shots, firstWait, nextWait;
    };
    const Case cases[] = {
        {"", false, 0, 0, 0},
        {"/TESTINGMODE=3,2,1", true, 3, 2, 1},
        {"/w /TESTINGMODE=12,0,7 /a", true, 12, 0, 7},
        {"/TESTINGMODE=3,2", false, 0, 0, 0},
        {"/testingmode=3,2,1", false, 0, 0, 0},
        {"/TESTINGMODE=3,99999999999,1", false, 0, 0, 0},
        {"/TESTINGMODE=2147483647,0,0", true, 2147483647, 0, 0},
    };
    for (const Case& c : cases)
    {
        int32_t shots = 0, firstWait = 0, nextWait = 0;
        EXPECT_EQ(ParseTestingMode(c.commandLine, shots, firstWait, nextWait), c.found) << c.commandLine;
        EXPECT_EQ(shots, c.shots) << c.commandLine;
        EXPECT_EQ(firstWait, c.firstWait) << c.commandLine;
        EXPECT_EQ(nextWait, c.nextWait) << c.commandLine;
    }
}

TEST(D3DApplication, ConstructionDefaults)
{
    CD3DApplication app("/TESTINGMODE=99999999999,1,1");
    EXPECT_EQ(g_pD3DApp, &app);
    EXPECT_FALSE(app.m_Testing.m_bTestingMode);
    EXPECT_EQ(GetTimerMode(), 0);
    EXPECT_EQ(app.m_pGlobalTimer, GetGlobalTimer());
    EXPECT_NE(app.m_pFrameTimer, nullptr);
    EXPECT_EQ(app.m_nVideoMemory, -1);
    EXPECT_TRUE(app.m_Power.m_bMonitorOn);
    EXPECT_EQ(app.m_fMaxFrameRate, 100000.0f);
    EXPECT_STREQ(app.m_pszWindowTitle, "D3D9 Application");
}

// The events are named, so only a test that creates them may look at them:
// tests running side by side see each other's.
TEST(D3DApplication, OpensManagerEventsThatExist)
{
    HANDLE powerOff = CreateEventA(nullptr, TRUE, FALSE, "Morquenta screensaver manager event monitor power off");
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, "Morquenta screensaver manager event stop timer");
    {
        CD3DApplication app("");
        EXPECT_NE(app.m_Power.m_hMonitorPowerOffEvent, nullptr);
        EXPECT_NE(app.m_Power.m_hMonitorPowerTimerStopEvent, nullptr);
        EXPECT_EQ(app.m_Power.m_hMonitorPowerTimerStartEvent, nullptr);
    }
    CloseHandle(powerOff);
    CloseHandle(stop);
}

TEST(D3DApplication, TestingModeSwitchesToDebugTimer)
{
    // Timer mode is process-wide: this case runs in a process of its own.
    CD3DApplication app("/TESTINGMODE=3,2,1");
    EXPECT_TRUE(app.m_Testing.m_bTestingMode);
    EXPECT_EQ(GetTimerMode(), 1);
    EXPECT_EQ(app.m_Testing.m_nTestShots, 3);
    app.m_pGlobalTimer->Update();
    EXPECT_DOUBLE_EQ(app.m_pGlobalTimer->GetTime(), static_cast<double>(0.01f));
}

namespace
{
class CFailingApp : public CD3DApplication
{
public:
    CFailingApp() : CD3DApplication("") {}
    HRESULT Create(HINSTANCE) override { return E_FAIL; }
    int Run() override
    {
        m_bRunCalled = true;
        return 7;
    }
    bool m_bRunCalled = false;
};
}

TEST(ApplicationMain, FailedCreateSkipsRunAndStillReleases)
{
    CFailingApp app;
    app.m_hWnd = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(app.m_hWnd, nullptr);
    HWND hWnd = app.m_hWnd;
    EXPECT_EQ(RunApplication(app, GetModuleHandleA(nullptr)), 0);
    EXPECT_FALSE(app.m_bRunCalled);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_NE(g_MainLog.GetContents().find("Release m_pD3D\n"), std::string::npos);
}

TEST(D3DApplication, VideoMemoryOfLargeCardsStaysPositive)
{
    CD3DApplication app("");
    const DWORD threeGigabytes = 3u << 30;
    app.m_nVideoMemory = threeGigabytes;
    EXPECT_GT(app.m_nVideoMemory, 0);
    EXPECT_EQ(app.GetTotalVideoMemory(), threeGigabytes);
}

// Analytics time the run on the frame timer, which runs from the program's
// start: the start-up reports the seconds since then however long the machine
// has been up, and a keep-alive goes out every 300 s of running.
TEST(D3DApplication, AnalyticsTimeTheRunFromTheProgramsStart)
{
    StartDebugTimer();
    GetGlobalTimer()->Reset(7000.0f);
    {
        CD3DApplication app("");
        GetGlobalTimer()->Reset(7004.5f);
        EXPECT_FLOAT_EQ(app.DescribeAnalyticsStart().fTime, 4.5f);

        // Nothing listens there: the hits go nowhere.
        SetAnalyticsEndpoint({"127.0.0.1", 9, false});
        app.m_pAnalytics = std::make_shared<GoogleAnalytics4>(1, false, "id");
        struct Pass
        {
            float fNow;
            float fLastPing;
        };
        const Pass passes[] = {{7299.0f, 0.0f}, {7301.0f, 301.0f}, {7600.0f, 301.0f}, {7602.0f, 602.0f}};
        for (const Pass& pass : passes)
        {
            GetGlobalTimer()->Reset(pass.fNow);
            app.UpdateAnalyticsHeartbeat();
            EXPECT_FLOAT_EQ(app.m_fLastAnalyticsPing, pass.fLastPing) << pass.fNow;
        }
    }
    // The timer mode is process-wide: later cases run on real time again.
    DeleteGlobalTimer();
    g_TimerMode = 0;
}
