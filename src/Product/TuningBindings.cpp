/*
 * Builds the function objects that turn tuning values into calls on materials, lights, geometry,
 * maps and noise. It also holds the switch that gates every material effect-value write. Each
 * material setter ends in SetTechniqueVector, which writes only when the technique has a variable
 * of that name.
 */
#include "TuningBindings.h"

#include "Effects/Technique.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Ocean/CausticProjection.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/NoiseCoord.h"
#include "ColorPacking.h"

namespace
{
// Shared by all material setters; it stays on until SetEffectValuesEnabled changes it.
bool s_bEffectValuesEnabled = true;

void SetTechniqueVector(Technique* pTechnique, const char* pszName, float x, float y, float z, float w)
{
    if (FindTechniqueVariable(pTechnique, pszName))
        pTechnique->SetVariableVector(pszName, D3DXVECTOR4(x, y, z, w));
}
} // namespace

EffectVariable* FindTechniqueVariable(const Technique* pTechnique, const std::string& name)
{
    if (!pTechnique)
        return nullptr;
    const EffectVariableTable& variables = pTechnique->GetVariables();
    // An exact-name lookup in the technique's variable table.
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.variable.get();
}

void SetEffectValuesEnabled(bool bEnabled)
{
    s_bEffectValuesEnabled = bEnabled;
}

bool AreEffectValuesEnabled()
{
    return s_bEffectValuesEnabled;
}

void SetMaterialEffectVector(Material* pMaterial, const char* pszName, float x, float y, float z, float w)
{
    if (s_bEffectValuesEnabled)
        SetTechniqueVector(pMaterial->GetTechnique(), pszName, x, y, z, w);
}

void SetMaterialSecondEffectVector(Material* pMaterial, const char* pszName, float x, float y, float z, float w)
{
    if (s_bEffectValuesEnabled)
        SetTechniqueVector(pMaterial->GetAmbientTechnique(), pszName, x, y, z, w);
}

void SetMaterialEffectFloat(Material* pMaterial, const char* pszName, float x)
{
    // One float goes to all four vector components.
    SetMaterialEffectVector(pMaterial, pszName, x, x, x, x);
}

void SetMaterialSecondEffectFloat(Material* pMaterial, const char* pszName, float x)
{
    SetMaterialSecondEffectVector(pMaterial, pszName, x, x, x, x);
}

D3DXCOLOR MakeColor(float r, float g, float b, float a)
{
    return D3DXCOLOR(r, g, b, a);
}

TuningControl::THandler1 MaterialFloatHandler(Material* pMaterial, const char* pszName, TMaterialFloatSetter op)
{
    // Only the name pointer is captured, so the string must outlive the handler.
    return [pMaterial, pszName, op](float x) { op(pMaterial, pszName, x); };
}

TuningControl::THandler2 MaterialReciprocalHandler(Material* pMaterial, const char* pszName, float k1, float k2,
                                                   float k3, float k4)
{
    return [=](float x, float y) { SetMaterialEffectVector(pMaterial, pszName, k1 / x, k2 / y, k3, k4); };
}

TuningControl::THandler2 MaterialRangeHandler(Material* pMaterial, const char* pszName, float k1, float k2, float k3)
{
    // x is the start, and the second component is k1 over the span: x 10, y 30 and k1 1 give (10,
    // 0.05, k2, k3).
    return [=](float x, float y) { SetMaterialEffectVector(pMaterial, pszName, x, k1 / (y - x), k2, k3); };
}

TuningControl::THandler3 MaterialColorHandler(Material* pMaterial, const std::string& name, float k)
{
    // The name is captured by value, so a temporary string is enough here.
    return [=](float x, float y, float z) { SetMaterialEffectVector(pMaterial, name.c_str(), x, y, z, k); };
}

TuningControl::THandler3 LightColorHandler(Light* pLight, void (Light::*op)(const D3DXCOLOR&))
{
    return [pLight, op](float x, float y, float z) { (pLight->*op)(MakeColor(x, y, z, 1.0f)); };
}

TuningControl::THandler3 ObjectColorHandler(GeomObject* pObject, void (GeomObject::*op)(D3DCOLOR))
{
    return [pObject, op](float x, float y, float z) { (pObject->*op)(PackRoundedColor(x, y, z, 1.0f)); };
}

TuningControl::THandler1 MapFloatHandler(Map* pMap)
{
    return [pMap](float x) { pMap->SetFrameRate(x); };
}

TuningControl::THandler2 MapPairHandler(Map* pMap)
{
    return [pMap](float x, float y) { SetProjectionScroll(pMap, x, y); };
}

TuningControl::THandler3 NoiseTripleHandler(CNoiseCoord* pNoise, void (CNoiseCoord::*op)(float, float, float), float k)
{
    // k scales all three values before the call.
    return [=](float x, float y, float z) { (pNoise->*op)(k * x, k * y, k * z); };
}
