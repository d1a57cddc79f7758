/*
 * Tests the sun-ray system against a small loaded ocean scene. Each test writes billboards, an
 * optional light and two cameras into a scene file, loads it through LoadOceanTestScene, then
 * calls Init, Update and Render while it sets the debug global timer by hand. Tuning edits go
 * through EditTuningValue, so change handlers run as the tuning editor would run them. A ray's
 * visibility is read as the alpha factor of the projection map on that ray's own material.
 */
#include "Ocean/OceanSunRaySystem.h"

#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Graphics/ProjectionMap.h"
#include "Graphics/TestImages.h"
#include "Ocean/OceanSunRay.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "Tuning/TuningControl.h"

#include "OceanTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
class OceanSunRaySystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT stops SetUp here when the test device could not be made, so no test runs against
        // a null device.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        UseDebugTimer();
        // Starting at time 0 makes every later Reset an absolute time since the rays were started
        // by the first Update.
        GetGlobalTimer()->Reset(0.0f);
        AddTextureImage(m_File, "Caustic0.tga", TestImages::Tga(4, 4, 0xFF808080));
        // Init converts this material's diffuse map into a projection map, as the first test
        // checks.
        AddMaterial(m_File, "Ray", "Caustic0.tga");
        // The camera looks down at the ray billboard at the origin.
        AddCamera(m_File, "Camera01", nullptr, Translation(0, 0, 100));
        // Init takes this camera as the projector of the caustic projection map.
        AddCamera(m_File, "Camera_caustic_projection01", nullptr, Translation(0, 0, 300));
    }

    void TearDown() override
    {
        // The rays are cleared while the scene still exists, because Clear removes their cloned
        // billboards from it.
        m_Rays.Clear();
        m_pScene.reset();
        DeleteGlobalTimer();
        GetRenderDevice()->SetDevice(nullptr);
    }

    void AddRayBillboard(const char* name)
    {
        // This is a 20 by 20 quad centred on the origin in the plane z = 0, using the "Ray"
        // material.
        AddQuadMesh(AddGeomObject(m_File, name, nullptr, Translation(0, 0, 0)), -10, -10, 10, 10, 0, "Ray");
    }

    Scene& Load()
    {
        m_pScene = LoadOceanTestScene(m_Folder, m_File, m_Device.Get());
        return *m_pScene;
    }

    void Set(const std::string& name, float value) { EditTuningValue(m_Tuning, name, value); }

    // The shipped ray values, here two rays shown for 1 s each.
    void InitRays()
    {
        // This needs Load first, because it passes the loaded scene. Init registers defaults, and
        // the edits below override them.
        m_Rays.Init(m_pScene.get(), nullptr, &m_Tuning, "Caustic");
        // A count of 2.7 keeps two whole rays. Equal ShowTime bounds make each ray live exactly 1
        // s, with 0.3 s fades and a peak alpha of 0.3 * 255 = 76.5, stored as 76.
        Set("Caustic.SunRays.NumSunRays", 2.7f);
        Set("Caustic.SunRays.ShowTimeFrom", 1.0f);
        Set("Caustic.SunRays.ShowTimeTo", 1.0f);
        Set("Caustic.SunRays.FadeTime", 0.3f);
        Set("Caustic.SunRays.MaxOpacity", 0.3f);
        Set("Caustic.SunRays.NoiseScale.Strength", 1.2f);
    }

    Camera* CurrentCamera() { return m_pScene->GetCurrentCamera(); }

    static int Alpha(const OceanSunRay& ray) { return ray.GetMaterial()->GetProjectionMap().GetAlphaFactor(); }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    OceanSunRaySystem m_Rays;
};

