#include "Ocean/CausticProjection.h"

#include "Graphics/Material.h"
#include "Graphics/ProjectionMap.h"
#include "Graphics/ViewCamera.h"
#include "Platform/Timer.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/Scene.h"
#include "Tuning/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
IDirect3DTexture9* FakeTexture(uintptr_t n)
{
    return reinterpret_cast<IDirect3DTexture9*>(n * 16);
}

class FixedCamera : public IViewCamera
{
public:
    explicit FixedCamera(const D3DXMATRIX& view) : m_View(view) {}
    void UpdateViewMatrix() override { ++m_nUpdates; }
    const D3DXMATRIX& GetCameraView() const override { return m_View; }
    D3DXVECTOR3 GetCameraPosition() override { return D3DXVECTOR3(0, 0, 0); }

    D3DXMATRIX m_View;
    int m_nUpdates = 0;
};

D3DXMATRIX LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up)
{
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    return view;
}

// Texture coordinates of a camera-space point through the first, second and
// fourth rows (two components transformed from a position).
D3DXVECTOR2 Project(const D3DXMATRIX& m, const D3DXVECTOR3& p)
{
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &p, &m);
    return D3DXVECTOR2(out.x, out.y);
}

class CausticProjectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseDebugTimer();
        GetGlobalTimer()->Reset(0.0f);
        *m_Tuning.GetValuePtrWithDefault("Caustic.Animation_FPS", 30.0f) = 30.0f;
        *m_Tuning.GetValuePtrWithDefault("Caustic.ProjectionWidth", 35.0f) = 35.0f;
        *m_Tuning.GetValuePtrWithDefault("Caustic.ProjectionHeight", 35.0f) = 35.0f;
        m_Material.GetDiffuseMap().AddTexture(FakeTexture(1));
        m_Material.GetDiffuseMap().AddTexture(FakeTexture(2));
        m_Material.GetDiffuseMap().AddTexture(FakeTexture(3));
        m_Material.SetMapPresent(MAP_DIFFUSE, true);
    }

    void TearDown() override
    {
        ProjectionMap::SetProjectorCamera(nullptr);
        ProjectionMap::SetViewCamera(nullptr);
        DeleteGlobalTimer();
    }

    void SetValue(const std::string& name, float value)
    {
        *m_Tuning.GetValuePtr(name) = value;
        m_Tuning.CallChangeHandlers(name);
    }

    TuningControl m_Tuning;
    Material m_Material;
};

TEST_F(CausticProjectionTest, DiffuseFramesMoveToTheProjectionOnce)
{
    ConvertMaterialToCaustic(m_Material, m_Tuning, "Caustic");
    // A second billboard sharing the material finds its Diffuse map off.
    ConvertMaterialToCaustic(m_Material, m_Tuning, "Caustic");

    ProjectionMap& projection = m_Material.GetProjectionMap();
    ASSERT_EQ(projection.GetTextureList().size(), 3u);
    for (uintptr_t i = 0; i < 3; ++i)
        EXPECT_EQ(projection.GetTextureList()[i], FakeTexture(i + 1));
    EXPECT_FALSE(m_Material.IsMapPresent(MAP_DIFFUSE));
    EXPECT_TRUE(m_Material.IsMapPresent(MAP_PROJECTION));
    EXPECT_EQ(m_Material.GetMaterialEffect().GetEffectNamePattern(), "Caustic");
    EXPECT_TRUE(m_Material.NeedsRebuild());

    // 30 frames a second over three frames: frame int(30 t) mod 3.
    EXPECT_FLOAT_EQ(projection.GetFrameRate(), 30.0f);
    GetGlobalTimer()->Reset(0.05f);
    EXPECT_EQ(projection.GetCurrentFrame(), 1);
    GetGlobalTimer()->Reset(0.11f);
    EXPECT_EQ(projection.GetCurrentFrame(), 0);

    SetValue("Caustic.Animation_FPS", 0.0f);
    GetGlobalTimer()->Reset(5.0f);
    EXPECT_EQ(projection.GetCurrentFrame(), 0);
}

