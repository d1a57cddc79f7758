#include "Scripting/Unit.h"

#include "Render/GeometryHelpers.h"
#include "TestSupport/LogCapture.h"

#include "UnitField.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using UnitTest = UnitField;
} // namespace

TEST_F(UnitTest, AUnitWithoutASurfaceIsRefused)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    LogCapture log;
    EXPECT_FALSE(pUnit->SetSurface(nullptr));
    EXPECT_TRUE(log.Contains("Error while adding unit. No walkable surface for unit \"Unit0\".\n")) << log.Text();
    EXPECT_EQ(pUnit->GetSurface(), &m_Surface);
    // The mean cell size of the surface it kept.
    EXPECT_EQ(pUnit->GetZPosChangeSpeed(), 2.0f);
}

TEST_F(UnitTest, CullingHidesAUnitOutsideTheViewUntilItIsSwitchedOff)
{
    D3DXPLANE saved[FRUSTUM_PLANES];
    std::copy(GetFrustumPlanes(), GetFrustumPlanes() + FRUSTUM_PLANES, saved);
    D3DXPLANE planes[FRUSTUM_PLANES];
    std::fill(planes, planes + FRUSTUM_PLANES, D3DXPLANE(0, 0, 0, 1));
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    GeomObject* pBody = pUnit->GetGeomObject();
    pUnit->SetUsageFrustumCulling(true);
    m_pScene->Update();
    // The box (2 x 2, turned by the heading) reaches between 1 and 1.42
    // beyond the dummy in x.
    const float x = pUnit->GetRootDummy()->GetWorldMatrix()._41;
    const struct
    {
        const char* name;
        // The left plane; everything else lets every point through.
        D3DXPLANE left;
        bool bInside;
    } cases[] = {
        {"all corners behind the left plane", D3DXPLANE(1, 0, 0, -1000), false},
        {"some corners in front of it", D3DXPLANE(1, 0, 0, -x - 0.5f), true},
        {"all corners just behind it", D3DXPLANE(1, 0, 0, -x - 1.5f), false},
    };
    for (const auto& c : cases)
    {
        planes[FRUSTUM_LEFT] = c.left;
        PublishFrustumPlanes(planes);
        pUnit->Update(nullptr);
        EXPECT_EQ(pUnit->LyingInFrustum(), c.bInside) << c.name;
        EXPECT_EQ(pBody->IsVisible(), c.bInside) << c.name;
    }
    // Off: shown again though still outside, and tested afresh.
    pUnit->SetUsageFrustumCulling(false);
    EXPECT_TRUE(pBody->IsVisible());
    EXPECT_FALSE(pUnit->LyingInFrustum());
    PublishFrustumPlanes(saved);
}

TEST_F(UnitTest, AStaticRootDummyStillFollowsItsUnit)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    m_pScene->Update();
    // As the octree marks objects that stood still.
    pUnit->GetRootDummy()->SetStatic(true);
    pUnit->ForceSetPosition(D3DXVECTOR3(30, 40, 0));
    m_pScene->Update();
    EXPECT_EQ(pUnit->GetRootDummy()->GetWorldPosition(), D3DXVECTOR3(30, 40, 0));
    EXPECT_EQ(pUnit->GetGeomObject()->GetWorldPosition(), D3DXVECTOR3(30, 40, 0));
}
