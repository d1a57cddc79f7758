#pragma once
// Ogg Vorbis decoded by vorbisfile into 16-bit little-endian PCM, from a
// resource (read from memory) or a file. The length and the play position
// are also given in seconds, for the music player.
#include "SoundRead.h"

#include <cstdio>

#include <vorbis/vorbisfile.h>

class COggSoundRead : public CSoundRead
{
public:
    // The locked bytes of a resource, read through vorbisfile's callbacks.
    struct MemorySource
    {
        const BYTE* pData;
        DWORD size;
        DWORD position;
    };

    COggSoundRead();
    ~COggSoundRead() override;
    HRESULT Open(WORD resourceId, const char* name) override;
    HRESULT Reset() override;
    HRESULT Read(UINT bytesWanted, BYTE* pDestination, UINT* pBytesRead) override;
    HRESULT Close() override;
    DWORD GetSize() override { return m_dwSize; }
    WAVEFORMATEX& GetFormat(WAVEFORMATEX& format) override;
    DWORD GetRemaining() override;

    float GetPosition();
    float GetDuration();

    // The memory source's callbacks, open for tests of their edges.
    static size_t MemoryRead(void* pDestination, size_t size, size_t count, void* pSource);
    static int MemorySeek(void* pSource, ogg_int64_t offset, int whence);
    static int MemoryClose(void* pSource);
    static long MemoryTell(void* pSource);

private:
    FILE* m_pFile = nullptr;
    OggVorbis_File m_vf;
    ov_callbacks m_callbacks;
    MemorySource m_Memory = {};
    DWORD m_dwSize = 0;
    WAVEFORMATEX m_wfx = {};
    HGLOBAL m_hRes = nullptr;
    bool m_bOpen = false;
};
