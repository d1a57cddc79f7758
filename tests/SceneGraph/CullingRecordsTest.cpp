/*
 * Checks the scene's culling records against the slower answers they replace: each mesh's own
 * IsInFrustum test, and a RenderQueue freshly built from the objects and sorted. The records are a
 * per-pass cache of each mesh's visibility and of the parts' sort keys. The fixture binds a test
 * D3D device and writes a scene file holding one material and a camera; each test adds geometry to
 * that file before Load hands it to a new Scene. One test drives a seeded random scene through 24
 * rendered frames with moves, removals, group changes and a clone. The other publishes a fixed
 * cube of planes and checks boxes on its boundaries.
 */
#include "SceneGraph/CullingRecords.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/GeomObjectPart.h"
#include "SceneGraph/RenderQueue.h"
#include "SceneGraph/Scene.h"
#include "Graphics/Mesh.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"

#include "SceneMessageBuilders.h"
#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
class CullingRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        // The render device is pointed at the test device only after the ASSERT confirms it
        // exists; TearDown clears it again.
        GetRenderDevice()->SetDevice(m_Device.Get());
        AddMaterial(m_File, "Plain", "");
        // Camera01 at z = 100 is the camera the random test moves every frame.
        AddCamera(m_File, "Camera01", nullptr, Translation(0, 0, 100));
    }
    void TearDown() override { GetRenderDevice()->SetDevice(nullptr); }

    Scene& Load()
    {
        m_Folder.Write("Culling.SSS", m_File);
        // Each Load makes a fresh Scene from the file, replacing any earlier one held by the
        // unique_ptr.
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        EXPECT_TRUE(m_pScene->LoadSceneFile("Culling.SSS", nullptr));
        return *m_pScene;
    }

    GeomObject* Geometry(const char* name)
    {
        return static_cast<GeomObject*>(m_pScene->GetObject(name, Object::OBJECT_GEOMETRY));
    }

    // Every mesh of the object: the records' answer, the flag the drawing
    // left (when drawn) and the mesh's own test under the object's world
    // transform, as drawing runs it, agree.
    void ExpectSameAsOwnTest(GeomObject* pObject, bool bDrawn, const std::string& where)
    {
        // The mesh's own test runs under the device's world transform, as drawing runs it, so that
        // transform is set to the object's before any mesh is tested.
        GetRenderDevice()->SetTransform(D3DTS_WORLD, &pObject->GetWorldMatrix());
        for (unsigned m = 0; m < pObject->GetMeshCount(); ++m)
        {
            Mesh* pMesh = pObject->GetMesh(m);
            // The flag the last Render left is read first; it is compared only when the object was
            // drawn.
            const bool bLeft = pMesh->IsInFrustum(false);
            bool bRecorded = false;
            // An ASSERT: a mesh the records do not know stops the checks for this object.
            ASSERT_TRUE(m_pScene->GetCullingRecords().FindVisibility(pObject, m, &bRecorded))
                << pObject->GetName() << " mesh " << m << where;
            const bool bOwn = pMesh->IsInFrustum(true);
            EXPECT_EQ(bRecorded, bOwn) << pObject->GetName() << " mesh " << m << where;
            if (bDrawn)
            {
                EXPECT_EQ(bLeft, bOwn) << pObject->GetName() << " mesh " << m << " after drawing" << where;
            }
        }
    }

    // The scene's queue as drawn holds the objects' parts, in the order of
    // the keys their own UpdateSortKey gives, and the records' keys are
    // exactly those.
    void ExpectQueueAsOwnKeys(const std::vector<GeomObject*>& objects, const std::string& where)
    {
        RenderQueue plain;
        for (GeomObject* pObject : objects)
            plain.AddObject(pObject);
        plain.Sort();
        const std::vector<RenderQueue::TSortEntry>& keyed = m_pScene->GetCullingRecords().GetSortEntries();
        // The records' sort entries must match the reference queue in count, and each must carry
        // the key packed from its part's own group and key.
        ASSERT_EQ(keyed.size(), plain.GetParts().size()) << where;
        for (const RenderQueue::TSortEntry& entry : keyed)
        {
            ASSERT_EQ(entry.Key, RenderQueue::PackSortKey(entry.pPart->m_nSortGroup, entry.pPart->m_fSortKey)) << where;
        }
        std::vector<RenderQueueObjectPart*> drawn = m_pScene->GetRenderQueue().GetParts();
        // The drawn order must be non-decreasing in packed key; since ties may fall in any order,
        // membership is compared separately.
        for (size_t i = 1; i < drawn.size(); ++i)
        {
            ASSERT_LE(RenderQueue::PackSortKey(drawn[i - 1]->m_nSortGroup, drawn[i - 1]->m_fSortKey),
                      RenderQueue::PackSortKey(drawn[i]->m_nSortGroup, drawn[i]->m_fSortKey))
                << "position " << i << where;
        }
        std::vector<RenderQueueObjectPart*> expected = plain.GetParts();
        // Sorting both by pointer turns the last comparison into one of sets.
        std::sort(drawn.begin(), drawn.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(drawn == expected) << where;
    }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
};

