#pragma once
// The product's application class: the underwater scene on the screensaver
// host. It loads the ocean, sea-floor and units scenes behind the loading
// screen, sets every scene component up from tuning values, and draws the
// frame in its fixed order: render states, fog, velunars, camera, water,
// fish, both scenes, glow, sun rays, plankton, then the help texts.
//
//   CVelunarsApp app(commandLine);     // the entry point's one object
//   app.Create(hInstance); app.Run();  // the host calls the hooks below
//
// The host calls LoadScene once when the device exists (it ends with
// InitSound), AdvanceFrame and RenderScene every frame, SetDefaultSettings
// at every reading of the settings, DeleteResources at shutdown before it
// deletes the ocean scene and the buffer pools. The work is split over
// files by concern: VelunarsApp.cpp (the object, the tuning dispatch),
// VelunarsAppLoad.cpp, VelunarsAppFrame.cpp, VelunarsAppSettings.cpp,
// VelunarsAppHelp.cpp, VelunarsAppGlow.cpp, and the velunar, fish, camera
// and sound files. Main thread only.

#include "Audio/MusicPlayer.h"
#include "D3DApplication/ScreensaverApp.h"
#include "Effects/EffectUpdateObserver.h"
#include "Graphics/Glow.h"
#include "Ocean/OceanSunRaySystem.h"
#include "Ocean/UnderwaterOceanWater.h"
#include "PlanktonParticleSystem/PlanktonParticleSystem.h"
#include "Product/CameraController.h"
#include "Product/RandomPicker.h"
#include "Product/VelunarCallScheduler.h"
#include "SceneGraph/NoiseRotation.h"
#include "SceneGraph/NoiseTranslation.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBoidsFlock;
class Camera;
class CVelunarGroup;
class Light;
class Effect;
class EffectVariable;
class Material;
class Object;
class Scene;
class SoundObject;

class CVelunarsApp : public CScreensaverApp
{
public:
    // Reruns the fish-light binding when "FishLight" is reloaded, then every
    // tuning handler, so reloaded effects get their values again.
    class MaterialEffectUpdate : public EffectUpdateObserver
    {
    public:
        MaterialEffectUpdate(TuningControl* pTuning, CVelunarsApp* pApp) : m_pTuning(pTuning), m_pApp(pApp) {}
        void OnEffectUpdated(std::weak_ptr<Effect> effect) override;
        // Run after every effect reload, after the handlers.
        void AddCallback(const std::function<void()>& callback) { m_Callbacks.push_back(callback); }

    private:
        TuningControl* m_pTuning;
        CVelunarsApp* m_pApp;
        std::vector<std::function<void()>> m_Callbacks;
    };

    // The fish lights and the velunar occlusion on the sea floor.
    struct TLightData
    {
        static constexpr int kFishLights = 6;
        Material* m_pFishLightMaterial = nullptr;
        // Per fish light: "_SpaceMatrix", "_Min", "_Max", "_Radius", "_DistanceFactor".
        EffectVariable* m_FishLightVariables[kFishLights][5] = {};
        // (r, r, r, r) and (1/d, 1/d, 1/d, 1/d).
        D3DXVECTOR4 m_OcclusionRadius = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
        D3DXVECTOR4 m_OcclusionFadeFactor = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    };

    explicit CVelunarsApp(const std::string& commandLine);
    ~CVelunarsApp() override;

    // Host hooks.
    HRESULT AdvanceFrame() override;
    void UpdateAmbientSounds() override;
    void DrawLoadingHelp() override;
    void LoadScene() override;
    void InitSound() override;
    void SetDefaultSettings() override;
    void DeleteResources() override;
    void RenderScene() override;
    void OnValueChanged(const std::string& name, float value) override;

    // Scene loading (VelunarsAppLoad.cpp).
    void InitAmbientControl();
    void WarmUpMeshes(const std::vector<Scene*>& scenes);
    void SetFogColor(float r, float g, float b);
    void SetMipMapLodBias(float bias);
    void SetAmbientLight(float r, float g, float b);
    // The loading steps the three scene files and the sounds will report.
    unsigned CountLoadingSteps();
    // Takes every geometry object whose name holds "colorbleed" (that case
    // only) out of the scene.
    static void RemoveColorBleedObjects(Scene& scene);

    // The frame (VelunarsAppFrame.cpp).
    void UpdateCamera();
    void SetFog(const std::string& prefix);

    // On-screen help (VelunarsAppHelp.cpp).
    void LoadHelpSprites();
    void DrawControlsHelp(int nAlpha, bool bInScene, int nOffset);
    // "LogoColorR/G/B" under the given alpha.
    D3DCOLOR GetLogoColor(int nAlpha);

    // Glow and the fish-light binding (VelunarsAppGlow.cpp).
    void InitGlow();
    void BindFishLightVariables();
    void SetOcclusionParameters(float fRadius, float fFadeDistance);

