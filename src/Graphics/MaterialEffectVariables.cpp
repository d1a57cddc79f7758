/*
 * Fills the effect variables it knows by name from device state: transforms, fog, ambient and
 * material colours, lights, time, depth bias and the clip plane. BindTechniqueVariables records a
 * (variable, code) pair for each known name a technique uses, and UpdateVariables recomputes all
 * of them on each call. Array-typed light variables come from the light manager's active lights,
 * single forms from the first enabled fixed-function light, and per-light mode sets its own light
 * handles through SetLightVariables. Helpers keep divisions and matrix inverses from producing
 * infinities or garbage.
 */
#include "Graphics/MaterialEffect.h"

#include "Effects/EffectVariable.h"
#include "NormalizationCubeMap.h"
#include "Graphics/ViewCamera.h"
#include "Render/ILightManager.h"
#include "Render/RenderDevice.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
// These codes are stored beside each bound variable and select its case in UpdateVariable.
enum EAutomatic : uint32_t
{
    WORLD_VIEW_PROJECTION = 0,
    VIEW_PROJECTION = 1,
    WORLD_VIEW = 2,
    WORLD = 3,
    INVERSE_WORLD = 4,
    EYE_POSITION = 5,
    TEXTURE_FACTOR = 6,
    INVERSE_TRANSPOSE_WORLD = 7,
    NORMALIZATION_CUBE_MAP = 8,
    LIGHT_POSITION = 9,
    LIGHT_RANGE_VALUES = 10,
    LIGHT_MATERIAL_AMBIENT = 11,
    LIGHT_MATERIAL_DIFFUSE = 12,
    LIGHT_MATERIAL_SPECULAR = 13,
    MATERIAL_DIFFUSE = 14,
    ENVIRONMENT_TYPE = 15,
    INVERSE_TRANSPOSE_WORLD_VIEW = 16,
    SPECULAR_TYPE = 17,
    INVERSE_TRANSPOSE_VIEW = 18,
    FOG_COLOR = 20,
    FOG_DENSITY = 21,
    FOG_LINEAR_PARAMETERS = 22,
    AMBIENT = 23,
    AMBIENT_COLOR = 24,
    LIGHT_RANGE = 25,
    LIGHT_DIRECTION = 26,
    SHADER_LIGHT_PARAMETERS = 27,
    TIME = 28,
    PROJECTION = 29,
    VIEW = 30,
    DEPTH_BIAS = 31,
    CLIP_PLANE = 32,
};

// Effect variable names that are filled in from engine state.
const std::map<std::string, uint32_t> kAutomaticNames = {
    {"WorldViewProjectionMatrix", WORLD_VIEW_PROJECTION},
    {"ViewProjectionMatrix", VIEW_PROJECTION},
    {"WorldViewMatrix", WORLD_VIEW},
    {"WorldMatrix", WORLD},
    {"InverseWorldMatrix", INVERSE_WORLD},
    {"EyePosition", EYE_POSITION},
    {"TextureFactor", TEXTURE_FACTOR},
    {"InverseTransposeWorldMatrix", INVERSE_TRANSPOSE_WORLD},
    {"NormalizationCubeMap", NORMALIZATION_CUBE_MAP},
    {"LightPosition", LIGHT_POSITION},
    {"LightRangeValues", LIGHT_RANGE_VALUES},
    {"LightMaterialAmbient", LIGHT_MATERIAL_AMBIENT},
    {"LightMaterialDiffuse", LIGHT_MATERIAL_DIFFUSE},
    {"LightMaterialSpecular", LIGHT_MATERIAL_SPECULAR},
    {"MaterialDiffuse", MATERIAL_DIFFUSE},
    {"EnvironmentType", ENVIRONMENT_TYPE},
    {"InverseTransposeWorldViewMatrix", INVERSE_TRANSPOSE_WORLD_VIEW},
    {"SpecularType", SPECULAR_TYPE},
    {"InverseTransposeViewMatrix", INVERSE_TRANSPOSE_VIEW},
    {"FogColor", FOG_COLOR},
    {"FogDensity", FOG_DENSITY},
    {"FogLinearParameters", FOG_LINEAR_PARAMETERS},
    {"Ambient", AMBIENT},
    {"AmbientColor", AMBIENT_COLOR},
    {"LightRange", LIGHT_RANGE},
    {"LightDirection", LIGHT_DIRECTION},
    {"ShaderLightParameters", SHADER_LIGHT_PARAMETERS},
    {"Time", TIME},
    {"ProjectionMatrix", PROJECTION},
    {"ViewMatrix", VIEW},
    {"DepthBias", DEPTH_BIAS},
    {"ClipPlane", CLIP_PLANE},
};

