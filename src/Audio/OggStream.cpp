/*
 * Streams an Ogg track into a DirectSoundStream ring on a worker thread. The public calls change
 * m_State under m_Lock and prime or stop the ring. Run watches the ring's free space and calls
 * Fill, which decodes one block into m_pData and copies it in. Init must come first to allocate
 * that block, then Open creates the reader and the ring and sizes the blocks, and Play wakes the
 * thread. Fill and ResetReader are only called with m_Lock held, and ten failed Fills in a row
 * make Run stop the track and exit.
 */
#include "OggStream.h"

#include "Audio/SoundDevice.h"
#include "DirectSoundStream.h"
#include "OggSoundRead.h"

#include "Platform/LogFile.h"

namespace
{
// kBlockBytes sizes both the m_pData block and the largest decode; a refill starts once more than
// kRefillFree bytes, room for two blocks, are free.
const DWORD kBlockBytes = 40960;
const DWORD kRefillFree = 81920;
const int kMaxFailures = 10;

// Holds m_Lock for the enclosing scope, so every early return releases it.
class CLockScope
{
public:
    explicit CLockScope(CRITICAL_SECTION& lock) : m_Lock(lock) { EnterCriticalSection(&m_Lock); }
    ~CLockScope() { LeaveCriticalSection(&m_Lock); }

private:
    CRITICAL_SECTION& m_Lock;
};

// States 2, 3 and 4 count as playing, so a finishing track (3) stays playing until its ring stops.
bool IsPlayingState(int state)
{
    return state == 2 || state == 3 || state == 4;
}
}

COggStream::COggStream()
{
    InitializeCriticalSection(&m_Lock);
}

COggStream::~COggStream()
{
    {
        CLockScope lock(m_Lock);
        if (m_pStream)
            m_pStream->Stop();
        if (m_pOggStream)
            m_pOggStream->Reset();
        // State 1 makes Run suspend instead of filling; the lock is given up before StopThread,
        // since Run takes it on every pass.
        m_State = 1;
    }
    // The thread ends before the reader, the ring and the block go.
    StopThread();
    if (m_pOggStream)
        m_pOggStream->Close();
    delete m_pOggStream;
    delete m_pStream;
    if (m_hData)
    {
        LocalUnlock(m_hData);
        LocalFree(m_hData);
    }
    DeleteCriticalSection(&m_Lock);
}

bool COggStream::Init()
{
    // The block is kBlockBytes, and m_dwBlockBytes is never set larger, so every Fill fits into
    // it.
    m_hData = LocalAlloc(LMEM_FIXED, kBlockBytes);
    if (!m_hData)
    {
        LogPrintf(&g_MainLog, "m_pOggStream->Init FAILED, LocalAlloc returned NULL\n");
        return false;
    }
    m_pData = static_cast<BYTE*>(LocalLock(m_hData));
    if (!m_pData)
    {
        LogPrintf(&g_MainLog, "m_pOggStream->Init FAILED, LocalLock returned NULL\n");
        return false;
    }
    // Only Init moves state 0 to 1; without it Fill refuses to run because m_pData is null.
    m_State = 1;
    return true;
}

bool COggStream::Open(WORD resourceId, const char* name)
{
    CLockScope lock(m_Lock);
    m_pOggStream = new COggSoundRead;
    const HRESULT hr = m_pOggStream->Open(resourceId, name);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pOggStream->Open %u %s FAILED: %x\n", static_cast<unsigned>(resourceId),
                  name ? name : "", static_cast<unsigned>(hr));
        delete m_pOggStream;
        m_pOggStream = nullptr;
        return false;
    }
    WAVEFORMATEX format;
    m_pOggStream->GetFormat(format);
    m_pStream = new DirectSoundStream;
    // Without a device or a ring, Open fails but keeps m_pOggStream and m_pStream as created.
    if (!g_pDS || !m_pStream->CreateBuffer(g_pDS, format))
        return false;
    const DWORD ring = m_pStream->GetBufferSize();
    m_dwBlockBytes = kBlockBytes;
    m_dwRefillFree = kRefillFree;
    // A ring under two refill sizes (163840 bytes) gets a quarter of itself as the block, rounded
    // down to whole frames, and twice that as the refill threshold. Example: 88200 bytes with
    // 4-byte frames give 22050 − 2 = 22048 bytes a block and 44096 as the threshold.
    if (ring < 2 * kRefillFree)
    {
        m_dwBlockBytes = ring / 4 - (ring / 4) % format.nBlockAlign;
        m_dwRefillFree = 2 * m_dwBlockBytes;
    }
    return true;
}

