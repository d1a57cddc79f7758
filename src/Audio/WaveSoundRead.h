#pragma once
// RIFF/WAVE data read through the multimedia file functions, from a resource
// (as a memory file) or from a file. Any format tag is accepted; GetFormat
// copies only the first 18 bytes of a format with extra bytes.
#include "SoundRead.h"

#include <mmsystem.h>

// The steps of the reader, also usable on their own over a multimedia handle.
HRESULT WaveOpenFile(WORD resourceId, const char* name, HMMIO* phmmio, WAVEFORMATEX** ppwfx, MMCKINFO* pckRiff);
HRESULT WaveStartDataRead(HMMIO hmmio, MMCKINFO* pck, MMCKINFO* pckRiff);
HRESULT WaveReadFile(HMMIO hmmio, UINT bytesWanted, BYTE* pDestination, MMCKINFO* pck, UINT* pBytesRead);

class CWaveSoundRead : public CSoundRead
{
public:
    ~CWaveSoundRead() override;
    HRESULT Open(WORD resourceId, const char* name) override;
    HRESULT Reset() override;
    HRESULT Read(UINT bytesWanted, BYTE* pDestination, UINT* pBytesRead) override;
    HRESULT Close() override;
    DWORD GetSize() override { return m_ck.cksize; }
    WAVEFORMATEX& GetFormat(WAVEFORMATEX& format) override;
    DWORD GetRemaining() override { return 0; }

private:
    WAVEFORMATEX* m_pwfx = nullptr;
    HMMIO m_hmmio = nullptr;
    MMCKINFO m_ck = {};
    MMCKINFO m_ckRiff = {};
};
