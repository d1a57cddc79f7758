/*
 * Decodes an Ogg Vorbis stream into 16-bit signed little-endian PCM through vorbisfile. The source
 * is either an RCDATA resource of the running module, read in place through the four static memory
 * callbacks, or a file opened with fopen. Open picks the source, fills m_wfx from the stream's
 * channel count and rate, and works out the decoded size. Read, Reset and the time queries work on
 * m_vf and only give results while m_bOpen is set. Close may be called at any time, and Open and
 * the destructor both call it first.
 */
#include "OggSoundRead.h"

#include "Platform/LogFile.h"

#include <cstring>

COggSoundRead::COggSoundRead()
{
    // m_vf starts zeroed; Close only clears it while m_bOpen is set, so an unopened object never
    // hands it to vorbisfile.
    std::memset(&m_vf, 0, sizeof(m_vf));
    // The callbacks are set once here and passed by value to ov_open_callbacks, with &m_Memory as
    // the datasource, on each resource Open.
    m_callbacks.read_func = MemoryRead;
    m_callbacks.seek_func = MemorySeek;
    m_callbacks.close_func = MemoryClose;
    m_callbacks.tell_func = MemoryTell;
}

COggSoundRead::~COggSoundRead()
{
    Close();
}

size_t COggSoundRead::MemoryRead(void* pDestination, size_t size, size_t count, void* pSource)
{
    MemorySource* source = static_cast<MemorySource*>(pSource);
    // At or past the end nothing is left, never a negative remainder.
    if (source->position >= source->size)
        return 0;
    // Copies the smaller of what is left and size*count, and returns a byte count, which equals
    // the item count when size is 1. Example: 100 bytes left and a request of 1 × 4096 copy 100.
    size_t bytes = source->size - source->position;
    if (size * count < bytes)
        bytes = size * count;
    std::memcpy(pDestination, source->pData + source->position, bytes);
    source->position += static_cast<DWORD>(bytes);
    return bytes;
}

int COggSoundRead::MemorySeek(void* pSource, ogg_int64_t offset, int whence)
{
    MemorySource* source = static_cast<MemorySource*>(pSource);
    ogg_int64_t target;
    switch (whence)
    {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = source->position + offset;
        break;
    case SEEK_END:
        target = source->size + offset;
        break;
    default:
        return -1;
    }
    // A seek to exactly the end is allowed; a target outside 0..size fails with -1 and leaves the
    // position as it was, and success returns the new position.
    if (target < 0 || target > source->size)
        return -1;
    source->position = static_cast<DWORD>(target);
    return static_cast<int>(source->position);
}

int COggSoundRead::MemoryClose(void*)
{
    // Nothing to free here: the resource memory belongs to m_hRes, which Close frees.
    return 0;
}

long COggSoundRead::MemoryTell(void* pSource)
{
    return static_cast<long>(static_cast<MemorySource*>(pSource)->position);
}

