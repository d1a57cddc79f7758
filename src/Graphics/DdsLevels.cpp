#include "DdsLevels.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kHeightOffset = 12;
constexpr uint32_t kWidthOffset = 16;
constexpr uint32_t kLevelCountOffset = 28;
constexpr uint32_t kFourCCOffset = 84;

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t BlocksAlong(uint32_t texels)
{
    return std::max<uint64_t>(1, (static_cast<uint64_t>(texels) + 3) / 4);
}

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}

std::vector<uint8_t> DropDdsTopLevels(const void* pData, uint32_t size, int levels)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    if (!p || size < kHeaderSize || std::memcmp(p, "DDS ", 4) != 0 || std::memcmp(p + kFourCCOffset, "DXT", 3) != 0)
        return {};
    const uint64_t blockBytes = p[kFourCCOffset + 3] == '1' ? 8 : 16;
    uint32_t height = ReadU32(p + kHeightOffset);
    uint32_t width = ReadU32(p + kWidthOffset);
    uint32_t levelCount = ReadU32(p + kLevelCountOffset);
    uint64_t dropped = 0;
    for (int i = 0; i < levels && levelCount > 1; ++i)
    {
        // Levels are stored in whole 4x4 blocks, so a level smaller than a
        // block or of a size that is not a multiple of 4 takes more than
        // its texels; a level is never narrower than one texel.
        dropped += BlocksAlong(width) * BlocksAlong(height) * blockBytes;
        width = std::max<uint32_t>(1, width >> 1);
        height = std::max<uint32_t>(1, height >> 1);
        --levelCount;
    }
    // The dropped levels must lie inside the data and leave more than the
    // header; anything else is handed over as it is.
    if (dropped == 0 || dropped >= size || size - dropped <= kHeaderSize)
        return {};
    std::vector<uint8_t> shortened(size - dropped);
    std::memcpy(shortened.data(), p, kHeaderSize);
    WriteU32(shortened.data() + kHeightOffset, height);
    WriteU32(shortened.data() + kWidthOffset, width);
    WriteU32(shortened.data() + kLevelCountOffset, levelCount);
    std::memcpy(shortened.data() + kHeaderSize, p + kHeaderSize + dropped, size - kHeaderSize - dropped);
    return shortened;
}
