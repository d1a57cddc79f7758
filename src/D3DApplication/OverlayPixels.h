#pragma once
// Packing of X8R8G8B8 frame rows into the 4:2:2 luma/chroma layouts of the
// overlay: one 32-bit group per pixel pair, UYVY (U Y0 V Y1) or YUY2
// (Y0 U Y1 V). An odd last pixel is paired with itself, so a row of width w
// takes (w + 1) / 2 groups.
//
// Plain frames carry R, G, B and are converted with integer arithmetic;
// frames converted by the overlay shader already carry luma in red,
// red-difference chroma in green and blue-difference chroma in blue.

#include <cstdint>

enum class EOverlayLayout
{
    UYVY,
    YUY2,
};

void PackOverlayRow(const uint32_t* pSource, int nWidth, bool bConverted, EOverlayLayout layout, uint8_t* pDest);

// Whole frame: source and destination rows each at their own pitch in bytes.
void PackOverlayFrame(const uint8_t* pSource, int nSourcePitch, int nWidth, int nHeight, bool bConverted,
                      EOverlayLayout layout, uint8_t* pDest, int nDestPitch);

// The floating-point variant with the overlay shader's coefficients, always
// UYVY and each value truncated: the source's first row becomes the last
// destination row.
void PackOverlayFrameFlipped(const uint8_t* pSource, int nSourcePitch, int nWidth, int nHeight, uint8_t* pDest,
                             int nDestPitch);
