#pragma once
// The shapes of the change handlers that tie designer values to scene
// objects, and the material effect-value setters several of them call. Each
// shape is a plain function object holding its target, the operation and its
// fixed arguments; the target must outlive the tuning tree's use of it.
//
//   tuning.AddChangeHandler3("Ambient.r", "Ambient.g", "Ambient.b",
//                            ObjectColorHandler(pObject, &GeomObject::SetAmbient));
//   tuning.AddChangeHandler("MipMapLODBias", MemberHandler(this, &CVelunarsApp::SetMipMapLodBias));
//
// The setters change nothing, and log nothing, while the effect-value switch
// is off, for a material without an effect, or when its technique has no
// variable of that name.

#include "Tuning/TuningControl.h"

#include <d3dx9.h>

#include <string>

class CNoiseCoord;
class EffectVariable;
class GeomObject;
class Light;
class Map;
class Material;
class Technique;

// The process-wide switch of the material effect-value setters, on at start.
void SetEffectValuesEnabled(bool bEnabled);
bool AreEffectValuesEnabled();

void SetMaterialEffectVector(Material* pMaterial, const char* pszName, float x, float y, float z, float w);
// The same on the material's second (ambient) technique.
void SetMaterialSecondEffectVector(Material* pMaterial, const char* pszName, float x, float y, float z, float w);
void SetMaterialEffectFloat(Material* pMaterial, const char* pszName, float x);
void SetMaterialSecondEffectFloat(Material* pMaterial, const char* pszName, float x);
D3DXCOLOR MakeColor(float r, float g, float b, float a);
// The technique's variable of that name, or null (also for a null technique); logs nothing.
EffectVariable* FindTechniqueVariable(const Technique* pTechnique, const std::string& name);

using TMaterialFloatSetter = void (*)(Material*, const char*, float);

// op(material, name, x).
TuningControl::THandler1 MaterialFloatHandler(Material* pMaterial, const char* pszName, TMaterialFloatSetter op);
// (k1 / x, k2 / y, k3, k4).
TuningControl::THandler2 MaterialReciprocalHandler(Material* pMaterial, const char* pszName, float k1, float k2,
                                                   float k3, float k4);
// (x, k1 / (y - x), k2, k3).
TuningControl::THandler2 MaterialRangeHandler(Material* pMaterial, const char* pszName, float k1, float k2, float k3);
// (x, y, z, k), the name kept as a copy.
TuningControl::THandler3 MaterialColorHandler(Material* pMaterial, const std::string& name, float k);
// op(MakeColor(x, y, z, 1)).
TuningControl::THandler3 LightColorHandler(Light* pLight, void (Light::*op)(const D3DXCOLOR&));
// op(colour packed as D3DXCOLOR packs it: clamped to 0..1, times 255, rounded; alpha 255).
TuningControl::THandler3 ObjectColorHandler(GeomObject* pObject, void (GeomObject::*op)(D3DCOLOR));
// The map's frame rate, through its virtual SetFrameRate.
TuningControl::THandler1 MapFloatHandler(Map* pMap);
// The map scrolls by (x, y) texture units per second.
TuningControl::THandler2 MapPairHandler(Map* pMap);
// op(k x, k y, k z); k is 1 for a plain noise triple.
TuningControl::THandler3 NoiseTripleHandler(CNoiseCoord* pNoise, void (CNoiseCoord::*op)(float, float, float),
                                            float k = 1.0f);

// A member operation of the target with the values in key order (the
// application's and the plankton emitter's handlers).
template <class T>
TuningControl::THandler1 MemberHandler(T* pTarget, void (T::*op)(float))
{
    return [pTarget, op](float x) { (pTarget->*op)(x); };
}
template <class T>
TuningControl::THandler2 MemberHandler(T* pTarget, void (T::*op)(float, float))
{
    return [pTarget, op](float x, float y) { (pTarget->*op)(x, y); };
}
template <class T>
TuningControl::THandler3 MemberHandler(T* pTarget, void (T::*op)(float, float, float))
{
    return [pTarget, op](float x, float y, float z) { (pTarget->*op)(x, y, z); };
}
