// The application's velunar set-up on the generated world with the shipped
// tuning values: the population per graphics quality, the light colours and
// the caustics on the velunar materials.

#include "Effects/EffectManager.h"
#include "Effects/EffectVariable.h"
#include "Effects/Technique.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffect.h"
#include "Graphics/Mesh.h"
#include "Product/VelunarGroup.h"
#include "Product/VelunarsApp.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/Scene.h"
#include "Storage/MainStorage.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/LosableDevice.h"

#include "TuningBindings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace
{
class VelunarsAppVelunarsTest : public DebugTimerTest
{
protected:
    void SetUp() override
    {
        DebugTimerTest::SetUp();
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        // A fixed seed makes the random parts of the set-up repeat from run to run, so counts and
        // positions are stable.
        srand(7);
        m_pApp = std::make_unique<CVelunarsApp>("");
        // The shipped tuning values are loaded, then the ocean world as the main scene and the
        // units as the second scene, all on the test device.
        ASSERT_TRUE(m_pApp->m_Tuning.LoadFromResource());
        m_pApp->m_pMainScene = new Scene(m_Device.Get());
        ASSERT_TRUE(m_pApp->m_pMainScene->LoadSceneFile("Ocean.SSS", nullptr));
        m_pApp->m_pUnitsScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pApp->m_pUnitsScene->LoadSceneFile("Units.SSS", nullptr));
    }
    void TearDown() override
    {
        // Tear-down goes in the host's order: the product's resources, then the ocean scene, then
        // the app. The device is unhooked from the render device last.
        m_pApp->DeleteResources();
        delete m_pApp->m_pMainScene;
        m_pApp->m_pMainScene = nullptr;
        m_pApp.reset();
        GetRenderDevice()->SetDevice(nullptr);
        DebugTimerTest::TearDown();
    }

    D3DTestDevice m_Device;
    std::unique_ptr<CVelunarsApp> m_pApp;
};

// One row: the graphics quality, the velunars expected, the expected count per level, and the
// UseStaticCamera setting.
struct TPopulationCase
{
    int quality;
    int velunars;
    int perLevel;
    int staticCamera;
};

class VelunarPopulationTest : public VelunarsAppVelunarsTest, public ::testing::WithParamInterface<TPopulationCase>
{
};
} // namespace

TEST_P(VelunarPopulationTest, QualityChoosesCountAndLevels)
{
    // Velunar i is expected at level i / perLevel. With 20 velunars, two a level, that is levels 0
    // to 9.
    const TPopulationCase& c = GetParam();
    m_pApp->m_Settings.Get("GraphicsQuality") = NodeValue(c.quality);
    m_pApp->m_Settings.Get("UseStaticCamera") = NodeValue(c.staticCamera);
    m_pApp->InitVelunars();
    const CVelunarGroup& pod = *m_pApp->m_pVelunarGroup;
    ASSERT_EQ(pod.GetVelunarCount(), c.velunars);
    EXPECT_EQ(pod.GetVelunarsPerLevel(), c.perLevel);
    for (int i = 0; i < pod.GetVelunarCount(); ++i)
        EXPECT_EQ(pod.GetVelunar(i)->GetLevel(), i / c.perLevel) << i;
    EXPECT_EQ(pod.GetSkinCount(), 3);
    // The camera's cylinder is avoided and neither cylinder is drawn.
    ASSERT_EQ(pod.GetObstacleCount(), 1);
    const D3DXVECTOR3 expected =
        m_pApp->m_pMainScene->GetGeomObject(c.staticCamera ? "Camera_Cylinder02" : "Camera_Cylinder01")
            ->GetWorldPosition();
    EXPECT_EQ(pod.GetObstacle(0)->GetPosition(), expected);
    for (const char* name : {"Camera_Cylinder01", "Camera_Cylinder02"})
        EXPECT_FALSE(m_pApp->m_pMainScene->GetGeomObject(name)->IsVisible()) << name;
    // The swim before the first frame laid the trails.
    EXPECT_GT(pod.GetVelunar(0)->GetTrail().size(), 2u);
}

