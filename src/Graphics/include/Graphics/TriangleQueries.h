#pragma once
// Ray-triangle test and back-to-front triangle order, on plain arrays.

#include <d3dx9.h>

#include <cstdint>

// Moller-Trumbore. A hit at or beyond the origin gives its point and ray
// parameter t (point = origin + t * direction; pT may be null); a ray
// parallel to the triangle's plane, or one that meets it only behind the
// origin, does not hit.
bool IntersectRayTriangle(D3DXVECTOR3* pPoint, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                          const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float* pT = nullptr);

// Reorders triangles of three 16-bit indices by the mean distance of their
// corners (transformed by the matrix) from the eye: farthest first or
// nearest first. Equal distances end in any order.
void SortTrianglesByDistance(const D3DXVECTOR3& eye, const D3DXMATRIX& matrix, bool bFarFirst, const uint8_t* pVertices,
                             uint32_t vertexCount, uint32_t stride, uint16_t* pTriangles, uint32_t triangleCount);
