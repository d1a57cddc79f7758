#include "Product/VelunarsApp.h"

#include "Graphics/Material.h"
#include "Graphics/MaterialEffect.h"
#include "Graphics/Mesh.h"
#include "Graphics/TangentFrameGenerator.h"
#include "Platform/LogFile.h"
#include "Render/DXUtil.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "ColorPacking.h"
#include "QualityFlags.h"
#include "TuningBindings.h"

#include <functional>

// The scene load: both scenes behind the loading screen, the quality flags,
// and every scene component's set-up in its fixed order.

namespace
{
// Material map kinds left out below shader quality.
const int kQualityMapKinds[] = {MAP_BUMP, MAP_ENV_ALPHA};
const float kWarmUpFov = 3.1415927f;
} // namespace

unsigned CVelunarsApp::CountLoadingSteps()
{
    unsigned nSteps = m_pMainScene->PreloadSceneFile("Ocean.SSS") + m_pMainScene->PreloadSceneFile("Ocean_floor.SSS") +
                      m_pUnitsScene->PreloadSceneFile("Units.SSS");
    if (GetIntSetting("DisableSound") == 0)
        nSteps += CountSoundLoadingSteps();
    return nSteps;
}

void CVelunarsApp::RemoveColorBleedObjects(Scene& scene)
{
    std::vector<Object*> doomed;
    scene.ForEachObjectMatching(".*colorbleed.*", [&doomed](Object* pObject) {
        if (pObject->GetObjectType() == Object::OBJECT_GEOMETRY)
            doomed.push_back(pObject);
    });
    for (Object* pObject : doomed)
        scene.RemoveObject(pObject);
}

void CVelunarsApp::LoadScene()
{
    if (!m_bWallpaperMode)
        LoadHelpSprites();
    Mesh::SetTangentCaching(false);
    m_pMainScene = new Scene(m_pd3dDevice);
    m_pUnitsScene = std::make_unique<Scene>(m_pd3dDevice);
    LogPrintf(&g_MainLog, "Loading scene...\n");

    m_GraphicsQuality = GetIntSetting("GraphicsQuality");
    const DWORD version = m_DeviceCaps.PixelShaderVersion;
    const TQualityFlags flags =
        QualityFlagsFor(m_GraphicsQuality, D3DSHADER_VERSION_MAJOR(version) * 10 + D3DSHADER_VERSION_MINOR(version));
    m_nHighQualityTextures = flags.bHighQualityTextures ? 1 : 0;
    m_bHighQualityEffects = m_bShaderWater = flags.bHighQualityEffects;
    m_bGlow = flags.bGlow;
    m_bPlankton = flags.bPlankton;

    AddExpectedLoadingSteps(CountLoadingSteps());
    // Set both ways: a later load in the same process starts from the same table.
    for (int kind : kQualityMapKinds)
        Material::SetMapKindEnabled(kind, m_bHighQualityEffects);

    for (const char* pszFile : {"Ocean.SSS", "Ocean_floor.SSS"})
    {
        m_pMainScene->LoadSceneFile(pszFile, this);
        m_pMainScene->RegisterTuningValues(&m_Tuning, "Scene.");
    }
    m_pUnitsScene->LoadSceneFile("Units.SSS", this);
    m_pUnitsScene->RegisterTuningValues(&m_Tuning, "Scene.");
    // Both scenes lit by the ocean's lights; the manager is shared, never owned twice.
    m_pUnitsScene->SetLightManager(m_pMainScene->GetLightManager());

    m_pEnvironmentMap = DXUtil::CreateCubeTextureFromStorage("Environment.dds");
    const std::vector<Scene*> scenes = {m_pMainScene, m_pUnitsScene.get()};

    LogPrintf(&g_MainLog, "InitCameras\n");
    SetupCameras();
    m_Tuning.AddChangeHandler3("Fog.ColorR", "Fog.ColorG", "Fog.ColorB",
                               MemberHandler(this, &CVelunarsApp::SetFogColor));
    m_Tuning.AddChangeHandler("MipMapLODBias", MemberHandler(this, &CVelunarsApp::SetMipMapLodBias));
    m_Tuning.AddChangeHandler3("Ambient.r", "Ambient.g", "Ambient.b",
                               MemberHandler(this, &CVelunarsApp::SetAmbientLight));

    InitVelunars();
    InitLights();
    if (m_bHighQualityEffects)
        InitMaterialEffectValues(scenes);
    RemoveColorBleedObjects(*m_pUnitsScene);
    m_pMaterialEffectUpdate = std::make_unique<MaterialEffectUpdate>(&m_Tuning, this);

    LogPrintf(&g_MainLog, "InitCaustic\n");
    InitCaustics();

    LogPrintf(&g_MainLog, "InitWater\n");
    *m_Tuning.GetValuePtr("Water.UseTechnique") = m_bShaderWater ? 0.0f : 1.0f;
    m_Water.Init(&m_Tuning, m_pMainScene);

    LogPrintf(&g_MainLog, "InitSunRays\n");
    m_SunRays.Init(m_pMainScene, nullptr, &m_Tuning, "Caustic");

    if (m_bPlankton)
    {
        LogPrintf(&g_MainLog, "Init plankton\n");
        m_pPlanktonTexture = DXUtil::CreateTextureFromStorage("Plankton01.tga");
        m_Plankton.GetRenderer().SetTexture(m_pPlanktonTexture);
        m_Plankton.GetEmitter().SetSourceObject(m_pMainScene->GetObject("bb_Ray01", Object::OBJECT_PLAIN));
        m_Plankton.GetEmitter().SetDirection(0.0f, 0.0f, -1.0f);
        m_Plankton.RegisterTuning("Plankton", &m_Tuning);
        m_Plankton.GetRenderer().SetCamera(m_pMainScene->GetCurrentCamera());
        for (int i = 0; i < 20; ++i)
            m_Plankton.Update(1.0f);
    }

    if (m_bFishFlocks)
    {
        LogPrintf(&g_MainLog, "Init boids\n");
        InitFishFlocks();
    }

    LogPrintf(&g_MainLog, "InitAmbientControl\n");
    InitAmbientControl();
    if (m_bGlow && *m_Tuning.GetValuePtr("Glow.NumAdds") > 0.0f)
    {
        LogPrintf(&g_MainLog, "InitGlow\n");
        InitGlow();
    }
    WarmUpMeshes(scenes);
    LogPrintf(&g_MainLog, "Init sounds\n");
    InitSound();
}

