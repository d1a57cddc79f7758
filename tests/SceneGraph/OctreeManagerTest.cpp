/*
 * Tests the octree built over a scene's static objects. The fixture writes a scene file with three
 * boxes, loads it through Scene on a test device, and reaches the tree through the scene's
 * manager. The tests cover where entries land at each type and depth, how published frustum planes
 * cull whole boxes and restore them, and how invalidating or excluding an object keeps it out of
 * the tree. The scene is released before the device is unhooked.
 */
#include "SceneGraph/OctreeManager.h"

#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Boxes in a world from (-100, -100, -100) to (100, 100, 100): one in the
// low corner, one in the high corner, one across the centre.
class OctreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        ScenePack::Scene file;
        AddBoxMesh(AddGeomObject(file, "Low", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(-100, -100, -100),
                   D3DXVECTOR3(-60, -60, -60), "");
        AddBoxMesh(AddGeomObject(file, "High", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(60, 60, 60),
                   D3DXVECTOR3(100, 100, 100), "");
        AddBoxMesh(AddGeomObject(file, "Middle", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(-10, -10, -10),
                   D3DXVECTOR3(10, 10, 10), "");
        // Written to the test folder and loaded back through the normal scene loader.
        m_Folder.Write("Static.SSS", file);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Static.SSS", nullptr));
    }
    void TearDown() override
    {
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
    }

    GeomObject* Get(const char* name) { return m_pScene->GetGeomObject(name); }
    COctreeManager& Octree() { return m_pScene->GetOctreeManager(); }

    // Five planes everything is in front of, and one that keeps x < 0.
    static void PublishLeftHalf()
    {
        D3DXPLANE planes[FRUSTUM_PLANES];
        for (D3DXPLANE& plane : planes)
            plane = D3DXPLANE(0, 0, 0, 1);
        planes[FRUSTUM_LEFT] = D3DXPLANE(-1, 0, 0, 0);
        PublishFrustumPlanes(planes);
    }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    std::unique_ptr<Scene> m_pScene;
};
}

TEST_F(OctreeTest, ObjectsLandInTheSmallestBoxThatHoldsThem)
{
    // Depth 1 gives the root eight children and no deeper levels.
    m_pScene->BuildOctree(OctreeNode::TREE_OCTREE, 1);
    const OctreeNode& root = Octree().GetRoot();
    // The root lists all three entries. Middle straddles the centre, so no child holds it.
    EXPECT_EQ(root.GetEntries().size(), 3u);
    ASSERT_EQ(root.GetChildren().size(), 8u);
    // Corner 1 is the world's maximum corner.
    EXPECT_EQ(root.GetCorners()[1], D3DXVECTOR3(100, 100, 100));
    // Child 1 is the high corner, child 6 the low one.
    ASSERT_EQ(root.GetChildren()[1]->GetEntries().size(), 1u);
    EXPECT_EQ(root.GetChildren()[1]->GetEntries()[0]->pObject, Get("High"));
    ASSERT_EQ(root.GetChildren()[6]->GetEntries().size(), 1u);
    EXPECT_EQ(root.GetChildren()[6]->GetEntries()[0]->pObject, Get("Low"));
    EXPECT_EQ(root.GetChildren()[6]->GetBoxMin(), D3DXVECTOR3(-100, -100, -100));
    EXPECT_EQ(root.GetChildren()[6]->GetBoxMax(), D3DXVECTOR3(0, 0, 0));
    for (const auto& pChild : root.GetChildren())
        EXPECT_TRUE(pChild->GetChildren().empty());
    // Building marks each entered object static and links it to this manager.
    EXPECT_TRUE(Get("Low")->IsStatic());
    EXPECT_EQ(Get("Low")->GetOctreeManager(), &Octree());
}

TEST_F(OctreeTest, TreeTypesAndDepths)
{
    struct Case
    {
        int type, depth;
        size_t children;
    };
    // Collected once; each case then rebuilds over the same objects.
    Octree().CollectStaticObjects();
    // Type 3 is neither named type and gives no children; depth 0 leaves the root a leaf.
    for (const Case& c : {Case{OctreeNode::TREE_QUADTREE, 1, 4}, Case{3, 2, 0}, Case{OctreeNode::TREE_OCTREE, 0, 0}})
    {
        Octree().Build(c.type, c.depth);
        const OctreeNode& root = Octree().GetRoot();
        ASSERT_EQ(root.GetChildren().size(), c.children) << c.type << " " << c.depth;
        if (c.type == OctreeNode::TREE_QUADTREE)
        {
            // Only x and y are split.
            EXPECT_EQ(root.GetChildren()[2]->GetBoxMin(), D3DXVECTOR3(-100, -100, -100));
            // The quadtree child keeps the full z range of -100 to 100.
            EXPECT_EQ(root.GetChildren()[2]->GetBoxMax(), D3DXVECTOR3(0, 0, 100));
        }
    }
}

