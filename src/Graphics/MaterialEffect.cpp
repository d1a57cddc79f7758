/*
 * Picks a shader effect for a material from the map kinds it has, keeps the slot table that links
 * each kind to its name and map member, and gets the chosen effect ready to draw.
 * SelectMaterialEffect asks the effect manager for an effect that matches the present slot names
 * and m_Pattern, keeps a private copy of it and clears readiness. Prepare then takes technique 0,
 * binds map and automatic variables and, for a technique named "OmniPass", turns on per-light
 * drawing with a separate ambient technique and a pass total scaled by the enabled light count.
 * SetTechnique later switches techniques by name, and assignment drops all bindings so that the
 * next preparation rebinds them.
 */
#include "Graphics/MaterialEffect.h"

#include "Effects/EffectManager.h"
#include "Graphics/Material.h"
#include "Storage/MainStorage.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/ILightManager.h"
#include "Render/RenderDevice.h"
#include "Platform/Timer.h"

// Shared by every instance: BeginPerLightPass sets it, as float bits, as the depth bias of each
// pass after pass 0.
float MaterialEffect::s_fMultipassDepthBias = 0.001f;
// Read only for EyePosition; while it is null the eye is sent as the origin.
IViewCamera* MaterialEffect::s_pCamera = nullptr;
// Names the object in the one-time failure report of BeginMaterialPass, which does not use the
// owner's name.
std::string MaterialEffect::s_RenderObjectName;

namespace
{
// Slot names as effects see them, by kind.
const char* const kSlotNames[MAP_KIND_COUNT] = {"Diffuse",      "Diffuse2", "Diffuse3",         "Bump",
                                                "Environment",  "Alpha",    "Light",            "Diffuse",
                                                "EnvironmentAlpha", "Projection", "Specular"};

// The index of the technique within its effect, -1 when it is not one of them.
int TechniqueIndex(Effect& effect, const Technique* pTechnique)
{
    // Matching is by address, so only a pointer into this very effect's technique storage is
    // found; the same technique in a copy of the effect gives -1.
    for (int i = 0; i < effect.GetTechniqueCount(); ++i)
    {
        if (&effect.GetTechnique(i) == pTechnique)
            return i;
    }
    return -1;
}
}

MaterialEffect::MaterialEffect(Material* pOwner)
    : m_pRenderDevice(GetRenderDevice()), m_pOwner(pOwner), m_LocalTimer(1.0f, 0.0f, GetGlobalTimer())
{
    // Every method indexes m_Slots by map kind, so the table must exist before any other call.
    AssignMapSlots();
}

MaterialEffect& MaterialEffect::operator=(const MaterialEffect& other)
{
    if (this == &other)
        return *this;
    // The index is taken before m_Effect is overwritten, because the source's pointer points into
    // the source's techniques; the pointer is rebuilt at the same index in this object's copy.
    int techniqueIndex = TechniqueIndex(const_cast<Effect&>(other.m_Effect), other.m_pCurrentTechnique);
    m_Effect = other.m_Effect;
    m_bFound = other.m_bFound;
    m_bRecompilePending = other.m_bRecompilePending;
    m_bReportOnce = other.m_bReportOnce;
    m_Pattern = other.m_Pattern;
    m_pCurrentTechnique = techniqueIndex >= 0 ? &m_Effect.GetTechnique(techniqueIndex) : nullptr;
    m_pDevice = other.m_pDevice;
    m_pRenderDevice = other.m_pRenderDevice;
    m_pOwner = other.m_pOwner;
    m_LocalTimer = other.m_LocalTimer;
    m_Slots = other.m_Slots;
    m_DiffuseMap = other.m_DiffuseMap;
    m_Diffuse2Map = other.m_Diffuse2Map;
    m_Diffuse3Map = other.m_Diffuse3Map;
    m_AlphaMap = other.m_AlphaMap;
    m_LightMap = other.m_LightMap;
    m_EnvironmentMap = other.m_EnvironmentMap;
    m_DiffuseAlphaMap = other.m_DiffuseAlphaMap;
    m_EnvAlphaMap = other.m_EnvAlphaMap;
    m_ProjectionMap = other.m_ProjectionMap;
    m_BumpMap = other.m_BumpMap;
    m_SpecularMap = other.m_SpecularMap;
    // Bindings hold variables of the source's techniques; the next
    // preparation binds this copy's own.
    m_Bindings.clear();
    // Automatic variables also refer to the source's techniques, so they are dropped and rebuilt
    // like the bindings.
    m_AutomaticVariables.clear();
    m_AutomaticNames = other.m_AutomaticNames;
    m_bPerLight = other.m_bPerLight;
    m_pAmbientEffect = other.m_pAmbientEffect;
    m_AmbientTechnique = other.m_AmbientTechnique;
    m_AmbientPattern = other.m_AmbientPattern;
    m_nTotalPassCount = other.m_nTotalPassCount;
    // Forces a fresh Prepare before this copy is drawn as ready.
    m_bReady = false;
    m_bTexCoordChanged = other.m_bTexCoordChanged;
    m_TexCoordCache = other.m_TexCoordCache;
    m_CurrentTechniqueName = other.m_CurrentTechniqueName;
    return *this;
}

