#include "SceneGraph/Skinning.h"

#include <xmmintrin.h>

#include <cstring>

namespace
{
struct BlendedMatrix
{
    __m128 r0, r1, r2, r3;
};

inline BlendedMatrix BlendBones(const SkinRecord& record, const D3DXMATRIX* pBones)
{
    BlendedMatrix m = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    // Unused entries may sit anywhere among the four, so each is tested.
    for (int j = 0; j < 4; ++j)
    {
        const uint8_t index = record.boneIndex[j];
        if (index == kNoBone)
            continue;
        const float* pBone = static_cast<const float*>(pBones[index]);
        const __m128 w = _mm_set1_ps(record.weights[j]);
        m.r0 = _mm_add_ps(m.r0, _mm_mul_ps(w, _mm_load_ps(pBone)));
        m.r1 = _mm_add_ps(m.r1, _mm_mul_ps(w, _mm_load_ps(pBone + 4)));
        m.r2 = _mm_add_ps(m.r2, _mm_mul_ps(w, _mm_load_ps(pBone + 8)));
        m.r3 = _mm_add_ps(m.r3, _mm_mul_ps(w, _mm_load_ps(pBone + 12)));
    }
    return m;
}

inline __m128 Rotate(const float* v, const BlendedMatrix& m)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v[0]), m.r0), _mm_mul_ps(_mm_set1_ps(v[1]), m.r1)),
                      _mm_mul_ps(_mm_set1_ps(v[2]), m.r2));
}

// Position and normal of one vertex into pOut (6 floats). False when the
// used weights sum to 0: nothing to divide by.
inline bool SkinOne(const SkinRecord& record, const BlendedMatrix& m, float* pOut)
{
    alignas(16) float position[4];
    alignas(16) float normal[4];
    const __m128 p = _mm_add_ps(Rotate(record.position, m), _mm_mul_ps(_mm_set1_ps(record.position[3]), m.r3));
    _mm_store_ps(position, p);
    _mm_store_ps(normal, Rotate(record.normal, m));
    const float m44 = _mm_cvtss_f32(_mm_shuffle_ps(m.r3, m.r3, _MM_SHUFFLE(3, 3, 3, 3)));
    if (m44 == 0.0f)
        return false;
    const float fInverse = 1.0f / m44;
    pOut[0] = position[0] * fInverse;
    pOut[1] = position[1] * fInverse;
    pOut[2] = position[2] * fInverse;
    pOut[3] = normal[0];
    pOut[4] = normal[1];
    pOut[5] = normal[2];
    return true;
}

inline void WriteVertex(const uint8_t* pRecord, int nRecordSize, const BlendedMatrix& m, uint8_t* pDest)
{
    const SkinRecord& record = *reinterpret_cast<const SkinRecord*>(pRecord);
    float out[8];
    if (!SkinOne(record, m, out))
    {
        std::memcpy(out, record.position, 12);
        std::memcpy(out + 3, record.normal, 12);
    }
    std::memcpy(out + 6, record.texCoord0, 8);
    std::memcpy(pDest, out, 32);
    if (nRecordSize == 80)
        std::memcpy(pDest + 32, pRecord + 64, 16);
}
}

void SkinVertices(int nVertexCount, const void* pRecords, int nRecordSize, void* pDest, int nDestStride,
                  const D3DXMATRIX* pBones)
{
    const uint8_t* pRecord = static_cast<const uint8_t*>(pRecords);
    uint8_t* pOut = static_cast<uint8_t*>(pDest);
    for (int i = 0; i < nVertexCount; ++i, pRecord += nRecordSize, pOut += nDestStride)
    {
        _mm_prefetch(reinterpret_cast<const char*>(pRecord + nRecordSize), _MM_HINT_T0);
        const BlendedMatrix m = BlendBones(*reinterpret_cast<const SkinRecord*>(pRecord), pBones);
        WriteVertex(pRecord, nRecordSize, m, pOut);
    }
}

void SkinVerticesWithTangents(int nVertexCount, const void* pRecords, int nRecordSize, void* pDest, int nDestStride,
                              const SkinTangentRecord* pTangents, void* pTangentDest, const D3DXMATRIX* pBones)
{
    const uint8_t* pRecord = static_cast<const uint8_t*>(pRecords);
    uint8_t* pOut = static_cast<uint8_t*>(pDest);
    float* pTangentOut = static_cast<float*>(pTangentDest);
    for (int i = 0; i < nVertexCount; ++i, pRecord += nRecordSize, pOut += nDestStride, pTangentOut += 8)
    {
        _mm_prefetch(reinterpret_cast<const char*>(pRecord + nRecordSize), _MM_HINT_T0);
        const BlendedMatrix m = BlendBones(*reinterpret_cast<const SkinRecord*>(pRecord), pBones);
        WriteVertex(pRecord, nRecordSize, m, pOut);
        _mm_storeu_ps(pTangentOut, Rotate(pTangents[i].tangent, m));
        _mm_storeu_ps(pTangentOut + 4, Rotate(pTangents[i].binormal, m));
    }
}