// Reads back float render states, which are stored as raw bits.
float BitsToFloat(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

D3DXVECTOR4 ColourVector(D3DCOLOR c)
{
    // A packed ARGB colour becomes RGBA in the range 0..1: 0x80FF0000 gives (1, 0, 0, 128/255 ≈
    // 0.502).
    return D3DXVECTOR4(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                       (c >> 24) / 255.0f);
}

// A quotient that stays finite: 0 for a zero divisor, so that no infinity or
// NaN reaches a shader constant.
float SafeDivide(double numerator, double denominator)
{
    if (denominator == 0.0)
        return 0.0f;
    // An overflowing result becomes 0 as well, like a zero divisor.
    double result = numerator / denominator;
    return std::isfinite(result) ? static_cast<float>(result) : 0.0f;
}

D3DXMATRIX Transposed(const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    return t;
}

// The inverse, or identity for a singular matrix.
D3DXMATRIX Inverse(const D3DXMATRIX& m)
{
    D3DXMATRIX inverse;
    // A singular matrix, such as a world transform scaled by 0, gives identity instead.
    if (!D3DXMatrixInverse(&inverse, nullptr, &m))
        D3DXMatrixIdentity(&inverse);
    return inverse;
}

D3DXVECTOR4 RangeValues(const D3DLIGHT9& light)
{
    // The w part is 0.04 / Attenuation1: 0.02 gives 2, and 0 gives 0.
    return D3DXVECTOR4(light.Attenuation0, light.Attenuation1, light.Attenuation2,
                       SafeDivide(0.04, light.Attenuation1));
}

D3DXVECTOR4 ShaderParameters(float range, float smoothness)
{
    // For range 10 and smoothness 2, ratio = 10/2 + 1 = 6, and the result is (-0.1, -0.5, 6, 1/6 ≈
    // 0.167).
    float ratio = SafeDivide(range, smoothness) + 1.0f;
    return D3DXVECTOR4(-SafeDivide(1.0, range), -SafeDivide(1.0, smoothness), ratio, SafeDivide(1.0, ratio));
}

D3DXVECTOR4 Product(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float w)
{
    // Multiplies the colours part by part, with w set by the caller.
    return D3DXVECTOR4(a.r * b.r, a.g * b.g, a.b * b.b, w);
}
}

void MaterialEffect::BindTechniqueVariables(Technique& technique, AutomaticVariableList& list)
{
    // The whole name table is copied on every bind; entries are appended, so callers clear the
    // list when they need a fresh one.
    m_AutomaticNames = kAutomaticNames;
    for (const auto& entry : m_AutomaticNames)
    {
        // Names the technique does not use get no entry and are never updated.
        if (technique.IsVariableUsed(entry.first))
            list.emplace_back(technique.GetVariable(entry.first), entry.second);
    }
}

void MaterialEffect::BindLightVariables()
{
    // Per-light mode reads these handles; SetLightVariables writes only the ones that test true.
    m_LightPosition = m_pCurrentTechnique->GetVariable("LightPosition");
    m_LightMaterialDiffuse = m_pCurrentTechnique->GetVariable("LightMaterialDiffuse");
    m_LightMaterialAmbient = m_pCurrentTechnique->GetVariable("LightMaterialAmbient");
    m_LightMaterialSpecular = m_pCurrentTechnique->GetVariable("LightMaterialSpecular");
    m_LightRangeValues = m_pCurrentTechnique->GetVariable("LightRangeValues");
    m_LightAttenuations = m_pCurrentTechnique->GetVariable("LightAttenuations");
    m_LightRange = m_pCurrentTechnique->GetVariable("LightRange");
    m_ShaderLightParameters = m_pCurrentTechnique->GetVariable("ShaderLightParameters");
}

