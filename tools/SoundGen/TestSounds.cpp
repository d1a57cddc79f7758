#include "TestSounds.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "AudioFileWriter.h"
#include "Signal.h"

namespace
{
// A tone per channel (440 Hz left, 660 Hz right) at half scale.
Signal Tones(int channels, int rate, double seconds)
{
    Signal s(channels, rate, seconds);
    const double frequencies[] = {440.0, 660.0};
    for (size_t i = 0; i < s.Frames(); ++i)
        for (int c = 0; c < channels; ++c)
            s.At(i, c) = static_cast<float>(0.5 * std::sin(6.283185307179586 * frequencies[c] * i / rate));
    s.FadeEdges(0.01);
    return s;
}

std::vector<uint8_t> Load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Raises the granule position of the stream's last page by the samples and
// sets the page's checksum again: the stream announces more than it holds.
void AnnounceMoreSamples(std::vector<uint8_t>& ogg, int64_t samples)
{
    const char kCapture[] = "OggS";
    const size_t at = std::find_end(ogg.begin(), ogg.end(), kCapture, kCapture + 4) - ogg.begin();
    if (at + 27 > ogg.size())
        throw std::runtime_error("no Ogg page");
    int64_t granule = 0;
    std::memcpy(&granule, &ogg[at + 6], 8);
    granule += samples;
    std::memcpy(&ogg[at + 6], &granule, 8);
    ogg_page page;
    page.header = &ogg[at];
    page.header_len = 27 + ogg[at + 26];
    page.body = &ogg[at] + page.header_len;
    page.body_len = static_cast<long>(ogg.size() - at) - page.header_len;
    ogg_page_checksum_set(&page);
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}
}

void TestSounds::Write(const std::string& folder)
{
    AudioFileWriter::WriteWave(folder + "/TestMono.wav", Tones(1, 22050, 0.5));
    AudioFileWriter::WriteWave(folder + "/TestStereo.wav", Tones(2, 44100, 1.0));
    AudioFileWriter::WriteOgg(folder + "/TestMono22k.ogg", Tones(1, 22050, 1.0), 0.3f);
    AudioFileWriter::WriteOgg(folder + "/TestStereo.ogg", Tones(2, 44100, 1.5), 0.3f);
    // So low a rate that the three-second ring (48000 bytes) is smaller than
    // the usual refill step, with more data than the ring holds.
    AudioFileWriter::WriteOgg(folder + "/TestLowRate.ogg", Tones(1, 8000, 4.0), 0.3f);

    // A "fmt " chunk two bytes short of a PCM format.
    std::vector<uint8_t> shortFormat;
    AudioFileWriter::Put16(shortFormat, 1);
    AudioFileWriter::Put16(shortFormat, 1);
    AudioFileWriter::Put32(shortFormat, 22050);
    AudioFileWriter::Put32(shortFormat, 44100);
    AudioFileWriter::Put16(shortFormat, 2);
    const std::vector<uint8_t> data(1000, 0x11);
    AudioFileWriter::WriteRiff(folder + "/TestShortFmt.wav", "WAVE", shortFormat, data);

    // An ADPCM-tagged format with four extra bytes after cbSize.
    std::vector<uint8_t> adpcm;
    AudioFileWriter::Put16(adpcm, 2);
    AudioFileWriter::Put16(adpcm, 1);
    AudioFileWriter::Put32(adpcm, 22050);
    AudioFileWriter::Put32(adpcm, 11155);
    AudioFileWriter::Put16(adpcm, 512);
    AudioFileWriter::Put16(adpcm, 4);
    AudioFileWriter::Put16(adpcm, 4);
    adpcm.insert(adpcm.end(), {0xf4, 0x01, 0x07, 0x00});
    AudioFileWriter::WriteRiff(folder + "/TestNonPcm.wav", "WAVE", adpcm, data);

    AudioFileWriter::WriteRiff(folder + "/TestNotWave.wav", "AVI ", shortFormat, data);

    // The Ogg stream cut inside its headers, and one with a page of audio overwritten.
    const std::vector<uint8_t> ogg = Load(folder + "/TestStereo.ogg");
    Save(folder + "/TestTruncated.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 120));
    std::vector<uint8_t> corrupt = ogg;
    for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 400 && i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5a;
    Save(folder + "/TestCorrupt.ogg", corrupt);
    // One whose last page announces two seconds more than its data holds.
    std::vector<uint8_t> longer = ogg;
    AnnounceMoreSamples(longer, 2 * 44100);
    Save(folder + "/TestLongerThanData.ogg", longer);
}
