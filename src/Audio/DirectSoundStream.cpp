/*
 * Streams PCM data through a DirectSound buffer used as a looping ring of about three seconds.
 * Callers write at m_dwWritePos with AddSoundData. A worker thread (Run) stops playback once the
 * time played covers every byte written. m_Lock guards the buffer pointer, the write position, the
 * counters and the state (1 stopped, 2 playing, 3 paused) shared with the worker. Critical
 * sections are re-entrant, so methods holding the lock call others that take it again.
 * CreateBuffer comes before the rest, and ReleaseBuffer and RecreateBuffer carry the ring across a
 * device restart through m_Snapshot.
 */
#include "DirectSoundStream.h"

#include "Audio/SoundDevice.h"

#include "Platform/LogFile.h"

#include <mmsystem.h>

#include <cstring>
#include <vector>

namespace
{
// Holds a critical section for one scope.
class CLockScope
{
public:
    explicit CLockScope(CRITICAL_SECTION& lock) : m_Lock(lock) { EnterCriticalSection(&m_Lock); }
    ~CLockScope() { LeaveCriticalSection(&m_Lock); }

private:
    CRITICAL_SECTION& m_Lock;
};
}

DirectSoundStream::DirectSoundStream()
{
    InitializeCriticalSection(&m_Lock);
}

DirectSoundStream::~DirectSoundStream()
{
    // The thread ends before the buffer is released, so Run no longer reads it.
    StopThread();
    if (m_pSoundBuffer)
        m_pSoundBuffer->Release();
    m_pSoundBuffer = nullptr;
    DeleteCriticalSection(&m_Lock);
}

bool DirectSoundStream::CreateBuffer(IDirectSound8* pDirectSound, const WAVEFORMATEX& format)
{
    if (!pDirectSound)
        return false;
    CLockScope lock(m_Lock);
    m_Format = format;
    m_Format.cbSize = 0;
    m_Desc = {};
    m_Desc.dwSize = sizeof(DSBUFFERDESC);
    m_Desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;
    // The ring holds three seconds of audio. At 176400 bytes per second (44100 Hz, 16-bit stereo)
    // that is 529200 bytes.
    m_Desc.dwBufferBytes = 3 * m_Format.nAvgBytesPerSec;
    m_Desc.lpwfxFormat = &m_Format;
    m_Desc.guid3DAlgorithm = GUID_NULL;
    HRESULT hr = pDirectSound->CreateSoundBuffer(&m_Desc, &m_pSoundBuffer, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "pDirectSound->CreateSoundBuffer FAILED: %x\n", static_cast<unsigned>(hr));
        m_pSoundBuffer = nullptr;
        return false;
    }
    // The size GetCaps reports, not the requested one, is the ring length used for every
    // wrap-around.
    m_Caps.dwSize = sizeof(DSBCAPS);
    hr = m_pSoundBuffer->GetCaps(&m_Caps);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->GetCaps FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_State = 1;
    return true;
}

bool DirectSoundStream::Play()
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer)
    {
        LogPrintf(&g_MainLog, "DirectSoundStream == Can't play!\n");
        return false;
    }
    // Looping playback over the fixed buffer is what makes it a ring that AddSoundData keeps
    // refilling ahead of the play cursor.
    const HRESULT hr = m_pSoundBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->Play FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_bEnded = false;
    // A paused ring plays on: the time played before counts towards what was written.
    m_dwPlayStart = timeGetTime() - (m_State == 3 ? m_dwPlayedMs : 0);
    m_State = 2;
    Resume();
    return true;
}

bool DirectSoundStream::Pause()
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer || m_State != 2)
        return false;
    const HRESULT hr = m_pSoundBuffer->Stop();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->Stop FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    // The time played so far is kept for the next Play to continue from.
    m_dwPlayedMs = timeGetTime() - m_dwPlayStart;
    m_State = 3;
    return true;
}

