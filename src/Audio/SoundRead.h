#pragma once
// A source of 16-bit PCM bytes with a WAVEFORMATEX description: a program
// resource (RT_RCDATA, by id or by name when the id is 0) or a file.
// Readers log their own failures and return E_FAIL; a reader whose Open
// failed stays closed.
#include <windows.h>
#include <mmreg.h>

class CSoundRead
{
public:
    virtual ~CSoundRead() = default;
    virtual HRESULT Open(WORD resourceId, const char* name) = 0;
    // Back to the first sample.
    virtual HRESULT Reset() = 0;
    virtual HRESULT Read(UINT bytesWanted, BYTE* pDestination, UINT* pBytesRead) = 0;
    virtual HRESULT Close() = 0;
    virtual DWORD GetSize() = 0;
    // Copies the 18-byte format.
    virtual WAVEFORMATEX& GetFormat(WAVEFORMATEX& format) = 0;
    // Sample frames not yet read.
    virtual DWORD GetRemaining() = 0;
};
