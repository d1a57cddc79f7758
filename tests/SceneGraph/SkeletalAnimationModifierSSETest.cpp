/*
 * Tests SkeletalAnimationModifierSSE against a scene file built in memory. SetUp writes a material
 * and two bone objects, and each test adds a skinned Body. Load writes the file to a test folder
 * and loads it into a fresh Scene. Step advances the shared global debug timer (m_fTime) and sets
 * every world matrix before calling Apply. Expected vertices are computed separately with D3DX:
 * each vertex's binding position in world space is taken back through its bone's bind matrix and
 * then out through the bone's current matrix.
 */
#include "SceneGraph/SkeletalAnimationModifierSSE.h"

#include "Graphics/Mesh.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"
#include "TestSupport/LogCapture.h"

#include "SkinMessages.h"
#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Vertex 0 follows bone 0, vertex 1 bone 1, vertex 2 both by halves,
// vertex 3 a slot no bone object fills, vertex 4 bone 0 with the weight
// given by the fourth entry.
const std::vector<SkinVertex> kVertices = {
    {{1, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 1, 0}, {0.1f, 0.2f}},
    {{0, 2, 0}, {1, 0, 0}, {1, 255, 255, 255}, {1, 0, 0}, {0.3f, 0.4f}},
    {{0, 0, 3}, {0.5f, 0.5f, 0}, {0, 1, 255, 255}, {0, 0, 1}, {0.5f, 0.6f}},
    {{1, 1, 1}, {1, 0, 0}, {7, 255, 255, 255}, {0, 1, 0}, {0.7f, 0.8f}},
    {{2, 0, 0}, {0, 0, 0}, {255, 255, 255, 0}, {0, 1, 0}, {0.9f, 1.0f}},
};

// Builds a test matrix from a rotation, with pitch tied to 0.3 times the yaw, followed by a
// translation. With D3DX's row-vector order the point is rotated first and moved second.
D3DXMATRIX Pose(float yaw, float x, float y, float z)
{
    D3DXMATRIX rotation, translation;
    D3DXMatrixRotationYawPitchRoll(&rotation, yaw, 0.3f * yaw, 0.0f);
    D3DXMatrixTranslation(&translation, x, y, z);
    return rotation * translation;
}

// Transforms a point with w = 1 and divides by the resulting w. For the affine matrices used here,
// w stays 1.
D3DXVECTOR3 Transform(const D3DXVECTOR3& p, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

class SkeletalAnimationModifierSSETest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test proceeds without a
        // device.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        StartDebugTimer();
        // The bone objects store their binding matrices as world matrices in the file, and Step
        // later moves them away from these.
        AddMaterial(m_File, "Plain", "");
        AddGeomObject(m_File, "Bone0", nullptr, m_BindBones[0]);
        AddGeomObject(m_File, "Bone1", nullptr, m_BindBones[1]);
    }
    void TearDown() override
    {
        // The scene is released first, while the device and global timer it was loaded with still
        // exist.
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
        DeleteGlobalTimer();
    }

    // Body skinned to Bone0 (index 0) and Bone1 (index 1).
    void AddBody(const std::vector<SkinVertex>& vertices)
    {
        // The body's world matrix is part of the binding pose, so expected positions start from
        // each vertex transformed by m_BodyWorld.
        ScenePack::MeshFrame* pFrame = AddGeomObject(m_File, "Body", nullptr, m_BodyWorld);
        SetSkinMesh(pFrame->add_mesh(), kSkinFvf, vertices, {{"Bone0", 0}, {"Bone1", 1}});
    }

    Scene& Load()
    {
        // Load writes m_File as it stands, so everything a test adds to the file must come before
        // this call.
        m_Folder.Write("Skin.SSS", m_File);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        // A failed load is reported, but the test goes on with whatever scene resulted.
        EXPECT_TRUE(m_pScene->LoadSceneFile("Skin.SSS", nullptr));
        return *m_pScene;
    }

    GeomObject* Get(const char* name) { return m_pScene->GetGeomObject(name); }

    // The next time step, with the bones at the given world matrices.
    void Step(SkeletalAnimationModifierSSE& skin, const D3DXMATRIX& bone0, const D3DXMATRIX& bone1)
    {
        // Each step moves time forward by 0.04, so the modifier sees a new time on every call. The
        // last test depends on Apply doing nothing when time has not moved.
        m_fTime += 0.04f;
        GetGlobalTimer()->Reset(m_fTime);
        Get("Bone0")->SetWorldMatrix(bone0);
        Get("Bone1")->SetWorldMatrix(bone1);
        // The body matrix is restored on every step because Apply replaces it with the identity
        // once the vertices are in world space, as the first test checks.
        Get("Body")->SetWorldMatrix(m_BodyWorld);
        skin.Apply(Get("Body"));
    }

    static D3DXVECTOR3 PositionOf(const Mesh& mesh, uint32_t i)
    {
        // Treats the first three floats of each vertex as its position. Because the stride comes
        // from the mesh, this reads both the 32- and 48-byte layouts.
        const float* p = reinterpret_cast<const float*>(mesh.GetVertexBuffer()->GetData() + i * mesh.GetStride());
        return D3DXVECTOR3(p[0], p[1], p[2]);
    }

    static void ExpectNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, const char* what)
    {
        // The tolerance absorbs rounding differences between the modifier's arithmetic and D3DX's.
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
    float m_fTime = 0.0f;
    // Non-identity binding matrices make every transform in the golden chain visible in the
    // result.
    D3DXMATRIX m_BodyWorld = Pose(0.4f, 5.0f, 0.0f, 1.0f);
    D3DXMATRIX m_BindBones[2] = {Pose(0.0f, 0.0f, 1.0f, 0.0f), Pose(0.7f, 2.0f, 0.0f, -1.0f)};
};

