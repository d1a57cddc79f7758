#pragma once
// Writes a Signal as 16-bit PCM WAVE or as Ogg Vorbis. The Vorbis stream
// gets a fixed serial number so the same samples give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "Signal.h"

class AudioFileWriter
{
public:
    // Both throw std::runtime_error when the file cannot be written.
    static void WriteWave(const std::string& path, const Signal& signal);
    static void WriteOgg(const std::string& path, const Signal& signal, float quality);
    // A RIFF file of the given form type with a "fmt " and a "data" chunk
    // holding exactly the bytes given, for files that are meant to be odd.
    static void WriteRiff(const std::string& path, const char* formType, const std::vector<uint8_t>& format,
                          const std::vector<uint8_t>& data);
    static void Put16(std::vector<uint8_t>& out, uint32_t value);
    static void Put32(std::vector<uint8_t>& out, uint32_t value);
};