HRESULT COggSoundRead::Open(WORD resourceId, const char* name)
{
    Close();
    HMODULE hModule = GetModuleHandleA(nullptr);
    // A nonzero resourceId looks the sound up by number, otherwise by name; only when no RCDATA
    // resource is found is name tried as a file path.
    HRSRC hResource =
        FindResourceA(hModule, resourceId ? MAKEINTRESOURCEA(resourceId) : name, reinterpret_cast<LPCSTR>(RT_RCDATA));
    if (hResource)
    {
        m_hRes = LoadResource(hModule, hResource);
        const DWORD size = SizeofResource(hModule, hResource);
        const void* pData = m_hRes ? LockResource(m_hRes) : nullptr;
        if (!pData)
        {
            LogPrintf(&g_MainLog, "  CCOggSoundRead::LockResource error: returned NULL\n");
            Close();
            return E_FAIL;
        }
        // The locked resource is read in place from offset 0.
        m_Memory = {static_cast<const BYTE*>(pData), size, 0};
        const int result = ov_open_callbacks(&m_Memory, &m_vf, nullptr, 0, m_callbacks);
        if (result != 0)
        {
            LogPrintf(&g_MainLog, "  CCOggSoundRead::Open error: ov_open_callbacks returned %i\n", result);
            Close();
            return E_FAIL;
        }
    }
    else
    {
        // A null or empty name is refused before fopen is tried.
        if (!name || !*name || !(m_pFile = std::fopen(name, "rb")))
        {
            LogPrintf(&g_MainLog, "  CCOggSoundRead::Open error: fopen call failed\n");
            return E_FAIL;
        }
        const int result = ov_open(m_pFile, &m_vf, nullptr, 0);
        if (result != 0)
        {
            LogPrintf(&g_MainLog, "  CCOggSoundRead::Open error: ov_open returned %i\n", result);
            // A failed ov_open leaves the file to the caller.
            std::fclose(m_pFile);
            m_pFile = nullptr;
            return E_FAIL;
        }
    }
    m_bOpen = true;
    // The format comes from the last logical stream (-1); output is always 16-bit, so one frame is
    // channels × 2 bytes.
    const vorbis_info* info = ov_info(&m_vf, -1);
    m_wfx = {};
    m_wfx.wFormatTag = WAVE_FORMAT_PCM;
    m_wfx.nChannels = static_cast<WORD>(info->channels);
    m_wfx.nSamplesPerSec = static_cast<DWORD>(info->rate);
    m_wfx.wBitsPerSample = 16;
    m_wfx.nBlockAlign = static_cast<WORD>(info->channels * 2);
    m_wfx.nAvgBytesPerSec = m_wfx.nBlockAlign * m_wfx.nSamplesPerSec;
    // ov_pcm_total counts samples per channel, so the byte size is frames times nBlockAlign.
    // Example: 10 s of stereo at 44100 Hz gives 441000 × 4 = 1764000 bytes, with nAvgBytesPerSec
    // 176400.
    m_dwSize = static_cast<DWORD>(ov_pcm_total(&m_vf, -1) * m_wfx.nBlockAlign);
    return S_OK;
}

HRESULT COggSoundRead::Reset()
{
    if (!m_bOpen)
        return E_FAIL;
    // The memory cursor is rewound as well, then ov_raw_seek moves to byte 0 of the stream through
    // the seek callback.
    m_Memory.position = 0;
    if (ov_raw_seek(&m_vf, 0) != 0)
        return E_FAIL;
    return S_OK;
}

HRESULT COggSoundRead::Read(UINT bytesWanted, BYTE* pDestination, UINT* pBytesRead)
{
    *pBytesRead = 0;
    if (!m_bOpen)
        return E_FAIL;
    int section = 0;
    while (*pBytesRead < bytesWanted)
    {
        const UINT left = bytesWanted - *pBytesRead;
        // Each ov_read asks for at most 4096 bytes of little-endian (0), 16-bit (2), signed (1)
        // samples and may return fewer; the loop keeps calling until bytesWanted is met.
        const long result = ov_read(&m_vf, reinterpret_cast<char*>(pDestination + *pBytesRead),
                                    static_cast<int>(left < 4096 ? left : 4096), 0, 2, 1, &section);
        // End of stream: the short count comes back with S_OK, so a partial or zero read means the
        // data is used up.
        if (result == 0)
            break;
        // Any negative code ends the read with E_FAIL; *pBytesRead still holds what was copied
        // before it.
        if (result < 0)
        {
            LogPrintf(&g_MainLog, "  COggSoundRead::Read error: error in the stream\n");
            return E_FAIL;
        }
        *pBytesRead += static_cast<UINT>(result);
    }
    return S_OK;
}

HRESULT COggSoundRead::Close()
{
    // ov_clear also closes a file that ov_open took over, which is why m_pFile is only forgotten
    // here.
    if (m_bOpen)
        ov_clear(&m_vf);
    m_bOpen = false;
    m_pFile = nullptr;
    // The LoadResource handle is freed even when Open failed before m_bOpen was set.
    if (m_hRes)
        FreeResource(m_hRes);
    m_hRes = nullptr;
    return S_OK;
}

WAVEFORMATEX& COggSoundRead::GetFormat(WAVEFORMATEX& format)
{
    format = m_wfx;
    return format;
}

DWORD COggSoundRead::GetRemaining()
{
    if (!m_bOpen)
        return 0;
    // The remainder is in samples per channel, not bytes; OggStream only tests it against zero.
    return static_cast<DWORD>(ov_pcm_total(&m_vf, -1) - ov_pcm_tell(&m_vf));
}

float COggSoundRead::GetPosition()
{
    // Seconds as reported by vorbisfile; 0 while nothing is open.
    return m_bOpen ? static_cast<float>(ov_time_tell(&m_vf)) : 0.0f;
}

float COggSoundRead::GetDuration()
{
    return m_bOpen ? static_cast<float>(ov_time_total(&m_vf, -1)) : 0.0f;
}
