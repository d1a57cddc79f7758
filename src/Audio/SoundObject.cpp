/*
 * Plays whole sounds from DirectSound static buffers. Load opens a wave or Ogg reader, creates a
 * buffer of the full decoded size, decodes everything into it in 100000-byte chunks while
 * reporting progress, and closes the reader. Each SoundObject enters a global registry when built
 * and leaves it when destroyed, so the static ...All calls reach every live sound for muting,
 * holding, updating, and releasing or rebuilding buffers through a CBufferSnapshot. Positions are
 * kept in game axes and swapped with SwapYZ for the device, and volume is kept as a percent mapped
 * through a minimum and maximum. Update replays repeats and follows an attached object.
 */
#include "Audio/SoundObject.h"

#include "Audio/SoundDevice.h"
#include "BufferSnapshot.h"
#include "OggSoundRead.h"
#include "WaveSoundRead.h"

#include "Platform/LogFile.h"
#include "Platform/SafeRelease.h"
#include "SceneGraph/Object.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Raw pointers to every live SoundObject in construction order; it owns none of them.
std::vector<SoundObject*> g_Registry;
// One handler for all sounds; null turns progress reports off.
SoundObject::CLoadingProgressHandler* g_pLoadingProgressHandler = nullptr;

// FillBuffer's decode chunk; CountLoadingSteps divides by the same size, so its count matches the
// progress reports.
const UINT kLoadChunkBytes = 100000;
// A buffer that stays lost after this many Restore calls is skipped.
const int kRestoreTries = 10;

// A closed reader of the kind; null for an unknown kind.
CSoundRead* NewReader(int readerKind)
{
    if (readerKind == SoundObject::READER_WAVE)
        return new CWaveSoundRead;
    if (readerKind == SoundObject::READER_OGG)
        return new COggSoundRead;
    return nullptr;
}
}

void SetSoundLoadingProgressHandler(SoundObject::CLoadingProgressHandler* pHandler)
{
    g_pLoadingProgressHandler = pHandler;
}

void SoundObject::SetLoadingProgressHandler(CLoadingProgressHandler* pHandler)
{
    SetSoundLoadingProgressHandler(pHandler);
}

const std::vector<SoundObject*>& SoundObject::GetRegistry()
{
    return g_Registry;
}

SoundObject::SoundObject()
{
    // Normal 3D mode, forced again on each buffer that is created.
    m_3DParams.dwMode = DS3DMODE_NORMAL;
    g_Registry.push_back(this);
}

SoundObject::~SoundObject()
{
    Release();
    // Removes every entry holding this pointer.
    g_Registry.erase(std::remove(g_Registry.begin(), g_Registry.end(), this), g_Registry.end());
}

void SoundObject::Release()
{
    delete m_pReader;
    m_pReader = nullptr;
    delete m_pSnapshot;
    m_pSnapshot = nullptr;
    // The 3D interface goes before the buffer it was queried from.
    SafeRelease(m_pDS3DBuffer);
    SafeRelease(m_pDSBuffer);
}

void SoundObject::ReleaseBuffer()
{
    if (!m_pDSBuffer)
        return;
    // The snapshot is made once and reused by later releases.
    if (!m_pSnapshot)
        m_pSnapshot = new CBufferSnapshot;
    // The device cannot close while a buffer lives: one that cannot be kept is lost (and logged).
    m_pSnapshot->Take(m_pDSBuffer, m_Name);
    SafeRelease(m_pDS3DBuffer);
    SafeRelease(m_pDSBuffer);
}

void SoundObject::RecreateBuffer()
{
    // Only a sound with no buffer and a snapshot holding data is rebuilt, onto the current g_pDS.
    if (m_pDSBuffer || !m_pSnapshot || !m_pSnapshot->IsTaken())
        return;
    // A failed restore leaves the sound without a buffer until the next try.
    if (FAILED(m_pSnapshot->Restore(g_pDS, &m_pDSBuffer, &m_pDS3DBuffer)))
        return;
    // A 3D buffer may report its volume with the distance attenuation: the
    // object's own volume is set again.
    if (m_bMuted)
        m_pDSBuffer->SetVolume(DSBVOLUME_MIN);
    else
        SetVolume(m_Volume);
}