void MaterialEffect::SetLightVariables(int lightSlot)
{
    D3DLIGHT9 light = {};
    // The slot is a fixed-function device light slot, not an index among the active lights.
    m_pRenderDevice->GetLight(static_cast<DWORD>(lightSlot), &light);
    D3DMATERIAL9 material = {};
    // Without a device the material stays all zero, so every light-times-material product is zero.
    if (m_pRenderDevice->GetDevice())
        m_pRenderDevice->GetDevice()->GetMaterial(&material);
    if (m_LightPosition)
        m_LightPosition->SetVector(D3DXVECTOR4(light.Position.x, light.Position.y, light.Position.z, 0.0f));
    if (m_LightMaterialAmbient)
        m_LightMaterialAmbient->SetVector(Product(material.Ambient, light.Ambient, material.Ambient.a * light.Ambient.a));
    if (m_LightMaterialDiffuse)
        m_LightMaterialDiffuse->SetVector(Product(material.Diffuse, light.Diffuse, material.Diffuse.a * light.Diffuse.a));
    if (m_LightMaterialSpecular)
        m_LightMaterialSpecular->SetVector(
            Product(material.Specular, light.Specular, material.Specular.a * light.Specular.a));
    if (m_LightRangeValues)
        m_LightRangeValues->SetVector(RangeValues(light));
    if (m_LightAttenuations)
        m_LightAttenuations->SetVector(
            D3DXVECTOR4(light.Attenuation0, light.Attenuation1, light.Attenuation2, 0.0f));
}

void MaterialEffect::UpdateVariables(int lightIndex)
{
    for (auto& entry : m_AutomaticVariables)
    {
        // Entries whose variable tests false are skipped.
        if (entry.first)
            UpdateVariable(*entry.first, entry.second, lightIndex);
    }
}

