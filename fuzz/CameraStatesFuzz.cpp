// The controlled cameras' state file: any bytes, read into the ten slots as
// the cameras read it. Whole 128-byte records land in the slots unchanged;
// the slots after them keep what they held.
#include "SceneGraph/CameraStates.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/CameraStatesFuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        abort();
    const bool bWritten = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (!bWritten)
    {
        unlink(path);
        abort();
    }
    const size_t kSlots = 10;
    TCameraState states[kSlots];
    memset(states, 0xA5, sizeof(states));
    const size_t read = ReadCameraStates(path, states, kSlots);
    unlink(path);

    const size_t whole = std::min(kSlots, size / sizeof(TCameraState));
    if (read != whole || memcmp(states, data, read * sizeof(TCameraState)) != 0)
        __builtin_trap();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(states);
    for (size_t i = read * sizeof(TCameraState); i < sizeof(states); ++i)
    {
        if (bytes[i] != 0xA5)
            __builtin_trap();
    }
    return 0;
}
