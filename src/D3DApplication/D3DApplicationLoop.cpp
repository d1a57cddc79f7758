#include "D3DApplication/D3DApplication.h"

#include "Utils/LogFile.h"

#include <mmsystem.h>

// Start-up, frame loop and window messages. Until the window and device
// exist the run starts and ends cleanly: Create records the instance and the
// timer resolution, Run has no window to serve.

HRESULT CD3DApplication::Create(HINSTANCE hInstance)
{
    g_hInstance = hInstance;
    TIMECAPS caps = {};
    if (timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR)
    {
        m_nTimerResolution = caps.wPeriodMin;
        LogPrintf(&g_MainLog, "Multimedia timer resolution: %u\n", m_nTimerResolution);
    }
    else
    {
        m_nTimerResolution = 0;
    }
    m_bReady = 1;
    return S_OK;
}

int CD3DApplication::Run()
{
    if (m_bTestingMode)
        return RunTestingMode();
    return 0;
}

int CD3DApplication::RunTestingMode()
{
    return 0;
}

LRESULT CD3DApplication::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

bool CD3DApplication::IsFrameDue()
{
    return true;
}

bool CD3DApplication::CanRender()
{
    return true;
}

void CD3DApplication::PollMonitorPower()
{
}
