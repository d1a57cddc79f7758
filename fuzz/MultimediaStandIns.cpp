// The multimedia file calls of the wave reader, for the native fuzz build:
// memory files only (what a resource is read as), walked the way Windows
// walks RIFF chunks. Opening a file by name fails.
#include <mmsystem.h>

#include <cstring>
#include <ctime>

namespace
{
// An HMMIO here points to one of these: the caller's buffer, its length and the read position.
// Read, Seek, Descend and Ascend keep the position between 0 and size.
struct TMemoryFile
{
    HPSTR pBuffer;
    LONG size;
    LONG position;
};

TMemoryFile* File(HMMIO hmmio)
{
    return reinterpret_cast<TMemoryFile*>(hmmio);
}

bool ReadFourBytes(TMemoryFile* pFile, DWORD* pValue)
{
    // Fails without moving when fewer than 4 bytes are left; the 4 bytes are copied in host order.
    if (pFile->size - pFile->position < 4)
        return false;
    std::memcpy(pValue, pFile->pBuffer + pFile->position, 4);
    pFile->position += 4;
    return true;
}
} // namespace

HMMIO WINAPI mmioOpenA(LPSTR, MMIOINFO* pInfo, DWORD)
{
    // Only a FOURCC_MEM open with a buffer and a length that is not negative succeeds; the name is
    // ignored.
    if (!pInfo || pInfo->fccIOProc != FOURCC_MEM || !pInfo->pchBuffer || pInfo->cchBuffer < 0)
        return nullptr;
    return reinterpret_cast<HMMIO>(new TMemoryFile{pInfo->pchBuffer, pInfo->cchBuffer, 0});
}

MMRESULT WINAPI mmioClose(HMMIO hmmio, UINT)
{
    delete File(hmmio);
    return MMSYSERR_NOERROR;
}

LONG WINAPI mmioRead(HMMIO hmmio, HPSTR pDestination, LONG count)
{
    TMemoryFile* pFile = File(hmmio);
    if (count < 0)
        return -1;
    // Reads the smaller of count and what is left, so count 10 with 4 bytes left gives 4, and 0 at
    // the end.
    const LONG bytes = count < pFile->size - pFile->position ? count : pFile->size - pFile->position;
    std::memcpy(pDestination, pFile->pBuffer + pFile->position, static_cast<size_t>(bytes));
    pFile->position += bytes;
    return bytes;
}

LONG WINAPI mmioSeek(HMMIO hmmio, LONG offset, INT origin)
{
    TMemoryFile* pFile = File(hmmio);
    // Worked in long long so base plus offset cannot overflow. For example, size 100 with SEEK_CUR
    // from 90 and offset 20 gives 110, which returns -1 and leaves the position unmoved.
    const long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? pFile->position : pFile->size;
    const long long target = base + offset;
    if (target < 0 || target > pFile->size)
        return -1;
    pFile->position = static_cast<LONG>(target);
    return pFile->position;
}

MMRESULT WINAPI mmioGetInfo(HMMIO hmmio, MMIOINFO* pInfo, UINT)
{
    TMemoryFile* pFile = File(hmmio);
    std::memset(pInfo, 0, sizeof(*pInfo));
    pInfo->fccIOProc = FOURCC_MEM;
    pInfo->cchBuffer = pFile->size;
    pInfo->pchBuffer = pFile->pBuffer;
    // pchNext marks the current position; mmioSetInfo turns pchNext minus pchBuffer back into the
    // position, so bytes the caller reads straight from the buffer advance it.
    pInfo->pchNext = pFile->pBuffer + pFile->position;
    pInfo->pchEndRead = pFile->pBuffer + pFile->size;
    pInfo->pchEndWrite = pInfo->pchEndRead;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mmioSetInfo(HMMIO hmmio, const MMIOINFO* pInfo, UINT)
{
    File(hmmio)->position = static_cast<LONG>(pInfo->pchNext - pInfo->pchBuffer);
    return MMSYSERR_NOERROR;
}

// A memory file is whole from the start: there is never more to read.
MMRESULT WINAPI mmioAdvance(HMMIO, MMIOINFO*, UINT)
{
    return MMIOERR_CANNOTEXPAND;
}

MMRESULT WINAPI mmioDescend(HMMIO hmmio, MMCKINFO* pChunk, const MMCKINFO* pParent, UINT flags)
{
    TMemoryFile* pFile = File(hmmio);
    // The search stops at the parent's data offset plus its size, or at the file's end when there
    // is no parent.
    const unsigned long long parentEnd =
        pParent ? static_cast<unsigned long long>(pParent->dwDataOffset) + pParent->cksize : pFile->size;
    const FOURCC wanted = pChunk->ckid;
    for (;;)
    {
        const LONG start = pFile->position;
        MMCKINFO found = {};
        if (static_cast<unsigned long long>(start) >= parentEnd || !ReadFourBytes(pFile, &found.ckid) ||
            !ReadFourBytes(pFile, &found.cksize))
            return MMIOERR_CHUNKNOTFOUND;
        found.dwDataOffset = static_cast<DWORD>(pFile->position);
        // RIFF and LIST chunks carry a form type after their size. dwDataOffset is taken before
        // that type is read, so the type counts inside cksize.
        if ((found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST) && !ReadFourBytes(pFile, &found.fccType))
            return MMIOERR_CHUNKNOTFOUND;
        // Without MMIO_FINDCHUNK, the first chunk is returned whatever its id.
        if (!(flags & MMIO_FINDCHUNK) || found.ckid == wanted)
        {
            *pChunk = found;
            return MMSYSERR_NOERROR;
        }
        // Past this chunk's data, padded to an even length.
        const unsigned long long next =
            found.dwDataOffset + ((static_cast<unsigned long long>(found.cksize) + 1) & ~1ull);
        // For example, data offset 12 with cksize 5 goes to 18. A next offset past the file's end
        // fails rather than seeking outside the buffer.
        if (next > static_cast<unsigned long long>(pFile->size))
            return MMIOERR_CHUNKNOTFOUND;
        pFile->position = static_cast<LONG>(next);
    }
}

MMRESULT WINAPI mmioAscend(HMMIO hmmio, MMCKINFO* pChunk, UINT)
{
    TMemoryFile* pFile = File(hmmio);
    // Moves past the chunk's data, padded to an even length: data offset 20 with cksize 7 goes to
    // 28.
    const unsigned long long end =
        pChunk->dwDataOffset + ((static_cast<unsigned long long>(pChunk->cksize) + 1) & ~1ull);
    if (end > static_cast<unsigned long long>(pFile->size))
        return MMIOERR_CANNOTSEEK;
    pFile->position = static_cast<LONG>(end);
    return MMSYSERR_NOERROR;
}

// The multimedia timer over the monotonic clock, in milliseconds.
DWORD WINAPI timeGetTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are folded into milliseconds; as a DWORD this wraps after 2^32 ms,
    // about 49.7 days.
    return static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS pCaps, UINT)
{
    pCaps->wPeriodMin = 1;
    // A wide range is reported, and timeBeginPeriod and timeEndPeriod accept any period without
    // doing anything.
    pCaps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT)
{
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT)
{
    return TIMERR_NOERROR;
}
