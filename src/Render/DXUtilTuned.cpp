/*
 * Draws a texture as an alpha-blended screen rectangle placed by tuning values under a prefix, and
 * only while that prefix's Enable value is nonzero.
 */
#include "Render/DXUtil.h"

#include "Platform/MathUtils.h"
#include "Tuning/TuningControl.h"

namespace DXUtil
{
void DrawTunedTexture(IDirect3DTexture9* pTexture, TuningControl& tuning, std::string prefix)
{
    // Adds the separator, so "Glow" reads "Glow.Enable" and an empty prefix reads ".Enable".
    if (prefix.empty() || prefix.back() != '.')
        prefix += '.';
    if (*tuning.GetValuePtrWithDefault(prefix + "Enable", 0.0f) == 0.0f || !pTexture)
        return;
    // Pixels within a million either way lie past every screen, and X +
    // Width stays far inside the integers.
    const int kFarthest = 1 << 20;
    auto value = [&](const char* szName, float fDefault, int low, int high) {
        return TruncateToRange(*tuning.GetValuePtrWithDefault(prefix + szName, fDefault), low, high);
    };
    const auto pixels = [&](const char* szName, float fDefault) {
        return value(szName, fDefault, -kFarthest, kFarthest);
    };
    // Unset values take their defaults: a 300 by 300 rectangle at (200, 10), fully opaque.
    const int x = pixels("X", 200.0f);
    const int y = pixels("Y", 10.0f);
    const RECT rect = {x, y, x + pixels("Width", 300.0f), y + pixels("Height", 300.0f)};
    const BYTE alpha = static_cast<BYTE>(value("Alpha", 255.0f, 0, 255));
    IDirect3DDevice9* pDevice = nullptr;
    // GetDevice adds a reference, which is released after drawing.
    if (FAILED(pTexture->GetDevice(&pDevice)))
        return;
    DrawTexturedRect(pDevice, &rect, pTexture, alpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 0xFFFFFFFF);
    pDevice->Release();
}
}
