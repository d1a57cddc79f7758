#pragma once
// The CPU skinning loops: each vertex's position and normal blended from up
// to four bone matrices, four floats at a time.
//
// Skin records are 64 bytes (80 with a second and third texture set), one
// per vertex, in storage aligned to 16 bytes or more; bone matrices are
// aligned to 16 bytes, at least kMaxSkinBones of them. Bone index 255
// marks an unused entry. A vertex whose used weights sum to 0 has no bone
// to follow and keeps its binding position and normal.

#include <d3dx9.h>

#include <cstdint>

constexpr int kMaxSkinBones = 255;
constexpr uint8_t kNoBone = 255;

struct SkinRecord
{
    float position[4]; // world space at binding, w = 1
    float normal[4];   // w = 0
    float weights[4];
    float texCoord0[2];
    int32_t nBoneCount;   // indices that are not kNoBone
    uint8_t boneIndex[4]; // kNoBone: unused
};
static_assert(sizeof(SkinRecord) == 64, "skin records are 64 bytes");

// Tangent and binormal at binding, each padded to 16 bytes.
struct SkinTangentRecord
{
    float tangent[4];
    float binormal[4];
};
static_assert(sizeof(SkinTangentRecord) == 32, "tangent records are 32 bytes");

// The loops blend the bone matrices eight floats at a time where the
// processor has AVX (on by default), with results identical to the
// four-wide blend. Returns whether the eight-wide blend is now in use.
bool UseEightWideSkinning(bool bWanted);

// Writes position, normal and texture set 0 (32 bytes; with 80-byte records
// the 16 bytes of sets 1 and 2 as well) at pDest, stepping by nDestStride.
void SkinVertices(int nVertexCount, const void* pRecords, int nRecordSize, void* pDest, int nDestStride,
                  const D3DXMATRIX* pBones);
// The same, and tangent and binormal (16 bytes each) at pTangentDest.
void SkinVerticesWithTangents(int nVertexCount, const void* pRecords, int nRecordSize, void* pDest, int nDestStride,
                              const SkinTangentRecord* pTangents, void* pTangentDest, const D3DXMATRIX* pBones);

// The loops' arithmetic for one vector: (x r0 + y r1 + z r2 + w r3) / m44,
// and x r0 + y r1 + z r2 (w ignored), on the matrix's four-float rows.
D3DXVECTOR4 TransformCoord4(const D3DXVECTOR4& v, const D3DXMATRIX& matrix);
D3DXVECTOR4 TransformNormal4(const D3DXVECTOR4& v, const D3DXMATRIX& matrix);
