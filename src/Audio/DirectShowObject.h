#pragma once
// A music file played through a DirectShow filter graph (RenderFile), with a
// worker thread that waits for the end of the stream and then rewinds for a
// loop or stops the graph. A file with video opens no window. Any interface
// the graph lacks only disables what it serves (volume, position, end).
//
// States: 0 not initialised, 1 stopped, 2 running, 3 paused.
#include "ThreadImpl.h"

#include <dshow.h>

class DirectShowObject : public CThreadImpl<DirectShowObject, CThreadT<1>>
{
public:
    DirectShowObject() = default;
    ~DirectShowObject() override;

    bool Init();
    bool Open(const char* fileName);
    bool Play(bool bLooped);
    bool Stop();
    bool Pause();
    bool Continue();
    bool Rewind();
    float GetPosition();
    float GetDuration();
    bool SetVolume(unsigned percent);
    unsigned GetVolume();
    void ToggleMute();
    bool IsPlaying() const { return m_State == 2; }
    bool HasMediaControl() const { return m_pMediaControl != nullptr; }
    bool HasGraph() const { return m_pGraphBuilder != nullptr; }
    bool IsMuted() const { return m_bMuted; }

    DWORD Run();

private:
    IGraphBuilder* m_pGraphBuilder = nullptr;
    IMediaControl* m_pMediaControl = nullptr;
    IMediaPosition* m_pMediaPosition = nullptr;
    IMediaEvent* m_pMediaEvent = nullptr;
    IBasicAudio* m_pBasicAudio = nullptr;
    unsigned m_SavedVolume = 0;
    bool m_bMuted = false;
    bool m_bLooped = false;
    volatile LONG m_State = 0;
};