// Quality 2 with the static camera gives 15 velunars, two a level, which covers levels 0 to 7.
INSTANTIATE_TEST_SUITE_P(ShippedValues, VelunarPopulationTest,
                         // Quality 0 and 4 span levels 0 to 9.
                         ::testing::Values(TPopulationCase{0, 10, 1, 0}, TPopulationCase{4, 20, 2, 0},
                                           TPopulationCase{2, 15, 2, 1}));

TEST_F(VelunarsAppVelunarsTest, LightColoursFollowTheirValuesWithOneHandlerPairEach)
{
    m_pApp->InitLights();
    Light* pOmni = m_pApp->m_pMainScene->GetLight("Omni01");
    ASSERT_NE(pOmni, nullptr);
    // Every "Light." edit runs the set-up again.
    for (int i = 0; i < 5; ++i)
        m_pApp->OnValueChanged("Light.Omni01.Color.g", 1.0f);
    EXPECT_EQ(m_pApp->m_ColourBoundLights.size(), m_pApp->m_pMainScene->GetLights().size());
    *m_pApp->m_Tuning.GetValuePtr("Light.Omni01.Color.g") = 0.5f;
    m_pApp->m_Tuning.CallChangeHandlers("Light.Omni01.Color.g");
    const D3DLIGHT9& light = pOmni->GetD3DLight();
    // Only green takes the 0.5. Red and blue keep their shipped value, 1 for this light, and
    // specular follows diffuse.
    EXPECT_EQ(D3DXCOLOR(light.Diffuse), D3DXCOLOR(1.0f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(D3DXCOLOR(light.Specular), D3DXCOLOR(1.0f, 0.5f, 1.0f, 1.0f));
}

namespace
{
// The caustic projection on the velunar materials with high-quality effects.
class VelunarCausticsTest : public VelunarsAppVelunarsTest
{
protected:
    void SetUp() override
    {
        VelunarsAppVelunarsTest::SetUp();
        // High-quality effects are on, so the velunar material gets the caustic projection values
        // from InitCaustics.
        m_pApp->m_bHighQualityEffects = true;
        m_pApp->m_pMaterialEffectUpdate =
            std::make_unique<CVelunarsApp::MaterialEffectUpdate>(&m_pApp->m_Tuning, m_pApp.get());
        m_pMaterial = m_pApp->m_pUnitsScene->GetMaterial("Velunar 01");
        ASSERT_NE(m_pMaterial, nullptr);
        m_pApp->InitMaterialEffectValues({m_pApp->m_pMainScene, m_pApp->m_pUnitsScene.get()});
        m_pApp->InitCaustics();
    }

    D3DXVECTOR4 Read(const char* pszName)
    {
        // Returns −1 in every component when the variable is missing, so a missing value fails the
        // comparison instead of being read through null.
        EffectVariable* pVariable = FindTechniqueVariable(m_pMaterial->GetTechnique(), pszName);
        return pVariable ? *pVariable->GetVector() : D3DXVECTOR4(-1, -1, -1, -1);
    }

    Material* m_pMaterial = nullptr;
};

void ExpectVector4(const D3DXVECTOR4& actual, const D3DXVECTOR4& expected)
{
    // Each component is compared within 1e-6, enough for the reciprocals below.
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
    EXPECT_NEAR(actual.w, expected.w, 1e-6f);
}
} // namespace

TEST_F(VelunarCausticsTest, ShippedValuesReachTheEffect)
{
    EXPECT_TRUE(m_pMaterial->IsMapPresent(MAP_PROJECTION));
    // The shipped projection width and height of 35 reach the effect as their reciprocals. The
    // brightness values hold the bottom height of −150 and 1/130.
    ExpectVector4(Read("CausticProjectionParameters"), D3DXVECTOR4(1.0f / 35, 1.0f / 35, 0, 0));
    ExpectVector4(Read("CausticBrightnessHeights"), D3DXVECTOR4(-150, 1.0f / 130, 0, 0));
}

TEST_F(VelunarCausticsTest, WidthAndHeightReachTheirOwnComponents)
{
    *m_pApp->m_Tuning.GetValuePtr("Caustic.ProjectionWidth") = 20.0f;
    *m_pApp->m_Tuning.GetValuePtr("Caustic.ProjectionHeight") = 50.0f;
    // One change call after both writes is expected to refresh both components: x = 1/20 and y =
    // 1/50.
    m_pApp->m_Tuning.CallChangeHandlers("Caustic.ProjectionHeight");
    ExpectVector4(Read("CausticProjectionParameters"), D3DXVECTOR4(1.0f / 20, 1.0f / 50, 0, 0));
}

TEST_F(VelunarsAppVelunarsTest, EveryVelunarMaterialIsToldTheProjectorsView)
{
    // Also without high-quality effects, at set-up and after every reload.
    m_pApp->m_pMaterialEffectUpdate =
        std::make_unique<CVelunarsApp::MaterialEffectUpdate>(&m_pApp->m_Tuning, m_pApp.get());
    LogCapture log;
    m_pApp->InitCaustics();
    Camera* pProjector = m_pApp->m_pMainScene->GetCamera("Camera_caustic_projection01");
    ASSERT_NE(pProjector, nullptr);
    D3DXMATRIX view;
    D3DXMatrixTranspose(&view, &pProjector->GetViewMatrix());
    // The expected view is the transpose of the projector camera's view matrix.
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    int nTold = 0;
    for (int reload = 0; reload < 2; ++reload)
    {
        for (unsigned i = 0; i < m_pApp->m_pUnitsScene->GetMaterialCount(); ++i)
        {
            Material* pMaterial = m_pApp->m_pUnitsScene->GetMaterialByIndex(i);
            // Only materials whose names begin with "Velunar" (the first 7 characters) are
            // checked.
            if (pMaterial->GetName().compare(0, 7, "Velunar") != 0)
                continue;
            Technique* pTechnique = pMaterial->GetTechnique();
            EffectVariable* pVariable = FindTechniqueVariable(pTechnique, "CausticViewMatrix");
            if (!pVariable)
            {
                // An effect without the variable is named in the log.
                EXPECT_TRUE(log.Contains("Can't find variable \"CausticViewMatrix\" in effect \"" +
                                         pTechnique->GetEffectName()))
                    << pMaterial->GetName();
                continue;
            }
            EXPECT_EQ(*pVariable->GetMatrix(), view) << pMaterial->GetName();
            // The identity written here must be replaced by the view again on the second pass,
            // after the effect-update notification, or the comparison fails.
            pVariable->SetMatrix(identity);
            ++nTold;
        }
        // An empty weak_ptr stands for an updated effect. Each pass ends with a notification, so
        // the second pass checks the values written after it.
        m_pApp->m_pMaterialEffectUpdate->OnEffectUpdated(std::weak_ptr<Effect>());
    }
    EXPECT_GT(nTold, 0);
}

TEST_F(VelunarCausticsTest, EqualBrightnessHeightsKeepTheLastRange)
{
    *m_pApp->m_Tuning.GetValuePtr("Caustic.MaxBrightnessHeight") = -150.0f;
    m_pApp->m_Tuning.CallChangeHandlers("Caustic.MaxBrightnessHeight");
    ExpectVector4(Read("CausticBrightnessHeights"), D3DXVECTOR4(-150, 1.0f / 130, 0, 0));
}

// The handlers and the effect observer reach into the pod and the scenes:
// a replaced pod and the scenes dropped at the end must be out of their reach.
TEST_F(VelunarCausticsTest, NoEditOrReloadReachesWhatWent)
{
    CVelunarsApp& app = *m_pApp;
    TuningControl& tuning = app.m_Tuning;
    // Calling InitVelunars twice replaces the pod, so the handlers must not keep reaching the
    // first one.
    app.InitVelunars();
    app.InitVelunars();
    app.InitLights();
    app.InitAmbientControl();
    tuning.CallAllChangeHandlers();
    int nProbeCalls = 0;
    // The probe handler counts runs of handlers for its key. CallAllChangeHandlers reaches it
    // once, so a count above 0 after the effect notification means the observer still runs the
    // handlers.
    tuning.AddChangeHandler("Test.Probe", [&nProbeCalls](float) { ++nProbeCalls; });

    // The host's end: the product's resources, then the ocean scene. Its
    // lights are out of the handlers' reach already while it still stands.
    app.DeleteResources();
    EXPECT_TRUE(app.m_ColourBoundLights.empty());
    // While the scene still stands, each light's red edit must leave its diffuse red unchanged.
    for (Light* pLight : app.m_pMainScene->GetLights())
    {
        const std::string red = "Light." + pLight->GetName() + ".Color.r";
        const float before = pLight->GetD3DLight().Diffuse.r;
        *tuning.GetValuePtr(red) = before + 0.25f;
        tuning.CallChangeHandlers(red);
        EXPECT_EQ(pLight->GetD3DLight().Diffuse.r, before) << red;
    }
    delete app.m_pMainScene;
    app.m_pMainScene = nullptr;
    nProbeCalls = 0;
    GetEffectManager(GetMainStorage())->NotifyObservers(std::weak_ptr<Effect>());
    EXPECT_EQ(nProbeCalls, 0) << "the effect observer outlived the scenes";
    tuning.CallAllChangeHandlers();
    EXPECT_EQ(nProbeCalls, 1);
    // These keys cover the caustics, a light, an effect value, the ambient colour and a part's
    // strength. None may reach the dropped scenes or the replaced pod.
    for (const char* pszName :
         {"Caustic.Animation_FPS", "Caustic.ProjectionWidth", "Light.Omni01.Color.r", "Effects.Velunar.BumpSpecularPow",
          "Ambient.r", "Velunarss.Parts.PlavnikDown.Strength.x"})
        tuning.NotifyValueChanged(0.5f, pszName);
}

TEST_F(VelunarsAppVelunarsTest, TheWarmUpDrawsEveryPartWhereverTheCameraLooks)
{
    // With the near plane at 0.01 and the far plane at 0.02, a frustum cull would skip everything.
    // Every part must be drawn anyway.
    Camera* pCamera = m_pApp->m_pMainScene->GetCurrentCamera();
    ASSERT_NE(pCamera, nullptr);
    // Everything lies past the warm-up camera's far plane.
    pCamera->SetNearPlane(0.01f);
    pCamera->SetFarPlane(0.02f);
    const std::vector<Scene*> scenes = {m_pApp->m_pMainScene, m_pApp->m_pUnitsScene.get()};
    std::vector<std::pair<const Mesh*, bool>> parts;
    // Each mesh with indices is recorded with its culling flag as it was before the warm-up.
    for (Scene* pScene : scenes)
        pScene->ForEachObjectMatching(".*", [&parts](Object* pObject) {
            if (pObject->GetObjectType() != Object::OBJECT_GEOMETRY)
                return;
            const GeomObject* pGeometry = static_cast<GeomObject*>(pObject);
            for (unsigned i = 0; i < pGeometry->GetMeshCount(); ++i)
                if (pGeometry->GetMesh(i)->GetIndexCount() != 0)
                    parts.emplace_back(pGeometry->GetMesh(i), pGeometry->GetMesh(i)->IsCullingEnabled());
        });
    ASSERT_GT(parts.size(), 10u);
    // WarmUpMeshes draws through m_pd3dDevice, so the test device is lent for the call and taken
    // back afterwards.
    m_pApp->m_pd3dDevice = m_Device.Get();
    m_pApp->WarmUpMeshes(scenes);
    m_pApp->m_pd3dDevice = nullptr;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        EXPECT_TRUE(parts[i].first->GetVertexBuffer()->IsUploaded()) << "part " << i;
        // The culling switch is back as it was.
        EXPECT_EQ(parts[i].first->IsCullingEnabled(), parts[i].second) << "part " << i;
    }
}

// A device lost while the world loads takes none of the warm-up's drawing,
// not even its scene: the first frames after the reset upload the pools.
TEST_F(VelunarsAppVelunarsTest, TheWarmUpDrawsNothingOnALostDevice)
{
    // The shared loss state starts lost, and the wrapper counts every draw made while it is.
    auto pLoss = std::make_shared<TDeviceLoss>();
    pLoss->bLost = true;
    // The extra reference goes to the wrapper, so the test device outlives the wrapper's release
    // below.
    m_Device->AddRef();
    IDirect3DDevice9* pLosable = new CLosableDevice(m_Device.Get(), pLoss);
    GetRenderDevice()->SetDevice(pLosable);
    m_pApp->m_pd3dDevice = pLosable;
    m_pApp->WarmUpMeshes({m_pApp->m_pMainScene, m_pApp->m_pUnitsScene.get()});
    m_pApp->m_pd3dDevice = nullptr;
    GetRenderDevice()->SetDevice(m_Device.Get());
    pLosable->Release();
    // When a draw slips through, firstDrawWhileLost names the first one.
    EXPECT_EQ(pLoss->nDrawsWhileLost, 0) << "first: " << pLoss->firstDrawWhileLost;
}

TEST_F(VelunarsAppVelunarsTest, ToggledEffectsCarryTheirValuesAcross)
{
    // The pattern is "Basic", then anything, then a literal "2.0", since the backslash escapes the
    // dot.
    const char* const kShaderEffects = "Basic.*2\\.0";
    CVelunarsApp& app = *m_pApp;
    app.m_bHighQualityEffects = true;
    Material* pMaterial = app.m_pUnitsScene->GetMaterial("Velunar 01");
    ASSERT_NE(pMaterial, nullptr);
    // The shader effect the high-quality set-up gives a bump-mapped velunar.
    pMaterial->SetEffectNamePattern(kShaderEffects);
    EffectVariable* pLevel = FindTechniqueVariable(pMaterial->GetTechnique(), "DiffuseLevel");
    ASSERT_NE(pLevel, nullptr);
    // A marker value of 7 that no set-up writes, so seeing it again proves it was carried over.
    pLevel->SetVector(D3DXVECTOR4(7, 7, 7, 7));
    // A reference into the tuning storage, so the reads below see what each toggle writes: 1 with
    // high quality off, 0 with it on.
    const float& technique = *app.m_Tuning.GetValuePtr("Water.UseTechnique");

    LogCapture log;
    // Turning off switches the material to the BasicCaustic pattern, and the lights are bound
    // again.
    app.ToggleHighQualityEffects();
    EXPECT_FALSE(app.m_bHighQualityEffects);
    EXPECT_EQ(technique, 1.0f);
    EXPECT_EQ(pMaterial->GetMaterialEffect().GetEffectNamePattern(), "BasicCaustic");
    // The fixed-function effect has no such value to take it.
    EXPECT_TRUE(log.Contains("Error: Can't find variable \"DiffuseLevel\" in effect"));
    // The lights are set up again with the rest.
    EXPECT_FALSE(app.m_ColourBoundLights.empty());

    // Turning back on restores the shader pattern and the stored 7s.
    app.ToggleHighQualityEffects();
    EXPECT_TRUE(app.m_bHighQualityEffects);
    EXPECT_EQ(technique, 0.0f);
    EXPECT_EQ(pMaterial->GetMaterialEffect().GetEffectNamePattern(), kShaderEffects);
    pLevel = FindTechniqueVariable(pMaterial->GetTechnique(), "DiffuseLevel");
    ASSERT_NE(pLevel, nullptr);
    EXPECT_EQ(*pLevel->GetVector(), D3DXVECTOR4(7, 7, 7, 7));
}

TEST_F(VelunarsAppVelunarsTest, TheMovingCameraLooksAtOneOfThePod)
{
    const struct
    {
        int staticCamera;
        bool bTracks;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases)
    {
        m_pApp->m_Settings.Get("UseStaticCamera") = NodeValue(c.staticCamera);
        // A fresh controller for each case keeps the static case from inheriting the moving
        // camera's target.
        m_pApp->m_CameraController = CCameraController();
        m_pApp->SetupCameras();
        m_pApp->InitVelunars();
        const CVelunarGroup& pod = *m_pApp->m_pVelunarGroup;
        const D3DXVECTOR3* pTarget = m_pApp->m_CameraController.GetTarget();
        ASSERT_EQ(pTarget != nullptr, c.bTracks) << "static camera " << c.staticCamera;
        if (!c.bTracks)
            continue;
        bool bOfThePod = false;
        for (int i = 0; i < pod.GetVelunarCount(); ++i)
            bOfThePod = bOfThePod || pTarget == &pod.GetVelunar(i)->GetPosition();
        EXPECT_TRUE(bOfThePod);
        const D3DXVECTOR3 seen = m_pApp->m_CameraController.GetMovingCamera()->GetTargetPosition() - *pTarget;
        EXPECT_LT(D3DXVec3Length(&seen), 1e-3f);
    }
}

TEST_F(VelunarsAppVelunarsTest, DesignerValuesBeyondReasonReachThePodBounded)
{
    CVelunarsApp& app = *m_pApp;
    app.m_Settings.Get("GraphicsQuality") = NodeValue(4);
    // What the pod makes of each value: the velunars made, the velunars a
    // level, the height velunar 2 swims at (level 1 with the shipped two a
    // level; level 0 swims at -147), the steps of 1 ms swum before the
    // first frame (as the closed mouth's timer, started at 30 s, counts
    // them down).
    enum EReadBack
    {
        VELUNARS,
        PER_LEVEL,
        LEVEL_ONE_HEIGHT,
        STEPS_SWUM,
    };
    const struct
    {
        const char* key;
        float value;
        EReadBack readBack;
        double expected;
    } cases[] = {
        {"Velunarss.Graphics.4.NumVelunars", 2.9f, VELUNARS, 3},
        {"Velunarss.Graphics.4.NumVelunars", std::nanf(""), VELUNARS, 1},
        {"Velunarss.Graphics.4.NumVelunars", -3.0f, VELUNARS, 1},
        {"Velunarss.Graphics.4.NumVelunars", 1e9f, VELUNARS, 256},
        {"Velunarss.Graphics.4.NumVelunarsPerLevel", 3.5f, PER_LEVEL, 3},
        {"Velunarss.Graphics.4.NumVelunarsPerLevel", std::nanf(""), PER_LEVEL, 1},
        {"Velunarss.Graphics.4.NumVelunarsPerLevel", -2.0f, PER_LEVEL, 1},
        {"Velunarss.Graphics.4.NumVelunarsPerLevel", 1e10f, PER_LEVEL, INT_MAX},
        {"Velunarss.Graphics.4.LevelHeight", 13.7f, LEVEL_ONE_HEIGHT, 13 - 147},
        {"Velunarss.Graphics.4.LevelHeight", std::nanf(""), LEVEL_ONE_HEIGHT, -147},
        {"Velunarss.Graphics.4.LevelHeight", 1e30f, LEVEL_ONE_HEIGHT, 1e6 - 147},
        {"Velunarss.Graphics.4.LevelHeight", -1e30f, LEVEL_ONE_HEIGHT, -1e6 - 147},
        {"Velunarss.Precalculate.NumSteps", 7.9f, STEPS_SWUM, 7},
        {"Velunarss.Precalculate.NumSteps", std::nanf(""), STEPS_SWUM, 0},
        {"Velunarss.Precalculate.NumSteps", -5.0f, STEPS_SWUM, 0},
        {"Velunarss.Precalculate.NumSteps", 1e9f, STEPS_SWUM, 10000},
    };
    const char* const touched[] = {"Velunarss.Graphics.4.NumVelunars", "Velunarss.Graphics.4.NumVelunarsPerLevel",
                                   "Velunarss.Graphics.4.LevelHeight", "Velunarss.Precalculate.NumSteps",
                                   "Velunarss.Precalculate.StepSize"};
    for (const char* pszKey : {"Velunarss.Parts.Mouth.ClosedMouthTimeMin", "Velunarss.Parts.Mouth.ClosedMouthTimeMax"})
        *app.m_Tuning.GetValuePtr(pszKey) = 30.0f;
    // The shipped values of every key the cases touch are saved once and written back before each
    // case, so no case leaks into the next.
    std::map<std::string, float> shipped;
    for (const char* pszKey : touched)
        shipped[pszKey] = *app.m_Tuning.GetValuePtr(pszKey);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value);
        for (const auto& value : shipped)
            *app.m_Tuning.GetValuePtr(value.first) = value.second;
        // No swim before the first frame unless the case is about it, and
        // then one velunar.
        *app.m_Tuning.GetValuePtr("Velunarss.Precalculate.NumSteps") = 0.0f;
        if (c.readBack == STEPS_SWUM)
        {
            *app.m_Tuning.GetValuePtr("Velunarss.Graphics.4.NumVelunars") = 0.0f;
            *app.m_Tuning.GetValuePtr("Velunarss.Precalculate.StepSize") = 0.001f;
        }
        *app.m_Tuning.GetValuePtr(c.key) = c.value;
        app.InitVelunars();
        CVelunarGroup& pod = *app.m_pVelunarGroup;
        // Traced rows. Count: 2.9 → 3, NaN or −3 → 1, 1e9 → 256. Per level: 3.5 → 3, NaN or −2 →
        // 1, 1e10 → INT_MAX. Height: 13.7 truncates to 13, NaN → 0, ±1e30 → ±1e6, each added to
        // −147. Steps: 7.9 → 7, NaN or −5 → 0, 1e9 → 10,000.
        switch (c.readBack)
        {
        case VELUNARS:
            EXPECT_EQ(static_cast<double>(pod.GetVelunarCount()), c.expected);
            break;
        case PER_LEVEL:
            EXPECT_EQ(static_cast<double>(pod.GetVelunarsPerLevel()), c.expected);
            for (int i = 0; i < pod.GetVelunarCount(); ++i)
                EXPECT_EQ(pod.GetVelunar(i)->GetLevel(), i / pod.GetVelunarsPerLevel()) << i;
            break;
        case LEVEL_ONE_HEIGHT:
            ASSERT_EQ(pod.GetVelunar(2)->GetLevel(), 1);
            // A step takes each velunar to the height of its level.
            pod.Update(0.01f);
            EXPECT_EQ(static_cast<double>(pod.GetVelunar(2)->GetPosition().z), c.expected);
            break;
        case STEPS_SWUM:
            // From the 30 s start, 7 steps leave 29.993 and 10,000 steps leave 20. The 0.05
            // tolerance reliably tells the capped 10,000 steps apart.
            EXPECT_NEAR(pod.GetVelunar(0)->GetClosedMouthTimer(), 30.0 - 0.001 * c.expected, 0.05);
            break;
        }
    }
}

