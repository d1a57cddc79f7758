/*
 * Picks a graphics quality level, a display mode and a pixel format from a card's video memory,
 * pixel shader version, vendor id and largest texture width. The card is first sorted into capable
 * or not, and then the memory size chooses the tier within that group.
 */
#include "Platform/GraphicsQualityChoice.h"

namespace
{
const UINT kVendorNvidia = 0x10DE;
const UINT kVendorAmd = 0x1002;
const int kFormatX8R8G8B8 = 22;
const int kFormatR5G6B5 = 23;
}

GraphicsQualityChoice ChooseGraphicsQuality(const GraphicsQualityInputs& inputs)
{
    const UINT m = inputs.nVideoMemoryMiB;
    const UINT v = inputs.nPixelShaderVersion;
    // These two makers' shader 2.0 parts run the scene as well as any 3.0 part.
    const bool bCapable = v >= 30 || (v >= 20 && (inputs.nVendorId == kVendorNvidia || inputs.nVendorId == kVendorAmd));

    // Fields in order: quality, the second field, width, height and format. Non-capable cards keep
    // 800x600 and 0 in the second field.
    GraphicsQualityChoice choice = {0, 0, 800, 600, kFormatX8R8G8B8};
    if (bCapable)
    {
        choice.nModeWidth = 1024;
        choice.nModeHeight = 768;
        // Example: 512 MiB, shader version 30 and a max texture width of 8192 give quality 4 with
        // the second field 1. The same card with a max width of 4096 falls to the next test, and
        // 512 > 128 gives quality 3.
        if (m > 256 && inputs.nMaxTextureWidth >= 8192)
            choice = {4, 1, 1024, 768, kFormatX8R8G8B8};
        else if (m > 128)
            choice = {3, 1, 1024, 768, kFormatX8R8G8B8};
        else if (m > 64)
            choice.nGraphicsQuality = 2;
        else
            choice.nGraphicsQuality = 1;
    }
    else
    {
        // Example: shader 14 with 128 MiB gives quality 1, while shader 13 or 64 MiB gives 0.
        choice.nGraphicsQuality = (v < 14 || m <= 64) ? 0 : 1;
    }
    // Applies to both branches: under 16 MiB the mode always uses the 16-bit format.
    if (m < 16)
        choice.nModeFormat = kFormatR5G6B5;
    return choice;
}
