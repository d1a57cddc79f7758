/*
 * Runs each frame of the product: AdvanceFrame fades the picture, sounds and music in and starts
 * the music once it is ready, and RenderScene draws the scene pass. RenderScene sets sampler,
 * ambient and fog state, moves the velunars and the camera, then draws water, fish, the units
 * scene, the main scene, glow, sun rays and plankton in that order, and finally the help and the
 * interactive-mode label. UpdateCamera gives both scenes the controller's camera, so the units and
 * the ocean are seen through one view. Fog and ambient values come from tuning values and fields
 * set by the load.
 */
#include "Product/VelunarsApp.h"

#include "Audio/HostSound.h"
#include "Audio/MusicPlayer.h"
#include "Platform/LocalTimer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/StaticControlledCamera.h"
#include "Text/DebugInfo.h"
#include "ClipPlanes.h"
#include "FadeIn.h"
#include "FogStates.h"

#include <algorithm>

// The product's frame: the fade-in of picture, sounds and music, then the
// scene pass in its fixed order.

namespace
{
// One over 255, to turn a colour byte into 0 to 1.
const float kByteToUnit = 0.003921569f;
// A negative offset lifts the in-scene help above its loading-screen place.
const int kSceneHelpOffset = -380;
const char* const kInteractiveCameraName = "ControlledCamera";
} // namespace

// The colour channels are taken from m_ClearColor as ARGB bytes: with 0xFF336699 red is 0x33,
// giving 0.2.
HRESULT CVelunarsApp::AdvanceFrame()
{
    // The frame fades in from the fog colour, not from black.
    m_Splash.m_SplashColor =
        D3DXCOLOR(((m_ClearColor >> 16) & 0xFF) * kByteToUnit, ((m_ClearColor >> 8) & 0xFF) * kByteToUnit,
                  (m_ClearColor & 0xFF) * kByteToUnit, ((m_ClearColor >> 24) & 0xFF) * kByteToUnit);
    // The interactive camera's aspect is set anew each frame.
    StaticControlledCamera::GetInstance()->SetAspectRatio(m_fMonitorAspectRatio);

    // Read once and held within 0 to 100 %, as the host's volume message
    // holds it: a negative setting is silence, not full volume.
    if (m_nMusicVolume < 0)
        m_nMusicVolume = std::min(100, std::max(0, GetIntSetting("MusicVolumePercentage")));
    // A volume of 150 is held at 100 and -5 at 0; the negative value only marks it as not read
    // yet.
    const TFadeIn fade = FadeInAt(m_pAppTimer->GetTime(), m_nMusicVolume);
    CHostSound& sound = GetSound();
    if (fade.bRunning)
    {
        m_Splash.m_fSplashFade = fade.fFade;
        if (sound.IsSoundReady())
            SetSoundsVolume(fade.nSoundsPercent, false);
    }
    else
    {
        // Once the fade is over, sounds play at full share.
        SetSoundsVolume(100, false);
    }
    if (CMusicPlayer* pPlayer = sound.GetMusicPlayer())
    {
        // The music starts in the first frame that finds it ready, however late.
        if (m_bMusicStartPending && sound.IsMusicReady())
        {
            // The player starts silent; later frames raise it to the fade's music volume.
            m_bMusicStartPending = false;
            pPlayer->SetVolume(0);
            pPlayer->Play(GetIntSetting("UsePlaylist") == 0, false);
        }
        else
        {
            pPlayer->SetVolume(static_cast<unsigned>(fade.nMusicVolume));
        }
    }
    // Ambient sounds update before the music player's own update.
    UpdateAmbientSounds();
    if (CMusicPlayer* pPlayer = sound.GetMusicPlayer())
        pPlayer->Update();
    return S_OK;
}

