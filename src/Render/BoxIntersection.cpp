/*
 * Tests triangles and rays against boxes. TriangleCubeIntersection knows only the cube of side 1
 * centred on the origin, so a triangle tested against any other box must first be moved and scaled
 * into that space; it answers 0 for a hit and 1 for a miss. It packs face, edge and corner
 * outcodes of each vertex into one long, so a single AND rejects a triangle lying wholly beyond
 * one plane. Only then does it try edges against faces and the cube's diagonals against the
 * triangle. RayIntersectsBox is a separate slab test on an axis-aligned box given by two corners.
 */
#include "Render/BoxIntersection.h"

#include <algorithm>
#include <cmath>

namespace
{
// The published triangle-cube test against the cube of half side 0.5.
constexpr int kInside = 0;
// kOutside is the miss answer; kInside being 0 lets an empty outcode stand for inside, so every
// test here returns 0 for a hit.
constexpr int kOutside = 1;
constexpr float kEps = 1e-4f;
constexpr float kFloatMax = 3.4028235e38f;

// Six bits, one per face plane the point lies beyond. For example, (0.7, 0, -0.6) gives 0x01 |
// 0x20 = 0x21, and 0 means inside or on the cube.
long FacePlane(const D3DXVECTOR3& p)
{
    long outcode = 0;
    if (p.x > 0.5f)
        outcode |= 0x01;
    if (p.x < -0.5f)
        outcode |= 0x02;
    if (p.y > 0.5f)
        outcode |= 0x04;
    if (p.y < -0.5f)
        outcode |= 0x08;
    if (p.z > 0.5f)
        outcode |= 0x10;
    if (p.z < -0.5f)
        outcode |= 0x20;
    return outcode;
}

// Twelve bits for the planes through the cube's edges. For example, (0.9, 0.3, 0) is beyond only
// the +x face and (0.3, 0.9, 0) only the +y face, so their face codes share no bit; both have x +
// y = 1.2 > 1, though, so they share 0x001 here.
long Bevel2D(const D3DXVECTOR3& p)
{
    long outcode = 0;
    if (p.x + p.y > 1.0f)
        outcode |= 0x001;
    if (p.x - p.y > 1.0f)
        outcode |= 0x002;
    if (-p.x + p.y > 1.0f)
        outcode |= 0x004;
    if (-p.x - p.y > 1.0f)
        outcode |= 0x008;
    if (p.x + p.z > 1.0f)
        outcode |= 0x010;
    if (p.x - p.z > 1.0f)
        outcode |= 0x020;
    if (-p.x + p.z > 1.0f)
        outcode |= 0x040;
    if (-p.x - p.z > 1.0f)
        outcode |= 0x080;
    if (p.y + p.z > 1.0f)
        outcode |= 0x100;
    if (p.y - p.z > 1.0f)
        outcode |= 0x200;
    if (-p.y + p.z > 1.0f)
        outcode |= 0x400;
    if (-p.y - p.z > 1.0f)
        outcode |= 0x800;
    return outcode;
}

// Eight bits for the planes that cut off the corners, x ± y ± z > 1.5. The corner (0.5, 0.5, 0.5)
// sums to exactly 1.5 and leaves them unset.
long Bevel3D(const D3DXVECTOR3& p)
{
    long outcode = 0;
    if (p.x + p.y + p.z > 1.5f)
        outcode |= 0x01;
    if (p.x + p.y - p.z > 1.5f)
        outcode |= 0x02;
    if (p.x - p.y + p.z > 1.5f)
        outcode |= 0x04;
    if (p.x - p.y - p.z > 1.5f)
        outcode |= 0x08;
    if (-p.x + p.y + p.z > 1.5f)
        outcode |= 0x10;
    if (-p.x + p.y - p.z > 1.5f)
        outcode |= 0x20;
    if (-p.x - p.y + p.z > 1.5f)
        outcode |= 0x40;
    if (-p.x - p.y - p.z > 1.5f)
        outcode |= 0x80;
    return outcode;
}

// Finds the point at fraction alpha from p1 to p2. The mask drops the bit of the plane being
// crossed, so rounding on that plane cannot reject the crossing; 0 means the point falls within
// the face.
long CheckPoint(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float alpha, long mask)
{
    const D3DXVECTOR3 point = p1 + alpha * (p2 - p1);
    return FacePlane(point) & mask;
}

// The segment against the face planes its end points' outcodes span.
int CheckLine(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, long outcodeDiff)
{
    // Each test runs only when exactly one endpoint lies beyond that face plane, since the caller
    // passes endpoints that share no outcode bit; the divisor is therefore never zero. Bits above
    // 0x20 in outcodeDiff are ignored.
    if ((0x01 & outcodeDiff) && CheckPoint(p1, p2, (0.5f - p1.x) / (p2.x - p1.x), 0x3e) == kInside)
        return kInside;
    if ((0x02 & outcodeDiff) && CheckPoint(p1, p2, (-0.5f - p1.x) / (p2.x - p1.x), 0x3d) == kInside)
        return kInside;
    if ((0x04 & outcodeDiff) && CheckPoint(p1, p2, (0.5f - p1.y) / (p2.y - p1.y), 0x3b) == kInside)
        return kInside;
    if ((0x08 & outcodeDiff) && CheckPoint(p1, p2, (-0.5f - p1.y) / (p2.y - p1.y), 0x37) == kInside)
        return kInside;
    if ((0x10 & outcodeDiff) && CheckPoint(p1, p2, (0.5f - p1.z) / (p2.z - p1.z), 0x2f) == kInside)
        return kInside;
    if ((0x20 & outcodeDiff) && CheckPoint(p1, p2, (-0.5f - p1.z) / (p2.z - p1.z), 0x1f) == kInside)
        return kInside;
    return kOutside;
}

// Per axis, one bit is set for a value at or below kEps and one for a value at or above -kEps. A
// near-zero component sets both bits, so it agrees with either sign.
long Sign3(const D3DXVECTOR3& a)
{
    return (a.x < kEps ? 4 : 0) | (a.x > -kEps ? 32 : 0) | (a.y < kEps ? 2 : 0) | (a.y > -kEps ? 16 : 0) |
           (a.z < kEps ? 1 : 0) | (a.z > -kEps ? 8 : 0);
}

// After a bounding-box rejection, the three edge-by-vertex cross products of a point in the
// triangle's plane all point the same way only when the point is inside. ANDing their sign bits
// leaves a common bit only then, with near-zero components tolerated.
int PointTriangleIntersection(const D3DXVECTOR3& p, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2, const D3DXVECTOR3& v3)
{
    if (p.x > std::max({v1.x, v2.x, v3.x}) || p.y > std::max({v1.y, v2.y, v3.y}) ||
        p.z > std::max({v1.z, v2.z, v3.z}) || p.x < std::min({v1.x, v2.x, v3.x}) ||
        p.y < std::min({v1.y, v2.y, v3.y}) || p.z < std::min({v1.z, v2.z, v3.z}))
        return kOutside;
    D3DXVECTOR3 cross12, cross23, cross31;
    const D3DXVECTOR3 edge12 = v1 - v2, to1 = v1 - p;
    const D3DXVECTOR3 edge23 = v2 - v3, to2 = v2 - p;
    const D3DXVECTOR3 edge31 = v3 - v1, to3 = v3 - p;
    D3DXVec3Cross(&cross12, &edge12, &to1);
    D3DXVec3Cross(&cross23, &edge23, &to2);
    D3DXVec3Cross(&cross31, &edge31, &to3);
    return (Sign3(cross12) & Sign3(cross23) & Sign3(cross31)) == 0 ? kOutside : kInside;
}
}

