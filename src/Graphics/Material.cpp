/*
 * Builds render materials from scene messages: colours, alpha reference, two-sidedness, JSON
 * metadata and texture maps, with each map kind routed into the MaterialEffect. The effect is
 * rebuilt lazily: setters raise m_bRebuild, and the getters used for drawing call UpdateEffect
 * when it is set. UpdateEffect selects the effect, applies diffuse-mix metadata, compiles a meta
 * effect keyed by the material's named integer values, and prepares it. The named values in
 * m_Values are pushed to effect variables before each pass. Map kinds can be switched off through
 * a table shared by all materials.
 */
#include "Graphics/Material.h"

#include "Effects/EffectManager.h"
#include "Effects/LuaExpansion.h"
#include "Graphics/ISceneResources.h"
#include "SceneFormat/Scene.pb.h"
#include "Storage/MainStorage.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "Tuning/TuningControl.h"
#include "SafeFileName.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace
{
// Order must follow the MAP_ kind values, because MapKindFromName returns the array index as the
// kind.
const char* const kTypeNames[MAP_KIND_COUNT] = {"Diffuse",      "Diffuse2", "Diffuse3", "Bump",
                                                "Environment",  "Alpha",    "Light",    "DiffuseAlpha",
                                                "EnvAlpha",     "Projection", "Specular"};

// Function-local static shared by all materials; a true value means enabled, and a kind missing
// from the map also counts as enabled.
std::map<int, bool>& DisabledKinds()
{
    static std::map<int, bool> s_Kinds;
    return s_Kinds;
}

bool s_bDumpCompiledMetaEffects = false;

D3DCOLORVALUE ColourFromMessage(const ScenePack::Color& c)
{
    return D3DCOLORVALUE{c.r(), c.g(), c.b(), c.a()};
}

// Names accepted for the diffuseMixMode metadata key and the MatDiffMixType value each one sets.
const std::map<std::string, int32_t>& MixModes()
{
    static const std::map<std::string, int32_t> s_Modes = {
        {"MULTIPLY", 1}, {"OVERLAY", 2}, {"ADD", 3}, {"COLOR", 4}, {"SCREEN", 5}};
    return s_Modes;
}
}

int MapKindFromName(const std::string& typeName)
{
    // Exact, case-sensitive match; anything else gives MAP_UNKNOWN, which LoadMapsFromScene logs
    // as an unknown map.
    for (int kind = 0; kind < MAP_KIND_COUNT; ++kind)
    {
        if (typeName == kTypeNames[kind])
            return kind;
    }
    return MAP_UNKNOWN;
}

Material::Material() : m_Effect(this)
{
    m_D3DMaterial = {};
    // White diffuse and ambient let vertex and texture colours pass through unchanged.
    m_D3DMaterial.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    m_D3DMaterial.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
}

Material::Material(const ScenePack::Material& message, const TextureImages& images, ISceneResources* pScene)
    : m_Effect(this)
{
    m_Name = message.name();
    m_D3DMaterial.Diffuse = ColourFromMessage(message.diffuse());
    m_D3DMaterial.Ambient = ColourFromMessage(message.ambient());
    m_D3DMaterial.Specular = ColourFromMessage(message.specular());
    m_D3DMaterial.Emissive = ColourFromMessage(message.emissive());
    m_D3DMaterial.Power = message.power();
    if (message.has_metadata())
    {
        try
        {
            // On a parse error the metadata pointer stays null and GetMetadata returns a null JSON
            // value.
            m_pMetadata = std::make_shared<const nlohmann::json>(nlohmann::json::parse(message.metadata()));
        }
        catch (const nlohmann::json::exception& error)
        {
            LogPrintf(&g_MainLog, "Error: material %s has metadata that is not valid JSON: %s\n", m_Name.c_str(),
                      error.what());
        }
    }
    m_AlphaRef = message.has_alpharef() ? message.alpharef() : 0;
    // Defaults to one-sided, which BeginPass maps to counter-clockwise culling.
    m_TwoSided = message.has_twosided() ? (message.twosided() ? 1 : 0) : 0;
    LoadMapsFromScene(message, images, pScene);
    m_bRebuild = true;
}

