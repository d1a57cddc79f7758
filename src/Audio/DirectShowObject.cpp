/*
 * Plays one music file through a DirectShow filter graph, with a worker thread (Run) that waits
 * for the end of the stream. Init creates the graph and queries its control, event, position and
 * audio interfaces, Open renders the file into that graph, and Play runs it and wakes the worker.
 * m_State is shared between the callers and the worker. Play and Continue set 2, Stop and the
 * worker's end handling set 1, and Pause sets 3. The worker suspends whenever the state is not 2.
 */
#include "DirectShowObject.h"

#include "Audio/SoundDevice.h"

#include "Platform/LogFile.h"
#include "Platform/SafeRelease.h"

#include <string>

namespace
{
// On failure the HRESULT is logged through the message's format and the out pointer is nulled. A
// missing interface therefore leaves its member null, and every method needing it returns early.
template <class T>
void Query(IGraphBuilder* pGraph, REFIID iid, T*& p, const char* message)
{
    const HRESULT hr = pGraph->QueryInterface(iid, reinterpret_cast<void**>(&p));
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, message, static_cast<unsigned>(hr));
        p = nullptr;
    }
}

// The worker looks at its stop request this often while it waits for the end.
const long kWaitSliceMs = 100;
}

// The graph is stopped and the thread ended before any interface is released, so the worker is no
// longer waiting on m_pMediaEvent when it goes away.
DirectShowObject::~DirectShowObject()
{
    if (m_State == 2)
        Stop();
    StopThread();
    SafeRelease(m_pBasicAudio);
    SafeRelease(m_pMediaPosition);
    SafeRelease(m_pMediaEvent);
    SafeRelease(m_pMediaControl);
    SafeRelease(m_pGraphBuilder);
    m_State = 0;
}

bool DirectShowObject::Init()
{
    // Any state but 0 means the graph already exists. A failed Init leaves state 0, so a later
    // call tries again.
    if (m_State != 0)
        return true;
    const HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                        reinterpret_cast<void**>(&m_pGraphBuilder));
    if (FAILED(hr))
    {
        m_pGraphBuilder = nullptr;
        LogPrintf(&g_MainLog, "CoCreateInstance(CLSID_FilterGraph) FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    // Each of these interfaces is optional. A failed query is logged and disables only its
    // feature, and Init still succeeds and moves to state 1.
    Query(m_pGraphBuilder, IID_IMediaControl, m_pMediaControl,
          "m_pGraphBuilder->QueryInterface(IID_IMediaControl) FAILED: %x\n");
    Query(m_pGraphBuilder, IID_IMediaEvent, m_pMediaEvent,
          "m_pGraphBuilder->QueryInterface(IID_IMediaEvent) FAILED: %x\n");
    Query(m_pGraphBuilder, IID_IMediaPosition, m_pMediaPosition,
          "m_pGraphBuilder->QueryInterface(IID_IMediaPosition) FAILED: %x\n");
    Query(m_pGraphBuilder, IID_IBasicAudio, m_pBasicAudio,
          "m_pGraphBuilder->QueryInterface(IID_IBasicAudio) FAILED: %x\n");
    m_State = 1;
    return true;
}

bool DirectShowObject::Open(const char* fileName)
{
    // Open needs the graph that Init creates.
    if (!m_pGraphBuilder)
        return false;
    // Sized from the name itself: paths of any length convert whole.
    const int length = MultiByteToWideChar(CP_ACP, 0, fileName, -1, nullptr, 0);
    // The first call's length includes the terminator. If the conversion fails (0), the buffer
    // still holds one character, so &wide[0] is valid and RenderFile receives an empty name.
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, fileName, -1, &wide[0], length);
    // RenderFile adds and connects the filters for the file inside the existing graph.
    const HRESULT hr = m_pGraphBuilder->RenderFile(wide.c_str(), nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pGraphBuilder->RenderFile FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    IVideoWindow* pVideoWindow = nullptr;
    // When the graph offers a video window, AutoShow is turned off so the window is never shown.
    if (SUCCEEDED(m_pGraphBuilder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pVideoWindow))))
    {
        pVideoWindow->put_AutoShow(OAFALSE);
        pVideoWindow->Release();
    }
    return true;
}

bool DirectShowObject::Play(bool bLooped)
{
    if (!m_pMediaControl)
        return false;
    // Play on a running graph first stops and rewinds it, so Play always starts from the
    // beginning.
    if (m_State == 2)
        Stop();
    const HRESULT hr = m_pMediaControl->Run();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pMediaControl->Run FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    // The state becomes 2 before Resume, so the woken worker sees a running track.
    m_bLooped = bLooped;
    m_State = 2;
    Resume();
    return true;
}

bool DirectShowObject::Stop()
{
    if (!m_pMediaControl)
        return false;
    // Stopping an already stopped graph succeeds without touching it.
    if (m_State == 1)
        return true;
    const HRESULT hr = m_pMediaControl->Stop();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    // Rewound while stopped, the graph starts at zero on its next Run.
    Rewind();
    // The worker sees the state and waits for the next Play.
    m_State = 1;
    return true;
}

bool DirectShowObject::Pause()
{
    if (!m_pMediaControl)
        return false;
    const HRESULT hr = m_pMediaControl->Pause();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pMediaControl->Pause FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    // State 3 makes the worker suspend. Continue then runs on from the paused position without
    // rewinding.
    m_State = 3;
    return true;
}

