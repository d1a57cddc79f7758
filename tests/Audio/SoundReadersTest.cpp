/*
 * Tests the WAVE and Ogg readers on names without a folder and on files under "sounds\\". It
 * checks the reported format and size, reading to the end in chunks, Reset rewinding, failures
 * with their logged messages, and the memory-source callbacks of the Ogg reader. A reader is
 * opened first; Read then returns S_OK with 0 bytes at the end, and Reset allows a second full
 * pass.
 */
#include "OggSoundRead.h"
#include "WaveSoundRead.h"

#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Reads until the reader delivers nothing more; the total byte count.
DWORD ReadToEnd(CSoundRead& reader, UINT chunk)
{
    // The chunk size is up to the caller. A size that does not divide the data forces a short
    // final read before the empty one.
    std::vector<BYTE> buffer(chunk);
    DWORD total = 0;
    for (;;)
    {
        UINT read = 0;
        EXPECT_EQ(reader.Read(chunk, buffer.data(), &read), S_OK);
        // A read of 0 bytes is the only end signal the loop uses, and every call, including that
        // last one, must return S_OK.
        if (read == 0)
            return total;
        total += read;
    }
}
}

TEST(WaveSoundRead, FormatsAndSizesFromResourceAndFile)
{
    const struct
    {
        const char* name;
        WORD channels;
        DWORD rate;
        DWORD bytes;
    } cases[] = {
        {"TestMono.wav", 1, 22050, 22050},            // resource
        {"TestStereo.wav", 2, 44100, 176400},         // resource
        {"sounds\\TestStereo.wav", 2, 44100, 176400}, // file
    };
    for (const auto& c : cases)
    {
        CWaveSoundRead reader;
        ASSERT_EQ(reader.Open(0, c.name), S_OK) << c.name;
        WAVEFORMATEX format;
        reader.GetFormat(format);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.nSamplesPerSec, c.rate);
        // Each sample takes two bytes per channel, so a frame is 2 bytes in mono and 4 in stereo.
        EXPECT_EQ(format.nBlockAlign, c.channels * 2);
        EXPECT_EQ(format.cbSize, 0);
        EXPECT_EQ(reader.GetSize(), c.bytes);
        // The chunk of 7000 divides neither size, so a partial last chunk is exercised. The 100000
        // chunk after Reset covers 176400 bytes in one full and one partial read.
        EXPECT_EQ(ReadToEnd(reader, 7000), c.bytes);
        ASSERT_EQ(reader.Reset(), S_OK);
        EXPECT_EQ(ReadToEnd(reader, 100000), c.bytes) << "again after Reset";
    }
}

TEST(WaveSoundRead, NonPcmFormatKeepsItsExtraBytes)
{
    CWaveSoundRead reader;
    ASSERT_EQ(reader.Open(0, "TestNonPcm.wav"), S_OK);
    WAVEFORMATEX format;
    reader.GetFormat(format);
    // The format tag and the four extra bytes come back as the file has them instead of being
    // forced to PCM.
    EXPECT_EQ(format.wFormatTag, 2);
    EXPECT_EQ(format.cbSize, 4);
    EXPECT_EQ(reader.GetSize(), 1000u);
}

TEST(WaveSoundRead, RefusesDamagedFiles)
{
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"TestShortFmt.wav", "  ReadMMIO error: ckIn.cksize < size of PCMWAVEFORMAT\n"},
        {"sounds\\TestNotWave.wav", "  ReadMMIO error: not RIFF/WAVE format\n"},
        {"sounds\\NoSuchFile.wav", "  WaveOpenFile error: mmioOpen returned NULL\n"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        CWaveSoundRead reader;
        EXPECT_EQ(reader.Open(0, c.name), E_FAIL) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        UINT read = 0;
        BYTE byte;
        // After a failed Open, Read fails as well instead of delivering bytes.
        EXPECT_EQ(reader.Read(1, &byte, &read), E_FAIL);
    }
}

TEST(OggSoundRead, FormatsFromResourceAndFile)
{
    const struct
    {
        const char* name;
        WORD channels;
        DWORD rate;
        DWORD frames;
    } cases[] = {
        {"TestMono22k.ogg", 1, 22050, 22050},
        {"TestStereo.ogg", 2, 44100, 66150},
        {"sounds\\TestStereo.ogg", 2, 44100, 66150},
    };
    for (const auto& c : cases)
    {
        COggSoundRead reader;
        ASSERT_EQ(reader.Open(0, c.name), S_OK) << c.name;
        WAVEFORMATEX format;
        reader.GetFormat(format);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.nSamplesPerSec, c.rate);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.nBlockAlign, c.channels * 2);
        EXPECT_EQ(format.nAvgBytesPerSec, c.rate * c.channels * 2);
        EXPECT_EQ(reader.GetSize(), c.frames * c.channels * 2);
        EXPECT_EQ(reader.GetRemaining(), c.frames);
        EXPECT_NEAR(reader.GetDuration(), static_cast<float>(c.frames) / c.rate, 0.001f);
    }
}

