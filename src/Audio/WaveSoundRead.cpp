/*
 * Reads RIFF/WAVE data through the multimedia file I/O functions. WaveOpenFile opens a resource as
 * a memory file, or otherwise a file by name, and ReadMMIO checks the RIFF/WAVE header and copies
 * the fmt chunk into a calloc'd WAVEFORMATEX. WaveStartDataRead seeks back into the RIFF chunk and
 * descends into the data chunk, and WaveReadFile copies bytes from the I/O buffer while counting
 * down that chunk's size. CWaveSoundRead keeps the handle, the format and both chunk records;
 * Reset and Read fail until Open has succeeded, and Open ends with Reset, so reading starts at the
 * first sample.
 */
#include "WaveSoundRead.h"

#include "Platform/LogFile.h"

#include <cstdlib>
#include <cstring>

namespace
{
HRESULT ReadMMIO(HMMIO hmmio, MMCKINFO* pckRiff, WAVEFORMATEX** ppwfx)
{
    *ppwfx = nullptr;
    // With no parent, this finds the first chunk and fills pckRiff with its id, form type and data
    // offset, which WaveStartDataRead needs later.
    MMRESULT result = mmioDescend(hmmio, pckRiff, nullptr, 0);
    if (result != MMSYSERR_NOERROR)
    {
        LogPrintf(&g_MainLog, "  ReadMMIO error: mmioDescend returned %x\n", result);
        return E_FAIL;
    }
    if (pckRiff->ckid != FOURCC_RIFF || pckRiff->fccType != mmioFOURCC('W', 'A', 'V', 'E'))
    {
        LogPrintf(&g_MainLog, "  ReadMMIO error: not RIFF/WAVE format\n");
        return E_FAIL;
    }
    MMCKINFO ckIn = {};
    ckIn.ckid = mmioFOURCC('f', 'm', 't', ' ');
    result = mmioDescend(hmmio, &ckIn, pckRiff, MMIO_FINDCHUNK);
    if (result != MMSYSERR_NOERROR)
    {
        LogPrintf(&g_MainLog, "  ReadMMIO error: mmioDescend (MMIO_FINDCHUNK) returned %x\n", result);
        return E_FAIL;
    }
    PCMWAVEFORMAT pcm;
    // A fmt chunk shorter than the 16-byte PCMWAVEFORMAT fails before anything is read.
    if (ckIn.cksize < sizeof(PCMWAVEFORMAT))
    {
        LogPrintf(&g_MainLog, "  ReadMMIO error: ckIn.cksize < size of PCMWAVEFORMAT\n");
        return E_FAIL;
    }
    if (mmioRead(hmmio, reinterpret_cast<HPSTR>(&pcm), sizeof(pcm)) != sizeof(pcm))
    {
        LogPrintf(&g_MainLog, "  ReadMMIO error: mmioRead returned != size of PCMWAVEFORMAT\n");
        return E_FAIL;
    }
    WAVEFORMATEX* pwfx = nullptr;
    // PCM stores no cbSize, so it is set to 0. Other tags read the WORD after the 16 bytes as the
    // count of extra bytes, which follow the structure in the same block; for example, 32 extra
    // bytes give a block of 18 + 32 bytes.
    if (pcm.wf.wFormatTag == WAVE_FORMAT_PCM)
    {
        pwfx = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
        std::memcpy(pwfx, &pcm, sizeof(pcm));
        pwfx->cbSize = 0;
    }
    else
    {
        WORD extraBytes = 0;
        if (mmioRead(hmmio, reinterpret_cast<HPSTR>(&extraBytes), sizeof(WORD)) != sizeof(WORD))
        {
            LogPrintf(&g_MainLog, "  ReadMMIO error: mmioRead returned != size of WORD\n");
            return E_FAIL;
        }
        pwfx = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX) + extraBytes));
        std::memcpy(pwfx, &pcm, sizeof(pcm));
        pwfx->cbSize = extraBytes;
        if (mmioRead(hmmio, reinterpret_cast<HPSTR>(pwfx + 1), extraBytes) != extraBytes)
        {
            LogPrintf(&g_MainLog, "  ReadMMIO error: mmioRead returned != size of cbExtraBytes\n");
            std::free(pwfx);
            return E_FAIL;
        }
    }
    // Ascending leaves the file just after the fmt chunk. On failure the block is freed, and
    // *ppwfx stays nullptr.
    result = mmioAscend(hmmio, &ckIn, 0);
    if (result != MMSYSERR_NOERROR)
    {
        LogPrintf(&g_MainLog, "  ReadMMIO error: mmioAscend returned %x\n", result);
        std::free(pwfx);
        return E_FAIL;
    }
    *ppwfx = pwfx;
    return S_OK;
}
}