TEST_F(VelunarsAppVelunarsTest, GlowSizesBeyondReasonGiveBoundedTargets)
{
    CVelunarsApp& app = *m_pApp;
    app.m_pd3dDevice = m_Device.Get();
    // The glow's target in pixels, and its blur (the glow texture a frame
    // gives): whole pixels, at least one, at most 8,192.
    const struct
    {
        float width, height, blur;
        UINT targetWidth, targetHeight, blurSide;
    } cases[] = {
        {64.9f, 32.0f, 16.5f, 64, 32, 16},
        {std::nanf(""), -5.0f, 2.9f, 1, 1, 2},
        {1e9f, 4.0f, -1e9f, 8192, 4, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", blur " << c.blur);
        *app.m_Tuning.GetValuePtr("Glow.Width") = c.width;
        *app.m_Tuning.GetValuePtr("Glow.Height") = c.height;
        *app.m_Tuning.GetValuePtr("Glow.BlurSize") = c.blur;
        // The whole frame glows, wherever the velunars are.
        *app.m_Tuning.GetValuePtr("Glow.UseTextureSpaceOptimization") = 0.0f;
        // InitGlow runs again for each case, so each case's sizes build their own targets.
        app.InitGlow();
        ASSERT_TRUE(app.m_Glow.IsInitialized());
        D3DSURFACE_DESC desc;
        app.m_Glow.GetRenderTarget().GetTexture()->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.targetWidth);
        EXPECT_EQ(desc.Height, c.targetHeight);
        // Direct3D 9 draws must fall between BeginScene and EndScene, and Render draws the blur
        // that makes the glow texture read below.
        m_Device->BeginScene();
        app.m_Glow.Render();
        m_Device->EndScene();
        ASSERT_NE(app.m_Glow.GetGlowTexture(), nullptr);
        app.m_Glow.GetGlowTexture()->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.blurSide);
        EXPECT_EQ(desc.Height, c.blurSide);
    }
    // The lent device is taken back so the app no longer points at it.
    app.m_pd3dDevice = nullptr;
}
