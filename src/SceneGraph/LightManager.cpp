/*
 * Keeps the scene's lights and hands them to the render device's fixed light slots. Update
 * registers the manager with the device, switches every slot off and then fills slots in list
 * order with enabled lights, up to the device limit. It records which lights got a slot, and
 * GetActiveLight reports only those. Lights are held as raw pointers: removal must go through
 * RemoveLight so that neither list keeps a deleted light.
 */
#include "SceneGraph/LightManager.h"

#include "SceneGraph/Light.h"
#include "Platform/LogFile.h"
#include "Render/D3DErrorName.h"
#include "Render/RenderDevice.h"

#include <algorithm>

LightManager::LightManager() : m_pRenderDevice(GetRenderDevice())
{
}

LightManager::~LightManager()
{
    // Clears the device's pointer only if this manager is the registered one, so another manager's
    // registration is left alone.
    if (m_pRenderDevice->GetLightManager() == this)
        m_pRenderDevice->SetLightManager(nullptr);
}

void LightManager::AddLight(Light* pLight, bool bRenumber)
{
    // Duplicates are not checked for.
    m_Lights.push_back(pLight);
    if (bRenumber)
        UpdateLightIndices();
}

void LightManager::RemoveLight(Light* pLight)
{
    // Removes every copy from both lists.
    m_Lights.erase(std::remove(m_Lights.begin(), m_Lights.end(), pLight), m_Lights.end());
    m_ActiveLights.erase(std::remove(m_ActiveLights.begin(), m_ActiveLights.end(), pLight), m_ActiveLights.end());
}

void LightManager::UpdateLightIndices()
{
    int index = 0;
    for (Light* pLight : m_Lights)
        pLight->SetIndex(pLight->IsEnabled() ? index++ : -1);
}

void LightManager::Update()
{
    m_pRenderDevice->SetLightManager(this);
    for (DWORD i = 0; i < RenderDevice::LIGHTS; ++i)
    {
        // Every slot is cleared first, so no slot stays lit by a light removed or disabled since
        // the last frame.
        if (m_pRenderDevice->IsLightEnabled(i))
            m_pRenderDevice->LightEnable(i, FALSE);
    }
    m_ActiveLights.clear();
    DWORD index = 0;
    for (Light* pLight : m_Lights)
    {
        if (!pLight->IsEnabled())
            continue;
        if (index >= RenderDevice::LIGHTS)
        {
            // No slot left: nothing may switch a slot of another light for it.
            pLight->SetIndex(-1);
            continue;
        }
        pLight->SetPosition(pLight->GetWorldPosition());
        HRESULT hr = m_pRenderDevice->SetLight(index, &pLight->GetD3DLight());
        // On failure index is not advanced, so the next enabled light tries the same slot.
        if (FAILED(hr))
        {
            LogPrintf(&g_MainLog, "FAILED to set light \"%s\": %s\n", pLight->GetName().c_str(), GetD3DErrorName(hr));
            pLight->SetIndex(-1);
            continue;
        }
        pLight->SetIndex(static_cast<int>(index));
        m_pRenderDevice->LightEnable(index, TRUE);
        m_ActiveLights.push_back(pLight);
        ++index;
    }
}

ILightManager::ActiveLight LightManager::GetActiveLight(size_t index) const
{
    ActiveLight active = {};
    // An out-of-range index returns a zero-filled entry rather than failing.
    if (index >= m_ActiveLights.size())
        return active;
    const Light* pLight = m_ActiveLights[index];
    active.d3dLight = pLight->GetD3DLight();
    active.fRange = pLight->GetShaderRange();
    active.fAttenuationSmooth = pLight->GetShaderAttenuationSmooth();
    active.vWorldPosition = pLight->GetWorldPosition();
    active.vDirection = pLight->GetDirection();
    return active;
}
