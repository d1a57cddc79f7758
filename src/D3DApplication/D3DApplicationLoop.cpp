/*
 * Runs the main loop: queued messages are dispatched first, and when the queue is empty a frame is
 * rendered through Render3DEnvironment and presented once the frame limiter says it is due,
 * sleeping otherwise. Render3DEnvironment handles lost and unreset devices, advances the scene,
 * draws the fading splash and keeps the frame-rate figure. Its outcome reaches Run through
 * m_bFrameRendered, while m_bRenderPending decides whether the next idle pass renders again.
 * Testing mode replaces the loop with a fixed-step run that saves numbered screenshots.
 */
#include "D3DApplication/D3DApplication.h"

#include "Render/D3DErrorName.h"
#include "FrameRateLimiter.h"
#include "Graphics/RenderToTexture.h"
#include "Telemetry/Analytics.h"
#include "Telemetry/Screenshot.h"
#include "Render/DXUtil.h"
#include "Platform/FormatString.h"
#include "Render/RenderDevice.h"
#include "Platform/LogFile.h"
#include "Platform/MultimediaTimer.h"
#include "Platform/Timer.h"

#include <mmsystem.h>

#include <stdexcept>

// The message loop that renders when idle, one frame, and the limiter.

namespace
{
// While the fade is below this, the splash is drawn; at or above it, the splash target is deleted.
const float kSplashFadedIn = 254.0f / 255.0f;
// The testing mode's scene time: 25 frames per second whatever the clock says.
const float kTestingFrameStep = 0.04f;
// Waits are given in seconds and turned into frames at this rate, matching the 0.04 step.
const int kTestingFramesPerSecond = 25;

// nFrames counts frames since fLastTime on its own clock, giving the rate about once a second.
struct TFrameStatistics
{
    CMultimediaTimer clock;
    uint32_t nFrames = 0;
    double fLastTime = 0.0;
};

// A function-local static, built on first use and shared by every caller.
TFrameStatistics& GetFrameStatistics()
{
    static TFrameStatistics s_Statistics;
    return s_Statistics;
}

CFrameRateLimiter& GetFrameRateLimiter()
{
    static CMultimediaTimer s_Clock;
    // s_Clock is built before s_Limiter, which keeps its address, and so outlives it.
    static CFrameRateLimiter s_Limiter(&s_Clock);
    return s_Limiter;
}
}

