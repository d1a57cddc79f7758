/*
 * Picks the main scene's camera, fits its field of view to the monitor's aspect, adds the rocking
 * noise and hands it to the camera controller, whose active camera each frame then drives.
 * SetupCameras must run after the main scene is loaded and before ReloadCameraParameters, which it
 * calls last. Base fields of view are kept per camera name, so later aspect fits always scale from
 * the first value seen. The shared interactive camera follows whichever scene camera was chosen
 * and copies its field of view.
 */
#include "Product/VelunarsApp.h"

#include "Platform/FormatString.h"
#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/StaticControlledCamera.h"
#include "TuningBindings.h"

namespace
{
// The camera noise: strengths scaled by the rocking share, frequencies as
// tuned, and random phases so that no two runs rock alike.
void BindCameraNoise(TuningControl& tuning, CNoiseCoord& noise, const std::string& prefix, float fRocking)
{
    // Strength handlers get the rocking share, so a share of 0 stills the noise whatever its tuned
    // strengths.
    tuning.AddChangeHandler3(prefix + "Strength.x", prefix + "Strength.y", prefix + "Strength.z",
                             NoiseTripleHandler(&noise, &CNoiseCoord::SetStrength, fRocking));
    tuning.AddChangeHandler3(prefix + "Frequency.x", prefix + "Frequency.y", prefix + "Frequency.z",
                             NoiseTripleHandler(&noise, &CNoiseCoord::SetFrequency));
    // x and y are drawn in their own statements because argument evaluation order is unspecified;
    // this fixes which random draw lands on which axis.
    const float x = RandomFloat(-10.0f, 10.0f);
    const float y = RandomFloat(-10.0f, 10.0f);
    noise.SetPhase(x, y, RandomFloat(-10.0f, 10.0f));
}

// The scene camera of that name, or null (logged).
Camera* FindSceneCamera(Scene& scene, const char* pszName)
{
    Camera* pCamera = scene.GetCamera(pszName);
    if (!pCamera)
        LogPrintf(&g_MainLog, "ERROR: Camera '%s' not found\n", pszName);
    return pCamera;
}
}

// Returns the first row whose ratio reaches fAspect (within one float epsilon) or whose code
// matches; an aspect of 1.5 gives "16_10", 1.2 gives "5_4" whatever the code, and an aspect above
// 16:9 with a code outside 0 to 3 gives null.
const char* CVelunarsApp::AspectFovLabel(float fAspect, int nAspectCode)
{
    static const struct
    {
        float fRatio;
        int nCode;
        const char* pszLabel;
    } kRows[] = {{1.25f, 0, "5_4"}, {1.3333334f, 1, "4_3"}, {1.6f, 3, "16_10"}, {1.7777778f, 2, "16_9"}};
    for (const auto& row : kRows)
        if (row.fRatio + 1.1920929e-7f > fAspect || row.nCode == nAspectCode)
            return row.pszLabel;
    return nullptr;
}

void CVelunarsApp::SetupCameras()
{
    const float fRocking = GetCameraRocking();
    // The wallpaper and the screensaver each have their own static-camera setting.
    const bool bStatic = GetIntSetting(m_bWallpaperMode ? "UseStaticCameraWallpaper" : "UseStaticCamera") > 0;
    StaticControlledCamera* pLook = StaticControlledCamera::GetInstance();
    Camera* pCamera = FindSceneCamera(*m_pMainScene, bStatic ? "Camera02" : "Camera01");
    if (pCamera)
    {
        pCamera->SetAspectRatio(m_fMonitorAspectRatio);
        ApplyAspectFov(pCamera);
        if (bStatic)
        {
            // The static camera rocks in both translation and rotation; the moving one only in
            // translation.
            BindCameraNoise(m_Tuning, m_CameraTranslationNoise, "Camera.Noise.Main1.Translation.", fRocking);
            BindCameraNoise(m_Tuning, m_CameraRotationNoise, "Camera.Noise.Main1.Rotation.", fRocking);
            // Modifiers are added rotation first, then translation.
            pCamera->AddModifier(&m_CameraRotationNoise);
            pCamera->AddModifier(&m_CameraTranslationNoise);
            m_CameraController.SetStaticCamera(pCamera);
        }
        else
        {
            BindCameraNoise(m_Tuning, m_CameraTranslationNoise, "Camera.Noise.Main2.Translation.", fRocking);
            pCamera->AddModifier(&m_CameraTranslationNoise);
            m_CameraController.SetMovingCamera(pCamera);
        }
        pLook->SetFollowObject(pCamera);
        pLook->SetFOV(pCamera->GetFOV());
    }
    if (!m_bWallpaperMode)
    {
        // Enter swaps cameras and does not end the screensaver.
        RegisterHotkey(
            VK_RETURN, 0, WM_KEYDOWN, "", "",
            [this](uintptr_t) {
                m_CameraController.ToggleInteractive();
                return true;
            },
            0);
    }
    ReloadCameraParameters();
}

void CVelunarsApp::ApplyAspectFov(Camera* pCamera)
{
    // emplace keeps an existing entry, so a second call for the same camera scales its first FOV
    // again instead of compounding the scale.
    const float fBase = m_BaseFovs.emplace(pCamera->GetName(), pCamera->GetFOV()).first->second;
    const char* pszLabel = AspectFovLabel(m_fMonitorAspectRatio, GetIntSetting("MonitorAspectRatio"));
    if (!pszLabel)
        return;
    // The key is created holding 0 when missing, which leaves the FOV as it is.
    const float fFov =
        fBase * *m_Tuning.GetValuePtrWithDefault(FormatString("Camera.Aspect_%s.FOVScale", pszLabel), 0.0f);
    // A scale left at 0 would close the view to nothing.
    if (fFov > 0.0f)
        pCamera->SetFOV(fFov);
}

void CVelunarsApp::ApplyInteractiveCameraSettings()
{
    StaticControlledCamera* pLook = StaticControlledCamera::GetInstance();
    pLook->SetBottomConeAngle(*m_Tuning.GetValuePtrWithDefault("Camera.ControlledCamera.BottomConeAngle", 45.0f));
    pLook->SetTopConeAngle(*m_Tuning.GetValuePtrWithDefault("Camera.ControlledCamera.TopConeAngle", 45.0f));
    pLook->SetAspectRatio(m_fMonitorAspectRatio);
    pLook->ReadTuningValues(&m_Tuning);
    // The setting of the screensaver, in both modes.
    if (GetIntSetting("UseStaticCamera") > 0)
        pLook->SetMaxAngle(*m_Tuning.GetValuePtrWithDefault("Camera.ControlledCamera.MaxAngle", 45.0f));
}

Camera* CVelunarsApp::GetControllerCamera()
{
    return m_CameraController.GetActiveCamera();
}

void CVelunarsApp::UpdateCameraController(float fDelta)
{
    m_CameraController.Update(fDelta);
    // The splash fade is taken from the controller on every update, so camera switches fade the
    // picture.
    m_Splash.m_fSplashFade = m_CameraController.GetFade();
}

void CVelunarsApp::ReloadCameraParameters()
{
    // Controller parameters load before the interactive camera reads its own tuning values.
    m_CameraController.LoadParameters(m_Tuning);
    ApplyInteractiveCameraSettings();
}
