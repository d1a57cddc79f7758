/*
 * Checks MaxNoiseModifier and OscillateVertices on a four-vertex mesh that is built in memory,
 * written to a scene file and loaded back into a Scene on a test Direct3D device. Each test first
 * reads the rest positions. It then sets the global debug timer to exact times, applies the
 * effect, and reads positions straight from the vertex buffer to compare with a noise formula or
 * fixed offsets. SetUp installs the device and timer, and TearDown clears the published camera,
 * the scene, the device and the timer so no test leaks them into the next.
 */
#include "SceneGraph/MaxNoiseModifier.h"

#include "Graphics/Mesh.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Noise.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/VertexOscillationParams.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"

#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class MaxNoiseModifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device must exist before it is handed to the render device. The material and camera
        // written into m_File here are kept by every later Load.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        StartDebugTimer();
        AddMaterial(m_File, "Plain", "");
        AddCamera(m_File, "Camera01", nullptr, Translation(0, 0, 10));
    }
    void TearDown() override
    {
        // SetCamera is static, so a camera published by one test's Render would otherwise outlive
        // the scene that owns it.
        MaxNoiseModifier::SetCamera(nullptr);
        // The scene goes before the device is detached because it was created on that device.
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
        DeleteGlobalTimer();
    }

    // Clearing the geometry entries first keeps a loop that calls Load again from adding a second
    // "Weed". The index list 0,1,2 / 1,2,3 forms two triangles and needs exactly four positions.
    GeomObject* Load(const std::vector<D3DXVECTOR3>& positions)
    {
        std::vector<TestMeshVertex> vertices;
        for (const D3DXVECTOR3& p : positions)
            vertices.push_back({p.x, p.y, p.z, 0, 0, 1, 0xFFFFFFFF, 0, 0});
        m_File.clear_geomobject();
        ScenePack::MeshFrame* pFrame = AddGeomObject(m_File, "Weed", nullptr, Translation(0, 0, 0));
        SetMeshData(pFrame->add_mesh(), vertices, {0, 1, 2, 1, 2, 3}, "Plain");
        m_Folder.Write("Noise.SSS", m_File);
        // A fresh Scene replaces the previous one and destroys its objects, so any GeomObject
        // pointer from an earlier Load is stale after this line.
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        EXPECT_TRUE(m_pScene->LoadSceneFile("Noise.SSS", nullptr));
        return m_pScene->GetGeomObject("Weed");
    }

    // Takes the first three floats of vertex i in the first mesh's raw buffer, which assumes
    // position leads each vertex; the stride skips the normal, colour and texture coordinates.
    static D3DXVECTOR3 PositionOf(const GeomObject& object, uint32_t i)
    {
        const Mesh& mesh = *object.GetMesh(0);
        const float* p = reinterpret_cast<const float*>(mesh.GetVertexBuffer()->GetData() + i * mesh.GetStride());
        return D3DXVECTOR3(p[0], p[1], p[2]);
    }

    // In buffer order, which loading may have changed.
    static std::vector<D3DXVECTOR3> Positions(const GeomObject& object)
    {
        std::vector<D3DXVECTOR3> positions;
        for (uint32_t i = 0; i < object.GetMesh(0)->GetVertexCount(); ++i)
            positions.push_back(PositionOf(object, i));
        return positions;
    }

    // Each vertex displaced by the noise at time T, scaled by the amplitude and f(rest position).
    template <class Weight>
    static void ExpectNoise(const GeomObject& object, const std::vector<D3DXVECTOR3>& rest, float scale, float T,
                            const D3DXVECTOR3& amplitude, Weight weight)
    {
        // The size check stops the loop from reading past the buffer. Each axis samples noise at
        // the other two scaled rest coordinates and T; for example, with scale 0.7 the vertex
        // (2,0,0) gives s = (1.4,0,0), so x uses PerlinNoise3D(0,0,T) and y uses
        // PerlinNoise3D(1.4,0,T).
        ASSERT_EQ(rest.size(), object.GetMesh(0)->GetVertexCount());
        for (uint32_t i = 0; i < rest.size(); ++i)
        {
            const D3DXVECTOR3& o = rest[i];
            const D3DXVECTOR3 s = o * scale;
            const float f = weight(o);
            const D3DXVECTOR3 actual = PositionOf(object, i);
            EXPECT_FLOAT_EQ(o.x + PerlinNoise3D(s.y, s.z, T) * amplitude.x * f, actual.x) << i;
            EXPECT_FLOAT_EQ(o.y + PerlinNoise3D(s.x, s.z, T) * amplitude.y * f, actual.y) << i;
            EXPECT_FLOAT_EQ(o.z + PerlinNoise3D(s.x, s.y, T) * amplitude.z * f, actual.z) << i;
        }
    }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
};

