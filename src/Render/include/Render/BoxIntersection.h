#pragma once
// The box tests that the meshes' triangle trees and the scene graph's
// queries share. Pure functions.

#include <d3dx9.h>

// 0 when the triangle meets the cube [-0.5, 0.5]^3, 1 when it does not.
int TriangleCubeIntersection(const D3DXVECTOR3& v1, const D3DXVECTOR3& v2, const D3DXVECTOR3& v3);
// True when the ray (t >= 0) meets the box; a ray starting inside does.
bool RayIntersectsBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXVECTOR3& origin,
                      const D3DXVECTOR3& direction);
