#pragma once
// Streams an Ogg Vorbis track into a DirectSoundStream ring from a thread of
// its own, once or looped. A looped track is fed across the end of its data
// without a gap; a track played once ends with 0.1 s of silence and reports
// IsPlaying until the ring has played out.
//
// States: 0 not initialised, 1 stopped, 2 playing once, 3 finishing,
// 4 playing looped, 5 paused, 6 paused while looping.
#include "ThreadImpl.h"

#include <windows.h>

class COggSoundRead;
class DirectSoundStream;

class COggStream : public CThreadImpl<COggStream, CThreadT<1>>
{
public:
    COggStream();
    ~COggStream() override;

    bool Init();
    bool Open(WORD resourceId, const char* name);
    bool Play(bool bLooped);
    bool Stop();
    bool Pause();
    bool Resume();
    bool Reset();
    bool IsPlaying();
    bool SetVolume(unsigned percent);
    unsigned GetVolume();
    void ToggleMute();
    float GetPosition();
    float GetDuration();
    DirectSoundStream* GetStream() const { return m_pStream; }
    int GetState();

    DWORD Run();

private:
    bool Fill();
    bool ResetReader();

    COggSoundRead* m_pOggStream = nullptr;
    DirectSoundStream* m_pStream = nullptr;
    BYTE* m_pData = nullptr;
    HLOCAL m_hData = nullptr;
    CRITICAL_SECTION m_Lock;
    int m_State = 0;
    // Decode block and the free space that starts a refill; smaller than
    // 40960 and 81920 bytes only for rings too small to hold two blocks.
    DWORD m_dwBlockBytes = 0;
    DWORD m_dwRefillFree = 0;
};
