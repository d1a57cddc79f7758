#include "Product/VelunarsApp.h"

#include "Audio/HostSound.h"
#include "Engine/Effect.h"
#include "Platform/SafeRelease.h"
#include "Product/VelunarGroup.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/StaticControlledCamera.h"

#include "BoidsFlock.h"
#include "TuningBranch.h"

// The application object: its product texts, its end, and the tuning-change
// dispatch.

namespace
{
// The handlers that reach into the two scenes: the scenes' own values (and
// the bump materials' shared ones), the light colours, the velunar
// materials' effect values, the caustics of the velunars and of the sea
// floor, and the objects' ambient colour.
const char* const kSceneHandlerNames = "(Scene|BumpMaterials|Light|Effects|Caustic|Ambient)\\..*";
} // namespace

CVelunarsApp::CVelunarsApp(const std::string& commandLine) : CScreensaverApp(commandLine)
{
    m_strName = "Velunars";
    m_strProgramTitle = m_strName + " 3D Screensaver";
    m_strWallpaperTitle = m_strName + " 3D Animated Wallpaper";
    m_strId = "velunars";
    m_strVersion = "1.1";
    // The product has no widescreen emulation key.
    m_bNoWidescreenKey = true;
}

CVelunarsApp::~CVelunarsApp()
{
    // The interactive camera made by the frame follows the global timer, which the framework ends.
    StaticControlledCamera::SetInstance(nullptr);
}

void CVelunarsApp::DeleteResources()
{
    // Nothing may reach the scenes once they are gone: no reloaded effect
    // (the observer goes while the effect manager it unregisters from is
    // there) and no edit.
    m_pMaterialEffectUpdate.reset();
    m_Tuning.RemoveChangeHandlers(kSceneHandlerNames);
    m_ColourBoundLights.clear();
    SafeRelease(m_pEnvironmentMap);
    SafeRelease(m_pPlanktonTexture);
    for (IDirect3DTexture9** ppSprite : {&m_pEnterSprite, &m_pEnterSpriteAlpha, &m_pMouseSprite, &m_pMouseSpriteAlpha})
        SafeRelease(*ppSprite);
    // The rays hang in the ocean scene, the plankton looks through its camera
    // and the units scene's meshes hold pooled buffers: all go before the
    // host deletes that scene and the pools. The fish drive that scene's
    // objects and go with it.
    m_SunRays.Clear();
    m_Plankton.GetRenderer().SetCamera(nullptr);
    m_FishFlocks.clear();
    m_pVelunarGroup.reset();
    m_pUnitsScene.reset();
}

void CVelunarsApp::OnValueChanged(const std::string& name, float value)
{
    switch (TuningBranchOf(name))
    {
    case ETuningBranch::Camera:
        ReloadCameraParameters();
        break;
    case ETuningBranch::Light:
        InitLights();
        break;
    case ETuningBranch::Velunars:
        ApplyVelunarQuality();
        break;
    case ETuningBranch::Fish:
        ApplyFishFlockTuning();
        break;
    case ETuningBranch::Sounds:
        // Without sound there is no ambient sound to set.
        if (GetSound().IsSoundReady())
            ApplySoundTuning();
        break;
    case ETuningBranch::None:
        break;
    }
}

void CVelunarsApp::MaterialEffectUpdate::OnEffectUpdated(std::weak_ptr<Effect> effect)
{
    std::shared_ptr<Effect> pEffect = effect.lock();
    if (pEffect && pEffect->GetName() == "FishLight")
        m_pApp->BindFishLightVariables();
    m_pTuning->CallAllChangeHandlers();
    for (const std::function<void()>& callback : m_Callbacks)
        callback();
}