void CVelunarsApp::InitAmbientControl()
{
    m_pUnitsScene->ForEachObjectMatching(".*", [this](Object* pObject) {
        if (pObject->GetObjectType() != Object::OBJECT_GEOMETRY)
            return;
        m_Tuning.AddChangeHandler3("Ambient.r", "Ambient.g", "Ambient.b",
                                   ObjectColorHandler(static_cast<GeomObject*>(pObject), &GeomObject::SetAmbient));
    });
}

void CVelunarsApp::WarmUpMeshes(const std::vector<Scene*>& scenes)
{
    const auto forEachGeometry = [&scenes](const std::function<void(GeomObject*)>& visit) {
        for (Scene* pScene : scenes)
            for (const auto& entry : pScene->GetObjects())
                if (entry.second->GetObjectType() == Object::OBJECT_GEOMETRY)
                    visit(static_cast<GeomObject*>(entry.second));
    };
    // The tangent frames a first draw would make are made for every mesh
    // first: their buffers then join their pools before any pool is uploaded,
    // and each pool is copied to the device once instead of once per mesh.
    forEachGeometry([](GeomObject* pObject) {
        for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
        {
            // A mesh refused at load draws nothing and makes no frames.
            Mesh* pMesh = pObject->GetMesh(i);
            if (pMesh->GetIndexCount() != 0)
                pMesh->EnsureTangents();
        }
    });
    // Every mesh has its frames now: the generator's working lists, sized
    // for the largest mesh, would otherwise stay for the whole run.
    ReleaseTangentFrameScratch();
    // A lost device takes no drawing; the first frames after its reset
    // upload the pools instead.
    if (FAILED(m_pd3dDevice->TestCooperativeLevel()))
        return;

    Camera* pCamera = m_pMainScene->GetCurrentCamera();
    m_pd3dDevice->BeginScene();
    const float fFov = pCamera ? pCamera->GetFOV() : 0.0f;
    if (pCamera)
    {
        pCamera->SetFOV(kWarmUpFov);
        pCamera->Activate();
    }
    // Every part is drawn once, wherever the warm-up camera looks.
    forEachGeometry([this](GeomObject* pObject) {
        const bool bVisible = pObject->IsVisible();
        pObject->SetVisible(true, false);
        for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
        {
            Mesh* pMesh = pObject->GetMesh(i);
            const bool bCulling = pMesh->IsCullingEnabled();
            pMesh->SetCullingEnabled(false);
            pObject->RenderMesh(m_pd3dDevice, i);
            pMesh->SetCullingEnabled(bCulling);
        }
        pObject->SetVisible(bVisible, false);
    });
    if (pCamera)
        pCamera->SetFOV(fFov);
    m_pd3dDevice->EndScene();
}

void CVelunarsApp::SetFogColor(float r, float g, float b)
{
    m_ClearColor = PackTruncatedColor(r, g, b);
}

void CVelunarsApp::SetMipMapLodBias(float bias)
{
    m_MipMapLodBias = bias;
}

void CVelunarsApp::SetAmbientLight(float r, float g, float b)
{
    m_AmbientColor = PackTruncatedColor(r, g, b);
}