// The farthest vertex is (2,0,0) at length 2. With weighting, (1,1,1) at length √3 gets (√3/2)² =
// 0.75, and the origin gets 0.
const std::vector<D3DXVECTOR3> kPositions = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 1}};

TEST_F(MaxNoiseModifierTest, VerticesMoveByNoiseAroundTheirRestPositionsWeightedByDistance)
{
    for (bool bWeighting : {false, true})
    {
        SCOPED_TRACE(bWeighting);
        GetGlobalTimer()->Reset(0.0f);
        GeomObject* pWeed = Load(kPositions);
        const std::vector<D3DXVECTOR3> rest = Positions(*pWeed);
        MaxNoiseModifier noise;
        const D3DXVECTOR3 amplitude(0.5f, 0.25f, 2.0f);
        // As the expectation reads it, position is scaled by 0.7 and noise time is t·2 + 0.3, so t
        // = 0.25 gives 0.8. The last argument switches distance weighting.
        noise.Setup(0.7f, 2.0f, 0.3f, amplitude, bWeighting);
        for (float t : {0.25f, 0.6f})
        {
            GetGlobalTimer()->Reset(t);
            // The second time step is checked against the same rest array, so each Apply starts
            // from rest positions, not from the previous result.
            noise.Apply(pWeed);
            EXPECT_TRUE(pWeed->GetMesh(0)->GetVertexBufferUsage() & D3DUSAGE_DYNAMIC);
            // Weights: (distance / largest distance) squared; the largest is 2.
            ExpectNoise(*pWeed, rest, 0.7f, t * 2.0f + 0.3f, amplitude, [&](const D3DXVECTOR3& o) {
                // For (0,1,0), d = 0.5 and the weight is 0.25.
                const float d = D3DXVec3Length(&o) / 2.0f;
                return bWeighting ? d * d : 1.0f;
            });
        }
    }
}

// A default-built modifier moves nothing, and with weighting on, a mesh whose largest distance is
// zero stays at zero. The exact comparisons below would also fail on any NaN in the buffer.
TEST_F(MaxNoiseModifierTest, UnsetAmplitudeAndVerticesAllAtTheOriginLeaveTheMeshAsItIs)
{
    GeomObject* pWeed = Load({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    MaxNoiseModifier fresh;
    GetGlobalTimer()->Reset(0.5f);
    fresh.Apply(pWeed);
    MaxNoiseModifier weighted;
    weighted.Setup(1.0f, 1.0f, 0.5f, D3DXVECTOR3(1, 1, 1), true);
    GetGlobalTimer()->Reset(0.9f);
    weighted.Apply(pWeed);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const D3DXVECTOR3 p = PositionOf(*pWeed, i);
        EXPECT_EQ(0.0f, p.x) << i;
        EXPECT_EQ(0.0f, p.y) << i;
        EXPECT_EQ(0.0f, p.z) << i;
    }
}

TEST_F(MaxNoiseModifierTest, CameraFadeScalesTheNoiseAndStopsItBeyondTheEnd)
{
    GeomObject* pWeed = Load(kPositions);
    const std::vector<D3DXVECTOR3> rest = Positions(*pWeed);
    Camera* pCamera = m_pScene->GetCurrentCamera();
    ASSERT_TRUE(pCamera);
    pCamera->SetWorldMatrix(Translation(0, 0, 10));
    MaxNoiseModifier noise;
    const D3DXVECTOR3 amplitude(1, 1, 1);
    noise.Setup(1.0f, 1.0f, 0.0f, amplitude, false);
    // With the fade on, noise runs only while a published camera is within the fade range.
    noise.SetCameraFade(true, 4.0f, 14.0f);

    GetGlobalTimer()->Reset(0.4f);
    noise.Apply(pWeed);
    // Before any Render no camera is published, so Apply leaves every vertex where it was.
    EXPECT_EQ(rest, Positions(*pWeed)) << "no camera published";

    m_pScene->Render(); // publishes the scene's camera
    GetGlobalTimer()->Reset(0.8f);
    // The weight 0.4 is (14 − 10) / (14 − 4): full noise at 4 units and none at 14.
    noise.Apply(pWeed);
    // Distance 10 of a fade from 4 to 14; the time counts from the first application.
    ExpectNoise(*pWeed, rest, 1.0f, 0.8f, amplitude, [](const D3DXVECTOR3&) { return 0.4f; });

    // At 20 units the object is past the fade end of 14, so Apply writes nothing and the noisy
    // positions from 0.8 s remain.
    pCamera->SetWorldMatrix(Translation(0, 0, 20));
    const std::vector<D3DXVECTOR3> before = Positions(*pWeed);
    GetGlobalTimer()->Reset(1.2f);
    noise.Apply(pWeed);
    EXPECT_EQ(before, Positions(*pWeed)) << "beyond the end";
}
} // namespace