void MaterialEffect::UpdateVariable(EffectVariable& variable, uint32_t code, int lightIndex)
{
    RenderDevice& rd = *m_pRenderDevice;
    // The transforms are read from the device's stored slots, not from the effect.
    const D3DXMATRIX& W = *static_cast<D3DXMATRIX*>(rd.GetTransformSlot(D3DTS_WORLD));
    const D3DXMATRIX& V = *static_cast<D3DXMATRIX*>(rd.GetTransformSlot(D3DTS_VIEW));
    const D3DXMATRIX& P = *static_cast<D3DXMATRIX*>(rd.GetTransformSlot(D3DTS_PROJECTION));
    bool isArray = variable.GetType() == TVVectorArray;
    // Array-typed light variables are filled from all active lights at once and skip the
    // single-light logic below.
    if (isArray && (code == LIGHT_POSITION || code == LIGHT_RANGE_VALUES || code == LIGHT_MATERIAL_AMBIENT ||
                    code == LIGHT_MATERIAL_DIFFUSE || code == LIGHT_MATERIAL_SPECULAR || code == LIGHT_RANGE ||
                    code == LIGHT_DIRECTION || code == SHADER_LIGHT_PARAMETERS))
    {
        WriteLightArray(variable, code);
        return;
    }

    // The first enabled fixed-function light, for the single light forms.
    int firstLight = -1;
    // When no light is enabled, the zeroed light below gives black colours and a position at the
    // origin.
    for (DWORD slot = 0; slot < RenderDevice::LIGHTS && firstLight < 0; ++slot)
    {
        if (rd.IsLightEnabled(slot))
            firstLight = static_cast<int>(slot);
    }
    D3DLIGHT9 light = {};
    if (firstLight >= 0)
        rd.GetLight(static_cast<DWORD>(firstLight), &light);
    D3DMATERIAL9 material = {};
    auto readMaterial = [&]() {
        if (rd.GetDevice())
            rd.GetDevice()->GetMaterial(&material);
    };

    switch (code)
    {
    case WORLD_VIEW_PROJECTION:
        variable.SetMatrix(Transposed(W * V * P));
        break;
    case VIEW_PROJECTION:
        variable.SetMatrix(Transposed(V * P));
        break;
    case WORLD_VIEW:
        variable.SetMatrix(Transposed(W * V));
        break;
    case WORLD:
        variable.SetMatrix(Transposed(W));
        break;
    case INVERSE_WORLD:
        variable.SetMatrix(Transposed(Inverse(W)));
        break;
    case EYE_POSITION:
    {
        D3DXVECTOR3 eye = s_pCamera ? s_pCamera->GetCameraPosition() : D3DXVECTOR3(0, 0, 0);
        variable.SetVector(D3DXVECTOR4(eye.x, eye.y, eye.z, 0.0f));
        break;
    }
    case TEXTURE_FACTOR:
    {
        // Takes the diffuse map if present, otherwise the projection map, otherwise the diffuse
        // alpha map.
        const DiffuseMap& source = IsMapPresent(MAP_DIFFUSE)      ? m_DiffuseMap
                                   : IsMapPresent(MAP_PROJECTION) ? static_cast<const DiffuseMap&>(m_ProjectionMap)
                                                                  : m_DiffuseAlphaMap;
        // The alpha factor goes in the top byte with a black colour: 200 becomes 0xC8000000.
        variable.SetDWORD(static_cast<DWORD>(source.GetAlphaFactor()) << 24);
        break;
    }
    case INVERSE_TRANSPOSE_WORLD:
        // Unlike the plain matrices it is not transposed, so the shader receives the transpose of
        // the inverse.
        variable.SetMatrix(Inverse(W));
        break;
    case NORMALIZATION_CUBE_MAP:
        // The cube map is created on first use, and after a failure the variable is no longer set.
        if (!HasNormalizationCubeMapFailed())
        {
            CreateNormalizationCubeMap();
            variable.SetTexture(GetNormalizationCubeMap());
        }
        break;
    case LIGHT_POSITION:
        // In per-light mode the single-light forms are left to SetLightVariables.
        if (!m_bPerLight && firstLight >= 0)
            variable.SetVector(D3DXVECTOR4(light.Position.x, light.Position.y, light.Position.z, 0.0f));
        break;
    case LIGHT_RANGE_VALUES:
        if (!m_bPerLight && firstLight >= 0)
            variable.SetVector(RangeValues(light));
        break;
    case LIGHT_MATERIAL_AMBIENT:
        if (!m_bPerLight)
        {
            readMaterial();
            D3DXVECTOR4 a = ColourVector(rd.GetRenderState(D3DRS_AMBIENT));
            // Ambient = material ambient × (global ambient + light ambient), per colour channel.
            variable.SetVector(D3DXVECTOR4(material.Ambient.r * (a.x + light.Ambient.r),
                                           material.Ambient.g * (a.y + light.Ambient.g),
                                           material.Ambient.b * (a.z + light.Ambient.b), 0.0f));
        }
        break;
    case LIGHT_MATERIAL_DIFFUSE:
        if (!m_bPerLight)
        {
            readMaterial();
            variable.SetVector(Product(material.Diffuse, light.Diffuse, 1.0f));
        }
        break;
    case LIGHT_MATERIAL_SPECULAR:
        if (!m_bPerLight)
        {
            readMaterial();
            variable.SetVector(3.3f * Product(material.Specular, light.Specular, material.Specular.a * light.Specular.a));
        }
        break;
    case MATERIAL_DIFFUSE:
        readMaterial();
        variable.SetVector(D3DXVECTOR4(material.Diffuse.r, material.Diffuse.g, material.Diffuse.b, material.Diffuse.a));
        break;
    case ENVIRONMENT_TYPE:
        // 3 when the map has a cube texture, otherwise 2.
        variable.SetDWORD(m_EnvironmentMap.GetCubeTexture() ? 3 : 2);
        break;
    case INVERSE_TRANSPOSE_WORLD_VIEW:
        variable.SetMatrix(Inverse(W * V));
        break;
    case SPECULAR_TYPE:
        variable.SetDWORD(m_SpecularMap.GetCubeTexture() ? 3 : 2);
        break;
    case INVERSE_TRANSPOSE_VIEW:
        variable.SetMatrix(Inverse(V));
        break;
    case FOG_COLOR:
        variable.SetVector(ColourVector(rd.GetRenderState(D3DRS_FOGCOLOR)));
        break;
    case FOG_DENSITY:
    {
        float density = BitsToFloat(rd.GetRenderState(D3DRS_FOGDENSITY));
        variable.SetVector(D3DXVECTOR4(density, density, density, density));
        break;
    }
    case FOG_LINEAR_PARAMETERS:
    {
        float start = BitsToFloat(rd.GetRenderState(D3DRS_FOGSTART));
        float end = BitsToFloat(rd.GetRenderState(D3DRS_FOGEND));
        // For fog start 10 and end 110 this gives (1/100 = 0.01, 110, 0, 0); equal start and end
        // give 0, not infinity.
        variable.SetVector(D3DXVECTOR4(SafeDivide(1.0, static_cast<double>(end) - start), end, 0.0f, 0.0f));
        break;
    }
    case AMBIENT:
        variable.SetDWORD(rd.GetRenderState(D3DRS_AMBIENT));
        break;
    case AMBIENT_COLOR:
        variable.SetVector(ColourVector(rd.GetRenderState(D3DRS_AMBIENT)));
        break;
    case LIGHT_RANGE:
    case LIGHT_DIRECTION:
    case SHADER_LIGHT_PARAMETERS:
    {
        const ILightManager* pLights = rd.GetLightManager();
        // The variable keeps its old value unless the index lies within the active light count.
        if (lightIndex < 0 || !pLights || static_cast<size_t>(lightIndex) >= pLights->GetActiveLightCount())
            break;
        ILightManager::ActiveLight active = pLights->GetActiveLight(static_cast<size_t>(lightIndex));
        if (code == LIGHT_RANGE)
            variable.SetVector(D3DXVECTOR4(active.fRange, active.fRange, active.fRange, active.fRange));
        else if (code == LIGHT_DIRECTION)
            variable.SetVector(D3DXVECTOR4(active.vDirection.x, active.vDirection.y, active.vDirection.z, 0.0f));
        else
            variable.SetVector(ShaderParameters(active.fRange, active.fAttenuationSmooth));
        break;
    }
    case TIME:
    {
        // Time comes from this material's local timer, not directly from the global one.
        float t = static_cast<float>(m_LocalTimer.GetTime());
        variable.SetVector(D3DXVECTOR4(t, t, t, t));
        break;
    }
    case PROJECTION:
        variable.SetMatrix(Transposed(P));
        break;
    case VIEW:
        variable.SetMatrix(Transposed(V));
        break;
    case DEPTH_BIAS:
        variable.SetVector(D3DXVECTOR4(BitsToFloat(rd.GetRenderState(D3DRS_DEPTHBIAS)), 0.0f, 0.0f, 0.0f));
        break;
    case CLIP_PLANE:
    {
        // Plane 0 is read only when its enable bit is set and a device exists; otherwise (0, 0, 0,
        // 1) is sent.
        D3DXVECTOR4 plane(0.0f, 0.0f, 0.0f, 1.0f);
        if ((rd.GetRenderState(D3DRS_CLIPPLANEENABLE) & 1) && rd.GetDevice())
            rd.GetDevice()->GetClipPlane(0, static_cast<float*>(plane));
        variable.SetVector(plane);
        break;
    }
    default:
        break;
    }
}

