/*
 * Tests a ray against one triangle with a determinant and barycentric check. Sorts 16-bit index
 * triangles in place by their mean vertex distance from an eye point.
 */
#include "Graphics/TriangleQueries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace
{
// Determinants this close to zero count as no hit.
constexpr double kParallel = 1.1920928955078125e-7;
// Multiplying by this averages the three vertex distances.
constexpr float kThird = 0.33333334f;
}

bool IntersectRayTriangle(D3DXVECTOR3* pPoint, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                          const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float* pT)
{
    const D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0;
    D3DXVECTOR3 p;
    D3DXVec3Cross(&p, &direction, &e2);
    const double det = D3DXVec3Dot(&e1, &p);
    // A near-zero determinant means the ray runs parallel to the triangle's plane, or the triangle
    // is degenerate.
    if (det > -kParallel && det < kParallel)
        return false;
    const double inverse = 1.0 / det;
    const D3DXVECTOR3 toOrigin = origin - p0;
    const double u = D3DXVec3Dot(&toOrigin, &p) * inverse;
    // u is the barycentric weight of p1; a value outside 0 to 1 puts the point outside the
    // triangle.
    if (u < 0.0 || u > 1.0)
        return false;
    D3DXVECTOR3 q;
    D3DXVec3Cross(&q, &toOrigin, &e1);
    const double v = D3DXVec3Dot(&direction, &q) * inverse;
    // The point lies inside only while v is at least 0 and u plus v is at most 1.
    if (v < 0.0 || u + v > 1.0)
        return false;
    // t is measured in lengths of direction, so it is a true distance only for a unit direction.
    const float t = static_cast<float>(D3DXVec3Dot(&e2, &q) * inverse);
    // Picking and ray tests look forward only.
    if (t < 0.0f)
        return false;
    *pPoint = origin + t * direction;
    // pT is optional, but pPoint must not be null.
    if (pT)
        *pT = t;
    return true;
}

void SortTrianglesByDistance(const D3DXVECTOR3& eye, const D3DXMATRIX& matrix, bool bFarFirst, const uint8_t* pVertices,
                             uint32_t vertexCount, uint32_t stride, uint16_t* pTriangles, uint32_t triangleCount)
{
    // Each vertex distance is computed once, so every sort comparison reads only three cached
    // floats.
    std::vector<float> distance(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        D3DXVECTOR3 position;
        // The position is read from the first 12 bytes of each vertex; memcpy also works at
        // unaligned strides.
        memcpy(&position, pVertices + static_cast<size_t>(i) * stride, sizeof(position));
        D3DXVec3TransformCoord(&position, &position, &matrix);
        const D3DXVECTOR3 offset = position - eye;
        distance[i] = D3DXVec3Length(&offset);
    }
    typedef std::array<uint16_t, 3> TTriangle;
    // The index array is read as triangleCount triples, and every index must be below vertexCount.
    TTriangle* pFirst = reinterpret_cast<TTriangle*>(pTriangles);
    // For example, vertex distances 2, 4 and 6 give a key of 4.
    auto key = [&](const TTriangle& t) { return (distance[t[1]] + distance[t[0]] + distance[t[2]]) * kThird; };
    if (bFarFirst)
        std::sort(pFirst, pFirst + triangleCount,
                  [&](const TTriangle& a, const TTriangle& b) { return key(a) > key(b); });
    else
        std::sort(pFirst, pFirst + triangleCount,
                  [&](const TTriangle& a, const TTriangle& b) { return key(a) < key(b); });
}
