#pragma once
// A material's effect binding: its own copy of the selected effect, the
// current technique, the eleven texture maps and their slots, the map and
// automatic-variable bindings, and the per-light ("OmniPass") scheme with its
// ambient technique. Held by value in Material, which drives it.
//
// Process-wide inputs published by the scene each frame: the current camera
// (eye position) and the name of the object being drawn (for the one-time
// failure message); the scene's lights come from the render device's light
// manager. All may be absent.

#include "Effects/Technique.h"
#include "Engine/Effect.h"
#include "Graphics/AlphaMap.h"
#include "Graphics/DiffuseAlphaMap.h"
#include "Graphics/DiffuseMap.h"
#include "Graphics/EnvironmentMap.h"
#include "Graphics/LightMap.h"
#include "Graphics/MapBinding.h"
#include "Graphics/ProjectionMap.h"
#include "Platform/LocalTimer.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class IViewCamera;
class Material;
class RenderDevice;

// Map kinds: the index of a material's map slot.
enum EMapKind
{
    MAP_DIFFUSE = 0,
    MAP_DIFFUSE2 = 1,
    MAP_DIFFUSE3 = 2,
    MAP_BUMP = 3,
    MAP_ENVIRONMENT = 4,
    MAP_ALPHA = 5,
    MAP_LIGHT = 6,
    MAP_DIFFUSE_ALPHA = 7,
    MAP_ENV_ALPHA = 8,
    MAP_PROJECTION = 9,
    MAP_SPECULAR = 10,
    MAP_KIND_COUNT = 11,
    MAP_UNKNOWN = 11
};

struct MapSlot
{
    std::string name; // what effects and their conditions call it
    Map* pMap = nullptr;
    bool present = false;
};

typedef std::vector<std::pair<EffectVariablePtr, uint32_t>> AutomaticVariableList;

class MaterialEffect
{
public:
    explicit MaterialEffect(Material* pOwner);
    // Copies everything; the owner and the slots still refer to the source
    // until the copying material repairs them (SetOwner, AssignMapSlots).
    // The current technique points into this object's own effect copy.
    MaterialEffect& operator=(const MaterialEffect& other);
    MaterialEffect(const MaterialEffect&) = delete;

    void SetOwner(Material* pOwner) { m_pOwner = pOwner; }
    void AssignMapSlots();

    // Selection (by present maps and pattern) and its compilation support.
    void SelectMaterialEffect();
    void Reselect();
    bool BindTexCoordIndexVariable(const std::string& name, LuaVariableMap& variables);

    // Preparation of the first technique and technique switching.
    void Prepare();
    void SetupAmbientTechnique();
    bool SetTechnique(const char* name);

    // Passes.
    int ComputePassCount();
    void BeginMaterialPass(int pass);
    int LightIndexForPass(int pass) const;
    int PassIndexInTechnique(int pass) const;
    void BindMapVariables();
    void BindAmbientTechniqueVariables();
    void ApplyMapsAndVariables(int lightIndex);
    void RefreshTexCoordIndices();
    static void SetupFixedFunctionStates();
    static void SetMultipassDepthBias(float bias) { s_fMultipassDepthBias = bias; }
    static float GetMultipassDepthBias() { return s_fMultipassDepthBias; }
    bool EnablePerLightPasses() { return m_bPerLight = true; }

    // Automatic variables.
    void BindTechniqueVariables(Technique& technique, AutomaticVariableList& list);
    void UpdateVariables(int lightIndex);
    void BindLightVariables();
    void SetLightVariables(int lightSlot);

    // Slots and maps.
    bool IsMapPresent(int kind) const { return kind >= 0 && kind < MAP_KIND_COUNT && m_Slots[kind].present; }
    void SetMapPresent(int kind, bool present);
    bool HasAlphaMap() const { return IsMapPresent(MAP_ALPHA) || IsMapPresent(MAP_DIFFUSE_ALPHA); }
    uint32_t GetPresentMapsMask() const;
    void SetMapFrameRate(unsigned fps, int kind);
    void SetEffectNamePattern(const char* pattern) { m_Pattern = pattern; }
    void SetAmbientEffectNamePattern(const char* pattern) { m_AmbientPattern = pattern; }
    const std::string& GetEffectNamePattern() const { return m_Pattern; }
    Map& GetMap(int kind) { return *m_Slots[kind].pMap; }
    const std::vector<MapSlot>& GetSlots() const { return m_Slots; }
    std::vector<std::string> GetPresentSlotNames() const;

