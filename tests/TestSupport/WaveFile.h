#pragma once
// Reads a WAVE file that a recording sound device wrote.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// Interleaved samples of a WAVE file (16- or 32-bit integer, 32-bit float)
// scaled to -1..1, its channel count and rate. The data chunk runs to the end
// of the file: a recording device may not have written its length.
inline bool LoadWave(const char* path, std::vector<float>& samples, int& channels, int& rate)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return false;
    int format = 0, bits = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size())
    {
        uint32_t size;
        std::memcpy(&size, &bytes[pos + 4], 4);
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0)
        {
            uint16_t tag, count, bitCount;
            std::memcpy(&tag, &bytes[pos + 8], 2);
            std::memcpy(&count, &bytes[pos + 10], 2);
            std::memcpy(&bitCount, &bytes[pos + 22], 2);
            format = tag;
            channels = count;
            std::memcpy(&rate, &bytes[pos + 12], 4);
            bits = bitCount;
            if (tag == 0xfffe)
                std::memcpy(&format, &bytes[pos + 32], 2);
        }
        else if (std::memcmp(&bytes[pos], "data", 4) == 0)
        {
            for (size_t i = pos + 8; i + bits / 8 <= bytes.size(); i += bits / 8)
            {
                if (format == 1 && bits == 16)
                {
                    int16_t s;
                    std::memcpy(&s, &bytes[i], 2);
                    samples.push_back(s / 32768.0f);
                }
                else if (format == 1 && bits == 32)
                {
                    int32_t s;
                    std::memcpy(&s, &bytes[i], 4);
                    samples.push_back(s / 2147483648.0f);
                }
                else if (format == 3 && bits == 32)
                {
                    float s;
                    std::memcpy(&s, &bytes[i], 4);
                    samples.push_back(s);
                }
                else
                {
                    return false;
                }
            }
            return true;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}
