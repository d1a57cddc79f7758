/*
 * Checks the free geometric helpers against hand-built cases: triangles against the unit cube and
 * a box, rays and spheres against boxes, conversion between directions and heading/pitch angles,
 * shortest-way angle interpolation, and segments against a plane.
 */
#include "SceneGraph/GeometricTests.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using V = D3DXVECTOR3;
constexpr float kPi = 3.1415927f;
}

TEST(GeometricTests, TriangleAgainstTheUnitCube)
{
    struct Case
    {
        const char* what;
        V v1, v2, v3;
        int expected;
    };
    // An expected 0 means the triangle meets the cube and 1 means it lies outside. The "beyond one
    // face" triangle lies wholly in the plane x = 0.6 and still counts as outside, so the cube
    // stops short of 0.6.
    const Case cases[] = {
        {"wholly inside", V(0.1f, 0.1f, 0.1f), V(0.2f, 0.1f, 0.1f), V(0.1f, 0.2f, 0.1f), 0},
        {"crossing a face", V(0.0f, 0.0f, 0.0f), V(2.0f, 0.0f, 0.0f), V(0.0f, 0.1f, 2.0f), 0},
        {"an edge through a face only", V(2.0f, 0.0f, 0.0f), V(-2.0f, 0.1f, 0.0f), V(-2.0f, 0.2f, 0.0f), 0},
        {"past a corner, outside every bevel", V(1.0f, 1.0f, 0.0f), V(1.0f, 0.0f, 1.0f), V(0.0f, 1.0f, 1.0f), 1},
        {"beyond one face", V(0.6f, -1.0f, -1.0f), V(0.6f, 1.0f, -1.0f), V(0.6f, 0.0f, 1.0f), 1},
        {"large, through the interior", V(-10.0f, -10.0f, 0.0f), V(10.0f, -10.0f, 0.0f), V(0.0f, 10.0f, 0.0f), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriangleCubeIntersection(c.v1, c.v2, c.v3), c.expected) << c.what;

    // The box form maps the box onto the unit cube.
    const BoundingBox box = {V(10.0f, 10.0f, 10.0f), V(14.0f, 12.0f, 20.0f)};
    // The box spans x 10..14, y 10..12 and z 10..20. This triangle sits at y = 11 with x in
    // 11..13, and its z runs from 0 to 30, so it cuts through the box.
    EXPECT_TRUE(TriangleBoxIntersection(box, V(11, 11, 0), V(13, 11, 0), V(12, 11, 30)));
    // This is the min/max overload. The triangle's x runs from 15 to 17, which is past the box's
    // maximum x of 14.
    EXPECT_FALSE(TriangleBoxIntersection(box.min, box.max, V(15, 11, 0), V(17, 11, 0), V(16, 11, 30)));
}

TEST(GeometricTests, RayAgainstBox)
{
    struct Case
    {
        const char* what;
        V origin, direction;
        bool expected;
    };
    const V min(-1, -1, -1), max(1, 1, 1);
    // For "passing beside", the ray reaches x = -1 at y = 4, which is outside the y slab. A ray
    // whose origin is inside the box counts as a hit whatever its direction.
    const Case cases[] = {
        {"towards the box", V(-5, 0, 0), V(1, 0, 0), true},
        {"away from the box", V(-5, 0, 0), V(-1, 0, 0), false},
        {"parallel inside the slab", V(-5, 0.5f, 0.5f), V(1, 0, 0), true},
        {"parallel outside the slab", V(-5, 2, 0), V(1, 0, 0), false},
        {"starting inside", V(0, 0, 0), V(0, -1, 0), true},
        {"passing beside", V(-5, 0, 0), V(1, 1, 0), false},
        {"diagonal hit", V(-5, -5, -5), V(1, 1, 1), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RayIntersectsBox(min, max, c.origin, c.direction), c.expected) << c.what;
}

TEST(GeometricTests, SphereAgainstBox)
{
    const V min(0, 0, 0), max(2, 2, 2);
    D3DXMATRIX identity, placed, scaled;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixTranslation(&placed, 10, 0, 0);
    D3DXMatrixScaling(&scaled, 2, 2, 2);

    // Radius 0: only a centre inside the box, faces included.
    EXPECT_TRUE(SphereIntersectsBox(min, max, 0.0f, identity, V(1, 1, 1)));
    // A centre exactly on the face x = 2 still counts as inside.
    EXPECT_TRUE(SphereIntersectsBox(min, max, 0.0f, identity, V(2, 1, 1)));
    EXPECT_FALSE(SphereIntersectsBox(min, max, 0.0f, identity, V(2.01f, 1, 1)));
    // The box is placed by the world matrix.
    EXPECT_TRUE(SphereIntersectsBox(min, max, 1.0f, placed, V(9.5f, 1, 1)));
    EXPECT_FALSE(SphereIntersectsBox(min, max, 1.0f, identity, V(9.5f, 1, 1)));
    // A scaled box: the radius shrinks in object space with the scale.
    EXPECT_TRUE(SphereIntersectsBox(min, max, 1.9f, scaled, V(5.8f, 2, 2)));
    EXPECT_FALSE(SphereIntersectsBox(min, max, 1.7f, scaled, V(5.8f, 2, 2)));
    // The centre is exactly 1 from the face x = 2, so touching counts. On the next line the
    // distance to the edge is sqrt(2), which is more than 1.
    EXPECT_TRUE(SphereIntersectsAlignedBox(min, max, 1.0f, V(3, 2, 2)));
    EXPECT_FALSE(SphereIntersectsAlignedBox(min, max, 1.0f, V(3, 3, 2)));
}

TEST(GeometricTests, DirectionsAndAngles)
{
    // Both outputs start at 1, so a result of 0 shows the value was actually written.
    float heading = 1.0f, pitch = 1.0f;
    // Straight up along +z gives a pitch of -pi/2. Heading is measured in the xy plane: -x gives
    // pi and -y gives -pi/2. A null pitch pointer is accepted.
    DirectionToAngles(V(0, 0, 1), &heading, &pitch);
    EXPECT_EQ(heading, 0.0f);
    EXPECT_FLOAT_EQ(pitch, -kPi / 2);
    DirectionToAngles(V(-1, 0, 0), &heading, nullptr);
    EXPECT_FLOAT_EQ(heading, kPi);
    DirectionToAngles(V(0, -1, 0), &heading, nullptr);
    EXPECT_FLOAT_EQ(heading, -kPi / 2);

    // Back and forth for directions in every quadrant.
    const V directions[] = {V(1, 2, 0.5f), V(-3, 1, -0.2f), V(-1, -1, 0.7f), V(2, -5, 0)};
    for (V d : directions)
    {
        // The round trip is compared with a unit vector, so each direction is normalised first.
        D3DXVec3Normalize(&d, &d);
        DirectionToAngles(d, &heading, &pitch);
        const V back = AnglesToDirection(heading, pitch);
        EXPECT_NEAR(back.x, d.x, 1e-5f);
        EXPECT_NEAR(back.y, d.y, 1e-5f);
        EXPECT_NEAR(back.z, d.z, 1e-5f);
    }
}

TEST(GeometricTests, AnglesInterpolateTheShortWay)
{
    // From 3 to -3 through pi, not through 0.
    EXPECT_NEAR(LerpAngle(3.0f, -3.0f, 0.5f), 3.0f + (2 * kPi - 6.0f) * 0.5f, 1e-5f);
    EXPECT_NEAR(LerpAngle(-3.0f, 3.0f, 0.5f), -3.0f - (2 * kPi - 6.0f) * 0.5f, 1e-5f);
    // When the angles are close, this is a plain lerp: 0.5 + 0.25 × 1 = 0.75.
    EXPECT_FLOAT_EQ(LerpAngle(0.5f, 1.5f, 0.25f), 0.75f);

    // Inputs of different lengths still give the unit vector halfway between them.
    const V between = InterpolateDirection(V(2, 0, 0), V(0, 3, 0), 0.5f);
    EXPECT_NEAR(between.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(between.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(between.z, 0.0f, 1e-5f);

    // The bound lies between 9e-6 and 1e-5 in magnitude, and -1e-5 is not near zero.
    EXPECT_TRUE(IsNearZero(9e-6f));
    EXPECT_FALSE(IsNearZero(-1e-5f));
}

TEST(GeometricTests, SegmentAgainstPlane)
{
    const D3DXPLANE ground(0, 0, 1, -2); // z = 2
    V hit;
    // The segment crosses z = 2 halfway along, at (1, 1, 2).
    ASSERT_TRUE(IntersectSegmentPlane(V(1, 1, 0), V(1, 1, 4), ground, &hit));
    EXPECT_NEAR(hit.x, 1.0f, 1e-6f);
    EXPECT_NEAR(hit.z, 2.0f, 1e-6f);
    // Both ends are above the plane. On the next line the segment lies parallel to it at z = 1,
    // and neither case hits.
    EXPECT_FALSE(IntersectSegmentPlane(V(0, 0, 3), V(0, 0, 4), ground, &hit));
    EXPECT_FALSE(IntersectSegmentPlane(V(0, 0, 1), V(5, 0, 1), ground, &hit));
}
