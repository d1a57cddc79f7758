#pragma once
// An alpha-only slot (Alpha and EnvironmentAlpha): loaded like the
// diffuse-alpha kind with an alpha format; its type number is stored.

#include "Graphics/Map.h"

class AlphaMap : public Map
{
public:
    IDirect3DTexture9* Load(IDirect3DDevice9* pDevice, const TextureData& data,
                            const TextureRequest& request) override;
    int GetType() const override { return m_nType; }

    static UINT m_MipLevels;

private:
    int m_nType = 5;
};
