/*
 * Copies a DirectSound secondary buffer's creation flags, format, play cursor, volume, frequency,
 * 3D parameters and sample bytes into CBufferSnapshot fields, then builds a fresh buffer from them
 * on another device. Take reads these in a fixed order and sets m_bTaken only after every required
 * step succeeds, and Restore refuses to run until then. On success Restore clears m_bTaken and
 * frees the sample memory, so each snapshot feeds a single restore.
 */
#include "BufferSnapshot.h"

#include "Audio/SoundDevice.h"

#include "Platform/LogFile.h"
#include "Platform/SafeRelease.h"

#include <algorithm>
#include <cstring>

namespace
{
// Returns the result unchanged so a call can be wrapped inline. Only a failure writes a log line
// naming the call, the snapshot's name and the error.
HRESULT Logged(HRESULT hr, const char* pszCall, const std::string& name)
{
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "  CBufferSnapshot error: %s for %s returned %s\n", pszCall, name.c_str(),
                  GetSoundErrorName(hr));
    return hr;
}

// Where the buffer lives is the device's choice, made again for the new one.
const DWORD kPlacementFlags = DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCDEFER;
}

HRESULT CBufferSnapshot::Take(IDirectSoundBuffer* pBuffer, const std::string& name)
{
    // Cleared first, so a Take that fails partway leaves a snapshot that Restore rejects rather
    // than one mixing old and new fields.
    m_bTaken = false;
    m_Name = name;
    DSBCAPS caps = {};
    caps.dwSize = sizeof(DSBCAPS);
    HRESULT hr = Logged(pBuffer->GetCaps(&caps), "GetCaps", m_Name);
    if (FAILED(hr))
        return hr;
    // Apart from the placement bits, the buffer's own flags become the creation flags Restore
    // passes to CreateSoundBuffer.
    m_dwFlags = caps.dwFlags & ~kPlacementFlags;
    hr = Logged(pBuffer->GetFormat(&m_Format, sizeof(m_Format), nullptr), "GetFormat", m_Name);
    if (FAILED(hr))
        return hr;
    // Only sizeof(m_Format) bytes were read, so cbSize is zeroed to describe no extra format bytes
    // beyond the struct.
    m_Format.cbSize = 0;
    hr = Logged(pBuffer->GetCurrentPosition(&m_dwCursor, nullptr), "GetCurrentPosition", m_Name);
    if (FAILED(hr))
        return hr;
    // A volume that can't be read drops the volume control, so Restore neither creates the buffer
    // with it nor sets a volume.
    if ((m_dwFlags & DSBCAPS_CTRLVOLUME) && FAILED(Logged(pBuffer->GetVolume(&m_Volume), "GetVolume", m_Name)))
        m_dwFlags &= ~DSBCAPS_CTRLVOLUME;
    // A 3D buffer may report its volume with the distance's attenuation,
    // below the range a new buffer takes.
    m_Volume = std::clamp<LONG>(m_Volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
    // A frequency of 0 means none was saved, and Restore sets the frequency only when this is
    // nonzero.
    if ((m_dwFlags & DSBCAPS_CTRLFREQUENCY) &&
        FAILED(Logged(pBuffer->GetFrequency(&m_dwFrequency), "GetFrequency", m_Name)))
        m_dwFrequency = 0;
    if (m_dwFlags & DSBCAPS_CTRL3D)
    {
        IDirectSound3DBuffer* p3D = nullptr;
        hr = Logged(pBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3D)), "QueryInterface",
                    m_Name);
        // The 3D parameters are required for a 3D buffer, so a failure here ends Take without a
        // snapshot.
        if (FAILED(hr))
            return hr;
        m_3DParams.dwSize = sizeof(DS3DBUFFER);
        hr = Logged(p3D->GetAllParameters(&m_3DParams), "GetAllParameters", m_Name);
        p3D->Release();
        if (FAILED(hr))
            return hr;
    }
    void* pLocked = nullptr;
    DWORD dwLocked = 0;
    // With DSBLOCK_ENTIREBUFFER the offset and size are ignored and the whole buffer comes back in
    // the first pointer, so one copy takes every sample byte.
    hr = Logged(pBuffer->Lock(0, 0, &pLocked, &dwLocked, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), "Lock", m_Name);
    if (FAILED(hr))
        return hr;
    m_Samples.assign(static_cast<const BYTE*>(pLocked), static_cast<const BYTE*>(pLocked) + dwLocked);
    pBuffer->Unlock(pLocked, dwLocked, nullptr, 0);
    m_bTaken = true;
    return S_OK;
}

HRESULT CBufferSnapshot::Restore(IDirectSound8* pDirectSound, IDirectSoundBuffer** ppBuffer,
                                 IDirectSound3DBuffer** pp3DBuffer)
{
    *ppBuffer = nullptr;
    if (pp3DBuffer)
        *pp3DBuffer = nullptr;
    if (!m_bTaken || !pDirectSound)
        return E_FAIL;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = m_dwFlags;
    // The new buffer is exactly as large as the bytes saved by Take.
    desc.dwBufferBytes = static_cast<DWORD>(m_Samples.size());
    desc.lpwfxFormat = &m_Format;
    desc.guid3DAlgorithm = GUID_NULL;
    IDirectSoundBuffer* pBuffer = nullptr;
    HRESULT hr = Logged(pDirectSound->CreateSoundBuffer(&desc, &pBuffer, nullptr), "CreateSoundBuffer", m_Name);
    if (FAILED(hr))
        return hr;
    void* pLocked = nullptr;
    DWORD dwLocked = 0;
    hr = Logged(pBuffer->Lock(0, 0, &pLocked, &dwLocked, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), "Lock", m_Name);
    if (FAILED(hr))
    {
        pBuffer->Release();
        return hr;
    }
    // The copy is capped by both sizes in case the lock returns a length other than the saved one.
    std::memcpy(pLocked, m_Samples.data(), std::min<size_t>(dwLocked, m_Samples.size()));
    pBuffer->Unlock(pLocked, dwLocked, nullptr, 0);
    // Settings are applied after the samples. Their failures are only logged and do not fail
    // Restore.
    Logged(pBuffer->SetCurrentPosition(m_dwCursor), "SetCurrentPosition", m_Name);
    if (m_dwFlags & DSBCAPS_CTRLVOLUME)
        Logged(pBuffer->SetVolume(m_Volume), "SetVolume", m_Name);
    if (m_dwFrequency != 0)
        Logged(pBuffer->SetFrequency(m_dwFrequency), "SetFrequency", m_Name);
    IDirectSound3DBuffer* p3D = nullptr;
    if (m_dwFlags & DSBCAPS_CTRL3D)
    {
        hr = Logged(pBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3D)), "QueryInterface",
                    m_Name);
        if (FAILED(hr))
        {
            pBuffer->Release();
            return hr;
        }
        Logged(p3D->SetAllParameters(&m_3DParams, DS3D_IMMEDIATE), "SetAllParameters", m_Name);
        // With nowhere to hand it back, the 3D interface is released here. The parameters already
        // set stay on the buffer.
        if (!pp3DBuffer)
            SafeRelease(p3D);
    }
    *ppBuffer = pBuffer;
    if (pp3DBuffer)
        *pp3DBuffer = p3D;
    // Success consumes the snapshot: IsTaken turns false and the sample memory is returned until
    // the next Take.
    m_bTaken = false;
    m_Samples.clear();
    m_Samples.shrink_to_fit();
    return S_OK;
}