void MaterialEffect::AssignMapSlots()
{
    // The order must match the map kinds and kSlotNames; the diffuse alpha map, at index 7, also
    // gets the name "Diffuse", so effects see it under the same name as the plain diffuse map.
    Map* const maps[MAP_KIND_COUNT] = {&m_DiffuseMap,     &m_Diffuse2Map,    &m_Diffuse3Map, &m_BumpMap,
                                       &m_EnvironmentMap, &m_AlphaMap,       &m_LightMap,    &m_DiffuseAlphaMap,
                                       &m_EnvAlphaMap,    &m_ProjectionMap,  &m_SpecularMap};
    m_Slots.resize(MAP_KIND_COUNT);
    for (int kind = 0; kind < MAP_KIND_COUNT; ++kind)
    {
        m_Slots[kind].name = kSlotNames[kind];
        m_Slots[kind].pMap = maps[kind];
    }
}

void MaterialEffect::SetMapPresent(int kind, bool present)
{
    // Kinds outside 0..MAP_KIND_COUNT-1 are ignored without any message.
    if (kind >= 0 && kind < MAP_KIND_COUNT)
        m_Slots[kind].present = present;
}

uint32_t MaterialEffect::GetPresentMapsMask() const
{
    // One bit per present kind: with Diffuse (kind 0) and Bump (kind 3) present the mask is 1 + 8
    // = 9.
    uint32_t mask = 0;
    for (int kind = 0; kind < MAP_KIND_COUNT; ++kind)
    {
        if (m_Slots[kind].present)
            mask |= 1u << kind;
    }
    return mask;
}

void MaterialEffect::SetMapFrameRate(unsigned fps, int kind)
{
    // Sets the rate whether or not the map is present.
    if (kind >= 0 && kind < MAP_KIND_COUNT)
        m_Slots[kind].pMap->SetFrameRate(static_cast<float>(fps));
}

std::vector<std::string> MaterialEffect::GetPresentSlotNames() const
{
    std::vector<std::string> names;
    // Names come out in kind order; when both diffuse maps are present "Diffuse" appears twice.
    for (const MapSlot& slot : m_Slots)
    {
        if (slot.present)
            names.push_back(slot.name);
    }
    return names;
}

const char* MaterialEffect::GetOwnerName() const
{
    // Without an owner the result is an empty literal, so log calls always get a usable string.
    return m_pOwner ? m_pOwner->GetName().c_str() : "";
}