void MaterialEffect::WriteLightArray(EffectVariable& variable, uint32_t code)
{
    const ILightManager* pLights = m_pRenderDevice->GetLightManager();
    if (!pLights)
        return;
    unsigned declared = variable.GetArraySize();
    unsigned active = static_cast<unsigned>(pLights->GetActiveLightCount());
    D3DMATERIAL9 material = {};
    if (m_pRenderDevice->GetDevice())
        m_pRenderDevice->GetDevice()->GetMaterial(&material);
    D3DXVECTOR4 ambient = ColourVector(m_pRenderDevice->GetRenderState(D3DRS_AMBIENT));

    // Slots beyond the active lights get `beyond`; per-active forms write one
    // element per light.
    auto fill = [&](std::vector<D3DXVECTOR4>& scratch, bool perDeclaredSlot, const D3DXVECTOR4& beyond,
                    const std::function<D3DXVECTOR4(const ILightManager::ActiveLight&)>& value) {
        // With 8 declared slots and 3 active lights, per-slot forms write 8 elements, of which 5
        // get `beyond`, while per-light forms write min(3, 8) = 3; with no declared size, per-slot
        // forms write nothing.
        unsigned count = perDeclaredSlot ? declared : std::min(active, declared ? declared : active);
        // The scratch vectors are members, so assign reuses their storage from earlier calls.
        scratch.assign(count, beyond);
        for (unsigned i = 0; i < count && i < active; ++i)
            scratch[i] = value(pLights->GetActiveLight(i));
        if (!scratch.empty())
            variable.SetVectorArray(scratch.data(), count);
    };
    switch (code)
    {
    case LIGHT_POSITION:
        // Unused position slots get FLT_MAX coordinates and w = 0, while real lights have w = 1.
        fill(m_PositionScratch, true, D3DXVECTOR4(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), [](const ILightManager::ActiveLight& l) {
            return D3DXVECTOR4(l.vWorldPosition.x, l.vWorldPosition.y, l.vWorldPosition.z, 1.0f);
        });
        break;
    case LIGHT_RANGE_VALUES:
        fill(m_RangeValuesScratch, false, D3DXVECTOR4(0, 0, 0, 0),
             [](const ILightManager::ActiveLight& l) { return RangeValues(l.d3dLight); });
        break;
    case LIGHT_MATERIAL_AMBIENT:
        fill(m_AmbientScratch, false, D3DXVECTOR4(0, 0, 0, 0), [&](const ILightManager::ActiveLight& l) {
            return D3DXVECTOR4(material.Ambient.r * (ambient.x + l.d3dLight.Ambient.r),
                               material.Ambient.g * (ambient.y + l.d3dLight.Ambient.g),
                               material.Ambient.b * (ambient.z + l.d3dLight.Ambient.b), 0.0f);
        });
        break;
    case LIGHT_MATERIAL_DIFFUSE:
        fill(m_DiffuseScratch, true, D3DXVECTOR4(0, 0, 0, 0),
             [&](const ILightManager::ActiveLight& l) { return Product(material.Diffuse, l.d3dLight.Diffuse, 1.0f); });
        break;
    case LIGHT_MATERIAL_SPECULAR:
        fill(m_SpecularScratch, false, D3DXVECTOR4(0, 0, 0, 0), [&](const ILightManager::ActiveLight& l) {
            return Product(material.Specular, l.d3dLight.Specular, material.Specular.a * l.d3dLight.Specular.a);
        });
        break;
    case LIGHT_RANGE:
        fill(m_RangeScratch, true, D3DXVECTOR4(0, 0, 0, 0),
             [](const ILightManager::ActiveLight& l) { return D3DXVECTOR4(l.fRange, l.fRange, l.fRange, 0.0f); });
        break;
    case LIGHT_DIRECTION:
        fill(m_DirectionScratch, true, D3DXVECTOR4(0, 0, 0, 0), [](const ILightManager::ActiveLight& l) {
            return D3DXVECTOR4(l.d3dLight.Direction.x, l.d3dLight.Direction.y, l.d3dLight.Direction.z, 0.0f);
        });
        break;
    case SHADER_LIGHT_PARAMETERS:
        fill(m_ShaderParametersScratch, false, D3DXVECTOR4(0, 0, 0, 0),
             [](const ILightManager::ActiveLight& l) { return ShaderParameters(l.fRange, l.fAttenuationSmooth); });
        break;
    default:
        break;
    }
}
