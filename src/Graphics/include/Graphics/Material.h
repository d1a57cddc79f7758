#pragma once
// How a surface is drawn: fixed-function colours, two-sidedness, alpha
// reference, up to eleven texture maps, named integers that steer the
// generation of its meta effect, free-form metadata, and the effect that
// draws it, chosen by the maps it has (see MaterialEffect).
//
//   Material m(message, images, pScene);      // from a scene file
//   for (int p = 0; p < m.GetPassCount(); ++p)
//   {
//       m.BeginPass(pDevice, p);
//       ... draw ...
//   }
//
// The effect is selected, compiled and prepared lazily on first use and
// again after anything that changes the choice (maps, patterns, values read
// by the meta effect, an update of its effect file). Loading problems are
// logged and the element skipped; nothing throws. Main thread only.

#include "Effects/EffectUpdateObserver.h"
#include "Effects/EffectVariable.h"
#include "Effects/LuaExpansion.h"
#include "Graphics/MaterialEffect.h"

#include <nlohmann/json_fwd.hpp>

#include <d3d9.h>

#include <map>
#include <memory>
#include <string>

namespace ScenePack
{
class Material;
}
class ISceneResources;
class TuningControl;

struct MaterialValue
{
    EffectVariablePtr variable; // the current technique's variable of this name, fetched lazily
    bool read = false;          // the meta effect asked for it
    int32_t value = 0;
};

// The kind of a scene-format map type name, MAP_UNKNOWN when there is none.
int MapKindFromName(const std::string& typeName);

class Material : public EffectUpdateObserver
{
public:
    // Diffuse and ambient white, two-sided, no effect yet.
    Material();
    Material(const ScenePack::Material& message, const TextureImages& images, ISceneResources* pScene);
    // A copy with its own maps and effect copy under a new name.
    Material(const Material& source, const std::string& name);
    Material& operator=(const Material& other);
    ~Material() override;

    void OnEffectUpdated(std::weak_ptr<Effect> effect) override;

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

    DiffuseMap& GetDiffuseMap() { return m_Effect.m_DiffuseMap; }
    DiffuseMap& GetDiffuse2Map() { return m_Effect.m_Diffuse2Map; }
    DiffuseMap& GetDiffuse3Map() { return m_Effect.m_Diffuse3Map; }
    AlphaMap& GetAlphaMap() { return m_Effect.m_AlphaMap; }
    LightMap& GetLightMap() { return m_Effect.m_LightMap; }
    EnvironmentMap& GetEnvironmentMap() { return m_Effect.m_EnvironmentMap; }
    DiffuseAlphaMap& GetDiffuseAlphaMap() { return m_Effect.m_DiffuseAlphaMap; }
    AlphaMap& GetEnvAlphaMap() { return m_Effect.m_EnvAlphaMap; }
    ProjectionMap& GetProjectionMap() { return m_Effect.m_ProjectionMap; }
    DiffuseMap& GetBumpMap() { return m_Effect.m_BumpMap; }
    EnvironmentMap& GetSpecularMap() { return m_Effect.m_SpecularMap; }

    bool IsMapPresent(int kind) const { return m_Effect.IsMapPresent(kind); }
    void SetMapPresent(int kind, bool present);
    bool HasAlphaMap() const { return m_Effect.HasAlphaMap(); }
    uint32_t GetPresentMapsMask() const { return m_Effect.GetPresentMapsMask(); }
    void SetMapFrameRate(unsigned fps, int kind) { m_Effect.SetMapFrameRate(fps, kind); }
    // Maps of a disabled kind are left out of the materials loaded while it is off.
    static void SetMapKindEnabled(int kind, bool bEnabled);
    static bool IsMapKindEnabled(int kind);

    void SetAlphaRef(int32_t alphaRef) { m_AlphaRef = alphaRef; }
    int32_t GetAlphaRef() const { return m_AlphaRef; }
    void SetTwoSided(bool twoSided) { m_TwoSided = twoSided ? 1 : 0; }
    bool IsTwoSided() const { return m_TwoSided != 0; }
    void SetEffectNamePattern(const char* pattern);
    void SetAmbientEffectNamePattern(const char* pattern);
    void PrintInfo() const;

    // Effect selection and compilation.
    void ApplyDiffuseMix();
    void CompileMetaEffect();
    void SetMaterialValue(const char* name, int32_t value);
    const std::map<std::string, MaterialValue>& GetMaterialValues() const { return m_Values; }
    bool NeedsTangents() const;
    static void SetDumpCompiledMetaEffects(bool dump);

    // Update and drawing.
    void UpdateEffect();
    Technique* GetTechnique();
    Technique* GetAmbientTechnique();
    bool SetTechnique(const char* name);
    void PushMaterialValues();
    void RegisterTuningParams(TuningControl* pTuning, const std::string& prefix);
    int GetPassCount();
    HRESULT BeginPass(IDirect3DDevice9* pDevice, int pass);

    bool NeedsRebuild() const { return m_bRebuild; }
    bool IsPerLight() const { return m_Effect.IsPerLight(); }
    MaterialEffect& GetMaterialEffect() { return m_Effect; }
    // Null when the material has none.
    const nlohmann::json& GetMetadata() const;
    const LuaVariableMap& GetMetaVariables() const { return m_MetaVariables; }

    D3DMATERIAL9 m_D3DMaterial;

private:
    void LoadMapsFromScene(const ScenePack::Material& message, const TextureImages& images, ISceneResources* pScene);
    MaterialValue& FindOrCreateValue(const std::string& name);

    std::string m_Name;
    int32_t m_TwoSided = 1;
    MaterialEffect m_Effect;
    int32_t m_AlphaRef = 0;
    std::map<std::string, MaterialValue> m_Values;
    LuaVariableMap m_MetaVariables;
    bool m_bRebuild = true;
    // Never changed after loading, so copies share it.
    std::shared_ptr<const nlohmann::json> m_pMetadata;
};

// A material whose colours and power are all 0 (used by the glow).
Material* CreateDefaultMaterial();