TEST_F(OceanSunRaySystemTest, InitTurnsTheBillboardsIntoHiddenCausticTemplates)
{
    AddLight(m_File, "Sun", nullptr, Translation(0, 0, 500));
    AddRayBillboard("bb_Ray01");
    AddRayBillboard("bb_Ray02");
    Scene& scene = Load();
    m_Rays.Init(&scene, nullptr, &m_Tuning, "Caustic");

    // With two billboards present, the second one becomes the template.
    EXPECT_EQ(m_Rays.GetTemplate(), scene.GetGeomObject("bb_Ray02"));
    EXPECT_EQ(ProjectionMap::GetProjectorCamera(), scene.GetCamera("Camera_caustic_projection01"));
    for (const char* name : {"bb_Ray01", "bb_Ray02"})
    {
        GeomObject* pRay = scene.GetGeomObject(name);
        EXPECT_FALSE(pRay->IsVisible());
        ASSERT_EQ(pRay->GetExcludedLights().size(), 1u);
        EXPECT_EQ(pRay->GetExcludedLights()[0], scene.GetLight("Sun"));
        EXPECT_EQ(pRay->GetAmbient(), 0xFFFFFFFFu);
    }
    // The shared material is converted once.
    Material* pMaterial = scene.GetMaterial("Ray");
    EXPECT_FALSE(pMaterial->IsMapPresent(MAP_DIFFUSE));
    EXPECT_TRUE(pMaterial->IsMapPresent(MAP_PROJECTION));
    EXPECT_EQ(pMaterial->GetProjectionMap().GetTextureList().size(), 1u);
    // Nothing was set before Init, so the registered defaults show: 20 rays and a noise strength
    // of 0.1.
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("Caustic.SunRays.NumSunRays"), 20.0f);
    EXPECT_FLOAT_EQ(*m_Tuning.GetValuePtr("Caustic.SunRays.NoiseScale.Strength"), 0.1f);

    // The projector goes with its scene.
    m_Rays.Clear();
    m_pScene.reset();
    EXPECT_EQ(ProjectionMap::GetProjectorCamera(), nullptr);
}

TEST_F(OceanSunRaySystemTest, RaysAppearPulseFadeAndAreReused)
{
    AddRayBillboard("bb_Ray01");
    Load();
    InitRays();
    GeomObject* pTemplate = m_Rays.GetTemplate();
    const size_t childrenBefore = pTemplate->GetParent()->GetChildren().size();

    // The first Update at t = 0 starts the two rays, and each gets a clone and a material of its
    // own.
    m_Rays.Update(CurrentCamera());
    ASSERT_EQ(m_Rays.GetActiveRays().size(), 2u);
    const OceanSunRay& first = *m_Rays.GetActiveRays().front();
    // The clone name and the material name share a suffix, which ties each billboard to its own
    // material.
    const std::string suffix = first.GetBillboard()->GetName().substr(std::string("bb_Ray01_").size());
    EXPECT_EQ(first.GetBillboard()->GetName().rfind("bb_Ray01_", 0), 0u);
    EXPECT_EQ(first.GetMaterial()->GetName(), "SunRayMaterial_" + suffix);
    EXPECT_EQ(first.GetBillboard()->GetMesh(0)->GetMaterial(), first.GetMaterial());
    EXPECT_TRUE(first.GetBillboard()->IsVisible());
    // At t = 0 a ray has only begun its fade in, so its alpha is 0.
    EXPECT_EQ(Alpha(first), 0);
    // The clones are added beside the template, under the same parent.
    EXPECT_EQ(pTemplate->GetParent()->GetChildren().size(), childrenBefore + 2);

    // Drawn each frame; the billboard is inside the view.
    m_Device->BeginScene();
    m_Rays.Render();
    m_Device->EndScene();

    // Fading in (half way: 38), fully shown (76), fading out.
    const struct
    {
        float t;
        int alpha;
    } cases[] = {{0.15f, 38}, {0.5f, 76}, {0.85f, 38}};
    for (const auto& c : cases)
    {
        GetGlobalTimer()->Reset(c.t);
        m_Rays.Update(CurrentCamera());
        EXPECT_EQ(Alpha(first), c.alpha) << c.t;
        // The size pulses with noise around the ray's position, which stays
        // ahead of the camera on the template's plane.
        const D3DXMATRIX& local = first.GetBillboard()->GetLocalMatrix();
        EXPECT_NEAR(local._43, 0.0f, 1e-4f);
        EXPECT_NEAR(local._41, 0.0f, 1e-3f);
        EXPECT_GT(std::fabs(local._11 - 1.0f), 0.0f);
    }

    // Past the show time both rays end and are started again from the pool.
    GetGlobalTimer()->Reset(1.2f);
    const OceanSunRay* pFirst = &first;
    m_Rays.Update(CurrentCamera());
    EXPECT_EQ(m_Rays.GetActiveRays().size(), 2u);
    EXPECT_TRUE(m_Rays.GetFreeRays().empty());
    bool bReused = false;
    for (const auto& pRay : m_Rays.GetActiveRays())
        bReused = bReused || pRay.get() == pFirst;
    EXPECT_TRUE(bReused);
    EXPECT_EQ(Alpha(first), 0);
    EXPECT_FALSE(first.IsFinished());
    EXPECT_EQ(pTemplate->GetParent()->GetChildren().size(), childrenBefore + 2);

    // Ray count 0: nothing starts, the running rays run out into the pool.
    Set("Caustic.SunRays.NumSunRays", 0.0f);
    // The rays restarted at 1.2 s ended at 2.2 s. With a count of 0 none restart, so both wait in
    // the free pool.
    GetGlobalTimer()->Reset(3.0f);
    m_Rays.Update(CurrentCamera());
    EXPECT_TRUE(m_Rays.GetActiveRays().empty());
    EXPECT_EQ(m_Rays.GetFreeRays().size(), 2u);

    // Freed rays take their clones off the scene.
    m_Rays.Clear();
    EXPECT_EQ(pTemplate->GetParent()->GetChildren().size(), childrenBefore);
}