HRESULT SoundObject::Load(WORD resourceId, const char* name, int readerKind, bool b3D, bool bFrequencyControl)
{
    if (!g_pDS)
    {
        LogPrintf(&g_MainLog, "  SoundObject error: No DirectSound interface\n");
        return E_FAIL;
    }
    // The buffer takes the reader's format and size, then FillBuffer decodes the whole sound into
    // it; a FillBuffer failure is not reported and the load still succeeds.
    const HRESULT hr = CreateStaticBuffer(resourceId, name, readerKind, b3D, bFrequencyControl);
    if (FAILED(hr))
        return hr;
    FillBuffer();
    // The reader is closed but stays allocated until Release.
    m_pReader->Close();
    // Without a name the sound is named by its number, for example "Sound id 12".
    if (name && *name)
    {
        m_Name = name;
    }
    else
    {
        char text[32];
        std::snprintf(text, sizeof(text), "Sound id %u", static_cast<unsigned>(resourceId));
        m_Name = text;
    }
    return S_OK;
}

unsigned SoundObject::CountLoadingSteps(WORD resourceId, const char* name, int readerKind)
{
    const std::unique_ptr<CSoundRead> pReader(NewReader(readerKind));
    if (!pReader || FAILED(pReader->Open(resourceId, name)))
        return 0;
    const DWORD size = pReader->GetSize();
    pReader->Close();
    // Rounds up: 250000 bytes give 3 steps and 0 bytes give 0; an unknown kind or a failed Open
    // also gives 0.
    return static_cast<unsigned>((size + kLoadChunkBytes - 1) / kLoadChunkBytes);
}

HRESULT SoundObject::CreateStaticBuffer(WORD resourceId, const char* name, int readerKind, bool b3D,
                                        bool bFrequencyControl)
{
    // The listener is required as well, even for a 2D sound.
    if (!g_pDS || !g_pDSListener)
    {
        LogPrintf(&g_MainLog, "  SoundObject::CreateStaticBuffer error: No DirectSoundListener interface\n");
        return E_FAIL;
    }
    // Any earlier reader, snapshot and buffers are dropped, so loading again replaces the sound.
    Release();
    m_pReader = NewReader(readerKind);
    if (!m_pReader)
        return E_FAIL;
    HRESULT hr = m_pReader->Open(resourceId, name);
    if (FAILED(hr))
        return hr;

    WAVEFORMATEX format;
    m_pReader->GetFormat(format);
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    // GLOBALFOCUS keeps the buffer audible while another window has the focus; 3D and frequency
    // control are added only on request.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    if (b3D)
        desc.dwFlags |= DSBCAPS_CTRL3D;
    if (bFrequencyControl)
        desc.dwFlags |= DSBCAPS_CTRLFREQUENCY;
    // A static buffer holding the whole decoded sound.
    desc.dwBufferBytes = m_pReader->GetSize();
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = GUID_NULL;
    hr = g_pDS->CreateSoundBuffer(&desc, &m_pDSBuffer, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  SoundObject::CreateStaticBuffer error: g_pDS->CreateSoundBuffer for %s returned %s\n",
                  m_Name.c_str(), GetSoundErrorName(hr));
        m_pDSBuffer = nullptr;
        return hr;
    }
    m_dwBufferBytes = desc.dwBufferBytes;
    // Seconds, or 0 for a format without a byte rate. Example: 1764000 bytes at 176400 a second
    // give 10 s.
    m_fDuration = format.nAvgBytesPerSec ? static_cast<float>(m_dwBufferBytes) / format.nAvgBytesPerSec : 0.0f;
    m_pDSBuffer->GetFrequency(&m_dwFrequency);

    if (b3D)
    {
        // DS_NO_VIRTUALIZATION is a success code, so it passed the FAILED test above and is only
        // logged.
        if (hr == DS_NO_VIRTUALIZATION)
            LogPrintf(&g_MainLog,
                      "  SoundObject::CreateStaticBuffer warning: CreateSoundBuffer returned DS_NO_VIRTUALIZATION\n");
        hr = m_pDSBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&m_pDS3DBuffer));
        if (FAILED(hr))
        {
            LogPrintf(&g_MainLog, "  SoundObject::CreateStaticBuffer error: QueryInterface for %s returned %s\n",
                      m_Name.c_str(), GetSoundErrorName(hr));
            m_pDS3DBuffer = nullptr;
            return hr;
        }
        // The defaults are read, the mode set to normal and the set written back; failures at this
        // point are logged and the load goes on.
        m_3DParams.dwSize = sizeof(DS3DBUFFER);
        hr = m_pDS3DBuffer->GetAllParameters(&m_3DParams);
        if (FAILED(hr))
            LogPrintf(&g_MainLog, "  SoundObject::CreateStaticBuffer error: GetAllParameters for %s returned %s\n",
                      m_Name.c_str(), GetSoundErrorName(hr));
        m_3DParams.dwMode = DS3DMODE_NORMAL;
        hr = m_pDS3DBuffer->SetAllParameters(&m_3DParams, DS3D_IMMEDIATE);
        if (FAILED(hr))
            LogPrintf(&g_MainLog, "  SoundObject::CreateStaticBuffer error: SetAllParameters for %s returned %s\n",
                      m_Name.c_str(), GetSoundErrorName(hr));
    }
    return S_OK;
}

