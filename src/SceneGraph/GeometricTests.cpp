/*
 * Geometric helpers for scene code: triangle–box and sphere–box overlap tests, conversion between
 * direction vectors and heading/pitch angles, shortest-way angle interpolation, and segment–plane
 * intersection. The box tests first move everything into the box's own frame and then call a
 * simpler test. The triangle test rescales the vertices so the box becomes a cube centred on the
 * origin. The sphere test carries the sphere into the box's local space before a closest-point
 * check. InterpolateDirection chains the angle helpers: direction to angles, a blend of each
 * angle, then angles back to a direction.
 */
#include "SceneGraph/GeometricTests.h"

#include <algorithm>
#include <cmath>

namespace
{
// TriangleCubeIntersection reports an overlap by returning this value.
constexpr int kInside = 0;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Maps the box onto a cube of side 1 centred on the origin: with min (0,0,0), max (2,4,2) and v
// (2,2,1), the result is (0.5, 0, 0).
D3DXVECTOR3 ToUnitCube(const D3DXVECTOR3& v, const D3DXVECTOR3& min, const D3DXVECTOR3& max)
{
    const D3DXVECTOR3 centre = (min + max) * 0.5f;
    return D3DXVECTOR3((v.x - centre.x) / (max.x - min.x), (v.y - centre.y) / (max.y - min.y),
                       (v.z - centre.z) / (max.z - min.z));
}
}

bool TriangleBoxIntersection(const BoundingBox& box, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2,
                             const D3DXVECTOR3& v3)
{
    return TriangleBoxIntersection(box.min, box.max, v1, v2, v3);
}

bool TriangleBoxIntersection(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXVECTOR3& v1,
                             const D3DXVECTOR3& v2, const D3DXVECTOR3& v3)
{
    // All three vertices must go through the same mapping, so the triangle keeps its shape
    // relative to the box.
    return TriangleCubeIntersection(ToUnitCube(v1, min, max), ToUnitCube(v2, min, max), ToUnitCube(v3, min, max)) ==
           kInside;
}

bool SphereIntersectsBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float radius, const D3DXMATRIX& world,
                         const D3DXVECTOR3& centre)
{
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &world);
    // Offsets the centre by the radius along z. Both points are then carried into box space, and
    // the distance between them gives the radius at local scale.
    const D3DXVECTOR3 rim = centre + radius * D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    D3DXVECTOR3 localCentre, localRim;
    D3DXVec3TransformCoord(&localCentre, &centre, &inverse);
    D3DXVec3TransformCoord(&localRim, &rim, &inverse);
    const D3DXVECTOR3 span = localRim - localCentre;
    return SphereIntersectsAlignedBox(min, max, D3DXVec3Length(&span), localCentre);
}

bool SphereIntersectsAlignedBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float radius, const D3DXVECTOR3& centre)
{
    float d = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Adds the squared gap on each axis where the centre lies outside the slab. With min
        // (0,0,0), max (1,1,1) and centre (2,0.5,3), d = 1 + 4 = 5. A centre inside the box adds
        // nothing, so d = 0.
        if (centre[axis] < min[axis])
            d += (centre[axis] - min[axis]) * (centre[axis] - min[axis]);
        else if (centre[axis] > max[axis])
            d += (centre[axis] - max[axis]) * (centre[axis] - max[axis]);
    }
    return d <= radius * radius;
}

void DirectionToAngles(const D3DXVECTOR3& direction, float* pHeading, float* pPitch)
{
    if (pHeading)
    {
        // The heading is the angle in the x-y plane. asinf only covers -pi/2..pi/2, so a negative
        // x is mirrored with pi - h: (-1,0,0) gives pi. A vertical direction divides 0 by 0, which
        // gives NaN and a heading of 0.
        const float h = asinf(direction.y / sqrtf(direction.x * direction.x + direction.y * direction.y));
        if (std::isnan(h))
            *pHeading = 0.0f;
        else
            *pHeading = direction.x < 0.0f ? kPi - h : h;
    }
    if (pPitch)
    {
        // The sign matches AnglesToDirection, where the pitch rotation sends x to z = -sin(pitch).
        // For a unit vector, the two functions undo each other.
        const float p = -asinf(direction.z);
        *pPitch = std::isnan(p) ? 0.0f : p;
    }
}

D3DXVECTOR3 AnglesToDirection(float heading, float pitch)
{
    D3DXMATRIX pitchRotation, headingRotation, rotation;
    // The matrices use D3DX row vectors, so x turns by pitch about Y first and then by heading
    // about Z. This gives (cos p cos h, cos p sin h, -sin p).
    D3DXMatrixRotationY(&pitchRotation, pitch);
    D3DXMatrixRotationZ(&headingRotation, heading);
    D3DXMatrixMultiply(&rotation, &pitchRotation, &headingRotation);
    const D3DXVECTOR3 x(1.0f, 0.0f, 0.0f);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &x, &rotation);
    return out;
}

float LerpAngle(float a, float b, float t)
{
    float diff = b - a;
    // Goes the short way round. With a = 3 and b = -3, diff = -6 becomes 2pi - 6 ≈ 0.28, so at t =
    // 1 the result is ≈ 3.28 rather than -3. The result is not wrapped back into a range.
    if (fabsf(diff) > kPi)
        diff = diff < 0.0f ? kTwoPi - fabsf(diff) : -(kTwoPi - fabsf(diff));
    return a + diff * t;
}

D3DXVECTOR3 InterpolateDirection(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t)
{
    D3DXVECTOR3 na, nb;
    // Inputs are normalised first because DirectionToAngles reads z straight into asinf.
    D3DXVec3Normalize(&na, &a);
    D3DXVec3Normalize(&nb, &b);
    float headingA, pitchA, headingB, pitchB;
    DirectionToAngles(na, &headingA, &pitchA);
    DirectionToAngles(nb, &headingB, &pitchB);
    return AnglesToDirection(LerpAngle(headingA, headingB, t), LerpAngle(pitchA, pitchB, t));
}

bool IsNearZero(float x)
{
    // Open interval: exactly ±1e-5 counts as not near zero.
    return x > -1e-5f && x < 1e-5f;
}

bool IntersectSegmentPlane(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXPLANE& plane, D3DXVECTOR3* pOut)
{
    const D3DXVECTOR3 normal(plane.a, plane.b, plane.c);
    const D3DXVECTOR3 span = a - b;
    // A denominator near zero means the segment runs parallel to the plane, so there is no single
    // crossing point.
    const float den = D3DXVec3Dot(&normal, &span);
    if (fabsf(den) <= 1.1920929e-7f)
        return false;
    // t is the plane value at a, divided by its change along the segment, so a - span*t = a +
    // (b-a)t lies on the plane. t from 0 to 1 keeps the point between a and b. pOut is written
    // only on success.
    const float t = (D3DXVec3Dot(&normal, &a) + plane.d) / den;
    if (t < 0.0f || t > 1.0f)
        return false;
    *pOut = a - span * t;
    return true;
}