Material::Material(const Material& source, const std::string& name) : m_Effect(this)
{
    *this = source;
    // Reselects the effect for the copy and points it at this owner so map slots refer to this
    // material and not to the source.
    if (!m_Effect.m_pDevice)
        m_Effect.m_pDevice = GetRenderDevice()->GetDevice();
    m_Effect.SelectMaterialEffect();
    m_Effect.SetOwner(this);
    m_Effect.AssignMapSlots();
    m_Name = name;
    m_bRebuild = true;
}

Material& Material::operator=(const Material& other)
{
    if (this == &other)
        return *this;
    m_D3DMaterial = other.m_D3DMaterial;
    m_Name = other.m_Name;
    m_TwoSided = other.m_TwoSided;
    m_Effect = other.m_Effect;
    m_AlphaRef = other.m_AlphaRef;
    m_Values = other.m_Values;
    // Variables of the source's techniques stay with the source; a value
    // that had one gets a variable of its own.
    for (auto& entry : m_Values)
    {
        if (entry.second.variable)
            entry.second.variable = std::make_shared<EffectVariable>("", "");
    }
    // The meta variables point into the source's values; they are bound
    // again by the next compilation.
    m_MetaVariables.clear();
    // Forces CompileMetaEffect to reset meta bindings on the next rebuild.
    m_Effect.m_bRecompilePending = true;
    m_bRebuild = other.m_bRebuild;
    m_pMetadata = other.m_pMetadata;
    return *this;
}

Material::~Material() = default;

const nlohmann::json& Material::GetMetadata() const
{
    // Shared null value, so callers always get a reference even without metadata.
    static const nlohmann::json none;
    return m_pMetadata ? *m_pMetadata : none;
}

Material* CreateDefaultMaterial()
{
    Material* pMaterial = new Material();
    // Unlike the default constructor, this zeroes every colour, including diffuse and ambient.
    pMaterial->m_D3DMaterial = {};
    return pMaterial;
}

void Material::LoadMapsFromScene(const ScenePack::Material& message, const TextureImages& images,
                                 ISceneResources* pScene)
{
    MaterialEffect& e = m_Effect;
    for (const ScenePack::TextureMap& entry : message.texturemap())
    {
        int kind = MapKindFromName(entry.typename_());
        if (!IsMapKindEnabled(kind))
            continue;
        switch (kind)
        {
        case MAP_DIFFUSE:
        case MAP_DIFFUSE2:
        case MAP_DIFFUSE3:
        case MAP_BUMP:
        case MAP_LIGHT:
        case MAP_ENV_ALPHA:
        {
            Map& map = e.GetMap(kind);
            map.Init(entry, images, pScene, "");
            e.SetMapPresent(kind, !map.GetTextureList().empty());
            break;
        }
        case MAP_ENVIRONMENT:
            e.m_EnvironmentMap.Init(entry, images, pScene, "");
            e.SetMapPresent(kind, !e.m_EnvironmentMap.GetTextureList().empty() ||
                                      e.m_EnvironmentMap.GetTexture() != nullptr);
            break;
        case MAP_ALPHA:
            // An alpha map next to a diffuse map whose address modes have bit 1 set is merged into
            // the diffuse-alpha slot, using the diffuse map's name as cache prefix, and the plain
            // diffuse slot is marked absent.
            if (e.IsMapPresent(MAP_DIFFUSE) && (e.m_DiffuseMap.GetAddressModes() & 2))
            {
                e.m_DiffuseAlphaMap.InitWithPartner(entry, images, pScene, &e.m_DiffuseMap);
                e.SetMapPresent(MAP_DIFFUSE, false);
                e.SetMapPresent(MAP_DIFFUSE_ALPHA, !e.m_DiffuseAlphaMap.GetTextureList().empty());
            }
            else
            {
                e.m_AlphaMap.Init(entry, images, pScene, "");
                e.SetMapPresent(MAP_ALPHA, !e.m_AlphaMap.GetTextureList().empty());
            }
            break;
        case MAP_DIFFUSE_ALPHA:
            e.m_DiffuseAlphaMap.InitWithPartner(entry, images, pScene, nullptr);
            e.SetMapPresent(MAP_DIFFUSE_ALPHA, !e.m_DiffuseAlphaMap.GetTextureList().empty());
            break;
        default:
            LogPrintf(&g_MainLog, "ERROR: material %s, unknown map id %s\n", message.name().c_str(),
                      entry.typename_().c_str());
            break;
        }
    }
}