TEST(OggSoundRead, ReadsWholeBlocksToTheEndAndAgainAfterReset)
{
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(0, "TestStereo.ogg"), S_OK);
    std::vector<BYTE> block(40960);
    UINT read = 0;
    // A full 40960-byte block is delivered while enough data remains. Reading on stops exactly at
    // GetSize, and GetRemaining then falls to 0.
    ASSERT_EQ(reader.Read(40960, block.data(), &read), S_OK);
    EXPECT_EQ(read, 40960u);
    const DWORD rest = ReadToEnd(reader, 40960);
    EXPECT_EQ(read + rest, reader.GetSize());
    EXPECT_EQ(reader.GetRemaining(), 0u);
    // Reading past the end still returns S_OK, with 0 bytes.
    ASSERT_EQ(reader.Read(40960, block.data(), &read), S_OK);
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(reader.Reset(), S_OK);
    EXPECT_EQ(ReadToEnd(reader, 4000), reader.GetSize());
}

TEST(OggSoundRead, RefusesDamagedStreams)
{
    {
        LogCapture log;
        COggSoundRead reader;
        // A truncated stream is refused at Open, and the logged text begins with the ov_open
        // failure.
        EXPECT_EQ(reader.Open(0, "sounds\\TestTruncated.ogg"), E_FAIL);
        EXPECT_TRUE(log.Contains("  CCOggSoundRead::Open error: ov_open returned")) << log.Text();
    }
    {
        LogCapture log;
        COggSoundRead reader;
        EXPECT_EQ(reader.Open(0, "sounds\\Missing.ogg"), E_FAIL);
        EXPECT_TRUE(log.Contains("  CCOggSoundRead::Open error: fopen call failed\n"));
    }
    {
        // A page of audio damaged: the stream ends early instead of failing.
        COggSoundRead reader;
        // Open succeeds, but reading stops short of GetSize when the damaged page is reached.
        ASSERT_EQ(reader.Open(0, "sounds\\TestCorrupt.ogg"), S_OK);
        EXPECT_LT(ReadToEnd(reader, 40960), reader.GetSize());
    }
}

TEST(OggSoundRead, MemorySourceSeeksFromEveryOriginAndStopsAtTheEnd)
{
    const BYTE bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The fields are the data, its length and the current position. The seeks trace 0 → 4
    // (SEEK_SET 4), then 4 + 3 = 7 (SEEK_CUR), then 10 − 2 = 8 (SEEK_END).
    COggSoundRead::MemorySource source = {bytes, 10, 0};
    EXPECT_EQ(COggSoundRead::MemorySeek(&source, 4, SEEK_SET), 4);
    EXPECT_EQ(COggSoundRead::MemorySeek(&source, 3, SEEK_CUR), 7);
    EXPECT_EQ(COggSoundRead::MemorySeek(&source, -2, SEEK_END), 8);
    EXPECT_EQ(COggSoundRead::MemoryTell(&source), 8);
    BYTE out[10] = {};
    // Asked for 10 one-byte items at position 8, only the last two bytes remain, and the count of
    // items read is returned.
    EXPECT_EQ(COggSoundRead::MemoryRead(out, 1, 10, &source), 2u);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(COggSoundRead::MemoryRead(out, 1, 10, &source), 0u);
    // Seeks past the end or before the start return −1 and leave the position at 10.
    EXPECT_EQ(COggSoundRead::MemorySeek(&source, 5, SEEK_END), -1);
    EXPECT_EQ(COggSoundRead::MemorySeek(&source, -1, SEEK_SET), -1);
    EXPECT_EQ(COggSoundRead::MemoryTell(&source), 10);
}

// The end itself is a place to seek to (the decoder asks for it to learn the
// length); one byte further is not.
TEST(OggSoundRead, MemorySourceSeeksToExactlyTheEnd)
{
    const BYTE bytes[10] = {};
    struct Case
    {
        DWORD nFrom;
        ogg_int64_t offset;
        int whence;
        int nExpected;
    };
    // Each row lands exactly on the end (0 + 10, 7 + 3, 10 − 0) or one byte beyond it (0 + 11, 7 +
    // 4, 10 + 1). Only the first kind succeeds.
    const Case cases[] = {
        {0, 10, SEEK_SET, 10}, {7, 3, SEEK_CUR, 10}, {3, 0, SEEK_END, 10},
        {0, 11, SEEK_SET, -1}, {7, 4, SEEK_CUR, -1}, {3, 1, SEEK_END, -1},
    };
    for (const Case& c : cases)
    {
        COggSoundRead::MemorySource source = {bytes, 10, c.nFrom};
        EXPECT_EQ(COggSoundRead::MemorySeek(&source, c.offset, c.whence), c.nExpected) << c.nFrom << "+" << c.offset;
        // A rejected seek must leave the position where it started.
        EXPECT_EQ(COggSoundRead::MemoryTell(&source), c.nExpected < 0 ? static_cast<long>(c.nFrom) : 10L);
    }
}
