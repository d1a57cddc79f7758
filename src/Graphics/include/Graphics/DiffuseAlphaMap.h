#pragma once
// A colour map with alpha: files without an alpha channel of their own (any
// but PNG, TGA and DDS) get one from their colours; an alpha image can also
// be combined with a diffuse map's colours (Map::InitWithPartner).

#include "Graphics/DiffuseMap.h"

class DiffuseAlphaMap : public DiffuseMap
{
public:
    IDirect3DTexture9* Load(IDirect3DDevice9* pDevice, const TextureData& data,
                            const TextureRequest& request) override;
    int GetType() const override { return 7; }

    static UINT m_MipLevels;
};
