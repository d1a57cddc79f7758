#pragma once
// Programs a scene's enabled lights into the device's eight fixed-function
// slots once per frame and keeps them as the active list that materials
// read for their per-light passes (through ILightManager, which Update
// hands to the render device).
//
//   manager.AddLight(pLight, true);   // the scene does this when adding
//   manager.Update();                  // per frame, after the hierarchy
//
// Lights are not owned. Slots go to enabled lights in list order; lights
// past the eighth and lights whose SetLight fails get no slot (index -1) and
// are not active; a failing SetLight is logged. Destroying the manager takes
// it off the render device. Main thread only.

#include "Render/ILightManager.h"

#include <vector>

class Light;
class RenderDevice;

class LightManager : public ILightManager
{
public:
    LightManager();
    ~LightManager() override;
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    void AddLight(Light* pLight, bool bRenumber);
    // Takes the light out of both lists (and so off the device at the next
    // Update).
    void RemoveLight(Light* pLight);
    // Enabled lights get 0, 1, 2, ... in list order, disabled ones -1.
    void UpdateLightIndices();
    void Update();

    const std::vector<Light*>& GetLights() const { return m_Lights; }
    const std::vector<Light*>& GetActiveLights() const { return m_ActiveLights; }
    size_t GetActiveLightCount() const override { return m_ActiveLights.size(); }
    // All zero past the end.
    ActiveLight GetActiveLight(size_t index) const override;

private:
    std::vector<Light*> m_Lights;
    std::vector<Light*> m_ActiveLights;
    RenderDevice* m_pRenderDevice;
};
