/*
 * Draws a prepared material pass by pass. In per-light mode the pass numbers start with the
 * ambient technique's passes, followed by one block of the main technique's passes for each
 * enabled light. ComputePassCount gives the total, and LightIndexForPass and PassIndexInTechnique
 * turn a pass number into a light slot and a pass of the technique. BeginMaterialPass applies maps
 * and automatic variables, then falls back to fixed-function states, runs a per-light or ambient
 * pass, or applies the plain pass.
 */
#include "Graphics/MaterialEffect.h"

#include "Graphics/Material.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <cstring>

namespace
{
// Render states such as the depth bias hold a float's bits in a DWORD; memcpy copies the bits
// without changing them.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

int MaterialEffect::ComputePassCount()
{
    // Without a technique, a single pass is drawn with fixed-function states.
    if (!m_pCurrentTechnique)
        return 1;
    int count = m_pCurrentTechnique->GetPassCount();
    if (m_bPerLight)
        count = count * m_pRenderDevice->GetEnabledLightCount() + m_AmbientTechnique.GetPassCount();
    // Cached so that the pass total matches what the count was last computed from.
    m_nTotalPassCount = count;
    return count;
}

int MaterialEffect::LightIndexForPass(int pass) const
{
    int perLight = m_pCurrentTechnique ? m_pCurrentTechnique->GetPassCount() : 0;
    // A technique without passes draws nothing per light.
    if (perLight == 0)
        return -1;
    // With 1 ambient pass and 2 passes per light, pass 5 gives (5 - 1) / 2 = 2, which is the third
    // enabled light slot.
    int n = (pass - m_AmbientTechnique.GetPassCount()) / perLight;
    if (n < 0)
        return -1;
    for (DWORD slot = 0; slot < RenderDevice::LIGHTS; ++slot)
    {
        // The counter only goes down on enabled slots, so disabled slots are skipped.
        if (m_pRenderDevice->IsLightEnabled(slot) && n-- == 0)
            return static_cast<int>(slot);
    }
    return -1;
}

int MaterialEffect::PassIndexInTechnique(int pass) const
{
    int ambient = m_AmbientTechnique.GetPassCount();
    int perLight = m_pCurrentTechnique ? m_pCurrentTechnique->GetPassCount() : 0;
    if (!m_bPerLight || pass < ambient)
        return pass;
    // No pass of an empty technique stands for it.
    if (perLight == 0)
        return -1;
    // With 1 ambient pass and 2 passes per light, pass 4 gives (4 - 1) % 2 = 1, the second pass of
    // that light's block.
    return (pass - ambient) % perLight;
}

void MaterialEffect::BeginMaterialPass(int pass)
{
    // The missing effect is reported once per object, on the first pass drawn after the failure.
    if (!m_bFound && m_bReportOnce)
    {
        LogPrintf(&g_MainLog, "%s: FAILED to find suitable effect \"%s\" with maps:", s_RenderObjectName.c_str(),
                  m_Pattern.c_str());
        for (const std::string& name : GetPresentSlotNames())
            LogPrintf(&g_MainLog, " %s", name.c_str());
        LogPrintf(&g_MainLog, "\n");
        m_bReportOnce = false;
    }
    if (!m_pCurrentTechnique)
    {
        SetupFixedFunctionStates();
        return;
    }
    // Runs before the maps are applied, so that a changed texture coordinate index sets
    // m_bTexCoordChanged.
    RefreshTexCoordIndices();
    ApplyMapsAndVariables(LightIndexForPass(pass));
    if (m_bPerLight)
    {
        BeginPerLightPass(pass);
        return;
    }
    // Outside per-light mode the pass number is used directly as the technique pass.
    m_pCurrentTechnique->ApplyPass(pass);
}

void MaterialEffect::BeginPerLightPass(int pass)
{
    // Ambient passes come first, so the pass numbers below the ambient count belong to them.
    if (pass < m_AmbientTechnique.GetPassCount())
        BeginAmbientPass(pass);
    else
    {
        int light = LightIndexForPass(pass);
        if (light >= 0)
            SetLightVariables(light);
        else
            LogPrintf(&g_MainLog,
                      "FAILED to setup advanced lighting technique: can't find any light source for material %s.\n",
                      GetOwnerName());
        // Applied even when no light was found, with the light variables left as they were.
        m_pCurrentTechnique->ApplyPass(PassIndexInTechnique(pass));
    }
    // Only pass 0 writes depth and draws without bias; the passes after it are tested against that
    // depth with the shared bias.
    m_pRenderDevice->SetRenderState(D3DRS_ZWRITEENABLE, pass == 0 ? TRUE : FALSE);
    m_pRenderDevice->SetRenderState(D3DRS_DEPTHBIAS, pass == 0 ? 0 : FloatBits(s_fMultipassDepthBias));
}

void MaterialEffect::BeginAmbientPass(int pass)
{
    // The diffuse alpha map is chosen over the plain diffuse map when it has textures; with
    // neither, no ambient diffuse texture is applied.
    if (!m_DiffuseAlphaMap.GetTextureList().empty())
        m_AmbientDiffuse.Apply(m_DiffuseAlphaMap, true);
    else if (!m_DiffuseMap.GetTextureList().empty())
        m_AmbientDiffuse.Apply(m_DiffuseMap, true);
    if (IsMapPresent(MAP_LIGHT))
        m_AmbientLight.Apply(m_LightMap, true);
    if (IsMapPresent(MAP_ENVIRONMENT))
    {
        m_AmbientEnvironment.Apply(m_EnvironmentMap, true);
        if (IsMapPresent(MAP_BUMP))
            m_AmbientBump.Apply(m_BumpMap, true);
        if (IsMapPresent(MAP_ENV_ALPHA))
            m_AmbientEnvAlpha.Apply(m_EnvAlphaMap, true);
    }
    if (m_AmbientTextureFactor)
        m_AmbientTextureFactor->SetDWORD(m_pRenderDevice->GetRenderState(D3DRS_AMBIENT));
    m_AmbientTechnique.ApplyPass(pass);
    // Set after ApplyPass so that it replaces what the pass set: stage 0 takes the texture factor
    // as its second colour argument, and fixed-function lighting is off.
    m_pRenderDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    m_pRenderDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void MaterialEffect::ApplyMapsAndVariables(int lightIndex)
{
    // Bounded by both sizes because bindings are empty until BindMapVariables runs, as they are
    // after assignment.
    for (size_t kind = 0; kind < m_Slots.size() && kind < m_Bindings.size(); ++kind)
    {
        if (!m_Slots[kind].present)
            continue;
        m_Slots[kind].pMap->UpdateTextureMatrix();
        m_Bindings[kind].Apply(*m_Slots[kind].pMap, false);
    }
    UpdateVariables(lightIndex);
}

void MaterialEffect::RefreshTexCoordIndices()
{
    for (auto& entry : m_TexCoordCache)
    {
        // Only entries created by BindTexCoordIndexVariable are refreshed, and nothing here clears
        // the changed flag.
        int32_t index = static_cast<int32_t>(m_Slots[entry.first].pMap->GetTexCoordIndex());
        if (index != entry.second)
            m_bTexCoordChanged = true;
        entry.second = index;
    }
}

void MaterialEffect::BindMapVariables()
{
    m_Bindings.resize(m_Slots.size());
    // Every slot is bound, present or not, so that indices match the kinds; only present maps are
    // applied at once.
    for (size_t kind = 0; kind < m_Slots.size(); ++kind)
    {
        m_Bindings[kind].Bind(*m_pCurrentTechnique, m_Slots[kind].name);
        if (m_Slots[kind].present)
        {
            m_Slots[kind].pMap->UpdateTextureMatrix();
            m_Bindings[kind].Apply(*m_Slots[kind].pMap, true);
        }
    }
}

void MaterialEffect::BindAmbientTechniqueVariables()
{
    if (IsMapPresent(MAP_DIFFUSE) || IsMapPresent(MAP_DIFFUSE_ALPHA))
        m_AmbientDiffuse.Bind(m_AmbientTechnique, "Diffuse");
    if (IsMapPresent(MAP_LIGHT))
        m_AmbientLight.Bind(m_AmbientTechnique, "Light");
    if (m_AmbientTechnique.GetVariables().count("TextureFactor"))
        m_AmbientTextureFactor = m_AmbientTechnique.GetVariable("TextureFactor");
    if (IsMapPresent(MAP_ENVIRONMENT))
    {
        m_AmbientEnvironment.Bind(m_AmbientTechnique, "Environment");
        if (IsMapPresent(MAP_BUMP))
            m_AmbientBump.Bind(m_AmbientTechnique, "Bump");
        if (IsMapPresent(MAP_ENV_ALPHA))
            m_AmbientEnvAlpha.Bind(m_AmbientTechnique, "EnvironmentAlpha");
    }
    // Appends to the main technique's list, so one UpdateVariables call refreshes the variables of
    // both techniques.
    BindTechniqueVariables(m_AmbientTechnique, m_AutomaticVariables);
}

void MaterialEffect::SetupFixedFunctionStates()
{
    // Uses the global render device rather than the member one; stage 0 passes the vertex colour
    // and alpha through unchanged, and stage 1 ends the texture cascade.
    RenderDevice* pRenderDevice = GetRenderDevice();
    pRenderDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pRenderDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pRenderDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    pRenderDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pRenderDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pRenderDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