TEST_F(OctreeTest, VisibilityCullsWholeBoxesAndKeepsStraddlersWhilePartlyVisible)
{
    // Without entries nothing is culled.
    PublishLeftHalf();
    Octree().Update();
    EXPECT_EQ(Octree().GetCulledCount(), 0);

    m_pScene->BuildOctree(OctreeNode::TREE_OCTREE, 1);
    PublishLeftHalf();
    Octree().Update();
    // High's box is x 60 to 100, all beyond x 0, so it is culled. Low lies wholly within x <= 0,
    // and Middle straddles 0, so both stay.
    EXPECT_TRUE(Get("High")->IsCulledByOctree());
    EXPECT_FALSE(Get("Low")->IsCulledByOctree());
    EXPECT_FALSE(Get("Middle")->IsCulledByOctree());
    EXPECT_EQ(Octree().GetCulledCount(), 1);
    EXPECT_FALSE(Octree().GetRoot().GetChildren()[1]->IsVisible());

    // The view turns back to take in part of its box (x < 80): culled once
    // is not culled for good.
    D3DXPLANE planes[FRUSTUM_PLANES];
    for (D3DXPLANE& plane : planes)
        plane = D3DXPLANE(0, 0, 0, 1);
    // Now x <= 80 is kept: High's box of 60 to 100 is partly inside, so its node turns visible and
    // High is drawn.
    planes[FRUSTUM_LEFT] = D3DXPLANE(-1, 0, 0, 80);
    PublishFrustumPlanes(planes);
    Octree().Update();
    EXPECT_TRUE(Octree().GetRoot().GetChildren()[1]->IsVisible());
    EXPECT_FALSE(Get("High")->IsCulledByOctree());
    EXPECT_EQ(Octree().GetCulledCount(), 0);
    PublishLeftHalf();
    Octree().Update();
    EXPECT_TRUE(Get("High")->IsCulledByOctree());

    // Switching off un-culls.
    Octree().SetEnabled(false);
    EXPECT_EQ(Octree().GetCulledCount(), 0);
    Octree().Update();
    EXPECT_EQ(Octree().GetCulledCount(), 0);
    Octree().SetEnabled(true);

    // A moved object leaves every node and is drawn again.
    Octree().Update();
    Get("High")->Invalidate();
    EXPECT_FALSE(Get("High")->IsCulledByOctree());
    EXPECT_FALSE(Get("High")->IsStatic());
    // Invalidate removes High's entry, dropping the count from 3 to 2 and emptying the high child.
    EXPECT_EQ(Octree().GetEntryCount(), 2u);
    EXPECT_TRUE(Octree().GetRoot().GetChildren()[1]->GetEntries().empty());
    EXPECT_EQ(Octree().GetRoot().GetEntries().size(), 2u);
}

TEST_F(OctreeTest, ExcludedObjectsStayOutAndUnknownNamesAreLogged)
{
    LogCapture log;
    Octree().AddExcludedStaticObject("Nowhere");
    EXPECT_TRUE(log.Contains("Error at function COctreeManager::AddExcludedStaticObject no object with name Nowhere\n"))
        << log.Text();
    Octree().AddExcludedStaticObject("Middle");
    // Excluded before building, Middle is neither entered nor marked static.
    m_pScene->BuildOctree(OctreeNode::TREE_OCTREE, 2);
    EXPECT_EQ(Octree().GetEntryCount(), 2u);
    EXPECT_FALSE(Get("Middle")->IsStatic());

    Octree().LogStaticObjects();
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 5u);
    // The last five lines are a banner, the count, High then Low numbered from 1, and a closing
    // banner.
    const std::vector<std::string> last(lines.end() - 5, lines.end());
    EXPECT_EQ(last, (std::vector<std::string>{std::string(50, '='), "= Scene static objects (2)",
                                              "(   1) Static object: \"High\"", "(   2) Static object: \"Low\"",
                                              std::string(50, '=')}));
}
