// The Ogg reader over a resource of any bytes: open, format, length and
// position, the stream decoded whole, and again after a reset.
#include "OggSoundRead.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the resource's length, so that a read past it is seen.
    std::vector<uint8_t> resource(data, data + size);
    SetStandInResource(resource.data(), static_cast<DWORD>(resource.size()));
    COggSoundRead reader;
    if (SUCCEEDED(reader.Open(0, "Music")))
    {
        WAVEFORMATEX format;
        reader.GetFormat(format);
        reader.GetSize();
        reader.GetDuration();
        std::vector<BYTE> block(4096);
        for (int pass = 0; pass < 2; ++pass)
        {
            UINT bytesRead = 0;
            // Bounded: a damaged stream may decode to far more than its bytes.
            for (int i = 0;
                 i < 256 && SUCCEEDED(reader.Read(static_cast<UINT>(block.size()), block.data(), &bytesRead)) &&
                 bytesRead > 0;
                 ++i)
                reader.GetPosition();
            reader.GetRemaining();
            reader.Reset();
        }
    }
    SetStandInResource(nullptr, 0);
    return 0;
}
