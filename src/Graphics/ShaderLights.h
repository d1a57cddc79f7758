#pragma once
// The scene's active lights as the automatic effect variables read them:
// light i is the one the scene's light manager gave device light slot i.
// The scene's light manager implements it and publishes itself each frame.

#include <d3d9.h>
#include <d3dx9.h>

struct ShaderLight
{
    D3DLIGHT9 light;
    float range;           // the shader range R
    float smoothness;      // the shader attenuation smoothness S
    D3DXVECTOR3 position;  // world position
    D3DXVECTOR3 direction; // the light's direction
};

class IShaderLights
{
public:
    virtual int GetActiveLightCount() = 0;
    virtual ShaderLight GetActiveLight(int index) = 0;

protected:
    ~IShaderLights() = default;
};
