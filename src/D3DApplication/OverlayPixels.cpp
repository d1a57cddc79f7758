#include "OverlayPixels.h"

namespace
{
struct TRgb
{
    int r, g, b;
};

TRgb Channels(uint32_t pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

int Luma(const TRgb& c)
{
    return (c.r >> 2) + ((c.b * 13) >> 7) + ((c.g * 65) >> 7) + 16;
}

void WriteGroup(uint8_t* pDest, EOverlayLayout layout, int y0, int u, int y1, int v)
{
    const uint8_t uyvy[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(y0), static_cast<uint8_t>(v),
                             static_cast<uint8_t>(y1)};
    const uint8_t yuy2[4] = {static_cast<uint8_t>(y0), static_cast<uint8_t>(u), static_cast<uint8_t>(y1),
                             static_cast<uint8_t>(v)};
    const uint8_t* group = layout == EOverlayLayout::UYVY ? uyvy : yuy2;
    for (int i = 0; i < 4; ++i)
        pDest[i] = group[i];
}
}

void PackOverlayRow(const uint32_t* pSource, int nWidth, bool bConverted, EOverlayLayout layout, uint8_t* pDest)
{
    for (int x = 0; x < nWidth; x += 2, pDest += 4)
    {
        TRgb p0 = Channels(pSource[x]);
        TRgb p1 = Channels(pSource[x + 1 < nWidth ? x + 1 : x]);
        if (bConverted)
        {
            WriteGroup(pDest, layout, p0.r, (p0.b + p1.b) >> 1, p1.r, (p0.g + p1.g) >> 1);
            continue;
        }
        int u = (((p0.b * 56) >> 7) + ((p1.b * 56) >> 7) - ((p0.r * 19) >> 7) - ((p1.r * 19) >> 7) -
                 ((p0.g * 37) >> 7) - ((p1.g * 37) >> 7) + 256) >>
                1;
        int v = (((p0.r * 56) >> 7) + ((p1.r * 56) >> 7) - ((p0.g * 47) >> 7) - ((p1.g * 47) >> 7) -
                 ((p0.b * 9) >> 7) - ((p1.b * 9) >> 7) + 256) >>
                1;
        WriteGroup(pDest, layout, Luma(p0), u, Luma(p1), v);
    }
}

void PackOverlayFrame(const uint8_t* pSource, int nSourcePitch, int nWidth, int nHeight, bool bConverted,
                      EOverlayLayout layout, uint8_t* pDest, int nDestPitch)
{
    for (int y = 0; y < nHeight; ++y)
    {
        PackOverlayRow(reinterpret_cast<const uint32_t*>(pSource + y * nSourcePitch), nWidth, bConverted, layout,
                       pDest + y * nDestPitch);
    }
}