D3DXMATRIX Pose(std::mt19937& random, float range)
{
    // Angles span plus or minus 3.2, just beyond a half turn each way; y gets an extra scale
    // factor, so most poses scale unevenly.
    std::uniform_real_distribution<float> position(-range, range), angle(-3.2f, 3.2f), scale(0.2f, 3.0f);
    D3DXMATRIX rotation, scaling, translation;
    D3DXMatrixRotationYawPitchRoll(&rotation, angle(random), angle(random), angle(random));
    const float s = scale(random);
    D3DXMatrixScaling(&scaling, s, s * scale(random), s);
    D3DXMatrixTranslation(&translation, position(random), position(random), position(random));
    // D3DX multiplies row vectors, so a point is scaled first, then rotated, then translated.
    return scaling * rotation * translation;
}
}

// Hundreds of boxes of every size (flat ones too), turned, scaled, nested
// under a moving parent, billboards, static objects moved by hand, objects
// removed, a clone whose mesh follows another object and parts changed to
// transparent and back, seen from random cameras: what the scene's drawing
// decides and what the records answer is each mesh's own test, and the
// queue's order that of the parts' own keys, to the bit.
TEST_F(CullingRecordsTest, AnswerAsEachMeshsOwnTestOnARandomScene)
{
    // A fixed seed keeps the scene and the camera path the same on every run.
    std::mt19937 random(36);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // A size of 0 gives flat or point boxes and 0.001 tiny ones; each half extent is a size times
    // a uniform fraction.
    const float sizes[] = {0.0f, 0.001f, 1.0f, 40.0f};
    const auto randomBox = [&](ScenePack::MeshFrame* pFrame) {
        D3DXVECTOR3 low, high;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float centre = (unit(random) - 0.5f) * 20.0f;
            const float half = sizes[random() % 4] * unit(random);
            (&low.x)[axis] = centre - half;
            (&high.x)[axis] = centre + half;
        }
        AddBoxMesh(pFrame, low, high, "Plain");
    };
    AddBoxMesh(AddGeomObject(m_File, "Mover", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(-1, -1, -1),
               D3DXVECTOR3(1, 1, 1), "Plain");
    char name[32];
    for (int i = 0; i < 300; ++i)
    {
        // Every tenth object gets the bb_ prefix, every seventh hangs under Mover, and every third
        // gets a second box.
        snprintf(name, sizeof(name), i % 10 == 0 ? "bb_Leaf%03d" : "Rock%03d", i);
        ScenePack::MeshFrame* pFrame = AddGeomObject(m_File, name, i % 7 == 0 ? "Mover" : nullptr, Pose(random, 250));
        randomBox(pFrame);
        if (i % 3 == 0)
            randomBox(pFrame);
    }
    Scene& scene = Load();
    Camera* pCamera = scene.GetCurrentCamera();
    ASSERT_NE(pCamera, nullptr);
    std::vector<GeomObject*> objects, removed;
    for (const auto& entry : scene.GetObjects())
    {
        if (entry.second->GetObjectType() == Object::OBJECT_GEOMETRY &&
            static_cast<GeomObject*>(entry.second)->GetMeshCount() > 0)
            objects.push_back(static_cast<GeomObject*>(entry.second));
    }
    // Mover plus the 300 objects just added.
    ASSERT_GT(objects.size(), 300u);
    // Objects 200 to 219 are made static and are later moved only through SetWorldMatrix; the
    // random local moves pick only from the first 200.
    std::vector<GeomObject*> statics(objects.begin() + 200, objects.begin() + 220);
    for (GeomObject* pObject : statics)
        pObject->SetStatic(true);
    // Rock001 moves every frame and, from frame 12, also owns the clone's mesh.
    GeomObject* pLeader = Geometry("Rock001");
    ASSERT_NE(pLeader, nullptr);

    std::uniform_real_distribution<float> eye(-400.0f, 400.0f), target(-50.0f, 50.0f);
    for (int frame = 0; frame < 24; ++frame)
    {
        const std::string where = " in frame " + std::to_string(frame);
        pCamera->SetLocalPosition(D3DXVECTOR3(eye(random), eye(random), eye(random)));
        pCamera->SetTargetPoint(target(random), target(random), target(random));
        Geometry("Mover")->SetLocalMatrix(Pose(random, 100));
        pLeader->SetLocalMatrix(Pose(random, 100));
        for (int i = 0; i < 10; ++i)
            objects[random() % 200]->SetLocalMatrix(Pose(random, 250));
        for (int i = 0; i < 3; ++i)
            statics[random() % statics.size()]->SetWorldMatrix(Pose(random, 250));
        if (frame == 8)
        {
            // Taken out of the middle and the end of the records.
            for (GeomObject* pObject : {objects[5], objects[6], objects[150], objects.back()})
            {
                // Each removed object is also erased from objects, so later checks expect only the
                // survivors, and the records must report it as unknown.
                scene.RemoveObject(pObject);
                removed.push_back(pObject);
                objects.erase(std::find(objects.begin(), objects.end(), pObject));
            }
        }
        if (frame == 4)
        {
            // Parts turned transparent, back to opaque (their group then
            // taken at the next key) and given a group by hand.
            for (size_t i = 0; i < 30; ++i)
                static_cast<GeomObjectPart*>(objects[i * 7]->GetPart(0))->SetTransparent(true);
            static_cast<GeomObjectPart*>(objects[7]->GetPart(0))->SetTransparent(false);
            // A group set by hand beyond kOpaqueGroup, so the packed key carries a group no
            // transparency switch gives.
            static_cast<GeomObjectPart*>(objects[3]->GetPart(0))->SetGroup(RenderQueue::kOpaqueGroup + 77);
        }
        if (frame == 12)
        {
            // A copy of Rock002 whose first mesh is given to pLeader, so the records must handle a
            // mesh owned by a different object.
            auto* pStray = new GeomObject(*Geometry("Rock002"), "Stray", false);
            pStray->GetMesh(0)->SetOwner(pLeader, 0);
            ASSERT_TRUE(scene.AddObject(pStray));
            objects.push_back(pStray);
        }
        m_Device->BeginScene();
        scene.Render();
        m_Device->EndScene();
        for (GeomObject* pObject : objects)
            ExpectSameAsOwnTest(pObject, true, where);
        ExpectQueueAsOwnKeys(objects, where);
        for (GeomObject* pObject : removed)
        {
            bool bVisible;
            EXPECT_FALSE(scene.GetCullingRecords().FindVisibility(pObject, 0, &bVisible)) << pObject->GetName();
        }
        size_t visible = 0;
        for (GeomObject* pObject : objects)
        {
            for (unsigned m = 0; m < pObject->GetMeshCount(); ++m)
                visible += pObject->GetMesh(m)->IsInFrustum(false) ? 1 : 0;
        }
        // Update returns the number of visible meshes, which must equal the count of flags the
        // drawing left over all surviving objects.
        EXPECT_EQ(scene.GetCullingRecords().Update(), visible) << where;
    }

    // A move after the records' pass: the records no longer answer, the
    // drawing falls back on the mesh's own test.
    GeomObject* pMoved = objects[0];
    // Made static and moved by hand after the pass, so FindVisibility fails until Update runs
    // again; the records then answer, checked without a drawing flag.
    pMoved->SetStatic(true);
    pMoved->SetWorldMatrix(Translation(1e4f, 0, 0));
    bool bVisible;
    EXPECT_FALSE(scene.GetCullingRecords().FindVisibility(pMoved, 0, &bVisible));
    scene.GetCullingRecords().Update();
    ExpectSameAsOwnTest(pMoved, false, " after a move by hand");
}