TEST_F(OceanSunRaySystemTest, DesignerValuesBeyondReasonGiveBoundedRays)
{
    AddRayBillboard("bb_Ray01");
    Load();
    InitRays();
    // The count of rays kept active: whole rays, none below 0, a thousand
    // at most.
    const struct
    {
        float fCount;
        size_t nRays;
    } counts[] = {{2.7f, 2}, {std::nanf(""), 0}, {-1.0f, 0}, {1500.0f, 1000}, {1e30f, 1000}};
    for (const auto& c : counts)
    {
        // Each count starts from an empty system, so the previous round's rays do not carry over.
        m_Rays.Clear();
        InitRays();
        Set("Caustic.SunRays.NumSunRays", c.fCount);
        m_Rays.Update(CurrentCamera());
        EXPECT_EQ(m_Rays.GetActiveRays().size(), c.nRays) << c.fCount;
    }

    // The opacity of a fully shown ray: its alpha byte held within 0 to 255,
    // not wrapped.
    const struct
    {
        float fMaxOpacity;
        int alpha;
    } opacities[] = {{0.3f, 76}, {2.0f, 255}, {1e30f, 255}, {std::nanf(""), 0}, {-1.0f, 0}};
    m_Rays.Clear();
    InitRays();
    m_Rays.Update(CurrentCamera());
    const OceanSunRay& ray = *m_Rays.GetActiveRays().front();
    for (const auto& c : opacities)
    {
        Set("Caustic.SunRays.MaxOpacity", c.fMaxOpacity);
        // At t = 0.5 s the ray is between its fades, so the alpha is the full opacity.
        GetGlobalTimer()->Reset(0.5f);
        m_Rays.Update(CurrentCamera());
        EXPECT_EQ(Alpha(ray), c.alpha) << c.fMaxOpacity;
    }
}

TEST_F(OceanSunRaySystemTest, WithoutARayBillboardOrLightNoRayStarts)
{
    // This scene has no billboard named like a ray and no light, so Init finds no template.
    AddGeomObject(m_File, "Rock01", nullptr, Translation(0, 0, 0));
    Scene& scene = Load();
    m_Rays.Init(&scene, nullptr, &m_Tuning, "Caustic");
    EXPECT_EQ(m_Rays.GetTemplate(), nullptr);
    m_Rays.Update(CurrentCamera());
    EXPECT_TRUE(m_Rays.GetActiveRays().empty());
}

TEST_F(OceanSunRaySystemTest, ARayOutOfViewEndsAfterATenthOfASecond)
{
    AddRayBillboard("bb_Ray01");
    Load();
    InitRays();
    // A single ray with a 10 s show time cannot end by time during this test.
    Set("Caustic.SunRays.NumSunRays", 1.0f);
    Set("Caustic.SunRays.ShowTimeFrom", 10.0f);
    Set("Caustic.SunRays.ShowTimeTo", 10.0f);
    m_Rays.Update(CurrentCamera());
    OceanSunRay* pRay = m_Rays.GetActiveRays().front().get();
    // Move the ray far behind the camera and draw it once, so its meshes
    // fail their frustum test.
    pRay->SetPosition(D3DXVECTOR3(0, 0, 10000));
    GetGlobalTimer()->Reset(0.05f);
    m_Rays.Update(CurrentCamera());
    // The scene is updated so that the moved position is in the matrices the draw tests against
    // the frustum.
    m_pScene->Update();
    m_Device->BeginScene();
    m_Rays.Render();
    m_Device->EndScene();
    // The ray was drawn out of view at 0.05 s. By 0.1 s only 0.05 s has passed, so it is still
    // running. By 0.2 s it is past the tenth of a second.
    GetGlobalTimer()->Reset(0.1f);
    m_Rays.Update(CurrentCamera());
    EXPECT_FALSE(pRay->IsFinished());
    GetGlobalTimer()->Reset(0.2f);
    m_Rays.Update(CurrentCamera());
    // Ended and restarted at once ahead of the camera.
    EXPECT_EQ(m_Rays.GetActiveRays().size(), 1u);
    EXPECT_EQ(m_Rays.GetActiveRays().front().get(), pRay);
    EXPECT_EQ(Alpha(*pRay), 0);
}
}
