/*
 * Math helpers for culling and vertex layouts. It extracts frustum planes and keeps one shared
 * copy of the current planes, decodes flexible-vertex-format offsets, and casts between float and
 * DWORD bits for render states. SSE routines transform and test the eight corners of a box that is
 * held as separate x, y and z arrays. SetBoxCorners builds that layout from points, and
 * TransformBoxCorners and AnyCornerPositive read it four corners at a time.
 */
#include "Render/GeometryHelpers.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

namespace
{
// Written only by PublishFrustumPlanes and returned by GetFrustumPlanes.
D3DXPLANE g_FrustumPlanes[FRUSTUM_PLANES];
}

// Each plane is the fourth column of m plus or minus another column, which gives a plane whose
// positive side faces inside; the planes are not normalised. The near plane uses the third column
// alone because Direct3D clip space keeps z between 0 and w.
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

// Assumes a position of three floats, so the normal starts at byte 12 and the colour follows at 24
// with a normal or at 12 without one.
FVFLayout GetFVFLayout(DWORD fvf)
{
    FVFLayout layout;
    layout.hasNormal = (fvf & D3DFVF_NORMAL) != 0;
    layout.normalOffset = 12;
    layout.colorOffset = layout.hasNormal ? 24 : 12;
    // Bits 8 to 11 hold the number of texture coordinate sets.
    layout.texCount = static_cast<uint8_t>((fvf >> 8) & 0xF);
    layout.texOffset = layout.colorOffset;
    // hasDiffuse and the texture offset change only when at least one texture set exists; for XYZ
    // | NORMAL | DIFFUSE | TEX1 the colour is at 24 and the texture at 28.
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
    // Set 1 reads bits 18 and 19; set must stay within 0 to 7 so that the shift stays below 32.
    return kFloats[(fvf >> (16 + 2 * set)) & 3];
}

float DWordToFloat(DWORD value)
{
    float f;
    // memcpy copies the raw bits, so 0x3F800000 comes back as 1.0f.
    std::memcpy(&f, &value, sizeof(f));
    return f;
}

DWORD FloatToDWord(float value)
{
    DWORD bits;
    // Render states store floats this way; 1.0f becomes 0x3F800000.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float PlaneDotCoord(const D3DXPLANE& plane, const D3DXVECTOR3& point)
{
    // Gives the signed distance scaled by the normal's length, positive on the side the normal
    // points to.
    return plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d;
}

// Moves eight points into structure-of-arrays form, so each SSE load takes one coordinate from
// four corners.
void SetBoxCorners(BoxCorners* pCorners, const D3DXVECTOR3* pPoints)
{
    for (int i = 0; i < 8; ++i)
    {
        pCorners->x[i] = pPoints[i].x;
        pCorners->y[i] = pPoints[i].y;
        pCorners->z[i] = pPoints[i].z;
    }
}

// Points are row vectors multiplied by m, done for corners 0 to 3 and then 4 to 7. Each half is
// loaded before it is stored, so pOut may be the same object as corners. The x, y and z arrays
// must be 16-byte aligned for _mm_load_ps and _mm_store_ps.
void TransformBoxCorners(const BoxCorners& corners, const D3DXMATRIX& m, BoxCorners* pOut)
{
    const __m128 one = _mm_set1_ps(1.0f);
    for (int half = 0; half < 8; half += 4)
    {
        const __m128 x = _mm_load_ps(corners.x + half);
        const __m128 y = _mm_load_ps(corners.y + half);
        const __m128 z = _mm_load_ps(corners.z + half);
        // Column c of the matrix dotted with (x, y, z, 1), summed left to right.
        const auto column = [&](int c) {
            return _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m.m[0][c]), x), _mm_mul_ps(_mm_set1_ps(m.m[1][c]), y)),
                           _mm_mul_ps(_mm_set1_ps(m.m[2][c]), z)),
                _mm_set1_ps(m.m[3][c]));
        };
        __m128 outX = column(0);
        __m128 outY = column(1);
        __m128 outZ = column(2);
        const __m128 w = column(3);
        // The divide is skipped only when all four w lanes equal exactly 1, as they do with an
        // affine matrix.
        if (_mm_movemask_ps(_mm_cmpeq_ps(w, one)) != 0xF)
        {
            outX = _mm_div_ps(outX, w);
            outY = _mm_div_ps(outY, w);
            outZ = _mm_div_ps(outZ, w);
        }
        _mm_store_ps(pOut->x + half, outX);
        _mm_store_ps(pOut->y + half, outY);
        _mm_store_ps(pOut->z + half, outZ);
    }
}

// Returns true when at least one of the eight corners lies strictly on the positive side; a corner
// exactly on the plane does not count.
bool AnyCornerPositive(const D3DXPLANE& plane, const BoxCorners& corners)
{
    const __m128 a = _mm_set1_ps(plane.a);
    const __m128 b = _mm_set1_ps(plane.b);
    const __m128 c = _mm_set1_ps(plane.c);
    const __m128 d = _mm_set1_ps(plane.d);
    __m128 positive = _mm_setzero_ps();
    for (int half = 0; half < 8; half += 4)
    {
        const __m128 value = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, _mm_load_ps(corners.x + half)),
                                                              _mm_mul_ps(b, _mm_load_ps(corners.y + half))),
                                                   _mm_mul_ps(c, _mm_load_ps(corners.z + half))),
                                        d);
        positive = _mm_or_ps(positive, _mm_cmpgt_ps(value, _mm_setzero_ps()));
    }
    return _mm_movemask_ps(positive) != 0;
}

void NormalizeFast(float v[4])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // _mm_rcp_ss gives only an approximate reciprocal; the next line is one Newton-Raphson step,
    // e(2 - e*length), which roughly doubles the number of correct bits.
    float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(length)));
    e = 2.0f * e - e * e * length;
    // All four components are scaled, the fourth included, and the length must be non-zero.
    for (int i = 0; i < 4; ++i)
        v[i] *= e;
}
