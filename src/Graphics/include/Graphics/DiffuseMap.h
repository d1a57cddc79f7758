#pragma once
// The colour map kind (also the bump slots): DDS files keep their own
// format, PNG and TGA files get an alpha format, others an opaque one. Its
// alpha factor goes into the alpha byte of the material's texture factor.

#include "Graphics/Map.h"

class DiffuseMap : public Map
{
public:
    IDirect3DTexture9* Load(IDirect3DDevice9* pDevice, const TextureData& data,
                            const TextureRequest& request) override;
    int GetType() const override { return 0; }
    virtual void SetAlphaFactor(BYTE factor) { m_AlphaFactor = factor; }
    virtual BYTE GetAlphaFactor() const { return m_AlphaFactor; }

    // Mip levels of the textures this kind (and ProjectionMap) creates.
    static UINT m_MipLevels;

private:
    BYTE m_AlphaFactor = 255;
};