void Material::SetMapKindEnabled(int kind, bool bEnabled)
{
    // Affects only maps loaded after the call; maps already loaded keep their textures.
    DisabledKinds()[kind] = bEnabled;
}

bool Material::IsMapKindEnabled(int kind)
{
    auto it = DisabledKinds().find(kind);
    return it == DisabledKinds().end() || it->second;
}

void Material::SetMapPresent(int kind, bool present)
{
    // Only a real change flags a rebuild, so repeated calls with the same state cost nothing.
    if (m_Effect.IsMapPresent(kind) == present)
        return;
    m_Effect.SetMapPresent(kind, present);
    m_bRebuild = true;
}

void Material::SetEffectNamePattern(const char* pattern)
{
    m_Effect.SetEffectNamePattern(pattern);
    m_bRebuild = true;
}

void Material::SetAmbientEffectNamePattern(const char* pattern)
{
    m_Effect.SetAmbientEffectNamePattern(pattern);
    m_bRebuild = true;
}

void Material::OnEffectUpdated(std::weak_ptr<Effect> effect)
{
    // The update is ignored when the effect is already gone or is neither this material's main nor
    // its ambient effect.
    std::shared_ptr<Effect> pUpdated = effect.lock();
    if (!pUpdated)
        return;
    std::string name1 = m_Effect.GetEffect().GetName();
    std::string name2 = m_Effect.GetAmbientEffect() ? m_Effect.GetAmbientEffect()->GetName() : std::string();
    if (pUpdated->GetName() != name1 && pUpdated->GetName() != name2)
        return;
    m_bRebuild = true;
    // Dropping the cached variables makes PushMaterialValues look them up again in the rebuilt
    // technique.
    for (auto& entry : m_Values)
        entry.second.variable.reset();
}

void Material::PrintInfo() const
{
    LogPrintf(&g_MainLog, "Material: %s\n", m_Name.c_str());
    LogPrintf(&g_MainLog, "Maps: ");
    std::map<std::string, int> byName;
    // Going through a std::map prints the present kinds in alphabetical order instead of kind
    // order.
    for (int kind = 0; kind < MAP_KIND_COUNT; ++kind)
        byName[kTypeNames[kind]] = kind;
    bool first = true;
    for (const auto& entry : byName)
    {
        if (!IsMapPresent(entry.second))
            continue;
        LogPrintf(&g_MainLog, "%s%s", first ? "" : ", ", entry.first.c_str());
        first = false;
    }
    LogPrintf(&g_MainLog, "\n");
}

MaterialValue& Material::FindOrCreateValue(const std::string& name)
{
    // operator[] creates a zero entry on first use, so lookups also register the name.
    return m_Values[name];
}

void Material::SetMaterialValue(const char* name, int32_t value)
{
    MaterialValue& entry = FindOrCreateValue(name);
    bool changed = entry.value != value;
    entry.value = value;
    // A rebuild is only needed when the meta effect reads this value and it actually changed.
    if (!entry.read || !changed)
        return;
    m_bRebuild = true;
    // A non-null variable also lets CompileMetaEffect feed this value into the meta compilation
    // key.
    if (!entry.variable)
        entry.variable = std::make_shared<EffectVariable>("", "");
}

void Material::ApplyDiffuseMix()
{
    const nlohmann::json& metadata = GetMetadata();
    if (!metadata.is_object() || !metadata.contains("diffuseMixMode"))
        return;
    // Switches to a MatDiffMix effect only when the current effect name lacks that text.
    if (m_Effect.GetEffect().GetName().find("MatDiffMix") == std::string::npos)
    {
        m_Effect.SetEffectNamePattern("MatDiffMix.*");
        m_Effect.Reselect();
    }
    // Marked as read so that later changes through SetMaterialValue trigger a rebuild.
    FindOrCreateValue("MatDiffMixType").read = true;
    FindOrCreateValue("MatDiffMixIndex").read = true;

    // Values of the wrong type are logged and the fallbacks used.
    int32_t mode = 1;
    const nlohmann::json& modeValue = metadata["diffuseMixMode"];
    // Non-string values are dumped, so a mode of 3 becomes "3", is not found, gets logged and
    // leaves mode 1; "SCREEN" gives 5.
    std::string modeName = modeValue.is_string() ? modeValue.get<std::string>() : modeValue.dump();
    auto found = MixModes().find(modeName);
    if (found != MixModes().end())
        mode = found->second;
    else
        LogPrintf(&g_MainLog, "Error: Unknown color mix mode: %s in material %s.\n", modeName.c_str(),
                  m_Name.c_str());
    SetMaterialValue("MatDiffMixType", mode);

    int32_t index = 0;
    if (metadata.contains("diffuseMixIndex"))
    {
        const nlohmann::json& indexValue = metadata["diffuseMixIndex"];
        // true gives 1, 7 gives 7, 2.9 truncates to 2, and a string or an out-of-range float is
        // logged and leaves 0.
        if (indexValue.is_boolean())
            index = indexValue.get<bool>() ? 1 : 0;
        else if (indexValue.is_number_integer())
            index = static_cast<int32_t>(indexValue.get<int64_t>());
        else if (indexValue.is_number_float() && std::isfinite(indexValue.get<double>()) &&
                 std::fabs(indexValue.get<double>()) < 2147483648.0)
            index = static_cast<int32_t>(indexValue.get<double>());
        else
            LogPrintf(&g_MainLog, "Error: diffuseMixIndex of material %s is not a number: %s\n", m_Name.c_str(),
                      indexValue.dump().c_str());
    }
    SetMaterialValue("MatDiffMixIndex", index);
}

