/*
 * Tests CylinderObstacle, which turns a scene object into an upright pillar: its radius is the y
 * half-extent of the object's box and its height is the box's z extent. Distance, inside and
 * on-course checks work in the x-y plane only. The fixture writes a one-object scene file with a
 * box mesh, loads it on a test device and looks the pillar up by name. MovePillar changes the
 * pillar's local matrix and updates the scene. Other cases check the avoid direction, how the
 * cylinder follows its object, and the factory's lookup by name together with its logged error.
 */
#include "Product/CylinderObstacle.h"

#include "Product/ObstacleFactory.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A pillar 70 wide in x, 40 in y and 100 high, standing at the origin.
class CylinderObstacleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The render device gets the test device before the scene loads, and the scene is updated
        // so the pillar's transform is current before any query.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        ScenePack::Scene file;
        AddMaterial(file, "Plain", "");
        AddBoxMesh(AddGeomObject(file, "Pillar01", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(-35, -20, 0),
                   D3DXVECTOR3(35, 20, 100), "Plain");
        m_Folder.Write("Obstacles.SSS", file);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Obstacles.SSS", nullptr));
        m_pScene->Update();
        m_pPillar = m_pScene->GetGeomObject("Pillar01");
        ASSERT_NE(m_pPillar, nullptr);
    }
    void TearDown() override
    {
        // The scene is released while the render device still holds the device it was loaded on.
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
    }

    void MovePillar(float x, float y, float z)
    {
        m_pPillar->SetLocalMatrix(Translation(x, y, z));
        m_pScene->Update();
    }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    std::unique_ptr<Scene> m_pScene;
    GeomObject* m_pPillar = nullptr;
};

void ExpectVector(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Expected directions are normalized so they compare directly with unit results.
D3DXVECTOR3 Unit(float x, float y, float z)
{
    D3DXVECTOR3 v(x, y, z);
    D3DXVec3Normalize(&v, &v);
    return v;
}
} // namespace

TEST_F(CylinderObstacleTest, SizeComesFromTheBoxYExtentAndHeight)
{
    CylinderObstacle cylinder(m_pPillar);
    EXPECT_FLOAT_EQ(cylinder.GetRadius(), 20.0f);
    EXPECT_FLOAT_EQ(cylinder.GetHeight(), 100.0f);
}

TEST_F(CylinderObstacleTest, DistanceAndInsideIgnoreHeight)
{
    CylinderObstacle cylinder(m_pPillar);
    const struct
    {
        D3DXVECTOR3 position;
        float distance;
        bool inside;
    } cases[] = {
        {D3DXVECTOR3(100, 0, 0), 80.0f, false},   {D3DXVECTOR3(100, 0, -500), 80.0f, false},
        {D3DXVECTOR3(0, 100, 900), 80.0f, false}, {D3DXVECTOR3(20, 0, 0), 0.0f, false},
        {D3DXVECTOR3(10, 0, 50), -10.0f, true},   {D3DXVECTOR3(0, 0, 0), -20.0f, true},
    };
    for (const auto& c : cases)
    {
        // The distance is the horizontal distance from the axis minus the radius of 20, so
        // (0,100,900) gives 100 - 20 = 80 whatever its z. A point at exactly 0 is on the surface
        // and does not count as inside.
        EXPECT_FLOAT_EQ(cylinder.GetDistance(c.position), c.distance) << c.position.x << ", " << c.position.z;
        EXPECT_EQ(cylinder.IsInside(c.position), c.inside) << c.position.x << ", " << c.position.z;
    }
}

TEST_F(CylinderObstacleTest, OnCourseWhenTheHeadingPointsIntoTheCylinder)
{
    CylinderObstacle cylinder(m_pPillar);
    const D3DXVECTOR3 p(100, 0, 7);
    const struct
    {
        D3DXVECTOR3 heading;
        bool onCourse;
    } cases[] = {
        {D3DXVECTOR3(-1, 0, 0), true},
        {D3DXVECTOR3(0, 1, 0), false},
        {D3DXVECTOR3(1, 0, 0), false},
        // atan(0.2) is 11.3 degrees: 10 degrees hits, 12 misses.
        {D3DXVECTOR3(-cosf(D3DXToRadian(10)), sinf(D3DXToRadian(10)), 0), true},
        {D3DXVECTOR3(-cosf(D3DXToRadian(12)), -sinf(D3DXToRadian(12)), 0), false},
        // The heading's z plays no part.
        {D3DXVECTOR3(-1, 0, 5), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cylinder.IsOnCourse(p, c.heading), c.onCourse) << c.heading.x << ", " << c.heading.y;
    // From a point on the axis, every heading counts as on course.
    EXPECT_TRUE(cylinder.IsOnCourse(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0)));
}

TEST_F(CylinderObstacleTest, AvoidDirectionTurnsAcrossTheHeadingAwayFromTheAxis)
{
    CylinderObstacle cylinder(m_pPillar);
    const D3DXVECTOR3 p(100, 0, 0);
    const struct
    {
        D3DXVECTOR3 heading;
        D3DXVECTOR3 avoid;
    } cases[] = {
        {D3DXVECTOR3(-1, 0.1f, 0), Unit(0.1f, 1, 0)},
        {D3DXVECTOR3(-1, -0.1f, 0), Unit(0.1f, -1, 0)},
        // Aimed exactly at the axis: a right angle, so the heading's left.
        {D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, -1, 0)},
        {D3DXVECTOR3(-2, 0.2f, 3), Unit(0.1f, 1, 0)},
    };
    // Each result is perpendicular to the heading in x-y, on the side the heading already leans
    // away from the axis. For example, (-1,0.1) gives (0.1,1) normalized, and their dot product is
    // -0.1 + 0.1 = 0.
    for (const auto& c : cases)
        ExpectVector(cylinder.GetAvoidDirection(p, c.heading), c.avoid);
}

TEST_F(CylinderObstacleTest, FollowsItsObjectWithFixedSize)
{
    CylinderObstacle cylinder(m_pPillar);
    ExpectVector(cylinder.GetPosition(), D3DXVECTOR3(0, 0, 0));
    MovePillar(50, 0, -30);
    // The stored point waits for the next query.
    ExpectVector(cylinder.GetPosition(), D3DXVECTOR3(0, 0, 0));
    // The query refreshes the stored point: the axis is now at x = 50, so the distance is 50 - 20
    // = 30.
    EXPECT_FLOAT_EQ(cylinder.GetDistance(D3DXVECTOR3(100, 0, 0)), 30.0f);
    ExpectVector(cylinder.GetPosition(), D3DXVECTOR3(50, 0, -30));
    EXPECT_FLOAT_EQ(cylinder.GetRadius(), 20.0f);
    EXPECT_FLOAT_EQ(cylinder.GetHeight(), 100.0f);
}

TEST_F(CylinderObstacleTest, FactoryMakesCylindersByNameAndLogsMissingNames)
{
    CObstacleFactory factory(m_pScene.get());
    std::unique_ptr<CylinderObstacle> pFound(factory.CreateCylinderObstacle("Pillar01"));
    ASSERT_NE(pFound, nullptr);
    EXPECT_FLOAT_EQ(pFound->GetRadius(), 20.0f);

    LogCapture log;
    // The free function returns null for an unknown name and logs the name it could not find.
    EXPECT_EQ(CreateCylinderObstacle(m_pScene.get(), "Pillar99"), nullptr);
    EXPECT_TRUE(log.Contains("Error trying to add null as cylinder obstacle. No object with name \"Pillar99\"\n"));
}