void MaterialEffect::SelectMaterialEffect()
{
    // Per-light mode is decided anew in Prepare, so it is reset here.
    m_bPerLight = false;
    std::vector<std::string> names = GetPresentSlotNames();
    Effect* pFound = GetEffectManager(GetMainStorage())->FindEffect(names, m_Pattern.c_str());
    if (pFound)
    {
        m_bFound = true;
        m_bRecompilePending = true;
        m_pCurrentTechnique = nullptr;
        // The effect is copied, so parsing meta text below changes only this material's copy and
        // not the manager's.
        m_Effect = *pFound;
        if (m_Effect.IsMeta())
            m_Effect.GetMetaText().Parse();
        // With the name cleared, the next SetTechnique call for any name goes through its search.
        m_CurrentTechniqueName.clear();
    }
    else
    {
        // On failure m_bFound and the previous effect stay as they were.
        LogPrintf(&g_MainLog, "%s: FAILED to find suitable effect \"%s\" with maps:", GetOwnerName(), m_Pattern.c_str());
        for (const std::string& name : names)
            LogPrintf(&g_MainLog, " %s", name.c_str());
        LogPrintf(&g_MainLog, "\n");
    }
    m_bReady = false;
}

void MaterialEffect::Reselect()
{
    // The device is fetched only once, the first time it is missing.
    if (!m_pDevice)
        m_pDevice = m_pRenderDevice->GetDevice();
    SelectMaterialEffect();
}

bool MaterialEffect::BindTexCoordIndexVariable(const std::string& name, LuaVariableMap& variables)
{
    bool bound = false;
    for (int kind = 0; kind < MAP_KIND_COUNT; ++kind)
    {
        const MapSlot& slot = m_Slots[kind];
        // A variable matches a present slot by its name plus "TexCoordIndex": for example
        // "BumpTexCoordIndex" binds the Bump slot.
        if (!slot.present || slot.name + "TexCoordIndex" != name)
            continue;
        int32_t& cached = m_TexCoordCache[kind];
        cached = static_cast<int32_t>(slot.pMap->GetTexCoordIndex());
        // The map keeps the address of the cached entry, and RefreshTexCoordIndices later rewrites
        // that same entry; when both "Diffuse" slots are present the later kind replaces the
        // pointer.
        variables[name] = &cached;
        bound = true;
    }
    return bound;
}

void MaterialEffect::Prepare()
{
    // Nothing is prepared until an effect has been found.
    if (!m_bFound)
        return;
    // States pushed here are popped on both exits, so the pass applications used for preparation
    // do not leak into later drawing.
    m_pRenderDevice->PushStates();
    if (m_Effect.GetTechniqueCount() == 0)
    {
        LogPrintf(&g_MainLog, "Can't find valid technique in selected effect %s\n%s", m_Effect.GetName().c_str(), "");
        m_bReady = false;
        m_pRenderDevice->PopStates();
        return;
    }
    m_pCurrentTechnique = &m_Effect.GetTechnique(0);
    BindMapVariables();
    m_AutomaticVariables.clear();
    BindTechniqueVariables(*m_pCurrentTechnique, m_AutomaticVariables);
    // Only a technique named "OmniPass" turns on per-light drawing with a separate ambient
    // technique.
    if (m_pCurrentTechnique->GetName() == "OmniPass")
    {
        m_bPerLight = true;
        BindLightVariables();
        SetupAmbientTechnique();
        // Fills the per-light variables from device light slot 0, but only when the light manager
        // has at least one active light.
        if (m_pRenderDevice->GetLightManager() && m_pRenderDevice->GetLightManager()->GetActiveLightCount() > 0)
            SetLightVariables(0);
    }
    else
        m_AmbientTechnique.Clear();
    UpdateVariables(0);
    // With 2 passes per light, 3 enabled lights and 1 ambient pass, the total is 2 × 3 + 1 = 7.
    m_nTotalPassCount = m_pCurrentTechnique->GetPassCount();
    if (m_bPerLight)
        m_nTotalPassCount = m_nTotalPassCount * m_pRenderDevice->GetEnabledLightCount() +
                            m_AmbientTechnique.GetPassCount();
    ApplyMapsAndVariables(0);
    for (int i = 0; i < m_nTotalPassCount; ++i)
        m_pCurrentTechnique->ApplyPass(i);
    // Set only after a technique was found and bound; the early exit above leaves it false.
    m_bReady = true;
    m_pRenderDevice->PopStates();
}