    // State.
    Effect& GetEffect() { return m_Effect; }
    bool IsFound() const { return m_bFound; }
    bool IsReady() const { return m_bReady; }
    void ClearReady() { m_bReady = false; }
    bool IsRecompilePending() const { return m_bRecompilePending; }
    void ClearRecompilePending() { m_bRecompilePending = false; }
    bool IsTexCoordChanged() const { return m_bTexCoordChanged; }
    void ClearTexCoordChanged() { m_bTexCoordChanged = false; }
    bool IsPerLight() const { return m_bPerLight; }
    Technique* GetCurrentTechnique() const { return m_pCurrentTechnique; }
    Technique* GetAmbientTechnique() { return &m_AmbientTechnique; }
    Effect* GetAmbientEffect() const { return m_pAmbientEffect; }
    int GetTotalPassCount() const { return m_nTotalPassCount; }
    CLocalTimer& GetLocalTimer() { return m_LocalTimer; }
    const std::map<std::string, uint32_t>& GetAutomaticNames() const { return m_AutomaticNames; }
    const AutomaticVariableList& GetAutomaticVariables() const { return m_AutomaticVariables; }

    DiffuseMap m_DiffuseMap;
    DiffuseMap m_Diffuse2Map;
    DiffuseMap m_Diffuse3Map;
    AlphaMap m_AlphaMap;
    LightMap m_LightMap;
    EnvironmentMap m_EnvironmentMap;
    DiffuseAlphaMap m_DiffuseAlphaMap;
    AlphaMap m_EnvAlphaMap;
    ProjectionMap m_ProjectionMap;
    DiffuseMap m_BumpMap;
    EnvironmentMap m_SpecularMap;

    static void SetCurrentCamera(IViewCamera* pCamera) { s_pCamera = pCamera; }
    static IViewCamera* GetCurrentCamera() { return s_pCamera; }
    // A camera that goes stops being the published one.
    static void ForgetCamera(const IViewCamera* pCamera)
    {
        if (s_pCamera == pCamera)
            s_pCamera = nullptr;
    }
    static void SetRenderObjectName(const std::string& name) { s_RenderObjectName = name; }

private:
    void BeginPerLightPass(int pass);
    void BeginAmbientPass(int pass);
    void UpdateVariable(EffectVariable& variable, uint32_t code, int lightIndex);
    void WriteLightArray(EffectVariable& variable, uint32_t code);
    const char* GetOwnerName() const;

    Effect m_Effect;
    bool m_bFound = false;
    bool m_bRecompilePending = false;
    bool m_bReportOnce = true;
    std::string m_Pattern = "Basic.*";
    Technique* m_pCurrentTechnique = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    RenderDevice* m_pRenderDevice;
    Material* m_pOwner;
    CLocalTimer m_LocalTimer;
    std::vector<MapSlot> m_Slots;
    std::vector<MapBinding> m_Bindings;
    AutomaticVariableList m_AutomaticVariables;
    std::map<std::string, uint32_t> m_AutomaticNames;
    bool m_bPerLight = false;
    Effect* m_pAmbientEffect = nullptr;
    Technique m_AmbientTechnique;
    EffectVariablePtr m_LightPosition;
    EffectVariablePtr m_LightMaterialDiffuse;
    EffectVariablePtr m_LightMaterialAmbient;
    EffectVariablePtr m_LightMaterialSpecular;
    EffectVariablePtr m_LightRangeValues;
    EffectVariablePtr m_LightAttenuations;
    EffectVariablePtr m_LightRange;
    EffectVariablePtr m_ShaderLightParameters;
    MapBinding m_AmbientDiffuse;
    MapBinding m_AmbientLight;
    EffectVariablePtr m_AmbientTextureFactor;
    MapBinding m_AmbientEnvironment;
    MapBinding m_AmbientBump;
    MapBinding m_AmbientEnvAlpha;
    std::string m_AmbientPattern = "Basic.*";
    std::vector<D3DXVECTOR4> m_RangeScratch;
    std::vector<D3DXVECTOR4> m_DirectionScratch;
    std::vector<D3DXVECTOR4> m_ShaderParametersScratch;
    std::vector<D3DXVECTOR4> m_PositionScratch;
    std::vector<D3DXVECTOR4> m_DiffuseScratch;
    std::vector<D3DXVECTOR4> m_SpecularScratch;
    std::vector<D3DXVECTOR4> m_AmbientScratch;
    std::vector<D3DXVECTOR4> m_RangeValuesScratch;
    int m_nTotalPassCount = 0;
    bool m_bReady = false;
    bool m_bTexCoordChanged = false;
    std::map<int, int32_t> m_TexCoordCache;
    std::string m_CurrentTechniqueName;

    friend class Material;

    static float s_fMultipassDepthBias;
    static IViewCamera* s_pCamera;
    static std::string s_RenderObjectName;
};
