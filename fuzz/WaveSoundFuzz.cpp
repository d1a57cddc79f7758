// The wave reader over a resource of any bytes: open, format, the data read
// whole in uneven blocks, and again after a reset.
#include "WaveSoundRead.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the resource's length, so that a read past it is seen.
    std::vector<uint8_t> resource(data, data + size);
    SetStandInResource(resource.data(), static_cast<DWORD>(resource.size()));
    CWaveSoundRead reader;
    if (SUCCEEDED(reader.Open(0, "Sound")))
    {
        WAVEFORMATEX format;
        reader.GetFormat(format);
        std::vector<BYTE> block(997);
        for (int pass = 0; pass < 2; ++pass)
        {
            UINT bytesRead = 0;
            while (SUCCEEDED(reader.Read(static_cast<UINT>(block.size()), block.data(), &bytesRead)) && bytesRead > 0)
            {
            }
            reader.Reset();
        }
    }
    SetStandInResource(nullptr, 0);
    return 0;
}