HRESULT SoundObject::FillBuffer()
{
    if (!m_pReader || !m_pDSBuffer)
        return E_FAIL;
    const DWORD size = m_pReader->GetSize();
    // The vector starts zeroed, so bytes past a short read stay 0.
    std::vector<BYTE> block(size);
    DWORD done = 0;
    while (done < size)
    {
        const UINT wanted = std::min<DWORD>(kLoadChunkBytes, size - done);
        UINT read = 0;
        const HRESULT hr = m_pReader->Read(wanted, block.data() + done, &read);
        if (FAILED(hr))
            return hr;
        // One report per Read with arguments 0, 0, including the final zero-byte read.
        if (g_pLoadingProgressHandler)
            g_pLoadingProgressHandler->OnLoadingProgress(0, 0);
        // A reader that delivers less than it announced leaves the rest silent.
        if (read == 0)
            break;
        done += read;
    }
    // The reader is rewound so a later FillBuffer reads from the start.
    m_pReader->Reset();
    void* pLocked = nullptr;
    DWORD lockedBytes = 0;
    const HRESULT hr = m_pDSBuffer->Lock(0, m_dwBufferBytes, &pLocked, &lockedBytes, nullptr, nullptr, 0);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  SoundObject::FillBuffer error: m_pDSBuffer->Lock for %s returned %s\n", m_Name.c_str(),
                  GetSoundErrorName(hr));
        return hr;
    }
    // Copies no more than both the lock and the decoded size allow.
    std::copy(block.begin(), block.begin() + std::min<DWORD>(lockedBytes, size), static_cast<BYTE*>(pLocked));
    m_pDSBuffer->Unlock(pLocked, lockedBytes, nullptr, 0);
    return S_OK;
}