// Take's result is not checked. The buffer is released either way, and if Take failed,
// RecreateBuffer returns false because nothing was taken.
bool DirectSoundStream::ReleaseBuffer()
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer)
        return false;
    // No buffer may outlive the device: a ring still playing stops where it is.
    if (m_State == 2)
        Pause();
    m_Snapshot.Take(m_pSoundBuffer, "the music stream");
    m_pSoundBuffer->Release();
    m_pSoundBuffer = nullptr;
    return true;
}

bool DirectSoundStream::RecreateBuffer(IDirectSound8* pDirectSound)
{
    CLockScope lock(m_Lock);
    // This only works after ReleaseBuffer: a live buffer or no snapshot returns false. The write
    // position, counters and state are kept, so a stream paused by the release resumes with Play.
    if (m_pSoundBuffer || !m_Snapshot.IsTaken())
        return false;
    return SUCCEEDED(m_Snapshot.Restore(pDirectSound, &m_pSoundBuffer, nullptr));
}

bool DirectSoundStream::Stop()
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer || (m_State != 2 && m_State != 3))
        return false;
    HRESULT hr = m_pSoundBuffer->Stop();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->Stop FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    // Stop rewinds the ring and forgets what was written, so the next write and the play cursor
    // both start at offset 0.
    hr = m_pSoundBuffer->SetCurrentPosition(0);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "m_pSoundBuffer->SetCurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
    m_dwWritePos = 0;
    m_dwTotalWritten = 0;
    m_State = 1;
    return true;
}

// Free bytes are counted from the write position forward to the play cursor, going round the ring.
// For example, a 1000-byte ring with the write position at 800 and the play cursor at 200 gives
// 1000-600 = 400. Equal positions count as the whole ring.
DWORD DirectSoundStream::GetAvailableSize()
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer)
        return 0;
    DWORD play = 0;
    const HRESULT hr = m_pSoundBuffer->GetCurrentPosition(&play, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->GetCurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        return 0;
    }
    const DWORD size = m_Caps.dwBufferBytes;
    if (play < m_dwWritePos)
        return size - (m_dwWritePos - play);
    if (m_dwWritePos < play)
        return play - m_dwWritePos;
    return size;
}

bool DirectSoundStream::AddSoundData(const BYTE* pData, DWORD count)
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer || !pData || count == 0)
        return false;
    // GetAvailableSize takes the lock again, which the re-entrant critical section allows.
    if (count > GetAvailableSize())
    {
        LogPrintf(&g_MainLog, "DirectSoundStream::AddSoundData: GetAvailableSize() < dwSize\n");
        return false;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // At the end of the ring the lock comes back in two parts: p1/n1 up to the end and p2/n2 from
    // offset 0.
    HRESULT hr = m_pSoundBuffer->Lock(m_dwWritePos, count, &p1, &n1, &p2, &n2, 0);
    // A lost buffer is restored and locked once more. A second failure is logged below.
    if (hr == DSERR_BUFFERLOST)
    {
        m_pSoundBuffer->Restore();
        hr = m_pSoundBuffer->Lock(m_dwWritePos, count, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR);
    }
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->Lock FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    // For example, in a 1000-byte ring a write of 300 bytes at 900 gives n1 = 100 at offset 900
    // and n2 = 200 at offset 0. The remainder is capped by n2.
    std::memcpy(p1, pData, n1);
    if (p2 && n1 < count)
        std::memcpy(p2, pData + n1, count - n1 < n2 ? count - n1 : n2);
    hr = m_pSoundBuffer->Unlock(p1, n1, p2, n2);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "m_pSoundBuffer->Unlock FAILED: %x\n", static_cast<unsigned>(hr));
    // Continuing that example, 900 + 300 wraps the write position to 200. m_dwTotalWritten keeps
    // growing and is what Run compares with the bytes played.
    m_dwTotalWritten += count;
    m_dwWritePos = (m_dwWritePos + count) % m_Caps.dwBufferBytes;
    return true;
}