bool DirectShowObject::Continue()
{
    if (!m_pMediaControl)
        return false;
    const HRESULT hr = m_pMediaControl->Run();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pMediaControl->Run FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_State = 2;
    return true;
}

bool DirectShowObject::Rewind()
{
    if (!m_pMediaPosition)
        return false;
    const HRESULT hr = m_pMediaPosition->put_CurrentPosition(0.0);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pMediaPosition->put_CurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

// Position and duration are REFTIME seconds narrowed to float. A missing interface or a failed
// call reads as 0.
float DirectShowObject::GetPosition()
{
    REFTIME time = 0.0;
    if (!m_pMediaPosition)
        return 0.0f;
    const HRESULT hr = m_pMediaPosition->get_CurrentPosition(&time);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pMediaPosition->get_CurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        return 0.0f;
    }
    return static_cast<float>(time);
}

float DirectShowObject::GetDuration()
{
    REFTIME time = 0.0;
    if (!m_pMediaPosition)
        return 0.0f;
    const HRESULT hr = m_pMediaPosition->get_Duration(&time);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pMediaPosition->get_Duration FAILED: %x\n", static_cast<unsigned>(hr));
        return 0.0f;
    }
    return static_cast<float>(time);
}

bool DirectShowObject::SetVolume(unsigned percent)
{
    if (!m_pBasicAudio)
        return false;
    // While muted, the volume is only remembered, and ToggleMute applies it when unmuting.
    if (m_bMuted)
    {
        m_SavedVolume = percent;
        return true;
    }
    const HRESULT hr = m_pBasicAudio->put_Volume(PercentToDSVolume(percent));
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pBasicAudio->put_Volume FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

unsigned DirectShowObject::GetVolume()
{
    if (!m_pBasicAudio)
        return 0;
    long volume = 0;
    const HRESULT hr = m_pBasicAudio->get_Volume(&volume);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pBasicAudio->get_Volume FAILED: %x\n", static_cast<unsigned>(hr));
        return 0;
    }
    return DSVolumeToPercent(volume);
}

// Unmuting clears the flag before SetVolume so the saved value is applied instead of stored again.
// Muting saves the current percentage and sets the minimum volume. The flag is set even without an
// audio interface.
void DirectShowObject::ToggleMute()
{
    if (m_bMuted)
    {
        m_bMuted = false;
        SetVolume(m_SavedVolume);
        return;
    }
    if (m_pBasicAudio)
    {
        m_SavedVolume = GetVolume();
        const HRESULT hr = m_pBasicAudio->put_Volume(DSBVOLUME_MIN);
        if (FAILED(hr))
            LogPrintf(&g_MainLog, "m_pBasicAudio->put_Volume FAILED: %x\n", static_cast<unsigned>(hr));
    }
    m_bMuted = true;
}

// The worker loop's exit code is 1 when there is no event interface or a wait fails. It is 0 for a
// stop request or any completion other than EC_COMPLETE.
DWORD DirectShowObject::Run()
{
    if (!m_pMediaEvent)
        return 1;
    for (;;)
    {
        // A track stopped or paused waits here for the next Play. A Play on a
        // running track leaves one wake pending; it finds the track stopped
        // again and waits once more instead of ending the thread.
        if (m_State != 2)
        {
            if (!Suspend())
                return 0;
            continue;
        }
        long code = 0;
        // The wait lasts at most kWaitSliceMs. E_ABORT here means the slice ran out before the
        // end, so after the stop check the loop simply waits again.
        HRESULT hr = m_pMediaEvent->WaitForCompletion(kWaitSliceMs, &code);
        if (IsStopRequested())
            return 0;
        // A Pause or Stop made during the wait sends the loop back to suspend.
        if (m_State != 2 || hr == E_ABORT)
            continue;
        if (FAILED(hr))
        {
            LogPrintf(&g_MainLog, "m_pMediaEvent->WaitForCompletion FAILED: %x\n", static_cast<unsigned>(hr));
            return 1;
        }
        // Any other completion code ends the worker thread.
        if (code != EC_COMPLETE)
            return 0;
        if (m_bLooped && m_pMediaControl)
        {
            // A graph that reached its end plays again only after a stop:
            // rewound while stopped, it runs on from the start.
            m_pMediaControl->Stop();
            Rewind();
            hr = m_pMediaControl->Run();
            if (FAILED(hr))
                LogPrintf(&g_MainLog, "m_pMediaControl->Run FAILED: %x\n", static_cast<unsigned>(hr));
            continue;
        }
        // A track that does not loop is rewound. The graph is then stopped unless the caller has
        // already stopped it.
        if (m_pMediaPosition)
        {
            hr = m_pMediaPosition->put_CurrentPosition(0.0);
            if (FAILED(hr))
                LogPrintf(&g_MainLog, "m_pMediaPosition->put_CurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        }
        // Only a successful stop sets state 1, and the next pass then suspends until Play.
        if (m_pMediaControl && m_State != 1)
        {
            hr = m_pMediaControl->Stop();
            if (FAILED(hr))
            {
                LogPrintf(&g_MainLog, "m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(hr));
            }
            else
            {
                Rewind();
                m_State = 1;
            }
        }
    }
}