HRESULT SoundObject::RestoreBuffers()
{
    // m_pDSBuffer must be set here; StartPlaying checks it before calling.
    DWORD status = 0;
    HRESULT hr = m_pDSBuffer->GetStatus(&status);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  SoundObject::RestoreBuffers error: m_pDSBuffer->GetStatus for %s returned %s\n",
                  m_Name.c_str(), GetSoundErrorName(hr));
        return hr;
    }
    // A buffer that is not lost is left alone.
    if (!(status & DSBSTATUS_BUFFERLOST))
        return S_OK;
    // At most kRestoreTries Restore calls; a failure with DSERR_BUFFERLOST waits 10 ms before the
    // next call, other failures retry at once.
    for (int tries = 0;; ++tries)
    {
        hr = m_pDSBuffer->Restore();
        if (SUCCEEDED(hr))
            break;
        if (tries + 1 >= kRestoreTries)
        {
            LogPrintf(&g_MainLog, "  SoundObject::RestoreBuffers error: m_pDSBuffer->Restore for %s returned %s\n",
                      m_Name.c_str(), GetSoundErrorName(hr));
            return hr;
        }
        if (hr == DSERR_BUFFERLOST)
            Sleep(10);
    }
    // A restored buffer's memory has to be written again, so the whole sound is decoded anew.
    return FillBuffer();
}

HRESULT SoundObject::StartPlaying(bool bLooped, const char* messagePrefix)
{
    // Any hold is dropped, so ResumeAll will not replay this sound.
    m_bHeld = false;
    if (!m_pDSBuffer)
        return E_FAIL;
    HRESULT hr = RestoreBuffers();
    if (FAILED(hr))
        return hr;
    DWORD status = 0;
    hr = m_pDSBuffer->GetStatus(&status);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  SoundObject::%s error: m_pDSBuffer->GetStatus for %s returned %s\n", messagePrefix,
                  m_Name.c_str(), GetSoundErrorName(hr));
        return hr;
    }
    // A playing 3D sound starts again; a playing 2D sound cannot seek and plays on.
    if (status & DSBSTATUS_PLAYING)
    {
        // The running play keeps its looping flag, and S_OK is returned even when the seek fails.
        SetPlayPosition(0.0f);
        return S_OK;
    }
    return m_pDSBuffer->Play(0, 0, bLooped ? DSBPLAY_LOOPING : 0);
}

HRESULT SoundObject::PlayBuffer(bool bLooped)
{
    const HRESULT hr = StartPlaying(bLooped, "PlayBuffer");
    if (FAILED(hr))
        return hr;
    // One pass: Update drops m_nRepeat to 0 when it ends.
    m_nRepeat = 1;
    m_bLooped = bLooped;
    return S_OK;
}

HRESULT SoundObject::PlayBufferRepeated(unsigned count)
{
    const HRESULT hr = StartPlaying(false, "PlayBuffer");
    if (FAILED(hr))
        return hr;
    // Update counts the passes down and replays while any remain. Example: 3 plays once, then
    // replays with 2 and 1 after each stop, three plays in all; 0 and 1 both play once.
    m_nRepeat = count;
    m_bLooped = false;
    return S_OK;
}

HRESULT SoundObject::Stop()
{
    m_bHeld = false;
    if (!m_pDSBuffer)
        return E_FAIL;
    const HRESULT hr = m_pDSBuffer->Stop();
    if (FAILED(hr))
        return hr;
    // Stop leaves the cursor where it was, so it is moved back to the start.
    return m_pDSBuffer->SetCurrentPosition(0);
}