int CD3DApplication::Run()
{
    if (m_Testing.m_bTestingMode)
        return RunTestingMode();

    MSG msg = {};
    // msg.message is reset so that whatever this peek left in msg cannot end the loop before it
    // starts.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    msg.message = WM_NULL;
    while (msg.message != WM_QUIT)
    {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // A wallpaper's close comes through the thread's queue (PostClose):
            // its window may be gone with the shell's.
            if (!msg.hwnd && msg.message == WM_CLOSE)
            {
                MsgProc(m_hWnd, WM_CLOSE, 0, 0);
            }
            else
            {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        else
        {
            OnIdle();
            PollMonitorPower();
            UpdateAnalyticsHeartbeat();

            // Without a window, or a desktop that takes the frames, there
            // is nothing to draw into.
            if (m_bActive && m_bReady && m_hWnd && !IsDesktopLost())
            {
                // A failed render posts a close, yet the rest of this pass still runs.
                if (m_bRenderPending && FAILED(Render3DEnvironment()))
                {
                    PostClose();
                }
                // A lost device shows nothing: the next pass checks it again,
                // and Render3DEnvironment has already waited.
                if (!m_bFrameRendered)
                {
                    m_bRenderPending = true;
                }
                // A due moment that CanRender refuses is used up.
                else if (IsFrameDue() && CanRender())
                {
                    // A desktop that did not take the frame is searched
                    // again, as a lost window is (ReturnToDesktop).
                    if (FAILED(PresentFrame()))
                        DropDesktopPresenter();
                    m_bRenderPending = true;
                }
                else
                {
                    // With nothing due, m_bRenderPending is cleared so the next pass presents the
                    // frame already drawn, without drawing it again, once it is due.
                    SleepWithTimerResolution(1);
                    m_bRenderPending = false;
                }
                UpdateMonitorPowerOff();
            }
            else
            {
                // When nothing can be drawn, the loop polls only ten times a second.
                SleepWithTimerResolution(100);
            }
            UpdateSleepCountdown();
        }
        // With the monitor off, every pass sleeps half a second more, after messages too.
        if (m_Power.m_bMonitorOff)
            SleepWithTimerResolution(500);
    }
    // The exit code is the one given with WM_QUIT.
    return static_cast<int>(msg.wParam);
}

void CD3DApplication::UpdateAnalyticsHeartbeat()
{
    if (m_pAnalytics)
        SendAnalyticsHeartbeat(*m_pAnalytics, m_strAnalyticsPage, static_cast<float>(m_pFrameTimer->GetTime()),
                               m_fLastAnalyticsPing);
}

int CD3DApplication::RunTestingMode()
{
    m_pGlobalTimer->SetSpeed(kTestingFrameStep);
    // E.g. a first wait of 3 seconds gives 75 frames before the first shot.
    int64_t nFrames = static_cast<int64_t>(m_Testing.m_nTestFirstWait) * kTestingFramesPerSecond;
    for (int32_t nShot = 1; nShot <= m_Testing.m_nTestShots; ++nShot)
    {
        for (int64_t i = 0; i < nFrames; ++i)
        {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                // Quitting here returns 1 and skips Cleanup3DEnvironment.
                if (msg.message == WM_QUIT)
                    return 1;
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Render3DEnvironment();
            PresentFrame();
        }
        PresentFrame();
        PresentFrame();
        // %.2i pads the shot number: shot 1 gives "01", shot 12 gives "12".
        std::string name = FormatString("%s%.2i.jpg", GetAppName().c_str(), nShot);
        try
        {
            Screenshot(m_nCurMonitor, m_bMultiMonitorMode, m_pd3dDevice, nullptr, name.c_str());
        }
        catch (const std::exception& e)
        {
            // A failed screenshot is logged and the run goes on to the next shot.
            LogPrintf(&g_MainLog, "%s\n", e.what());
        }
        nFrames = static_cast<int64_t>(m_Testing.m_nTestNextWait) * kTestingFramesPerSecond;
    }
    Cleanup3DEnvironment();
    return 0;
}

HRESULT CD3DApplication::Render3DEnvironment()
{
    // Cleared first so that every early return reports that no frame was drawn.
    m_bFrameRendered = false;
    HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
    {
        // While the device is lost, the scene clock stops and success is returned so that Run
        // tries again.
        m_pGlobalTimer->Pause();
        SleepWithTimerResolution(100);
        return S_OK;
    }
    if (hr == D3DERR_DEVICENOTRESET)
    {
        // The device objects are restored this pass; drawing waits for the next one.
        RestoreDeviceObjects();
        return S_OK;
    }
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "TestCooperativeLevel FAILED: %s\n", GetD3DErrorName(hr));
        return hr;
    }

    m_pGlobalTimer->Update();
    if (m_bFrameMoving || m_bSingleStep)
    {
        hr = AdvanceFrame();
        if (FAILED(hr))
            return hr;
        // A single step is used up by one advance.
        m_bSingleStep = 0;
    }

    // A frame the desktop's render target does not take is not drawn: the
    // presenter is dropped and made again later, as after a frame it did
    // not show, and the wallpaper stays one (its tray, its end).
    if (FAILED(BindDesktopTarget()))
    {
        DropDesktopPresenter();
        return S_OK;
    }

    hr = Render();
    if (FAILED(hr))
        return hr;

    // The splash goes over the finished scene and counts as part of this frame.
    DrawSplash();
    m_bFrameRendered = true;
    OnFrameRendered();

    TFrameStatistics& statistics = GetFrameStatistics();
    ++statistics.nFrames;
    ++m_nRenderedFrames;
    double t = statistics.clock.GetTime();
    // E.g. 75 frames over 1.25 seconds gives a rate of 60.
    if (t - statistics.fLastTime > 1.0)
    {
        m_fFrameRate = static_cast<float>(statistics.nFrames / (t - statistics.fLastTime));
        statistics.fLastTime = t;
        statistics.nFrames = 0;
    }

    if (m_bFirstFrame)
    {
        // The start-up benchmark reads this line's time.
        LogPrintf(&g_MainLog, "First frame rendered\n");
        m_bFirstFrame = false;
        // The scene clock and frame timer start from the first visible frame, so start-up time is
        // not counted.
        m_pGlobalTimer->Resume();
        m_pFrameTimer->Reset(0.0f);
    }
    return S_OK;
}