using VertexOscillation = MaxNoiseModifierTest;

TEST_F(VertexOscillation, VerticesSwingToTheirTargetsAndTurnWeightedByDistance)
{
    // Here y, given amplitude 0, is disabled. Minimum amplitudes start at 0, the maximum is the
    // given amplitude, and the last two arguments fill the speed range.
    const VertexOscillationParams defaults(0.5f, 0.0f, 0.2f, 1.0f, 3.0f);
    EXPECT_TRUE(defaults.bEnabled[0]);
    EXPECT_FALSE(defaults.bEnabled[1]);
    EXPECT_TRUE(defaults.bEnabled[2]);
    EXPECT_EQ(defaults.minAmplitude[0], 0.0f);
    EXPECT_EQ(defaults.maxAmplitude[2], 0.2f);
    EXPECT_EQ(defaults.minSpeed[1], 1.0f);
    EXPECT_EQ(defaults.maxSpeed[1], 3.0f);

    GetGlobalTimer()->Reset(0.0f);
    GeomObject* pWeed = Load(kPositions);
    const std::vector<D3DXVECTOR3> rest = Positions(*pWeed);
    // Fixed targets and speeds: x swings 0.4 w at 0.001 w a millisecond, z
    // 0.2 w, with w the distance from the object's place over the largest, 2.
    VertexOscillationParams wobble(0.4f, 0.0f, 0.2f, 0.001f, 0.001f);
    // Setting the minimum equal to the maximum fixes each target, so the swing is deterministic.
    wobble.minAmplitude[0] = 0.4f;
    wobble.minAmplitude[2] = 0.2f;
    // This call at time 0 is the start that later steps are timed from: 150 ms × 0.001 gives the
    // 0.15 w of the first step.
    OscillateVertices(wobble, pWeed);
    // At 0.5 s both axes would have passed their targets (0.4 and 0.2), so they are held there and
    // turned. By 0.6 s they have come back 100 ms × 0.001 = 0.1, giving 0.3 and 0.1.
    const struct
    {
        float t;
        float x, z; // offsets from rest, in w
    } steps[] = {
        {0.15f, 0.15f, 0.15f},
        {0.5f, 0.4f, 0.2f}, // both past their targets: held there, turned
        {0.6f, 0.3f, 0.1f},
    };
    for (const auto& step : steps)
    {
        GetGlobalTimer()->Reset(step.t);
        OscillateVertices(wobble, pWeed);
        for (uint32_t i = 0; i < rest.size(); ++i)
        {
            const float w = D3DXVec3Length(&rest[i]) / 2.0f;
            const D3DXVECTOR3 p = PositionOf(*pWeed, i);
            EXPECT_NEAR(p.x, rest[i].x + step.x * w, 1e-5f) << step.t << " vertex " << i;
            // y is disabled, so it must not move at all.
            EXPECT_EQ(p.y, rest[i].y) << step.t << " vertex " << i;
            EXPECT_NEAR(p.z, rest[i].z + step.z * w, 1e-5f) << step.t << " vertex " << i;
        }
    }

    // Only geometry objects oscillate.
    Object plain("Plain");
    VertexOscillationParams other(1.0f, 1.0f, 1.0f, 0.1f, 0.1f);
    // A plain Object is not a GeomObject, so the parameters are never marked prepared.
    OscillateVertices(other, &plain);
    EXPECT_FALSE(other.bPrepared);
}
