#include "Product/VelunarsApp.h"

#include "Audio/HostSound.h"
#include "Engine/Effect.h"
#include "Platform/SafeRelease.h"
#include "Product/VelunarGroup.h"
#include "SceneGraph/Scene.h"
#include "TuningBranch.h"

// The application object: its product texts, its end, and the tuning-change
// dispatch.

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

CVelunarsApp::~CVelunarsApp() = default;

void CVelunarsApp::DeleteResources()
{
    SafeRelease(m_pEnvironmentMap);
    SafeRelease(m_pPlanktonTexture);
    for (IDirect3DTexture9** ppSprite : {&m_pEnterSprite, &m_pEnterSpriteAlpha, &m_pMouseSprite, &m_pMouseSpriteAlpha})
        SafeRelease(*ppSprite);
    // The rays hang in the ocean scene, the plankton looks through its camera
    // and the units scene's meshes hold pooled buffers: all go before the
    // host deletes that scene and the pools.
    m_SunRays.Clear();
    m_Plankton.GetRenderer().SetCamera(nullptr);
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