HRESULT WaveOpenFile(WORD resourceId, const char* name, HMMIO* phmmio, WAVEFORMATEX** ppwfx, MMCKINFO* pckRiff)
{
    HMMIO hmmio = nullptr;
    // A nonzero id looks up that numeric RT_RCDATA resource, and id 0 looks it up by name. Only
    // when no resource is found is name opened as a file; a resource that is found but cannot be
    // locked fails below.
    HRSRC hResource = FindResourceA(GetModuleHandleA(nullptr), resourceId ? MAKEINTRESOURCEA(resourceId) : name,
                                    reinterpret_cast<LPCSTR>(RT_RCDATA));
    if (hResource)
    {
        HGLOBAL hData = LoadResource(GetModuleHandleA(nullptr), hResource);
        const DWORD size = SizeofResource(GetModuleHandleA(nullptr), hResource);
        void* pData = hData ? LockResource(hData) : nullptr;
        if (pData)
        {
            MMIOINFO info = {};
            // The locked resource bytes become a memory file whose length is the resource size.
            info.fccIOProc = FOURCC_MEM;
            info.cchBuffer = static_cast<LONG>(size);
            info.pchBuffer = static_cast<HPSTR>(pData);
            hmmio = mmioOpenA(nullptr, &info, MMIO_READWRITE);
        }
    }
    else
    {
        hmmio = mmioOpenA(const_cast<LPSTR>(name), nullptr, MMIO_ALLOCBUF);
    }
    if (!hmmio)
    {
        LogPrintf(&g_MainLog, "  WaveOpenFile error: mmioOpen returned NULL\n");
        return E_FAIL;
    }
    const HRESULT hr = ReadMMIO(hmmio, pckRiff, ppwfx);
    // When parsing fails, the handle is closed and *phmmio is left unchanged.
    if (FAILED(hr))
    {
        mmioClose(hmmio, 0);
        return hr;
    }
    *phmmio = hmmio;
    return S_OK;
}

HRESULT WaveStartDataRead(HMMIO hmmio, MMCKINFO* pck, MMCKINFO* pckRiff)
{
    // dwDataOffset points at the RIFF form type; skipping that FOURCC starts the data-chunk search
    // at the first subchunk, so Reset can rewind after any amount of reading.
    if (mmioSeek(hmmio, pckRiff->dwDataOffset + sizeof(FOURCC), SEEK_SET) == -1)
    {
        LogPrintf(&g_MainLog, "  WaveStartDataRead error: mmioSeek returned -1\n");
        return E_FAIL;
    }
    pck->ckid = mmioFOURCC('d', 'a', 't', 'a');
    const MMRESULT result = mmioDescend(hmmio, pck, pckRiff, MMIO_FINDCHUNK);
    if (result != MMSYSERR_NOERROR)
    {
        LogPrintf(&g_MainLog, "  WaveStartDataRead error: mmioDescend returned %x\n", result);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WaveReadFile(HMMIO hmmio, UINT bytesWanted, BYTE* pDestination, MMCKINFO* pck, UINT* pBytesRead)
{
    *pBytesRead = 0;
    MMIOINFO info;
    MMRESULT result = mmioGetInfo(hmmio, &info, 0);
    if (result != MMSYSERR_NOERROR)
    {
        LogPrintf(&g_MainLog, "  WaveReadFile error: mmioGetInfo returned %x\n", result);
        return E_FAIL;
    }
    // The count is clamped to the bytes left in the data chunk, and cksize drops by that count, so
    // GetSize reports what remains. For example, 4096 bytes wanted with 1000 left reads 1000 and
    // leaves 0.
    const UINT count = bytesWanted < pck->cksize ? bytesWanted : pck->cksize;
    pck->cksize -= count;
    for (UINT i = 0; i < count; ++i)
    {
        // When the buffer is used up, mmioAdvance refills it; if it is still empty afterwards, the
        // file ended early.
        if (info.pchNext == info.pchEndRead)
        {
            result = mmioAdvance(hmmio, &info, MMIO_READ);
            if (result != MMSYSERR_NOERROR)
            {
                LogPrintf(&g_MainLog, "  WaveReadFile error: mmioAdvance returned %x\n", result);
                return E_FAIL;
            }
            if (info.pchNext == info.pchEndRead)
            {
                LogPrintf(&g_MainLog, "  WaveReadFile error: mmioinfoIn.pchNext == mmioinfoIn.pchEndRead\n");
                return E_FAIL;
            }
        }
        pDestination[i] = static_cast<BYTE>(*info.pchNext++);
    }
    // Writing the advanced pchNext back makes the next read continue where this one stopped.
    result = mmioSetInfo(hmmio, &info, 0);
    if (result != MMSYSERR_NOERROR)
    {
        LogPrintf(&g_MainLog, "  WaveReadFile error: mmioSetInfo returned %x\n", result);
        return E_FAIL;
    }
    *pBytesRead = count;
    return S_OK;
}

CWaveSoundRead::~CWaveSoundRead()
{
    Close();
    // The format block came from calloc in ReadMMIO.
    std::free(m_pwfx);
}

HRESULT CWaveSoundRead::Open(WORD resourceId, const char* name)
{
    // Any earlier handle and format go first, so a failed Open leaves the reader closed with no
    // format.
    Close();
    std::free(m_pwfx);
    m_pwfx = nullptr;
    const HRESULT hr = WaveOpenFile(resourceId, name, &m_hmmio, &m_pwfx, &m_ckRiff);
    if (FAILED(hr))
        return hr;
    // Open also fails when no data chunk exists.
    return Reset();
}

HRESULT CWaveSoundRead::Reset()
{
    if (!m_hmmio)
        return E_FAIL;
    return WaveStartDataRead(m_hmmio, &m_ck, &m_ckRiff);
}

HRESULT CWaveSoundRead::Read(UINT bytesWanted, BYTE* pDestination, UINT* pBytesRead)
{
    if (!m_hmmio)
        return E_FAIL;
    return WaveReadFile(m_hmmio, bytesWanted, pDestination, &m_ck, pBytesRead);
}

HRESULT CWaveSoundRead::Close()
{
    if (m_hmmio)
        mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    return S_OK;
}

WAVEFORMATEX& CWaveSoundRead::GetFormat(WAVEFORMATEX& format)
{
    // Only 18 bytes are copied, so extra format bytes are dropped; with no format the caller gets
    // all zeros.
    if (m_pwfx)
        std::memcpy(&format, m_pwfx, sizeof(WAVEFORMATEX));
    else
        std::memset(&format, 0, sizeof(WAVEFORMATEX));
    return format;
}