// Any vertex inside the cube is an immediate hit; otherwise the outcodes are compared in stages of
// growing cost.
int TriangleCubeIntersection(const D3DXVECTOR3& v1, const D3DXVECTOR3& v2, const D3DXVECTOR3& v3)
{
    long test1 = FacePlane(v1);
    if (test1 == kInside)
        return kInside;
    long test2 = FacePlane(v2);
    if (test2 == kInside)
        return kInside;
    long test3 = FacePlane(v3);
    if (test3 == kInside)
        return kInside;
    // When all three vertices lie beyond one face plane, the triangle cannot reach the cube.
    if (test1 & test2 & test3)
        return kOutside;
    // Edge bits move to 8-19 and corner bits to 24-31, so all three sets share one long and the
    // next ANDs test them together.
    test1 |= Bevel2D(v1) << 8;
    test2 |= Bevel2D(v2) << 8;
    test3 |= Bevel2D(v3) << 8;
    if (test1 & test2 & test3)
        return kOutside;
    test1 |= Bevel3D(v1) << 24;
    test2 |= Bevel3D(v2) << 24;
    test3 |= Bevel3D(v3) << 24;
    if (test1 & test2 & test3)
        return kOutside;
    // An edge whose endpoints share any outside plane cannot cross the cube, so only the other
    // edges are clipped against the faces.
    if ((test1 & test2) == 0 && CheckLine(v1, v2, test1 | test2) == kInside)
        return kInside;
    if ((test1 & test3) == 0 && CheckLine(v1, v3, test1 | test3) == kInside)
        return kInside;
    if ((test2 & test3) == 0 && CheckLine(v2, v3, test2 | test3) == kInside)
        return kInside;

    // A large triangle through the interior: hit the cube's four diagonals.
    D3DXVECTOR3 normal;
    // The triangle's plane is normal·x = d, and a diagonal meets it at t = d / (normal·diagonal).
    // Each diagonal component is ±1, so that point is inside the cube exactly when |t| ≤ 0.5.
    // Diagonals nearly parallel to the plane are skipped.
    const D3DXVECTOR3 edge12 = v1 - v2, edge13 = v1 - v3;
    D3DXVec3Cross(&normal, &edge12, &edge13);
    const float d = D3DXVec3Dot(&normal, &v1);
    const D3DXVECTOR3 diagonals[4] = {D3DXVECTOR3(1.0f, 1.0f, 1.0f), D3DXVECTOR3(1.0f, 1.0f, -1.0f),
                                      D3DXVECTOR3(1.0f, -1.0f, 1.0f), D3DXVECTOR3(1.0f, -1.0f, -1.0f)};
    for (const D3DXVECTOR3& diagonal : diagonals)
    {
        const float denom = D3DXVec3Dot(&normal, &diagonal);
        if (fabsf(denom) <= kEps)
            continue;
        const float t = d / denom;
        if (fabsf(t) <= 0.5f && PointTriangleIntersection(diagonal * t, v1, v2, v3) == kInside)
            return kInside;
    }
    return kOutside;
}

// Each axis narrows [tmin, tmax] to the t where origin + t·direction lies between min and max; t
// is measured in lengths of direction, which need not be 1. Boxes only behind the origin fail and
// an origin inside passes. For example, origin (-2,0,0), direction (1,0,0) and a box from -1 to 1
// give t from 1 to 3 on x; y and z run parallel inside, so the result is true.
bool RayIntersectsBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXVECTOR3& origin,
                      const D3DXVECTOR3& direction)
{
    float tmin = -kFloatMax, tmax = kFloatMax;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = origin[axis], d = direction[axis], lo = min[axis], hi = max[axis];
        // This axis cannot narrow t when the ray runs parallel to it, so the origin must already
        // lie within that slab.
        if (fabsf(d) < 1e-5f)
        {
            if (o < lo || o > hi)
                return false;
            continue;
        }
        // An origin outside the slab and moving away can never reach it at any t.
        if ((o < lo && d < 0.0f) || (o > hi && d > 0.0f))
            return false;
        float t1 = (lo - o) / d, t2 = (hi - o) / d;
        if (t1 > t2)
            std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax || tmax < 0.0f)
            return false;
    }
    return true;
}