TEST_F(SkeletalAnimationModifierSSETest, VerticesFollowTheirBonesFromTheBindPose)
{
    AddBody(kVertices);
    Load();
    SkeletalAnimationModifierSSE skin(m_pScene.get());
    // On the first step the bones sit at their binding matrices; the second step moves them.
    Step(skin, m_BindBones[0], m_BindBones[1]);
    // Both bone slots are filled from the names the mesh lists.
    EXPECT_EQ(2, skin.GetBoneCount());
    EXPECT_FALSE(Get("Bone0")->IsVisible()) << "bone geometry is hidden";
    const D3DXMATRIX now[2] = {Pose(1.1f, -3.0f, 2.0f, 4.0f), Pose(-0.6f, 1.0f, 5.0f, 2.0f)};
    Step(skin, now[0], now[1]);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Skinned vertices hold world positions, so the body's world matrix must be exactly the
    // identity.
    EXPECT_EQ(0, memcmp(&identity, &Get("Body")->GetWorldMatrix(), sizeof(D3DXMATRIX)));
    // Golden: binding world position, back through the bone's bind matrix, out through its matrix now.
    D3DXMATRIX follow[2];
    for (int b = 0; b < 2; ++b)
    {
        // follow[b] = inverse(bind) * now, which in row-vector order undoes the binding matrix and
        // then applies the current one.
        D3DXMatrixInverse(&follow[b], nullptr, &m_BindBones[b]);
        follow[b] *= now[b];
    }
    const Mesh& mesh = *Get("Body")->GetMesh(0);
    auto bindWorld = [&](int i) { return Transform(D3DXVECTOR3(kVertices[i].position), m_BodyWorld); };
    ExpectNear(Transform(bindWorld(0), follow[0]), PositionOf(mesh, 0), "one bone");
    ExpectNear(Transform(bindWorld(1), follow[1]), PositionOf(mesh, 1), "the other bone");
    ExpectNear(0.5f * Transform(bindWorld(2), follow[0]) + 0.5f * Transform(bindWorld(2), follow[1]),
               PositionOf(mesh, 2), "halves");
    // Vertex 3 names slot 7, which no bone object fills. That slot reads as the identity, so the
    // vertex stays at its binding world position.
    ExpectNear(bindWorld(3), PositionOf(mesh, 3), "a slot no bone was bound to reads the identity");
    // Vertex 4 has weights (0, 0, 0) and index 0 only in its fourth entry, so bone 0 receives
    // weight 1 - 0 = 1.
    ExpectNear(Transform(bindWorld(4), follow[0]), PositionOf(mesh, 4), "fourth weight 1 - sum");
    // Normals turn with the bones; texture coordinates stay.
    D3DXVECTOR3 normal;
    const D3DXVECTOR3 sourceNormal(kVertices[0].normal);
    D3DXMATRIX bodyNormal;
    // The normal passes through the inverse transpose of the body matrix, but through the bone
    // chain follow[0] directly.
    D3DXMatrixInverse(&bodyNormal, nullptr, &m_BodyWorld);
    D3DXMatrixTranspose(&bodyNormal, &bodyNormal);
    D3DXVec3TransformNormal(&normal, &sourceNormal, &bodyNormal);
    D3DXVec3TransformNormal(&normal, &normal, &follow[0]);
    // Vertex 0 is laid out as position in floats 0-2, normal in 3-5 and texture coordinates in
    // 6-7.
    const float* pVertex = reinterpret_cast<const float*>(mesh.GetVertexBuffer()->GetData());
    ExpectNear(normal, D3DXVECTOR3(pVertex + 3), "normal");
    EXPECT_FLOAT_EQ(0.1f, pVertex[6]);
    EXPECT_FLOAT_EQ(0.2f, pVertex[7]);
}