bool COggStream::ResetReader()
{
    const HRESULT hr = m_pOggStream->Reset();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pOggStream->Reset FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

bool COggStream::Fill()
{
    if (!m_pOggStream || !m_pStream || !m_pData)
        return false;
    // A block is only decoded when the ring has room for all of it; false here counts as a failure
    // in Run.
    if (m_pStream->GetAvailableSize() < m_dwBlockBytes)
        return false;
    // At the end of the data a single play turns to state 3 and gets silence; a looped play
    // rewinds and reads from the start within this same call, so no gap opens.
    if (m_pOggStream->GetRemaining() == 0)
    {
        if (m_State != 4)
        {
            m_State = 3;
            return m_pStream->AddSilence();
        }
        ResetReader();
    }
    UINT count = 0;
    const HRESULT hr = m_pOggStream->Read(m_dwBlockBytes, m_pData, &count);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "m_pOggStream->Read FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    // A zero read returns false without adding anything to the ring.
    if (count == 0)
        return false;
    return m_pStream->AddSoundData(m_pData, count);
}

bool COggStream::Play(bool bLooped)
{
    CLockScope lock(m_Lock);
    if (!m_pOggStream || !m_pStream)
        return false;
    // A paused ring still holds the old play's data.
    if (IsPlayingState(m_State) || m_State == 5 || m_State == 6)
    {
        // The old play is stopped and rewound before the new one is primed.
        m_pStream->Stop();
        ResetReader();
        m_State = 1;
    }
    // A second rewind covers the states that skipped the block above.
    ResetReader();
    m_State = bLooped ? 4 : 2;
    // Two blocks are primed before the ring starts; the second is skipped when the first already
    // reached the end (state 3).
    Fill();
    if (IsPlayingState(m_State) && m_State != 3)
        Fill();
    m_pStream->Play();
    // Wakes Run, which suspends itself while stopped.
    CThreadImpl::Resume();
    return true;
}

bool COggStream::Stop()
{
    CLockScope lock(m_Lock);
    if (m_pStream)
        m_pStream->Stop();
    if (m_pOggStream)
        ResetReader();
    m_State = 1;
    return true;
}

bool COggStream::Pause()
{
    CLockScope lock(m_Lock);
    if (m_pStream)
        m_pStream->Pause();
    // Looped play pauses to 6; any other state, stopped included, goes to 5.
    m_State = m_State == 4 ? 6 : 5;
    return true;
}

bool COggStream::Resume()
{
    CLockScope lock(m_Lock);
    CThreadImpl::Resume();
    if (m_pStream)
        m_pStream->Play();
    // Only 6 resumes looped play (4); any other state resumes as single play (2).
    m_State = m_State == 6 ? 4 : 2;
    return true;
}

bool COggStream::Reset()
{
    CLockScope lock(m_Lock);
    return m_pOggStream && ResetReader();
}

bool COggStream::IsPlaying()
{
    CLockScope lock(m_Lock);
    return IsPlayingState(m_State);
}

int COggStream::GetState()
{
    CLockScope lock(m_Lock);
    return m_State;
}

bool COggStream::SetVolume(unsigned percent)
{
    // Volume and mute go straight to the ring without taking m_Lock.
    return m_pStream && m_pStream->SetVolume(percent);
}

unsigned COggStream::GetVolume()
{
    return m_pStream ? m_pStream->GetVolume() : 0;
}

void COggStream::ToggleMute()
{
    if (m_pStream)
        m_pStream->ToggleMute();
}

float COggStream::GetPosition()
{
    CLockScope lock(m_Lock);
    return m_pOggStream ? m_pOggStream->GetPosition() : 0.0f;
}

float COggStream::GetDuration()
{
    CLockScope lock(m_Lock);
    return m_pOggStream ? m_pOggStream->GetDuration() : 0.0f;
}

DWORD COggStream::Run()
{
    // Returns 1 at once when Open made no reader.
    if (!m_pOggStream)
        return 1;
    // failures counts consecutive failed Fills; a successful Fill sets it back to 0.
    int failures = 0;
    while (failures < kMaxFailures)
    {
        const int state = GetState();
        // Stopped or paused: the thread suspends until Play or Resume wakes it, and a failed
        // Suspend ends it.
        if (state == 1 || state == 5 || state == 6)
        {
            if (!Suspend())
                return 0;
            continue;
        }
        // While finishing, or with at most m_dwRefillFree bytes free, Run only polls every 10 ms;
        // SleepUnlessStopped returning false ends the thread.
        if (state == 3 || m_pStream->GetAvailableSize() <= m_dwRefillFree)
        {
            if (!SleepUnlessStopped(10))
                return 0;
        }
        else
        {
            // Only while the data lasts: after the end one silence block is enough.
            while (m_pStream->GetAvailableSize() > m_dwRefillFree && failures < kMaxFailures &&
                   (GetState() == 2 || GetState() == 4))
            {
                bool filled;
                {
                    CLockScope lock(m_Lock);
                    // Fill runs under m_Lock, while the loop test reads the free space outside it
                    // and GetState takes the lock itself.
                    filled = Fill();
                }
                failures = filled ? 0 : failures + 1;
                // A ring that ran dry is restarted once more than m_dwRefillFree bytes of data are
                // queued again, counted as buffer size minus free space. Example with defaults:
                // three 40960-byte blocks make 122880, above 81920; two make exactly 81920, not
                // enough.
                if (m_pStream->HasRunDry() &&
                    m_pStream->GetBufferSize() - m_pStream->GetAvailableSize() > m_dwRefillFree)
                    m_pStream->Play();
            }
        }
        CLockScope lock(m_Lock);
        // A playing state whose ring has stopped becomes 1, unless the ring only ran dry while the
        // reader still has data; this is how a finishing track reaches stopped.
        if (IsPlayingState(m_State) && !m_pStream->IsPlaying())
        {
            const bool waitingForRefill = m_pOggStream->GetRemaining() > 0 && m_pStream->HasRunDry();
            if (!waitingForRefill)
                m_State = 1;
        }
    }
    // After ten failures in a row the track is stopped, rewound and set to state 1, and the thread
    // returns 0.
    LogPrintf(&g_MainLog, "OggStream::Run NumFails >= 10\n");
    CLockScope lock(m_Lock);
    m_pStream->Stop();
    ResetReader();
    m_State = 1;
    return 0;
}
