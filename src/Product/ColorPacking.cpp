#include "ColorPacking.h"

#include "Render/DXUtil.h"

D3DCOLOR PackTruncatedColor(float r, float g, float b)
{
    const auto channel = [](float fraction) { return static_cast<DWORD>(static_cast<int>(fraction * 255.0f)) & 0xFF; };
    return D3DCOLOR_ARGB(0xFF, channel(r), channel(g), channel(b));
}

D3DCOLOR PackRoundedColor(float r, float g, float b, float a)
{
    return DXUtil::PackColor(D3DXCOLOR(r, g, b, a));
}
