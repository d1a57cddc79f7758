/*
 * Tests the occluder manager, which turns quads registered on objects into sets of
 * IOccluderManager::kOccluderPlanes planes for those quads the camera can see. The fixture hangs a
 * camera and a wall under one root. PlaceWall walks the hierarchy, updates the view and publishes
 * frustum planes, in that order, before each Update. IsBoxHidden then applies the active plane
 * sets the way a mesh does, so each test checks which boxes end up hidden.
 */
#include "SceneGraph/OccluderManager.h"

#include "SceneGraph/Camera.h"
#include "Render/GeometryHelpers.h"

#include <gtest/gtest.h>

namespace
{
// What a mesh does with the active occluders: hidden when all eight corners
// lie on the non-positive side of all five planes of one occluder.
bool IsBoxHidden(const IOccluderManager& occluders, const D3DXVECTOR3& centre, float half)
{
    for (size_t i = 0; i < occluders.GetActiveOccluderCount(); ++i)
    {
        const D3DXPLANE* planes = occluders.GetActiveOccluderPlanes(i);
        bool bHidden = true;
        for (int corner = 0; corner < 8 && bHidden; ++corner)
        {
            // Bits 0, 1 and 2 of the corner index choose -half or +half on x, y and z, giving all
            // eight corners.
            const D3DXVECTOR3 p(centre.x + (corner & 1 ? half : -half), centre.y + (corner & 2 ? half : -half),
                                centre.z + (corner & 4 ? half : -half));
            for (size_t k = 0; k < IOccluderManager::kOccluderPlanes && bHidden; ++k)
                bHidden = PlaneDotCoord(planes[k], p) <= 0.0f;
        }
        if (bHidden)
            return true;
    }
    return false;
}

// A camera at the origin looking down the negative z axis, its planes
// published as Activate does.
class OccluderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root.AttachChild(&m_Camera);
        m_Root.AttachChild(&m_Wall);
    }

    void PlaceWall(const D3DXMATRIX& local)
    {
        m_Wall.SetLocalMatrix(local);
        m_Root.UpdateHierarchy();
        m_Camera.UpdateView();
        PublishFrustumPlanes(m_Camera.UpdateFrustumPlanes());
    }

    Object m_Root{"SceneRoot"};
    Camera m_Camera{"Camera01"};
    Object m_Wall{"WallOccluder"};
    OccluderManager m_Manager;
};
}

TEST_F(OccluderManagerTest, AVisibleQuadHidesWhatLiesWhollyBehindIt)
{
    m_Manager.AddOccluder(&m_Wall, D3DXVECTOR3(-10, -10, 0), D3DXVECTOR3(10, 10, 0));
    D3DXMATRIX turned, placed;
    // Turned by pi about x, the quad shows its other face to the eye.
    D3DXMatrixRotationX(&turned, D3DX_PI);
    D3DXMatrixTranslation(&placed, 0, 0, -50);
    // Either face of the quad may look at the eye.
    for (const D3DXMATRIX& local : {placed, turned * placed})
    {
        PlaceWall(local);
        m_Manager.Update(&m_Camera);
        ASSERT_EQ(m_Manager.GetActiveOccluderCount(), 1u);
        EXPECT_TRUE(m_Manager.IsActive());
        // The quad spans plus or minus 10 at z -50, which projects to about plus or minus 19 at
        // depth 95. So a box at x 7 to 17 is still covered.
        EXPECT_TRUE(IsBoxHidden(m_Manager, D3DXVECTOR3(0, 0, -100), 5));
        EXPECT_TRUE(IsBoxHidden(m_Manager, D3DXVECTOR3(12, 0, -100), 5));
        // Across the silhouette, in front of the quad, beside it.
        EXPECT_FALSE(IsBoxHidden(m_Manager, D3DXVECTOR3(20, 0, -100), 5));
        EXPECT_FALSE(IsBoxHidden(m_Manager, D3DXVECTOR3(0, 0, -30), 5));
        EXPECT_FALSE(IsBoxHidden(m_Manager, D3DXVECTOR3(0, 40, -100), 5));
    }
}

TEST_F(OccluderManagerTest, QuadsOutsideTheFrustumGiveNoActiveOccluder)
{
    m_Manager.AddOccluder(&m_Wall, D3DXVECTOR3(-10, -10, 0), D3DXVECTOR3(10, 10, 0));
    // Behind the eye, far to the side, and at z -20000, where the frustum does not reach.
    const D3DXVECTOR3 outside[] = {D3DXVECTOR3(0, 0, 50), D3DXVECTOR3(500, 0, -50), D3DXVECTOR3(0, 0, -20000)};
    for (const D3DXVECTOR3& position : outside)
    {
        D3DXMATRIX local;
        D3DXMatrixTranslation(&local, position.x, position.y, position.z);
        PlaceWall(local);
        m_Manager.Update(&m_Camera);
        EXPECT_EQ(m_Manager.GetActiveOccluderCount(), 0u) << position.x << " " << position.z;
    }
}

TEST_F(OccluderManagerTest, DisabledOrEmptyManagersAndRemovedObjects)
{
    // The identity rotation with a translation to z -50, written out as a matrix.
    PlaceWall(D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1));
    m_Manager.Update(&m_Camera);
    // With no occluders, Update leaves the manager inactive and keeps no camera.
    EXPECT_FALSE(m_Manager.IsActive());
    EXPECT_EQ(m_Manager.GetCamera(), nullptr);

    m_Manager.AddOccluder(&m_Wall, D3DXVECTOR3(-10, -10, 0), D3DXVECTOR3(10, 10, 0));
    m_Manager.Disable();
    m_Manager.Update(&m_Camera);
    EXPECT_EQ(m_Manager.GetActiveOccluderCount(), 0u);
    m_Manager.Enable();
    m_Manager.Update(&m_Camera);
    EXPECT_EQ(m_Manager.GetActiveOccluderCount(), 1u);

    // Removing the object drops its quad and its active occluder at once.
    m_Manager.RemoveOccluder(&m_Wall);
    EXPECT_EQ(m_Manager.GetActiveOccluderCount(), 0u);
    EXPECT_TRUE(m_Manager.GetOccluders().empty());
}
