/*
 * Turns a Signal into file bytes in memory and saves them with one write. WriteWave packs 16-bit
 * PCM and hands it to WriteRiff. WriteOgg drives libvorbis and libogg in order: header packets
 * flushed first, then audio fed in chunks with each chunk drained to pages, then an end-of-stream
 * mark, a last drain and a final flush.
 */
#include "AudioFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace
{
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

int16_t ToPcm(float s)
{
    // Clamping first maps the extremes to ±32767, so -32768 is never produced.
    return static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
}

void AudioFileWriter::Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(value & 0xff);
    out.push_back((value >> 8) & 0xff);
}

void AudioFileWriter::Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

void AudioFileWriter::WriteRiff(const std::string& path, const char* formType, const std::vector<uint8_t>& format,
                                const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF size counts everything after itself: the 4-byte form type, both 8-byte chunk
    // headers and both payloads.
    Put32(out, static_cast<uint32_t>(4 + 8 + format.size() + 8 + data.size()));
    PutTag(out, formType);
    PutTag(out, "fmt ");
    Put32(out, static_cast<uint32_t>(format.size()));
    out.insert(out.end(), format.begin(), format.end());
    PutTag(out, "data");
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    Save(path, out);
}

void AudioFileWriter::WriteWave(const std::string& path, const Signal& signal)
{
    const uint32_t channels = signal.Channels();
    std::vector<uint8_t> format;
    // PCM format tag 1; for 44.1 kHz stereo the byte rate is 44100 × 2 × 2 = 176,400 and a frame
    // is 4 bytes.
    Put16(format, 1);
    Put16(format, channels);
    Put32(format, signal.Rate());
    Put32(format, signal.Rate() * channels * 2);
    Put16(format, channels * 2);
    Put16(format, 16);
    std::vector<uint8_t> data;
    for (float s : signal.Samples())
        Put16(data, static_cast<uint16_t>(ToPcm(s)));
    WriteRiff(path, "WAVE", format, data);
}

void AudioFileWriter::WriteOgg(const std::string& path, const Signal& signal, float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // Quality is libvorbis's VBR scale, roughly -0.1 to 1.0.
    if (vorbis_encode_init_vbr(&info, signal.Channels(), signal.Rate(), quality) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr failed for " + path);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x56656c75);

    std::vector<uint8_t> out;
    ogg_packet header, headerComment, headerCode;
    // The comment packet carries no tags. Flushing right after the three header packets puts them
    // on pages of their own, ahead of any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    // Pulls every finished block through analysis and the bitrate manager and appends each
    // completed page; a partial page waits for a later pageout or the final flush.
    auto drain = [&]() {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    AppendPage(out, page);
            }
        }
    };
    const size_t frames = signal.Frames();
    const size_t chunk = 4096;
    for (size_t start = 0; start < frames; start += chunk)
    {
        // The last chunk is shorter: 10,000 frames are fed as 4096, 4096 and 1808.
        const size_t count = std::min(chunk, frames - start);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        // The encoder takes one buffer per channel, so samples are copied channel by channel
        // through At.
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < signal.Channels(); ++c)
                buffer[c][i] = signal.At(start + i, c);
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // Writing zero frames marks the end of the stream so the encoder releases its last blocks.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    // Encoder state is cleared in reverse order of setup, before the file is saved.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    Save(path, out);
}