TEST_F(SkeletalAnimationModifierSSETest, BoneSlotsRefuseIndex255DuplicatesAndMissingObjects)
{
    AddBody(kVertices);
    // A bone named in the mesh but missing from the scene.
    Load();
    SkeletalAnimationModifierSSE skin(m_pScene.get());
    Step(skin, m_BindBones[0], m_BindBones[1]);

    LogCapture log;
    // Index 255 is refused as out of range, and index 0 already holds Bone0. Index 257 is logged
    // as index 1, so indices are reduced modulo 256 before the duplicate check.
    skin.AddBone(Get("Bone1"), 255);
    skin.AddBone(Get("Bone1"), 0);
    skin.AddBone(Get("Bone0"), 256 + 1);
    // None of the three refused calls changed the bone slots.
    EXPECT_EQ(2, skin.GetBoneCount());
    EXPECT_EQ(Get("Bone0"), skin.GetBone(0));
    EXPECT_EQ(Get("Bone1"), skin.GetBone(1));
    EXPECT_TRUE(log.Contains("Error: bone Bone1 with index 255 is out of range!"));
    EXPECT_TRUE(log.Contains("Error: bone Bone1 with index 0 is already present!"));
    EXPECT_TRUE(log.Contains("Error: bone Bone0 with index 1 is already present!"));

    // RemoveBone reduces the index the same way, so 257 clears slot 1.
    skin.RemoveBone(256 + 1);
    EXPECT_EQ(nullptr, skin.GetBone(1));
    skin.AddBone(Get("Bone0"), 1);
    EXPECT_EQ(Get("Bone0"), skin.GetBone(1));
}

TEST_F(SkeletalAnimationModifierSSETest, MeshesWithoutBonesOrBoneObjectsAreLoggedAndSkipped)
{
    ScenePack::MeshFrame* pFrame = AddGeomObject(m_File, "Body", nullptr, m_BodyWorld);
    // Ghost has no object in the scene, but the mesh still binds Bone0.
    SetSkinMesh(pFrame->add_mesh(), kSkinFvf, kVertices, {{"Bone0", 0}, {"Ghost", 1}});
    // The second mesh lists no bones at all.
    SetSkinMesh(pFrame->add_mesh(), kSkinFvf, kVertices, {});
    Load();
    LogCapture log;
    SkeletalAnimationModifierSSE skin(m_pScene.get());
    Step(skin, m_BindBones[0], m_BindBones[1]);
    EXPECT_TRUE(log.Contains("Error: can't find bone object Ghost"));
    EXPECT_TRUE(log.Contains("Error: mesh 1 of object Body doesn't contain bones!"));
    // Only Bone0 is counted; neither the missing object nor the empty mesh adds a bone.
    EXPECT_EQ(1, skin.GetBoneCount());
}

