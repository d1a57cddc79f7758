/*
 * Two templates walk the frame. ForEachRow hands each source row to its destination row,
 * optionally mirrored vertically, and ForEachPair hands each pixel pair to its 4-byte group. The
 * public functions supply the per-pair conversion, and WriteGroup puts the four bytes in the
 * layout's order. The integer paths use fixed-point coefficients in 1/128 units; the flipped path
 * uses floating point.
 */
#include "OverlayPixels.h"

namespace
{
struct TRgb
{
    int r, g, b;
};

// Reads X8R8G8B8 as a uint32: red in bits 16-23, green in 8-15, blue in 0-7. The top byte is
// ignored.
TRgb Channels(uint32_t pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

int Luma(const TRgb& c)
{
    // Luma in 1/128 fixed point: red 32, green 65, blue 13, plus 16. Black gives 16 and white
    // gives 63 + 25 + 129 + 16 = 233.
    return (c.r >> 2) + ((c.b * 13) >> 7) + ((c.g * 65) >> 7) + 16;
}

void WriteGroup(uint8_t* pDest, EOverlayLayout layout, int y0, int u, int y1, int v)
{
    const uint8_t uyvy[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(y0), static_cast<uint8_t>(v),
                             static_cast<uint8_t>(y1)};
    const uint8_t yuy2[4] = {static_cast<uint8_t>(y0), static_cast<uint8_t>(u), static_cast<uint8_t>(y1),
                             static_cast<uint8_t>(v)};
    // Both byte orders are built and one is copied, so the pair functions never depend on the
    // layout.
    const uint8_t* group = layout == EOverlayLayout::UYVY ? uyvy : yuy2;
    for (int i = 0; i < 4; ++i)
        pDest[i] = group[i];
}

// Calls pack (first pixel, second pixel, group) for each pixel pair of the
// row; an odd last pixel is its own partner.
template <class TPackPair>
void ForEachPair(const uint32_t* pSource, int nWidth, uint8_t* pDest, TPackPair packPair)
{
    // For an odd width the last pair reads the last pixel twice, never a pixel past the row.
    for (int x = 0; x < nWidth; x += 2, pDest += 4)
        packPair(Channels(pSource[x]), Channels(pSource[x + 1 < nWidth ? x + 1 : x]), pDest);
}

// Calls pack (source row, destination row) for each row, the destination
// rows top-down or bottom-up.
template <class TPackRow>
void ForEachRow(const uint8_t* pSource, int nSourcePitch, int nHeight, uint8_t* pDest, int nDestPitch, bool bBottomUp,
                TPackRow packRow)
{
    for (int y = 0; y < nHeight; ++y)
    {
        // Pitches are in bytes, so rows are stepped as bytes before they are read as 32-bit
        // pixels.
        packRow(reinterpret_cast<const uint32_t*>(pSource + y * nSourcePitch),
                pDest + (bBottomUp ? nHeight - 1 - y : y) * nDestPitch);
    }
}

// The shader's luma with the video range's offset, in floating point.
float FloatLuma(const TRgb& c)
{
    return 0.257f * c.r + 0.504f * c.g + 0.098f * c.b + 16.0f;
}
}

void PackOverlayRow(const uint32_t* pSource, int nWidth, bool bConverted, EOverlayLayout layout, uint8_t* pDest)
{
    ForEachPair(pSource, nWidth, pDest, [&](const TRgb& p0, const TRgb& p1, uint8_t* pGroup) {
        if (bConverted)
        {
            // For converted frames, each pixel's red is taken directly as its luma, and the pair's
            // blues and greens are averaged to give U and V.
            WriteGroup(pGroup, layout, p0.r, (p0.b + p1.b) >> 1, p1.r, (p0.g + p1.g) >> 1);
            return;
        }
        // Each chroma term is scaled per pixel and summed over both pixels, then 256 is added and
        // the total halved, which centres the average on 128. Grey 128,128,128 gives (112 - 38 -
        // 74 + 256) >> 1 = 128.
        int u = (((p0.b * 56) >> 7) + ((p1.b * 56) >> 7) - ((p0.r * 19) >> 7) - ((p1.r * 19) >> 7) -
                 ((p0.g * 37) >> 7) - ((p1.g * 37) >> 7) + 256) >>
                1;
        int v = (((p0.r * 56) >> 7) + ((p1.r * 56) >> 7) - ((p0.g * 47) >> 7) - ((p1.g * 47) >> 7) - ((p0.b * 9) >> 7) -
                 ((p1.b * 9) >> 7) + 256) >>
                1;
        WriteGroup(pGroup, layout, Luma(p0), u, Luma(p1), v);
    });
}

void PackOverlayFrame(const uint8_t* pSource, int nSourcePitch, int nWidth, int nHeight, bool bConverted,
                      EOverlayLayout layout, uint8_t* pDest, int nDestPitch)
{
    ForEachRow(pSource, nSourcePitch, nHeight, pDest, nDestPitch, false, [&](const uint32_t* pRow, uint8_t* pDestRow) {
        PackOverlayRow(pRow, nWidth, bConverted, layout, pDestRow);
    });
}

void PackOverlayFrameFlipped(const uint8_t* pSource, int nSourcePitch, int nWidth, int nHeight, uint8_t* pDest,
                             int nDestPitch)
{
    ForEachRow(pSource, nSourcePitch, nHeight, pDest, nDestPitch, true, [&](const uint32_t* pRow, uint8_t* pDestRow) {
        ForEachPair(pRow, nWidth, pDestRow, [](const TRgb& p0, const TRgb& p1, uint8_t* pGroup) {
            // The coefficients apply to sums over the pair, so they are half the per-pixel values:
            // 0.2195 for two pixels is 0.439 per pixel.
            const int r = p0.r + p1.r, g = p0.g + p1.g, b = p0.b + p1.b;
            const float u = 0.2195f * b - 0.074f * r - 0.1455f * g + 128.0f;
            const float v = 0.2195f * r - 0.184f * g - 0.0355f * b + 128.0f;
            // Each value is truncated to int and then to a byte.
            WriteGroup(pGroup, EOverlayLayout::UYVY, static_cast<int>(FloatLuma(p0)), static_cast<int>(u),
                       static_cast<int>(FloatLuma(p1)), static_cast<int>(v));
        });
    });
}