bool DirectSoundStream::AddSilence()
{
    // A tenth of a second of zero bytes, for example 17640 bytes at 176400 bytes per second.
    const DWORD count = static_cast<DWORD>(m_Format.nAvgBytesPerSec * 0.1);
    std::vector<BYTE> silence;
    try
    {
        silence.assign(count, 0);
    }
    catch (const std::bad_alloc&)
    {
        LogPrintf(&g_MainLog, "AddSilence::malloc FAILED\n");
        return false;
    }
    return AddSoundData(silence.data(), count);
}

bool DirectSoundStream::SetVolume(unsigned percent)
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer)
        return false;
    // While muted, the volume is only remembered, and ToggleMute applies it when unmuting.
    if (m_bMuted)
    {
        m_SavedVolume = percent;
        return true;
    }
    const HRESULT hr = m_pSoundBuffer->SetVolume(PercentToDSVolume(percent));
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->SetVolume FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

unsigned DirectSoundStream::GetVolume()
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer)
        return 0;
    LONG volume = 0;
    const HRESULT hr = m_pSoundBuffer->GetVolume(&volume);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->GetVolume FAILED: %x\n", static_cast<unsigned>(hr));
        return 0;
    }
    return DSVolumeToPercent(volume);
}

void DirectSoundStream::ToggleMute()
{
    CLockScope lock(m_Lock);
    if (!m_pSoundBuffer)
        return;
    if (m_bMuted)
    {
        // The flag is cleared first so SetVolume applies the saved value instead of storing it
        // again.
        m_bMuted = false;
        SetVolume(m_SavedVolume);
        return;
    }
    m_SavedVolume = GetVolume();
    const HRESULT hr = m_pSoundBuffer->SetVolume(DSBVOLUME_MIN);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "m_pSoundBuffer->SetVolume FAILED: %x\n", static_cast<unsigned>(hr));
    m_bMuted = true;
}

bool DirectSoundStream::GetFormat(WAVEFORMATEX& format)
{
    // The format is read back from the buffer itself rather than from m_Format.
    if (!m_pSoundBuffer)
        return false;
    const HRESULT hr = m_pSoundBuffer->GetFormat(&format, sizeof(WAVEFORMATEX), nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pSoundBuffer->GetFormat FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

bool DirectSoundStream::IsPlaying()
{
    CLockScope lock(m_Lock);
    return m_pSoundBuffer && m_State == 2;
}

// True once Run has stopped playback at the end of the written data and no Play has followed,
// since Play clears m_bEnded.
bool DirectSoundStream::HasRunDry()
{
    CLockScope lock(m_Lock);
    return m_bEnded && m_State != 2;
}

DWORD DirectSoundStream::GetTotalWritten()
{
    CLockScope lock(m_Lock);
    return m_dwTotalWritten;
}

// Returns 1 when no buffer exists at the start. Otherwise it checks every 50 ms until a stop
// request, and a format with 0 bytes per second never enters the loop.
DWORD DirectSoundStream::Run()
{
    if (!m_pSoundBuffer)
        return 1;
    while (m_Format.nAvgBytesPerSec != 0)
    {
        bool playing;
        {
            CLockScope lock(m_Lock);
            playing = m_pSoundBuffer && m_State == 2;
            if (playing)
            {
                // Bytes played are estimated from elapsed time, for example 2500 ms at 176400
                // bytes per second gives 441000. Once that reaches everything written, the stream
                // is marked ended and Stop resets the ring.
                const DWORD played = static_cast<DWORD>(m_Format.nAvgBytesPerSec *
                                                        static_cast<double>(timeGetTime() - m_dwPlayStart) * 0.001);
                if (!m_bEnded && played >= m_dwTotalWritten)
                {
                    m_bEnded = true;
                    Stop();
                }
            }
        }
        // When not playing, the worker waits for the Resume in Play. A false Suspend ends the
        // thread.
        if (!playing && !Suspend())
            return 0;
        // The buffer may be away for a while (the device closed): the next pass suspends.
        if (!SleepUnlessStopped(50))
            return 0;
    }
    return 0;
}
