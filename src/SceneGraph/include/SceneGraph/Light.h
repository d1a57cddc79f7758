#pragma once
// A scene light: a Direct3D light record placed by its node's world matrix
// (it shines along the node's negative z axis), the names of the objects it
// must not light, and the range and smoothing that per-light shader passes
// read. A light takes part only while enabled (the scene enables it when it
// is added); its device slot is given by the light manager every frame.

#include "SceneGraph/Object.h"

#include <d3d9.h>

#include <string>
#include <vector>

namespace ScenePack
{
class Light;
}
class RenderDevice;

class Light : public Object
{
public:
    explicit Light(const ScenePack::Light& message);

    int GetObjectType() const override { return OBJECT_LIGHT; }
    // Nothing while disabled; else the world matrix, then position and
    // direction from it.
    void Update(const D3DXMATRIX& parentWorld) override;

    void Enable() { m_bEnabled = true; }
    void Disable() { m_bEnabled = false; }
    bool IsEnabled() const { return m_bEnabled; }
    // The device slot 0..7, or -1 while the light has none.
    void SetIndex(int index) { m_nIndex = index; }
    int GetIndex() const { return m_nIndex; }
    // Switches the light's device slot through the render device's light
    // cache; nothing while disabled or without a slot.
    void SetDeviceLightEnable(bool bOn);

    const D3DLIGHT9& GetD3DLight() const { return m_Light; }
    void SetPosition(const D3DXVECTOR3& position) { m_Light.Position = position; }
    const D3DVECTOR& GetDirection() const { return m_Light.Direction; }
    void SetDiffuse(const D3DXCOLOR& color) { m_Light.Diffuse = color; }
    void SetDiffuse(float r, float g, float b) { SetDiffuse(D3DXCOLOR(r, g, b, 1.0f)); }
    void SetSpecular(const D3DXCOLOR& color) { m_Light.Specular = color; }
    void SetSpecular(float r, float g, float b) { SetSpecular(D3DXCOLOR(r, g, b, 1.0f)); }
    void SetAttenuation(float a0, float a1, float a2);
    void SetRange(float range) { m_Light.Range = range; }
    void SetShaderAttenuationSmooth(float smooth) { m_fShaderAttenuationSmooth = smooth; }
    float GetShaderAttenuationSmooth() const { return m_fShaderAttenuationSmooth; }
    void SetShaderRange(float range) { m_fShaderRange = range; }
    float GetShaderRange() const { return m_fShaderRange; }

    // Whole, case-sensitive names.
    bool IsObjectExcluded(const std::string& name) const;
    const std::vector<std::string>& GetExcludedObjects() const { return m_ExcludedObjects; }

private:
    D3DLIGHT9 m_Light = {};
    bool m_bEnabled = false;
    int m_nIndex = 0;
    std::vector<std::string> m_ExcludedObjects;
    RenderDevice* m_pRenderDevice;
    float m_fShaderAttenuationSmooth = 0.0f;
    float m_fShaderRange = 0.0f;
};
