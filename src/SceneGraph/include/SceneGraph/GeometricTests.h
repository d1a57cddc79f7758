#pragma once
// Intersection tests and angle conversions shared by ray tests, light range
// culling and the orientation helpers. All pure; angles in radians; heading
// is about z (0 along x), pitch is positive downwards.

#include "Render/BoxIntersection.h"

#include <d3dx9.h>

struct BoundingBox
{
    D3DXVECTOR3 min;
    D3DXVECTOR3 max;
};

// True when the triangle meets the box.
bool TriangleBoxIntersection(const BoundingBox& box, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2,
                             const D3DXVECTOR3& v3);
bool TriangleBoxIntersection(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXVECTOR3& v1,
                             const D3DXVECTOR3& v2, const D3DXVECTOR3& v3);
// The box is in object space under the world matrix, the centre in world
// space; the radius is measured along the object's z axis.
bool SphereIntersectsBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float radius, const D3DXMATRIX& world,
                         const D3DXVECTOR3& centre);
bool SphereIntersectsAlignedBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float radius,
                                const D3DXVECTOR3& centre);
// Either output may be null; an undefined angle comes out 0.
void DirectionToAngles(const D3DXVECTOR3& direction, float* pHeading, float* pPitch);
D3DXVECTOR3 AnglesToDirection(float heading, float pitch);
// a + the shortest signed difference to b, times t.
float LerpAngle(float a, float b, float t);
D3DXVECTOR3 InterpolateDirection(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float t);
bool IsNearZero(float x);
// The point where the segment a-b crosses the plane; false when it does not
// or runs (nearly) parallel to it.
bool IntersectSegmentPlane(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXPLANE& plane, D3DXVECTOR3* pOut);