// Texture matrix = inverse(V_c) x V_p x B with B's rows (0.5/W, 0, 0, 0),
// (0, -0.5/H, 0, 0), (0, 0, 1, 0), (0.5 + su, 0.5 + sv, 0, 1).
TEST_F(CausticProjectionTest, TextureMatrixProjectsAlongTheProjectorAxis)
{
    // Projector 100 above the origin looking down; viewer off to the side.
    FixedCamera projector(LookAt({0, 0, 100}, {0, 0, 0}, {0, 1, 0}));
    FixedCamera viewer(LookAt({40, -70, 10}, {0, 0, 0}, {0, 0, 1}));
    ProjectionMap::SetProjectorCamera(&projector);
    ProjectionMap::SetViewCamera(&viewer);
    ConvertMaterialToCaustic(m_Material, m_Tuning, "Caustic");
    ProjectionMap& projection = m_Material.GetProjectionMap();

    projection.UpdateTextureMatrix();
    EXPECT_GE(projector.m_nUpdates, 1);
    EXPECT_GE(viewer.m_nUpdates, 1);
    D3DXMATRIX inverseView, bias(0.5f / 35, 0, 0, 0, 0, -0.5f / 35, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
    D3DXMatrixInverse(&inverseView, nullptr, &viewer.m_View);
    const D3DXMATRIX expected = inverseView * projector.m_View * bias;
    const D3DXMATRIX& actual = *projection.GetTextureMatrix();
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << r << "," << c;
    }

    // A point on the projector's axis lands at the texture's centre; 35 units
    // to the side in projector space (along world -x, the projector's x axis
    // for this left-handed look-at) shifts u by 0.5.
    auto textureAt = [&](const D3DXVECTOR3& world) {
        D3DXVECTOR3 cameraSpace;
        D3DXVec3TransformCoord(&cameraSpace, &world, &viewer.m_View);
        return Project(actual, cameraSpace);
    };
    const D3DXVECTOR2 centre = textureAt({0, 0, -20});
    EXPECT_NEAR(centre.x, 0.5f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-4f);
    const D3DXVECTOR2 side = textureAt({-35, 0, -20});
    EXPECT_NEAR(side.x - centre.x, 0.5f, 1e-4f);
    EXPECT_NEAR(side.y - centre.y, 0.0f, 1e-4f);

    // Scrolling 0.1 a second moves the pattern one tenth of a repetition a second.
    SetValue("Caustic.TexCoordMove.x", 0.1f);
    GetGlobalTimer()->Reset(1.0f);
    projection.UpdateTextureMatrix();
    EXPECT_NEAR(textureAt({0, 0, -20}).x, 0.6f, 1e-4f);
    EXPECT_NEAR(textureAt({0, 0, -20}).y, 0.5f, 1e-4f);
}

TEST_F(CausticProjectionTest, WithoutAProjectorOnlyTheScrollApplies)
{
    ConvertMaterialToCaustic(m_Material, m_Tuning, "Caustic");
    SetValue("Caustic.TexCoordMove.x", 0.25f);
    GetGlobalTimer()->Reset(2.0f);
    ProjectionMap& projection = m_Material.GetProjectionMap();
    projection.UpdateTextureMatrix();
    EXPECT_NEAR(projection.GetTextureMatrix()->_31, 0.5f, 1e-5f);
    EXPECT_NEAR(projection.GetTextureMatrix()->_11, 1.0f, 1e-5f);
}

// The projector comes from the scene's camera of that name and goes with the
// scene, so no map keeps projecting through a deleted camera.
TEST_F(CausticProjectionTest, ProjectorCameraIsSetAndClearedWithItsScene)
{
    FixedCamera viewer(LookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0}));
    ProjectionMap::SetViewCamera(&viewer);
    ConvertMaterialToCaustic(m_Material, m_Tuning, "Caustic");
    ProjectionMap& projection = m_Material.GetProjectionMap();
    {
        Scene scene(nullptr);
        Camera* pProjector = new Camera(kCausticProjectorCameraName);
        ASSERT_TRUE(scene.AddObject(pProjector));
        SetCausticProjectorCamera(scene);
        EXPECT_EQ(ProjectionMap::GetProjectorCamera(), pProjector);
        projection.UpdateTextureMatrix();
        // One repetition per 2 x 35 units of projector space.
        EXPECT_NEAR(std::fabs(projection.GetTextureMatrix()->_11), 0.5f / 35, 1e-5f);

        // A scene without the projector leaves the maps without one.
        Scene other(nullptr);
        ASSERT_TRUE(other.AddObject(new Camera("Camera01")));
        SetCausticProjectorCamera(other);
        EXPECT_EQ(ProjectionMap::GetProjectorCamera(), nullptr);
        SetCausticProjectorCamera(scene);
    }
    EXPECT_EQ(ProjectionMap::GetProjectorCamera(), nullptr);
    projection.UpdateTextureMatrix();
    EXPECT_NEAR(projection.GetTextureMatrix()->_11, 1.0f, 1e-5f);
}
}