    // The velunar pod (VelunarsAppVelunars.cpp).
    void InitVelunars();
    void UpdateVelunars();
    void ApplyVelunarQuality();
    void InitLights();
    void InitMaterialEffectValues(const std::vector<Scene*>& scenes);
    // Switches the water technique and the velunar materials' effects
    // between the shader and the fixed-function forms, their effect values
    // carried across (in m_MaterialEffectState), then sets the lights and
    // runs every handler again. Nothing in the running product calls it.
    void ToggleHighQualityEffects();
    // Every material of the scenes (null ones skipped) whose name holds
    // "Velunar", each once.
    static void ForEachVelunarMaterial(const std::vector<Scene*>& scenes, const std::function<void(Material*)>& visit);
    void InitCaustics();
    // UseStaticCamera, or UseStaticCameraWallpaper in wallpaper mode.
    bool IsStaticCamera();

    // The fish flocks (VelunarsAppFish.cpp).
    // A flock per fish model "Fish01", "Fish02", ... until one is missing,
    // then their tuning and a first step.
    void InitFishFlocks();
    bool AddFishFlock(const std::string& modelName);
    void ApplyFishFlockTuning();
    void UpdateFishFlocks();

    // The cameras (VelunarsAppCamera.cpp).
    void SetupCameras();
    void ApplyAspectFov(Camera* pCamera);
    // The label of the "Camera.Aspect_<label>.FOVScale" value for a display
    // aspect and a "MonitorAspectRatio" code; null when wider than 16:9.
    static const char* AspectFovLabel(float fAspect, int nAspectCode);
    void ApplyInteractiveCameraSettings();
    // The camera the controller shows, or null when it shows none.
    Camera* GetControllerCamera();
    // Advances the controller and gives the host its fade.
    void UpdateCameraController(float fDelta);
    // The controller's tuning values and the interactive camera's settings again.
    void ReloadCameraParameters();

    // The camera noise's strength: the mode's rocking setting as a fraction.
    float GetCameraRocking();

    // Sounds and music (VelunarsAppSound.cpp).
    void ApplySoundTuning();
    // The steps the product's sounds will report as they load (their
    // reads, counted from their sizes).
    static unsigned CountSoundLoadingSteps();
    // The ambient loop, the calls and the chirps, once sound is on.
    void LoadProductSounds();
    // The built-in track, or with "UsePlaylist" the stored playlist's tracks.
    void AddMusicTracks(CMusicPlayer& player);
    // A velunar calls and chirps through its body object, the first child
    // of its root; a root without one is skipped with a log line.
    void AddCallingVelunar(Object* pRoot, Object* pBody);
    // One velunar's mouth this frame: one chirp for each opening that
    // starts in view (inside all six planes of the current camera).
    void UpdateChirp(Object* pBody, bool bMouthOpen, const D3DXPLANE* pPlanes);
    // The tracks of a stored "PlayList" text: files that exist, streamed
    // when named "...ogg" (that case only), else played through DirectShow.
    static std::vector<CMusicPlayer::TTrackInfo> PlaylistTracks(const std::string& playlist);

    int m_GraphicsQuality = 0;
    IDirect3DCubeTexture9* m_pEnvironmentMap = nullptr;
    CNoiseTranslation m_CameraTranslationNoise;
    CNoiseRotation m_CameraRotationNoise;
    CCameraController m_CameraController;
    // Each scene camera's own field of view, by name, before any aspect scale.
    std::map<std::string, float> m_BaseFovs;
    float m_MipMapLodBias = 0.0f;
    D3DCOLOR m_AmbientColor = 0;
    SoundObject* m_pAmbientSound = nullptr;
    bool m_bAmbientStarted = false;
    CVelunarCallScheduler m_SoundScheduler;
    std::map<std::string, bool> m_CallingVelunars;
    CRandomPicker<SoundObject*> m_ChirpSoundPicker;
    std::unique_ptr<MaterialEffectUpdate> m_pMaterialEffectUpdate;
    bool m_bHighQualityEffects = false;
    // The velunar materials' effect values by material and variable name, as
    // the last change of effect carried them.
    std::map<std::string, std::map<std::string, D3DXVECTOR4>> m_MaterialEffectState;
    std::unique_ptr<Scene> m_pUnitsScene;
    TLightData m_LightData;
    bool m_bShaderWater = true;
    UnderwaterOceanWater m_Water;
    OceanSunRaySystem m_SunRays;
    PlanktonParticleSystem m_Plankton;
    IDirect3DTexture9* m_pPlanktonTexture = nullptr;
    bool m_bPlankton = true;
    bool m_bGlow = false;
    Glow m_Glow;
    IDirect3DTexture9* m_pEnterSpriteAlpha = nullptr;
    IDirect3DTexture9* m_pMouseSpriteAlpha = nullptr;
    IDirect3DTexture9* m_pEnterSprite = nullptr;
    IDirect3DTexture9* m_pMouseSprite = nullptr;
    RECT m_EnterSpriteRect = {};
    RECT m_MouseSpriteRect = {};
    bool m_bFishFlocks = true;
    // One flock per fish model of the units scene, with the model's name.
    std::vector<std::pair<std::unique_ptr<CBoidsFlock>, std::string>> m_FishFlocks;
    // Made by InitVelunars; goes before the units scene.
    std::unique_ptr<CVelunarGroup> m_pVelunarGroup;
    float m_fVelunarStepAccumulator = 0.0f;
    // The lights whose colour handlers are registered.
    std::set<Light*> m_ColourBoundLights;

    // The frame's music fade-in: the setting read at the first frame (-1
    // before), 0 to 100.
    int m_nMusicVolume = -1;
    bool m_bMusicStartPending = true;
};
