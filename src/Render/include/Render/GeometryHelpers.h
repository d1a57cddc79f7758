#pragma once
// Small geometry helpers shared by the meshes, the materials and the scene
// graph, and the frustum planes that the current camera publishes.
//
// Planes are (a, b, c, d) and not normalised; a point is inside when
// a*x + b*y + c*z + d >= 0. Six frustum planes always come in the order
// left, right, top, bottom, near, far.
//
//   D3DXPLANE planes[6];
//   ExtractFrustumPlanes(planes, view * projection);
//   PublishFrustumPlanes(planes);          // the camera does this
//   ... GetFrustumPlanes()[FRUSTUM_NEAR] ...
//
// Main thread only: the published planes are one process-wide array.

#include <d3d9.h>
#include <d3dx9.h>

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

enum EFrustumPlane
{
    FRUSTUM_LEFT = 0,
    FRUSTUM_RIGHT,
    FRUSTUM_TOP,
    FRUSTUM_BOTTOM,
    FRUSTUM_NEAR,
    FRUSTUM_FAR,
    FRUSTUM_PLANES
};

// The clip planes of a view-projection (or world-view-projection) matrix.
void ExtractFrustumPlanes(D3DXPLANE out[FRUSTUM_PLANES], const D3DXMATRIX& m);

// The planes of the camera activated last (all zero before any).
const D3DXPLANE* GetFrustumPlanes();
void PublishFrustumPlanes(const D3DXPLANE planes[FRUSTUM_PLANES]);

// Byte offsets inside a vertex of a fixed-function vertex format. The
// position is taken as 3 floats; without texture coordinates the colour
// flags are left out (hasDiffuse false, texOffset = colorOffset).
struct FVFLayout
{
    bool hasNormal = false;
    uint8_t normalOffset = 0;
    bool hasDiffuse = false;
    uint8_t colorOffset = 0;
    uint8_t texCount = 0;
    uint8_t texOffset = 0;
};
FVFLayout GetFVFLayout(DWORD fvf);
// Floats in texture-coordinate set `set` of a vertex format (1 to 4, from
// its D3DFVF_TEXCOORDSIZE code).
int GetFVFTexCoordFloats(DWORD fvf, int set);

// A render-state value that holds a float's bits (fog density, depth bias).
float DWordToFloat(DWORD value);
DWORD FloatToDWord(float value);

float PlaneDotCoord(const D3DXPLANE& plane, const D3DXVECTOR3& point);

// The eight corners of a box, one array per coordinate, so that culling
// takes four corners through each SSE operation.
struct BoxCorners
{
    alignas(16) float x[8];
    alignas(16) float y[8];
    alignas(16) float z[8];
};
void SetBoxCorners(BoxCorners* pCorners, const D3DXVECTOR3* pPoints);
// Each corner as D3DXVec3TransformCoord transforms it, to the bit: the same
// products and sums in the same order, and the division by w (skipped when
// every w is exactly 1, which leaves the values as they were).
void TransformBoxCorners(const BoxCorners& corners, const D3DXMATRIX& m, BoxCorners* pOut);
// Whether a corner gives PlaneDotCoord > 0, with the same arithmetic.
bool AnyCornerPositive(const D3DXPLANE& plane, const BoxCorners& corners);
// Byte equality of whole 16-byte blocks, as memcmp == 0 tells it: the
// visibility caches ask it of every mesh, several times a frame.
template <size_t Bytes>
bool SameBytes(const void* a, const void* b)
{
    static_assert(Bytes % 16 == 0, "whole blocks");
    const __m128i* pA = static_cast<const __m128i*>(a);
    const __m128i* pB = static_cast<const __m128i*>(b);
    __m128i same = _mm_set1_epi32(-1);
    for (size_t i = 0; i < Bytes / 16; ++i)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(pA + i), _mm_loadu_si128(pB + i)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
// Scales all four components by about 1 / |(a, b, c)|, with a refined
// reciprocal estimate; not for a zero normal.
void NormalizeFast(float v[4]);