bool SoundObject::IsPlaying()
{
    if (!m_pDSBuffer)
        return false;
    DWORD status = 0;
    return SUCCEEDED(m_pDSBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

HRESULT SoundObject::SetPlayPosition(float fSeconds)
{
    // Only a 3D sound accepts a time, and only one before the end, which NaN fails too. The byte
    // offset is time / duration × size: 2.5 s of 10 s in 1764000 bytes gives 441000.
    if (!m_pDS3DBuffer || !(fSeconds < m_fDuration))
        return E_FAIL;
    return m_pDSBuffer->SetCurrentPosition(static_cast<DWORD>(fSeconds / m_fDuration * m_dwBufferBytes));
}

float SoundObject::GetPlayPosition()
{
    DWORD cursor = 0;
    // -1 marks a 2D sound, a failed read or an empty buffer.
    if (!m_pDS3DBuffer || FAILED(m_pDSBuffer->GetCurrentPosition(&cursor, nullptr)) || m_dwBufferBytes == 0)
        return -1.0f;
    return static_cast<float>(cursor) / m_dwBufferBytes * m_fDuration;
}

HRESULT SoundObject::SetVolume(unsigned percent)
{
    // The requested percent is kept even with no buffer or while muted, so unmuting and
    // RecreateBuffer apply it again.
    m_Volume = percent;
    if (!m_pDSBuffer)
        return E_FAIL;
    // A range other than 0 to 100 maps the percent linearly into it, truncating. Example: with 20
    // to 80, 50% gives 50 × 0.6 + 20 = 50, 100% gives 80 and 0% gives 20.
    if (m_MinVolume != 0 || m_MaxVolume != 100)
        percent =
            static_cast<unsigned>(static_cast<float>(percent) * 0.01f * static_cast<float>(m_MaxVolume - m_MinVolume) +
                                  static_cast<float>(m_MinVolume));
    // While muted the buffer stays at DSBVOLUME_MIN and E_FAIL is returned.
    if (m_bMuted)
        return E_FAIL;
    const HRESULT hr = m_pDSBuffer->SetVolume(PercentToDSVolume(percent));
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  SoundObject::SetVolume error: SetVolume for %s returned %s\n", m_Name.c_str(),
                  GetSoundErrorName(hr));
    return hr;
}

unsigned SoundObject::GetVolume()
{
    if (!m_pDSBuffer)
        return 0;
    LONG volume = 0;
    const HRESULT hr = m_pDSBuffer->GetVolume(&volume);
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "  SoundObject::GetVolume error: GetVolume for %s returned %s\n", m_Name.c_str(),
                  GetSoundErrorName(hr));
        return 0;
    }
    // Read back from the buffer, so this is the mapped volume: range 20 to 80 with 100% set gives
    // -485 and so 80; a muted sound gives 0.
    return DSVolumeToPercent(volume);
}

void SoundObject::SetMaxVolume(unsigned percent)
{
    // Resets the floor to 0 and applies the stored percent under the new ceiling at once.
    m_MinVolume = 0;
    m_MaxVolume = percent;
    SetVolume(m_Volume);
}

void SoundObject::SetVolumeRange(unsigned minimum, unsigned maximum)
{
    m_MinVolume = minimum;
    // Takes effect at the next SetVolume; the buffer's current volume stays.
    m_MaxVolume = maximum;
}

HRESULT SoundObject::ToggleMute()
{
    if (m_bMuted)
    {
        m_bMuted = false;
        return SetVolume(m_Volume);
    }
    if (m_pDSBuffer)
        m_pDSBuffer->SetVolume(DSBVOLUME_MIN);
    // The flag is set even without a buffer, so a rebuilt buffer starts muted.
    m_bMuted = true;
    return S_OK;
}

void SoundObject::ToggleMuteAll()
{
    // Each sound flips on its own, so sounds that were muted become audible.
    for (SoundObject* sound : g_Registry)
        sound->ToggleMute();
}

void SoundObject::HoldAll()
{
    // Stops without rewinding, so ResumeAll carries on from the same place; a sound already held
    // is not stopped twice.
    for (SoundObject* sound : g_Registry)
        if (!sound->m_bHeld && sound->IsPlaying() && SUCCEEDED(sound->m_pDSBuffer->Stop()))
            sound->m_bHeld = true;
}

void SoundObject::ResumeAll()
{
    for (SoundObject* sound : g_Registry)
    {
        if (!sound->m_bHeld)
            continue;
        sound->m_bHeld = false;
        // Plays again with the looping flag of its last PlayBuffer call.
        if (sound->m_pDSBuffer)
            sound->m_pDSBuffer->Play(0, 0, sound->m_bLooped ? DSBPLAY_LOOPING : 0);
    }
}

