/*
 * Packs tuning fractions either by truncating and wrapping each channel, or by DXUtil's rounding
 * pack of a D3DXCOLOR.
 */
#include "ColorPacking.h"

#include "Platform/MathUtils.h"
#include "Render/DXUtil.h"

#include <climits>

D3DCOLOR PackTruncatedColor(float r, float g, float b)
{
    const auto channel = [](float fraction) {
        // The product is computed in double and clamped to int range before the low byte is kept.
        return static_cast<DWORD>(TruncateToRange(fraction * 255.0, INT_MIN, INT_MAX)) & 0xFF;
    };
    return D3DCOLOR_ARGB(0xFF, channel(r), channel(g), channel(b));
}

D3DCOLOR PackRoundedColor(float r, float g, float b, float a)
{
    return DXUtil::PackColor(D3DXCOLOR(r, g, b, a));
}