void MaterialEffect::SetupAmbientTechnique()
{
    std::vector<std::string> names;
    // The names requested here match what BindAmbientTechniqueVariables binds and BeginAmbientPass
    // applies: Bump and EnvironmentAlpha count only together with Environment.
    if (IsMapPresent(MAP_DIFFUSE) || IsMapPresent(MAP_DIFFUSE_ALPHA))
        names.push_back("Diffuse");
    if (IsMapPresent(MAP_LIGHT))
        names.push_back("Light");
    if (IsMapPresent(MAP_ENVIRONMENT))
    {
        names.push_back("Environment");
        if (IsMapPresent(MAP_BUMP))
            names.push_back("Bump");
        if (IsMapPresent(MAP_ENV_ALPHA))
            names.push_back("EnvironmentAlpha");
    }
    EffectManager* pManager = GetEffectManager(GetMainStorage());
    m_pAmbientEffect = pManager->FindEffect(names, m_AmbientPattern.c_str());
    if (!m_pAmbientEffect)
    {
        LogPrintf(&g_MainLog, "%s: FAILED to find suitable ambient effect \"%s\" with maps:", GetOwnerName(),
                  m_AmbientPattern.c_str());
        for (const std::string& name : names)
            LogPrintf(&g_MainLog, " %s", name.c_str());
        LogPrintf(&g_MainLog, "\n");
        return;
    }
    Effect* pSource = m_pAmbientEffect;
    Effect expanded;
    if (m_pAmbientEffect->IsMeta())
    {
        // Expanded on a copy compiled once per set of values, never on the
        // manager's shared effect.
        int32_t values[3] = {static_cast<int32_t>(m_BumpMap.GetTexCoordIndex()),
                             static_cast<int32_t>(m_LightMap.GetTexCoordIndex()),
                             static_cast<int32_t>(m_EnvAlphaMap.GetTexCoordIndex())};
        LuaVariableMap variables = {{"BumpTexCoordIndex", &values[0]},
                                    {"LightTexCoordIndex", &values[1]},
                                    {"EnvironmentAlphaTexCoordIndex", &values[2]}};
        EffectVariableValues key = {{"BumpTexCoordIndex", values[0]},
                                    {"LightTexCoordIndex", values[1]},
                                    {"EnvironmentAlphaTexCoordIndex", values[2]}};
        std::string cacheName = "Ambient:" + m_pAmbientEffect->GetFileName();
        // Several materials with the same indices share one compiled result under the "Ambient:"
        // file name.
        pSource = pManager->FindCompiledEffect(cacheName, key);
        if (!pSource)
        {
            expanded = *m_pAmbientEffect;
            expanded.GetMetaText().Parse();
            expanded.GetMetaText().Update(variables);
            expanded.Parse();
            pManager->StoreCompiledEffect(cacheName, key, expanded);
            // pSource may point at the local expanded effect, which is safe only because
            // m_AmbientTechnique takes a copy of technique 0 below, before that local ends.
            pSource = &expanded;
        }
    }
    // An ambient effect without techniques leaves the ambient passes empty.
    if (pSource->GetTechniqueCount() == 0)
        m_AmbientTechnique.Clear();
    else
        m_AmbientTechnique = pSource->GetTechnique(0);
    // Runs after the ambient technique is in place, since binding looks up variables in it.
    BindAmbientTechniqueVariables();
}

bool MaterialEffect::SetTechnique(const char* name)
{
    // Returns false when no effect was found, when the name is already current, or, after the
    // loop, when no technique has that name.
    if (!m_bFound || m_CurrentTechniqueName == name)
        return false;
    for (int i = 0; i < m_Effect.GetTechniqueCount(); ++i)
    {
        Technique& technique = m_Effect.GetTechnique(i);
        if (technique.GetName() != name)
            continue;
        m_pCurrentTechnique = &technique;
        BindMapVariables();
        // Only the map and automatic variables are rebound; per-light mode, light handles and the
        // pass total stay as Prepare left them.
        m_AutomaticVariables.clear();
        BindTechniqueVariables(technique, m_AutomaticVariables);
        m_CurrentTechniqueName = name;
        return true;
    }
    return false;
}