void SoundObject::ReleaseAllBuffers()
{
    // Pairs with RecreateAllBuffers: the snapshots taken here are what RecreateBuffer restores.
    for (SoundObject* sound : g_Registry)
        sound->ReleaseBuffer();
}

void SoundObject::RecreateAllBuffers()
{
    for (SoundObject* sound : g_Registry)
        sound->RecreateBuffer();
}

void SoundObject::UpdateAll()
{
    for (SoundObject* sound : g_Registry)
        sound->Update();
}

void SoundObject::UpdateAllPositions()
{
    for (SoundObject* sound : g_Registry)
        sound->UpdatePosition();
}

SoundObject* SoundObject::FindByObject(const Object* pObject)
{
    // The first match wins; a null pObject matches the first sound attached to nothing.
    for (SoundObject* sound : g_Registry)
        if (sound->m_pAttachedObject == pObject)
            return sound;
    return nullptr;
}

void SoundObject::AttachTo(Object* pObject)
{
    // A null object is ignored, so this cannot detach a sound.
    if (!pObject)
        return;
    m_pAttachedObject = pObject;
    // Update moves the sound to the object at once and also runs its repeat check.
    Update();
}

void SoundObject::ApplyPosition()
{
    // A 2D sound only keeps m_Position.
    if (m_pDS3DBuffer)
    {
        const D3DVECTOR v = SwapYZ(m_Position);
        m_pDS3DBuffer->SetPosition(v.x, v.y, v.z, DS3D_IMMEDIATE);
    }
}

void SoundObject::UpdatePosition()
{
    // The attached object's world position replaces m_Position on every call.
    if (m_pAttachedObject)
        m_Position = m_pAttachedObject->GetWorldPosition();
    ApplyPosition();
}

void SoundObject::Update()
{
    // A held sound is not over: its repeats wait for it.
    if (m_bHeld)
        return;
    if (m_pAttachedObject)
        UpdatePosition();
    // A stopped sound with passes left uses one up, and plays again only if more remain.
    if (m_nRepeat != 0 && !IsPlaying())
    {
        --m_nRepeat;
        if (m_nRepeat != 0)
            PlayBufferRepeated(m_nRepeat);
    }
}

void SoundObject::SetPosition(float x, float y, float z)
{
    m_Position = D3DVECTOR{x, y, z};
    ApplyPosition();
}

HRESULT SoundObject::ApplyDistances()
{
    // The distances go into m_3DParams even without a 3D buffer; the whole set, position and
    // velocity included, is then written to the buffer.
    m_3DParams.flMaxDistance = m_fMaxDistance;
    m_3DParams.flMinDistance = m_fMinDistance;
    if (!m_pDS3DBuffer)
        return E_FAIL;
    const HRESULT hr = m_pDS3DBuffer->SetAllParameters(&m_3DParams, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  SoundObject::SetObjectProperties error: SetAllParameters for %s returned %s\n",
                  m_Name.c_str(), GetSoundErrorName(hr));
    return hr;
}

HRESULT SoundObject::SetObjectProperties(float fMinDistance, float fMaxDistance)
{
    if (m_pDS3DBuffer)
    {
        // Position and velocity are read back first, so writing the whole set does not put older
        // cached values back.
        m_pDS3DBuffer->GetPosition(&m_3DParams.vPosition);
        m_pDS3DBuffer->GetVelocity(&m_3DParams.vVelocity);
    }
    m_fMaxDistance = fMaxDistance;
    // A minimum distance below FLT_EPSILON, zero or negative included, is raised to it.
    m_fMinDistance = std::max(fMinDistance, FLT_EPSILON);
    return ApplyDistances();
}

