#pragma once
// A looping DirectSound buffer of three seconds used as a ring: data is
// appended at the write position, and a watcher thread stops the ring once
// the time since Play covers every byte written (measured by the clock, not
// the play cursor). The watcher and the writers share the ring's state under
// the ring's own lock.
#include "BufferSnapshot.h"
#include "ThreadImpl.h"

#include <dsound.h>

class DirectSoundStream : public CThreadImpl<DirectSoundStream, CThreadT<1>>
{
public:
    DirectSoundStream();
    ~DirectSoundStream() override;

    bool CreateBuffer(IDirectSound8* pDirectSound, const WAVEFORMATEX& format);
    bool Play();
    bool Stop();
    // Stops the ring where it is, keeping what was written; Play plays on from there.
    bool Pause();
    // While the sound device is closed: the ring's bytes and cursor are kept
    // in memory and its buffer released (a playing ring is paused first);
    // RecreateBuffer makes it again on the reopened device.
    bool ReleaseBuffer();
    bool RecreateBuffer(IDirectSound8* pDirectSound);
    // Free bytes of the ring; the whole ring when write position and play cursor meet.
    DWORD GetAvailableSize();
    bool AddSoundData(const BYTE* pData, DWORD count);
    // 0.1 s of silence.
    bool AddSilence();
    bool SetVolume(unsigned percent);
    unsigned GetVolume();
    void ToggleMute();
    bool GetFormat(WAVEFORMATEX& format);
    bool IsPlaying();
    bool HasRunDry();
    DWORD GetBufferSize() const { return m_Caps.dwBufferBytes; }
    DWORD GetTotalWritten();

    DWORD Run();

private:
    IDirectSoundBuffer* m_pSoundBuffer = nullptr;
    DSBCAPS m_Caps = {sizeof(DSBCAPS)};
    DSBUFFERDESC m_Desc = {sizeof(DSBUFFERDESC)};
    WAVEFORMATEX m_Format = {};
    DWORD m_dwWritePos = 0;
    unsigned m_SavedVolume = 0;
    bool m_bMuted = false;
    bool m_bEnded = false;
    DWORD m_dwTotalWritten = 0;
    DWORD m_dwPlayStart = 0;
    // Milliseconds played before a Pause.
    DWORD m_dwPlayedMs = 0;
    // 0 no buffer, 1 stopped, 2 playing, 3 paused.
    int m_State = 0;
    CBufferSnapshot m_Snapshot;
    CRITICAL_SECTION m_Lock;
};
