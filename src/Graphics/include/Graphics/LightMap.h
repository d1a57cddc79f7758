#pragma once
// The light-map slot: DDS files keep their format, others get the light
// format.

#include "Graphics/Map.h"

class LightMap : public Map
{
public:
    IDirect3DTexture9* Load(IDirect3DDevice9* pDevice, const TextureData& data,
                            const TextureRequest& request) override;
    int GetType() const override { return 6; }

    static UINT m_MipLevels;
};