void Material::SetDumpCompiledMetaEffects(bool dump)
{
    s_bDumpCompiledMetaEffects = dump;
}

void Material::CompileMetaEffect()
{
    Effect& effect = m_Effect.GetEffect();
    // A plain effect has no meta values, so stored values are dropped.
    if (!effect.IsMeta())
    {
        m_Values.clear();
        return;
    }
    if (m_Effect.IsRecompilePending())
    {
        // After a copy or a pending recompile, all bindings are rebuilt from scratch and every
        // value must be read again.
        m_MetaVariables.clear();
        for (auto& entry : m_Values)
            entry.second.read = false;
        m_Effect.ClearRecompilePending();
    }
    CLuaMetaText& metaText = effect.GetMetaText();
    if (!metaText.IsUpdated())
    {
        effect.ClearParsed();
        for (;;)
        {
            SetLuaCurrentFileName(effect.GetFileName());
            // Update reports the names it needed but found no binding for; each is bound below and
            // the text updated again until nothing is missing.
            std::set<std::string> missing = metaText.Update(m_MetaVariables);
            if (missing.empty())
                break;
            for (const std::string& name : missing)
            {
                MaterialValue& value = FindOrCreateValue(name);
                value.read = true;
                m_MetaVariables[name] = nullptr;
                // Names that are not texture-coordinate indices bind to the material's own value,
                // and only when that value has a variable.
                if (!m_Effect.BindTexCoordIndexVariable(name, m_MetaVariables) && value.variable)
                    m_MetaVariables[name] = &value.value;
            }
        }
        if (s_bDumpCompiledMetaEffects)
        {
            // Debug dump of the expanded meta text, one file per effect with its name made safe
            // for a file name.
            CreateDirectoryA("CompiledMetaEffects", nullptr);
            std::string path = "CompiledMetaEffects\\" + SafeFileName(effect.GetName()) + ".xml";
            if (FILE* pFile = std::fopen(path.c_str(), "wb"))
            {
                std::fwrite(metaText.GetResult().data(), 1, metaText.GetResult().size(), pFile);
                std::fclose(pFile);
            }
        }
    }
    if (effect.IsParsed())
        return;
    // The key holds only values that have a binding, so materials with equal bound values share
    // one compiled effect from the manager's cache.
    EffectVariableValues key;
    for (const auto& entry : m_MetaVariables)
    {
        if (entry.second)
            key[entry.first] = *entry.second;
    }
    EffectManager* pManager = GetEffectManager(GetMainStorage());
    if (Effect* pCached = pManager->FindCompiledEffect(effect.GetFileName(), key))
        effect = *pCached;
    else
    {
        effect.Parse();
        pManager->StoreCompiledEffect(effect.GetFileName(), key, effect);
    }
    // Forces Prepare to run on the newly parsed or cached effect.
    m_Effect.ClearReady();
}

bool Material::NeedsTangents() const
{
    Technique* pTechnique = m_Effect.GetCurrentTechnique();
    return pTechnique && pTechnique->NeedsTangents();
}

