#pragma once
// Vector helpers of the creatures' steering, beside the scene graph's.

#include "SceneGraph/VectorValues.h"

#include <d3dx9.h>

#include <cmath>

inline float Length(const D3DXVECTOR3& v)
{
    return D3DXVec3Length(&v);
}

// The angle between two vectors, robust for any lengths.
inline float AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return atan2f(Length(Cross(a, b)), D3DXVec3Dot(&a, &b));
}
