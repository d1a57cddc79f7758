// The application's velunar set-up on the generated world with the shipped
// tuning values: the population per graphics quality, the light colours and
// the caustics on the velunar materials.

#include "Effects/EffectVariable.h"
#include "Graphics/Material.h"
#include "Product/VelunarGroup.h"
#include "Product/VelunarsApp.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"

#include "TuningBindings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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
        srand(7);
        m_pApp = std::make_unique<CVelunarsApp>("");
        ASSERT_TRUE(m_pApp->m_Tuning.LoadFromResource());
        m_pApp->m_pMainScene = new Scene(m_Device.Get());
        ASSERT_TRUE(m_pApp->m_pMainScene->LoadSceneFile("Ocean.SSS", nullptr));
        m_pApp->m_pUnitsScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pApp->m_pUnitsScene->LoadSceneFile("Units.SSS", nullptr));
    }
    void TearDown() override
    {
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
        EffectVariable* pVariable = FindTechniqueVariable(m_pMaterial->GetTechnique(), pszName);
        return pVariable ? *pVariable->GetVector() : D3DXVECTOR4(-1, -1, -1, -1);
    }

    Material* m_pMaterial = nullptr;
};

void ExpectVector4(const D3DXVECTOR4& actual, const D3DXVECTOR4& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
    EXPECT_NEAR(actual.w, expected.w, 1e-6f);
}
} // namespace

TEST_F(VelunarCausticsTest, ShippedValuesReachTheEffect)
{
    EXPECT_TRUE(m_pMaterial->IsMapPresent(MAP_PROJECTION));
    ExpectVector4(Read("CausticProjectionParameters"), D3DXVECTOR4(1.0f / 35, 1.0f / 35, 0, 0));
    ExpectVector4(Read("CausticBrightnessHeights"), D3DXVECTOR4(-150, 1.0f / 130, 0, 0));
}

TEST_F(VelunarCausticsTest, EqualBrightnessHeightsKeepTheLastRange)
{
    *m_pApp->m_Tuning.GetValuePtr("Caustic.MaxBrightnessHeight") = -150.0f;
    m_pApp->m_Tuning.CallChangeHandlers("Caustic.MaxBrightnessHeight");
    ExpectVector4(Read("CausticBrightnessHeights"), D3DXVECTOR4(-150, 1.0f / 130, 0, 0));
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
