// Dropping the top levels of a DDS file: the first byte is how many levels
// to drop, the rest the file. A shortened file must start with the header of
// its new top level and keep exactly the levels below the dropped ones,
// counted in whole 4x4 blocks as the format stores them.
#include "DdsLevels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
uint32_t U32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int levels = data[0] % 16;
    // A copy of exactly the file's length, so that a read past it is seen.
    const std::vector<uint8_t> file(data + 1, data + size);
    const std::vector<uint8_t> shortened = DropDdsTopLevels(file.data(), static_cast<uint32_t>(file.size()), levels);
    if (shortened.empty())
        return 0;

    const uint64_t blockBytes = file[87] == '1' ? 8 : 16;
    uint64_t width = U32(file.data() + 16), height = U32(file.data() + 12), dropped = 0;
    const uint32_t levelCount = U32(file.data() + 28);
    int n = 0;
    for (; n < levels && uint64_t(n) + 1 < levelCount; ++n)
    {
        dropped += std::max<uint64_t>(1, (width + 3) / 4) * std::max<uint64_t>(1, (height + 3) / 4) * blockBytes;
        width = std::max<uint64_t>(1, width / 2);
        height = std::max<uint64_t>(1, height / 2);
    }
    if (shortened.size() != file.size() - dropped || U32(shortened.data() + 16) != width ||
        U32(shortened.data() + 12) != height || U32(shortened.data() + 28) != levelCount - n ||
        std::memcmp(shortened.data() + 128, file.data() + 128 + dropped, shortened.size() - 128) != 0)
        std::abort();
    return 0;
}
