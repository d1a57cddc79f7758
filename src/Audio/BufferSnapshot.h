#pragma once
// A secondary buffer's samples, play cursor, volume, frequency and 3D
// parameters, kept while the sound device is closed and put into a new
// buffer made the same way on the reopened device.
//
//   CBufferSnapshot snapshot;
//   snapshot.Take(pBuffer, "ambient01.ogg");   // the caller then releases pBuffer
//   snapshot.Restore(g_pDS, &pBuffer, &p3DBuffer);
//
// Failures are logged with the call's name; a failed Restore leaves the
// snapshot for the next try.
#include <dsound.h>

#include <string>
#include <vector>

class CBufferSnapshot
{
public:
    HRESULT Take(IDirectSoundBuffer* pBuffer, const std::string& name);
    // pp3DBuffer is filled for a 3D buffer when given.
    HRESULT Restore(IDirectSound8* pDirectSound, IDirectSoundBuffer** ppBuffer, IDirectSound3DBuffer** pp3DBuffer);
    bool IsTaken() const { return m_bTaken; }
    DWORD GetCursor() const { return m_dwCursor; }

private:
    bool m_bTaken = false;
    std::string m_Name;
    std::vector<BYTE> m_Samples;
    WAVEFORMATEX m_Format = {};
    DWORD m_dwFlags = 0;
    DWORD m_dwCursor = 0;
    LONG m_Volume = 0;
    DWORD m_dwFrequency = 0;
    DS3DBUFFER m_3DParams = {sizeof(DS3DBUFFER)};
};
