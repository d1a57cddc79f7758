#include "Render/GeometryHelpers.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

namespace
{
D3DXPLANE g_FrustumPlanes[FRUSTUM_PLANES];
}

void ExtractFrustumPlanes(D3DXPLANE out[FRUSTUM_PLANES], const D3DXMATRIX& m)
{
    out[FRUSTUM_LEFT] = D3DXPLANE(m._14 + m._11, m._24 + m._21, m._34 + m._31, m._44 + m._41);
    out[FRUSTUM_RIGHT] = D3DXPLANE(m._14 - m._11, m._24 - m._21, m._34 - m._31, m._44 - m._41);
    out[FRUSTUM_TOP] = D3DXPLANE(m._14 - m._12, m._24 - m._22, m._34 - m._32, m._44 - m._42);
    out[FRUSTUM_BOTTOM] = D3DXPLANE(m._14 + m._12, m._24 + m._22, m._34 + m._32, m._44 + m._42);
    out[FRUSTUM_NEAR] = D3DXPLANE(m._13, m._23, m._33, m._43);
    out[FRUSTUM_FAR] = D3DXPLANE(m._14 - m._13, m._24 - m._23, m._34 - m._33, m._44 - m._43);
}

const D3DXPLANE* GetFrustumPlanes()
{
    return g_FrustumPlanes;
}

void PublishFrustumPlanes(const D3DXPLANE planes[FRUSTUM_PLANES])
{
    for (int i = 0; i < FRUSTUM_PLANES; ++i)
        g_FrustumPlanes[i] = planes[i];
}

FVFLayout GetFVFLayout(DWORD fvf)
{
    FVFLayout layout;
    layout.hasNormal = (fvf & D3DFVF_NORMAL) != 0;
    layout.normalOffset = 12;
    layout.colorOffset = layout.hasNormal ? 24 : 12;
    layout.texCount = static_cast<uint8_t>((fvf >> 8) & 0xF);
    layout.texOffset = layout.colorOffset;
    if (layout.texCount > 0)
    {
        if (fvf & D3DFVF_DIFFUSE)
        {
            layout.hasDiffuse = true;
            layout.texOffset += 4;
        }
        if (fvf & D3DFVF_SPECULAR)
            layout.texOffset += 4;
    }
    return layout;
}

int GetFVFTexCoordFloats(DWORD fvf, int set)
{
    // The two-bit size codes: 0 is two floats, 1 three, 2 four, 3 one.
    static const int kFloats[4] = {2, 3, 4, 1};
    return kFloats[(fvf >> (16 + 2 * set)) & 3];
}

float DWordToFloat(DWORD value)
{
    float f;
    std::memcpy(&f, &value, sizeof(f));
    return f;
}

float PlaneDotCoord(const D3DXPLANE& plane, const D3DXVECTOR3& point)
{
    return plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d;
}

void NormalizeFast(float v[4])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(length)));
    e = 2.0f * e - e * e * length;
    for (int i = 0; i < 4; ++i)
        v[i] *= e;
}
