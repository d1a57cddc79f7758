#pragma once
// What materials and geometry objects read of the scene's light manager: the
// lights it gave device slots this frame, light i in slot i. The scene graph
// implements it; the render device only holds the pointer the scene stored
// there last (RenderDevice::SetLightManager), never calls or owns it.

#include <d3d9.h>
#include <d3dx9.h>

#include <cstddef>

class ILightManager
{
public:
    struct ActiveLight
    {
        D3DLIGHT9 d3dLight;
        // The light's shader range and attenuation smoothness.
        float fRange;
        float fAttenuationSmooth;
        D3DXVECTOR3 vWorldPosition;
        D3DXVECTOR3 vDirection;
    };

    virtual ~ILightManager() = default;
    virtual size_t GetActiveLightCount() const = 0;
    virtual ActiveLight GetActiveLight(size_t index) const = 0;
};
