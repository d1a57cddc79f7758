// Writes the water effect in its compiled form:
//
//   effectgen Underwater.fx

#include "UnderwaterEffect.h"

#include <cstdio>
#include <exception>
#include <fstream>

// Exits with 2 on a wrong argument count and 1 when building or writing the effect fails, so a
// calling build step can tell the two apart.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: effectgen OUTPUT.fx\n");
        return 2;
    }
    try
    {
        const std::vector<uint8_t> bytes = WriteEffect(UnderwaterEffect());
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the check lets a failure while flushing the buffered bytes show up in the
        // stream state as well.
        file.close();
        if (!file)
        {
            std::fprintf(stderr, "effectgen: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "effectgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