void CVelunarsApp::RenderScene()
{
    GetDebugInfo()->Clear();
    RenderDevice* pRenderDevice = GetRenderDevice();
    // Samplers 0 to 3 get the bias as the float's bits, the form that sampler state expects.
    for (DWORD sampler = 0; sampler < 4; ++sampler)
        pRenderDevice->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, FloatBits(m_MipMapLodBias));
    pRenderDevice->SetRenderState(D3DRS_AMBIENT, m_AmbientColor);
    SetFog("Fog.");
    // Velunars move before the camera, and the camera before anything is drawn.
    UpdateVelunars();
    UpdateCamera();

    Camera* pCamera = m_pMainScene->GetCurrentCamera();
    if (pCamera)
        pCamera->Activate();
    m_Water.Render();
    // Fish move only in frames that draw them.
    if (m_bFishFlocks)
        UpdateFishFlocks();
    // The units scene draws before the main scene.
    m_pUnitsScene->Render();
    m_pMainScene->Render();
    // Glow draws only with the shader water, whose technique value is 0.
    if (m_bGlow && m_Glow.IsInitialized() && *m_Tuning.GetValuePtr("Water.UseTechnique") <= 0.0f)
        m_Glow.Render();
    // Sun rays follow the camera current in this frame.
    m_SunRays.Update(m_pMainScene->GetCurrentCamera());
    m_SunRays.Render();

    if (m_bPlankton)
    {
        // The camera is read again for the plankton after the passes above.
        pCamera = m_pMainScene->GetCurrentCamera();
        if (pCamera)
            pCamera->Activate();
        m_Plankton.GetRenderer().SetCamera(pCamera);
        m_Plankton.FrameMove();
    }

    if (!m_bWallpaperMode)
    {
        const int nAlpha = GetMessageAlpha();
        // In-scene help shows only while the on-screen message has some alpha.
        if (nAlpha != 0)
            DrawControlsHelp(nAlpha, true, kSceneHelpOffset);
    }
    pCamera = m_pMainScene->GetCurrentCamera();
    // The label shows only while the interactive camera is current.
    if (pCamera && pCamera->GetName() == kInteractiveCameraName)
    {
        const std::string label = Translate("Interactive mode");
        // The label's top-right corner is placed by reference coordinates times the screen scale.
        const D3DXVECTOR2 place(1008.0f * m_fScaleX, 8.0f * m_fScaleY);
        const D3DXVECTOR2 shift(*m_Tuning.GetValuePtr("NamesTextShadowShiftX") * m_fScaleX,
                                *m_Tuning.GetValuePtr("NamesTextShadowShiftY") * m_fScaleY);
        const D3DXVECTOR2 topRight(1.0f, 0.0f);
        // A black copy goes at the place first, then the logo-coloured one moved up and left by
        // the shadow shift.
        m_Text.AddAlignedText(label.c_str(), place, topRight, D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f), m_fTextScale);
        m_Text.AddAlignedText(label.c_str(), place - shift, topRight, D3DXCOLOR(GetLogoColor(0xFF)), m_fTextScale);
    }
}

void CVelunarsApp::UpdateCamera()
{
    // Without a controller camera, the main scene keeps its current camera.
    if (Camera* pCamera = GetControllerCamera())
    {
        m_pMainScene->SetCurrentCamera(pCamera);
        // Clip planes come from the controlled-camera tuning each frame.
        ApplyClipPlanes(*pCamera, *m_Tuning.GetValuePtr("ControlledCamera.NearPlane"),
                        *m_Tuning.GetValuePtr("ControlledCamera.FarPlane"));
        UpdateCameraController(static_cast<float>(m_pAppTimer->GetFrameDelta()));
    }
    Camera* pCurrent = m_pMainScene->GetCurrentCamera();
    // The units scene always draws through the main scene's current camera.
    m_pUnitsScene->SetCurrentCamera(pCurrent);
    if (pCurrent)
        pCurrent->Activate();
}

void CVelunarsApp::SetFog(const std::string& prefix)
{
    // The seven fog values are read in the order TFogValues takes them.
    const TFogValues fog = {*m_Tuning.GetValuePtr(prefix + "ColorR"),   *m_Tuning.GetValuePtr(prefix + "ColorG"),
                            *m_Tuning.GetValuePtr(prefix + "ColorB"),   *m_Tuning.GetValuePtr(prefix + "Mode"),
                            *m_Tuning.GetValuePtr(prefix + "Density"),  *m_Tuning.GetValuePtr(prefix + "LinearStart"),
                            *m_Tuning.GetValuePtr(prefix + "LinearEnd")};
    RenderDevice* pRenderDevice = GetRenderDevice();
    // Each pair sets one render state to its value.
    for (const auto& state : FogStates(fog))
        pRenderDevice->SetRenderState(state.first, state.second);
}