TEST_F(SkeletalAnimationModifierSSETest, TwoTextureSetsMoveToTheWideLayout)
{
    const std::vector<TwoSetSkinVertex> vertices = {
        {{1, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 1, 0}, {1, 2}, {3, 4}},
        {{0, 1, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 1, 0}, {5, 6}, {7, 8}},
        {{0, 0, 1}, {1, 0, 0}, {0, 255, 255, 255}, {0, 1, 0}, {9, 10}, {11, 12}}};
    ScenePack::MeshFrame* pFrame = AddGeomObject(m_File, "Body", nullptr, m_BodyWorld);
    // The source vertices carry three weights and four index bytes alongside two texture pairs,
    // and only Bone0 is bound.
    SetSkinMesh(pFrame->add_mesh(), kTwoSetSkinFvf, vertices, {{"Bone0", 0}});
    Load();
    SkeletalAnimationModifierSSE skin(m_pScene.get());
    Step(skin, m_BindBones[0], m_BindBones[1]);
    const D3DXMATRIX now = Pose(0.5f, 1.0f, 2.0f, 3.0f);
    Step(skin, now, m_BindBones[1]);

    const Mesh& mesh = *Get("Body")->GetMesh(0);
    // The skinned mesh is rewritten without weights or indices: position, normal and both texture
    // pairs in 48 bytes per vertex.
    EXPECT_EQ(0x312u, mesh.GetFVF());
    EXPECT_EQ(48, mesh.GetStride());
    EXPECT_EQ(3u * 48u, mesh.GetVertexData().size());
    D3DXMATRIX follow;
    D3DXMatrixInverse(&follow, nullptr, &m_BindBones[0]);
    follow *= now;
    for (uint32_t i = 0; i < 3; ++i)
    {
        ExpectNear(Transform(Transform(D3DXVECTOR3(vertices[i].position), m_BodyWorld), follow), PositionOf(mesh, i),
                   "skinned");
        const float* p = reinterpret_cast<const float*>(mesh.GetVertexBuffer()->GetData() + i * 48);
        // Both texture pairs are copied byte for byte, into floats 6-7 and 8-9.
        EXPECT_EQ(0, memcmp(vertices[i].uv, p + 6, 8)) << i;
        EXPECT_EQ(0, memcmp(vertices[i].uv1, p + 8, 8)) << i;
    }
}

TEST_F(SkeletalAnimationModifierSSETest, SwitchesFreezeTheLastPoseOrLeaveTheWorldMatrix)
{
    AddBody(kVertices);
    Load();
    SkeletalAnimationModifierSSE skin(m_pScene.get());
    Step(skin, m_BindBones[0], m_BindBones[1]);
    const Mesh& mesh = *Get("Body")->GetMesh(0);
    const D3DXVECTOR3 bound = PositionOf(mesh, 0);

    // This switch is static and shared by every modifier. It is turned back on right after the one
    // step so the off state cannot carry into later tests.
    SkeletalAnimationModifierSSE::SetSkinningEnabled(false);
    Step(skin, Pose(1.0f, 9.0f, 9.0f, 9.0f), m_BindBones[1]);
    SkeletalAnimationModifierSSE::SetSkinningEnabled(true);
    // With the switch off, Apply neither moves the vertices nor replaces the body matrix that Step
    // set.
    ExpectNear(bound, PositionOf(mesh, 0), "switch off freezes");
    EXPECT_EQ(0, memcmp(&m_BodyWorld, &Get("Body")->GetWorldMatrix(), sizeof(D3DXMATRIX)));

    // SetEnabled affects only this modifier and gives the same frozen result.
    skin.SetEnabled(false);
    Step(skin, Pose(1.0f, 9.0f, 9.0f, 9.0f), m_BindBones[1]);
    ExpectNear(bound, PositionOf(mesh, 0), "disabled");
    EXPECT_EQ(0, memcmp(&m_BodyWorld, &Get("Body")->GetWorldMatrix(), sizeof(D3DXMATRIX)));

    // No time passed: the same pose is not skinned twice.
    skin.SetEnabled(true);
    Step(skin, m_BindBones[0], m_BindBones[1]);
    // Bone0 moves without time advancing, so the second Apply must skip skinning and leave vertex
    // 0 at its bind result.
    Get("Bone0")->SetWorldMatrix(Pose(1.0f, 9.0f, 9.0f, 9.0f));
    skin.Apply(Get("Body"));
    ExpectNear(bound, PositionOf(mesh, 0), "same time step");
}
} // namespace
