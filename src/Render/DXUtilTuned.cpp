#include "Render/DXUtil.h"

#include "Tuning/TuningControl.h"

#include <algorithm>

namespace DXUtil
{
void DrawTunedTexture(IDirect3DTexture9* pTexture, TuningControl& tuning, std::string prefix)
{
    if (prefix.empty() || prefix.back() != '.')
        prefix += '.';
    if (*tuning.GetValuePtrWithDefault(prefix + "Enable", 0.0f) == 0.0f || !pTexture)
        return;
    auto value = [&](const char* szName, float fDefault) {
        return static_cast<int>(*tuning.GetValuePtrWithDefault(prefix + szName, fDefault));
    };
    const int x = value("X", 200.0f);
    const int y = value("Y", 10.0f);
    const RECT rect = {x, y, x + value("Width", 300.0f), y + value("Height", 300.0f)};
    const BYTE alpha = static_cast<BYTE>(std::clamp(value("Alpha", 255.0f), 0, 255));
    IDirect3DDevice9* pDevice = nullptr;
    if (FAILED(pTexture->GetDevice(&pDevice)))
        return;
    DrawTexturedRect(pDevice, &rect, pTexture, alpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 0xFFFFFFFF);
    pDevice->Release();
}
}