HRESULT SoundObject::SetObjectProperties(const D3DVECTOR& position, const D3DVECTOR& velocity, float fMinDistance,
                                         float fMaxDistance)
{
    // The position is kept in game axes for ApplyPosition, and the cached pair is converted for
    // the device.
    m_Position = position;
    m_3DParams.vPosition = SwapYZ(position);
    m_3DParams.vVelocity = SwapYZ(velocity);
    m_fMaxDistance = fMaxDistance;
    m_fMinDistance = std::max(fMinDistance, FLT_EPSILON);
    return ApplyDistances();
}

HRESULT SoundObject::SetObjectProperties(const DS3DBUFFER& params)
{
    // Only the two distances are taken from params; its other fields are ignored.
    m_fMaxDistance = params.flMaxDistance;
    m_fMinDistance = std::max(params.flMinDistance, FLT_EPSILON);
    return ApplyDistances();
}

HRESULT SoundObject::Get3DParameters(DS3DBUFFER& params)
{
    if (!m_pDS3DBuffer)
        return E_FAIL;
    params.dwSize = sizeof(DS3DBUFFER);
    // Returned in DirectSound axes, with no swap, unlike GetPosition and GetVelocity.
    return m_pDS3DBuffer->GetAllParameters(&params);
}

void SoundObject::GetDistances(float& fMinDistance, float& fMaxDistance) const
{
    fMinDistance = m_fMinDistance;
    fMaxDistance = m_fMaxDistance;
}

HRESULT SoundObject::SetConeAngles(DWORD inside, DWORD outside)
{
    if (!m_pDS3DBuffer)
        return E_FAIL;
    return m_pDS3DBuffer->SetConeAngles(inside, outside, DS3D_IMMEDIATE);
}

D3DVECTOR SoundObject::GetPosition()
{
    D3DVECTOR v = {};
    if (m_pDS3DBuffer)
        m_pDS3DBuffer->GetPosition(&v);
    // A 2D sound gives the zero vector; this is the device's position, not m_Position.
    return SwapYZ(v);
}

void SoundObject::SetVelocity(const D3DVECTOR& velocity)
{
    if (!m_pDS3DBuffer)
        return;
    const D3DVECTOR v = SwapYZ(velocity);
    m_pDS3DBuffer->SetVelocity(v.x, v.y, v.z, DS3D_IMMEDIATE);
}

D3DVECTOR SoundObject::GetVelocity()
{
    D3DVECTOR v = {};
    if (m_pDS3DBuffer)
        m_pDS3DBuffer->GetVelocity(&v);
    return SwapYZ(v);
}

HRESULT SoundObject::SetFrequency(DWORD frequency)
{
    if (!m_pDSBuffer)
        return E_FAIL;
    DWORD minimum = 0, maximum = 0;
    GetSoundDeviceRateRange(minimum, maximum);
    // Clamped to the rate range cached in InitDirectSound; with no cached caps the maximum is 0
    // and no clamp applies.
    if (maximum > 0)
        frequency = std::clamp(frequency, minimum, maximum);
    return m_pDSBuffer->SetFrequency(frequency);
}

DWORD SoundObject::GetFrequency()
{
    DWORD frequency = 0;
    if (m_pDSBuffer)
        m_pDSBuffer->GetFrequency(&frequency);
    // 0 without a buffer.
    return frequency;
}

DSBCAPS SoundObject::GetCaps()
{
    DSBCAPS caps = {};
    caps.dwSize = sizeof(DSBCAPS);
    if (m_pDSBuffer)
        m_pDSBuffer->GetCaps(&caps);
    // Without a buffer only dwSize is set, so the flags read 0.
    return caps;
}

bool SoundObject::IsInSoftware()
{
    if (!m_pDSBuffer)
        return false;
    // Software means the caps lack DSBCAPS_LOCHARDWARE; a sound with no buffer counts as not in
    // software.
    return !(GetCaps().dwFlags & DSBCAPS_LOCHARDWARE);
}
