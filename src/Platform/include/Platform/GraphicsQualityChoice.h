#pragma once
// The first-run choice of graphics quality and full-screen mode from the
// video hardware. Both programs make it with their own measurements and
// must reach the same result for the same inputs, so it lives here once.
//
//   GraphicsQualityChoice choice = ChooseGraphicsQuality({memoryMiB, 20, 0x10DE, 8192});
//   settings.Get("GraphicsQuality") = NodeValue(choice.nGraphicsQuality);

#include <windows.h>

struct GraphicsQualityInputs
{
    // Whole MiB (bytes shifted right by 20); 0 when the query failed.
    UINT nVideoMemoryMiB;
    // 10 x major + minor: 2.0 gives 20; 0 when unknown.
    UINT nPixelShaderVersion;
    // PCI vendor id of the adapter.
    UINT nVendorId;
    UINT nMaxTextureWidth;
};

struct GraphicsQualityChoice
{
    int nGraphicsQuality;  // 0 to 4
    int nUseDesktopRes;    // 0 or 1
    int nModeWidth;
    int nModeHeight;
    int nModeFormat;  // D3DFORMAT number: 22 X8R8G8B8, 23 R5G6B5
};

GraphicsQualityChoice ChooseGraphicsQuality(const GraphicsQualityInputs& inputs);
