/*
 * A scene light built from a ScenePack message and kept as a D3DLIGHT9-style structure. Update
 * derives the light's position and direction from the object's world matrix. LightManager assigns
 * the device slot index that SetDeviceLightEnable uses. A list of excluded object names lets
 * callers skip this light for chosen objects.
 */
#include "SceneGraph/Light.h"

#include "Render/RenderDevice.h"
#include "SceneFormat/SceneMessages.h"

#include <algorithm>

Light::Light(const ScenePack::Light& message) : Object(message.object()), m_pRenderDevice(GetRenderDevice())
{
    m_Light.Diffuse = ColorFromMessage(message.diffuse());
    m_Light.Specular = ColorFromMessage(message.specular());
    m_Light.Ambient = ColorFromMessage(message.ambient());
    switch (message.type())
    {
    // Spot lights take their cone values here and then fall through to share the range and
    // attenuation setup with point lights. The type is checked again so that each keeps its own
    // D3D type.
    case ScenePack::Light::SPOT:
        m_Light.Falloff = message.falloff();
        m_Light.Theta = message.theta();
        m_Light.Phi = message.phi();
        [[fallthrough]];
    case ScenePack::Light::POINT:
        m_Light.Type = message.type() == ScenePack::Light::SPOT ? D3DLIGHT_SPOT : D3DLIGHT_POINT;
        m_Light.Range = message.range();
        m_Light.Attenuation0 = message.attenconst();
        m_Light.Attenuation1 = message.attenlinear();
        m_Light.Attenuation2 = message.attenquad();
        m_fShaderRange = message.range();
        break;
    // A directional light reads only its colours; its direction comes from the world matrix in
    // Update.
    case ScenePack::Light::DIRECTIONAL:
        m_Light.Type = D3DLIGHT_DIRECTIONAL;
        break;
    }
    m_ExcludedObjects.assign(message.excludedobject().begin(), message.excludedobject().end());
}

void Light::Update(const D3DXMATRIX& parentWorld)
{
    // A disabled light skips Object::Update, so its world matrix, position and direction keep
    // their last values.
    if (!m_bEnabled)
        return;
    Object::Update(parentWorld);
    // The direction is the negated third row, the local z axis, and the position is the
    // translation row.
    m_Light.Direction = D3DXVECTOR3(-m_WorldMatrix._31, -m_WorldMatrix._32, -m_WorldMatrix._33);
    m_Light.Position = D3DXVECTOR3(m_WorldMatrix._41, m_WorldMatrix._42, m_WorldMatrix._43);
}

void Light::SetDeviceLightEnable(bool bOn)
{
    // The index is -1 when LightManager gave no slot. The range check keeps calls inside the
    // device's light slots.
    if (m_bEnabled && m_nIndex >= 0 && m_nIndex < static_cast<int>(RenderDevice::LIGHTS))
        m_pRenderDevice->LightEnable(m_nIndex, bOn ? TRUE : FALSE);
}

void Light::SetAttenuation(float a0, float a1, float a2)
{
    m_Light.Attenuation0 = a0;
    m_Light.Attenuation1 = a1;
    m_Light.Attenuation2 = a2;
}

bool Light::IsObjectExcluded(const std::string& name) const
{
    // Exact, case-sensitive name match by linear search.
    return std::find(m_ExcludedObjects.begin(), m_ExcludedObjects.end(), name) != m_ExcludedObjects.end();
}
