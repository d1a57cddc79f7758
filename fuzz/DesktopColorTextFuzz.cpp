// The wallpaper's saved desktop colour, read back from the registry: what
// reads is written as the same colour again.
#include "DesktopColorText.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    COLORREF color = 0;
    if (!ParseDesktopColorText(text, color))
        return 0;
    COLORREF back = 0;
    if (!ParseDesktopColorText(DesktopColorText(color), back) || back != color)
        abort();
    return 0;
}