// Boxes touching, crossing and nearly touching the planes of a cube
// [0, 10]^3: a plane passes a box only with a corner strictly inside.
TEST_F(CullingRecordsTest, BoxesOnThePlanesFollowTheCornerTest)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 offset, low, high;
        bool visible;
    };
    // TouchingFromOutside sits at x from -1 to 0 after its offset of 5, so its best corner lies on
    // x = 0 and not inside. TouchingFromInside reaches x = 1 and counts. FlatOnTheHighPlane lies
    // exactly on z = 10.
    const Case cases[] = {
        {"Inside", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, 2), D3DXVECTOR3(3, 3, 3), true},
        {"TouchingFromOutside", D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(-6, 2, 2), D3DXVECTOR3(-5, 3, 3), false},
        {"TouchingFromInside", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 2, 2), D3DXVECTOR3(1, 3, 3), true},
        {"FlatOnTheLowPlane", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 0, 2), D3DXVECTOR3(3, 0, 3), false},
        {"FlatOnTheHighPlane", D3DXVECTOR3(0, 4, 0), D3DXVECTOR3(2, 2, 10), D3DXVECTOR3(3, 3, 10), false},
        {"Crossing", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-1, 2, 2), D3DXVECTOR3(1, 3, 3), true},
        {"JustOutside", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, -1), D3DXVECTOR3(3, 3, -1e-6f), false},
        {"JustInside", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, -1), D3DXVECTOR3(3, 3, 1e-6f), true},
        {"AroundEverything", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-1e30f, -1e30f, -1e30f),
         D3DXVECTOR3(1e30f, 1e30f, 1e30f), true},
        {"Beyond", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(20, 2, 2), D3DXVECTOR3(30, 3, 3), false},
        {"OffAnEdge", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(-2, 11, 2), D3DXVECTOR3(-1, 12, 3), false},
    };
    for (const Case& c : cases)
        AddBoxMesh(AddGeomObject(m_File, c.name, nullptr, Translation(c.offset.x, c.offset.y, c.offset.z)), c.low,
                   c.high, "Plain");
    Scene& scene = Load();
    // No Render runs here, so world matrices are brought up to date by hand before the records'
    // pass.
    scene.GetRoot()->UpdateHierarchy();
    // Each plane (a, b, c, d) is positive inside where a x + b y + c z + d > 0, which gives x > 0
    // and x < 10, and likewise for y and z.
    const D3DXPLANE cube[FRUSTUM_PLANES] = {D3DXPLANE(1, 0, 0, 0),   D3DXPLANE(-1, 0, 0, 10), D3DXPLANE(0, 1, 0, 0),
                                            D3DXPLANE(0, -1, 0, 10), D3DXPLANE(0, 0, 1, 0),   D3DXPLANE(0, 0, -1, 10)};
    PublishFrustumPlanes(cube);
    scene.GetCullingRecords().Update();
    for (const Case& c : cases)
    {
        GeomObject* pObject = Geometry(c.name);
        ASSERT_NE(pObject, nullptr) << c.name;
        // Starts opposite the expected value, so a FindVisibility that writes nothing still fails.
        bool bVisible = !c.visible;
        ASSERT_TRUE(scene.GetCullingRecords().FindVisibility(pObject, 0, &bVisible)) << c.name;
        EXPECT_EQ(bVisible, c.visible) << c.name;
        EXPECT_EQ(pObject->GetMesh(0)->IsInFrustum(true), c.visible) << c.name;
    }
    // Other planes published: the records wait for their next pass.
    const D3DXPLANE shifted[FRUSTUM_PLANES] = {D3DXPLANE(1, 0, 0, 1), D3DXPLANE(-1, 0, 0, 10),
                                               D3DXPLANE(0, 1, 0, 0), D3DXPLANE(0, -1, 0, 10),
                                               D3DXPLANE(0, 0, 1, 0), D3DXPLANE(0, 0, -1, 10)};
    // Only the first plane has moved, by 1, yet the records refuse to answer until their next
    // Update.
    PublishFrustumPlanes(shifted);
    bool bVisible;
    EXPECT_FALSE(scene.GetCullingRecords().FindVisibility(Geometry("Inside"), 0, &bVisible));
}