void Material::UpdateEffect()
{
    // Order matters: ApplyDiffuseMix may reselect the effect and set values that CompileMetaEffect
    // then reads, and Prepare runs on the compiled result.
    if (!m_Effect.m_pDevice)
        m_Effect.m_pDevice = GetRenderDevice()->GetDevice();
    m_Effect.SelectMaterialEffect();
    ApplyDiffuseMix();
    CompileMetaEffect();
    if (!m_Effect.IsReady())
        m_Effect.Prepare();
    m_bRebuild = false;
}

Technique* Material::GetTechnique()
{
    if (m_bRebuild)
        UpdateEffect();
    // Null when preparation failed, so callers must handle the case of no technique.
    return m_Effect.IsReady() ? m_Effect.GetCurrentTechnique() : nullptr;
}

Technique* Material::GetAmbientTechnique()
{
    if (m_bRebuild)
        UpdateEffect();
    return m_Effect.IsReady() ? m_Effect.GetAmbientTechnique() : nullptr;
}

bool Material::SetTechnique(const char* name)
{
    return m_Effect.SetTechnique(name);
}

void Material::PushMaterialValues()
{
    for (auto& entry : m_Values)
    {
        MaterialValue& value = entry.second;
        if (!value.variable)
        {
            // Variables are resolved lazily by value name from the current technique; values
            // without a matching variable are skipped.
            if (m_bRebuild)
                UpdateEffect();
            if (m_Effect.IsReady() && m_Effect.GetCurrentTechnique())
                value.variable = m_Effect.GetCurrentTechnique()->GetVariable(entry.first);
        }
        if (value.variable)
            value.variable->SetDWORD(static_cast<DWORD>(value.value));
    }
}

void Material::RegisterTuningParams(TuningControl* pTuning, const std::string& prefix)
{
    if (m_bRebuild)
        UpdateEffect();
    Technique* pTechnique = m_Effect.GetCurrentTechnique();
    if (!m_Effect.IsReady() || !pTechnique || !pTuning)
        return;
    // Each non-empty tuning name of a variable component gets a handler under the prefixed name;
    // component 2, for example, writes the vector's z.
    for (const auto& record : pTechnique->GetVariables())
    {
        for (int component = 0; component < 4; ++component)
        {
            const std::string& tuningName = record.second.tuningNames[component];
            if (tuningName.empty())
                continue;
            std::string variableName = record.first;
            // Acts on the material's technique of the moment, not the one
            // that registered it.
            pTuning->AddChangeHandler(prefix + tuningName, [this, variableName, component](float value) {
                // Acts on the material's current technique, after any pending rebuild, and skips
                // techniques that no longer use the variable.
                if (m_bRebuild)
                    UpdateEffect();
                Technique* pCurrent = m_Effect.GetCurrentTechnique();
                if (!pCurrent || !pCurrent->IsVariableUsed(variableName))
                    return;
                EffectVariablePtr& pVariable = pCurrent->GetVariable(variableName);
                D3DXVECTOR4 vector = *pVariable->GetVector();
                (&vector.x)[component] = value;
                pVariable->SetVector(vector);
            });
        }
    }
}

int Material::GetPassCount()
{
    if (m_bRebuild)
        UpdateEffect();
    // Gives 0 passes when the effect could not be made ready.
    return m_Effect.IsReady() ? m_Effect.ComputePassCount() : 0;
}

HRESULT Material::BeginPass(IDirect3DDevice9* pDevice, int pass)
{
    if (m_bRebuild)
        UpdateEffect();
    if (!m_Effect.IsReady())
        return E_FAIL;
    pDevice->SetMaterial(&m_D3DMaterial);
    RenderDevice* pRenderDevice = GetRenderDevice();
    // The alpha reference and culling are per-material state, so they are set before the
    // material's values and pass.
    pRenderDevice->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(m_AlphaRef));
    pRenderDevice->SetRenderState(D3DRS_CULLMODE, m_TwoSided ? D3DCULL_NONE : D3DCULL_CCW);
    PushMaterialValues();
    m_Effect.BeginMaterialPass(pass);
    // A texture-coordinate change during pass setup clears the meta result and flags a rebuild, so
    // the next call recompiles the meta effect.
    if (m_Effect.IsTexCoordChanged())
    {
        Effect& effect = m_Effect.GetEffect();
        effect.GetMetaText().ClearResult();
        m_Effect.ClearTexCoordChanged();
        m_bRebuild = true;
    }
    return S_OK;
}
