#pragma once
// Vector helpers of the creatures' steering: the extension library's
// normalisation (a zero vector stays zero) as a value.

#include <d3dx9.h>

#include <cmath>

inline D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &v);
    return n;
}

inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 c;
    D3DXVec3Cross(&c, &a, &b);
    return c;
}

inline float Length(const D3DXVECTOR3& v)
{
    return D3DXVec3Length(&v);
}

// The angle between two vectors, robust for any lengths.
inline float AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return atan2f(Length(Cross(a, b)), D3DXVec3Dot(&a, &b));
}