void CD3DApplication::DrawSplash()
{
    if (m_Splash.m_fSplashFade < kSplashFadedIn)
    {
        // Alpha is 1 minus the fade: a fade of 0 gives an opaque splash, 0.5 gives half.
        m_Splash.m_SplashColor.a = 1.0f - m_Splash.m_fSplashFade;
        if (m_Splash.m_pSplashTarget && m_Splash.m_pSplashTarget->IsInitialised())
        {
            D3DVIEWPORT9 viewport = {};
            m_pd3dDevice->GetViewport(&viewport);
            m_pd3dDevice->BeginScene();
            RECT rc = {0, 0, static_cast<LONG>(viewport.Width - viewport.X),
                       static_cast<LONG>(viewport.Height - viewport.Y)};
            // GetTexture creates the target's texture when it has none yet.
            DXUtil::DrawTexturedRectAlpha(m_pd3dDevice, &rc, m_Splash.m_pSplashTarget->GetTexture(),
                                          static_cast<BYTE>(m_Splash.m_SplashColor.a * 255.0f), false, true,
                                          0xFFFFFFFF);
            m_pd3dDevice->EndScene();
        }
        else
        {
            // Without a splash target, a plain quad in the splash colour is blended over the
            // frame.
            DrawFadeQuad(m_pd3dDevice, m_Splash.m_SplashColor, static_cast<float>(m_BackBufferDesc.Width),
                         static_cast<float>(m_BackBufferDesc.Height));
        }
    }
    else if (m_Splash.m_pSplashTarget)
    {
        LogPrintf(&g_MainLog, "Deleting splash screen\n");
        delete m_Splash.m_pSplashTarget;
        m_Splash.m_pSplashTarget = nullptr;
    }
}

// Blends a pre-transformed quad of one colour over the given area, pushing and popping render
// states around the draw. Corners start at -1 so the quad reaches one pixel past the top-left
// edge.
void CD3DApplication::DrawFadeQuad(IDirect3DDevice9* pDevice, const D3DXCOLOR& color, float fWidth, float fHeight)
{
    struct TVertex
    {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
    };
    RenderDevice* pRenderDevice = GetRenderDevice();
    pRenderDevice->PushStates();
    pRenderDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pRenderDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pRenderDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pRenderDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    D3DCOLOR diffuse = static_cast<D3DCOLOR>(color);
    const TVertex vertices[4] = {
        {-1.0f, -1.0f, 0.0f, 1.0f, diffuse},
        {fWidth, -1.0f, 0.0f, 1.0f, diffuse},
        {fWidth, fHeight, 0.0f, 1.0f, diffuse},
        {-1.0f, fHeight, 0.0f, 1.0f, diffuse},
    };
    // Two triangles, 0-1-2 and 0-2-3, cover the four corners.
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};

    D3DVIEWPORT9 viewport = {0, 0, static_cast<DWORD>(fWidth), static_cast<DWORD>(fHeight), 0.0f, 1.0f};
    pDevice->SetViewport(&viewport);
    pRenderDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    pRenderDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pRenderDevice->SetRenderState(D3DRS_COLORVERTEX, TRUE);

    pDevice->BeginScene();
    pDevice->SetTexture(0, nullptr);
    pRenderDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pRenderDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pRenderDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pRenderDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Stages 1 and 2 are disabled so that only the diffuse colour from stage 0 reaches the target.
    for (DWORD stage = 1; stage <= 2; ++stage)
    {
        pRenderDevice->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pRenderDevice->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Null shaders make the fixed pipeline draw the XYZRHW vertices as given.
    pDevice->SetVertexShader(nullptr);
    pDevice->SetPixelShader(nullptr);
    pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices, sizeof(TVertex));
    pDevice->EndScene();
    pRenderDevice->PopStates();
}

bool CD3DApplication::IsFrameDue()
{
    // Hands the rate cap to the shared limiter, which decides from its own clock.
    return GetFrameRateLimiter().IsFrameDue(m_fMaxFrameRate);
}

bool CD3DApplication::CanRender()
{
    // Outside wallpaper mode, every due frame may be shown.
    if (!m_bWallpaperMode)
        return true;
    if (!m_Power.m_bMonitorOn)
        return false;
    BOOL bRunning = FALSE;
    // In wallpaper mode a running screensaver blocks presenting; if the query fails, it counts as
    // not running.
    return !(SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &bRunning, 0) && bRunning);
}

void CD3DApplication::SleepWithTimerResolution(DWORD dwMilliseconds)
{
    // The finer timer period covers only this sleep; each timeBeginPeriod is paired with its
    // timeEndPeriod.
    timeBeginPeriod(m_nTimerResolution);
    Sleep(dwMilliseconds);
    timeEndPeriod(m_nTimerResolution);
}
