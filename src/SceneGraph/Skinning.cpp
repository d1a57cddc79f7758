/*
 * Skins vertices on the CPU. For each vertex record it blends up to four bone matrices by the
 * record's weights into one matrix, transforms the position, normal and optional tangent frame by
 * that matrix, and writes a packed vertex to the destination. The blend runs four floats wide with
 * SSE or eight wide with AVX. Skin picks the loop through g_bEightWide, which starts as the
 * processor's AVX support; UseEightWideSkinning can turn it on only where AVX exists.
 * TransformCoord4 and TransformNormal4 reuse the same row-vector maths on a single matrix.
 */
#include "SceneGraph/Skinning.h"

#include "Platform/CpuInfo.h"

#include <immintrin.h>

namespace
{
// Four rows of a 4x4 matrix, one row per register, in the order D3DXMATRIX stores them.
struct BlendedMatrix
{
    __m128 r0, r1, r2, r3;
};

// The per-vertex steps are forced inline so that the blended matrix stays in
// the loop's registers: called, it goes through memory for every vertex.
// Entry 0 starts the sum (zero when unused); the others add to it.
template <int j>
[[gnu::always_inline]] inline void AddBone(BlendedMatrix& m, const SkinRecord& record, __m128 weights,
                                           const D3DXMATRIX* pBones)
{
    const uint8_t index = record.boneIndex[j];
    if (index == kNoBone)
    {
        if (j == 0)
            m = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        return;
    }
    // _mm_load_ps needs each bone matrix on a 16-byte boundary, as it also needs for the record's
    // weights, position and normal.
    const float* pBone = static_cast<const float*>(pBones[index]);
    // Broadcasts weight j into all four lanes, so every row of the bone is scaled by the same
    // weight.
    const __m128 w = _mm_shuffle_ps(weights, weights, _MM_SHUFFLE(j, j, j, j));
    const BlendedMatrix term = {_mm_mul_ps(w, _mm_load_ps(pBone)), _mm_mul_ps(w, _mm_load_ps(pBone + 4)),
                                _mm_mul_ps(w, _mm_load_ps(pBone + 8)), _mm_mul_ps(w, _mm_load_ps(pBone + 12))};
    // Entry 0 overwrites instead of adding, so it writes every row on both of its paths; that is
    // what lets BlendBones declare m without initialising it.
    if (j == 0)
    {
        m = term;
        return;
    }
    m.r0 = _mm_add_ps(m.r0, term.r0);
    m.r1 = _mm_add_ps(m.r1, term.r1);
    m.r2 = _mm_add_ps(m.r2, term.r2);
    m.r3 = _mm_add_ps(m.r3, term.r3);
}

[[gnu::always_inline]] inline BlendedMatrix BlendBones(const SkinRecord& record, const D3DXMATRIX* pBones)
{
    BlendedMatrix m;
    // Unused entries may sit anywhere among the four, so each is tested.
    const __m128 weights = _mm_load_ps(record.weights);
    // Example: weights (0.25, 0.75, 0, 0) with entries 2 and 3 set to kNoBone give m = 0.25 B[a] +
    // 0.75 B[b].
    AddBone<0>(m, record, weights, pBones);
    AddBone<1>(m, record, weights, pBones);
    AddBone<2>(m, record, weights, pBones);
    AddBone<3>(m, record, weights, pBones);
    return m;
}

// The same sums eight lanes at a time, two rows per register: every lane
// takes the same products and additions in the same order as above.
template <int j>
[[gnu::always_inline, gnu::target("avx")]] inline void AddBoneWide(__m256& r01, __m256& r23, const SkinRecord& record,
                                                                   const D3DXMATRIX* pBones)
{
    const uint8_t index = record.boneIndex[j];
    if (index == kNoBone)
    {
        if (j == 0)
            r01 = r23 = _mm256_setzero_ps();
        return;
    }
    const float* pBone = static_cast<const float*>(pBones[index]);
    // Each multiply scales two rows at once. The bone loads here are unaligned, so bone matrices
    // need no 16-byte alignment on this path.
    const __m256 w = _mm256_broadcast_ss(&record.weights[j]);
    const __m256 term01 = _mm256_mul_ps(w, _mm256_loadu_ps(pBone));
    const __m256 term23 = _mm256_mul_ps(w, _mm256_loadu_ps(pBone + 8));
    if (j == 0)
    {
        r01 = term01;
        r23 = term23;
        return;
    }
    r01 = _mm256_add_ps(r01, term01);
    r23 = _mm256_add_ps(r23, term23);
}

[[gnu::target("avx")]] inline BlendedMatrix BlendBonesWide(const SkinRecord& record, const D3DXMATRIX* pBones)
{
    __m256 r01, r23;
    AddBoneWide<0>(r01, r23, record, pBones);
    AddBoneWide<1>(r01, r23, record, pBones);
    AddBoneWide<2>(r01, r23, record, pBones);
    AddBoneWide<3>(r01, r23, record, pBones);
    // Splits the two 256-bit registers back into four rows: the low half of r01 is row 0 and its
    // high half row 1, and likewise rows 2 and 3 from r23.
    return {_mm256_castps256_ps128(r01), _mm256_extractf128_ps(r01, 1), _mm256_castps256_ps128(r23),
            _mm256_extractf128_ps(r23, 1)};
}

// v.x r0 + v.y r1 + v.z r2, summed in that order.
[[gnu::always_inline]] inline __m128 Rotate(__m128 v, const BlendedMatrix& m)
{
    // Lane k of the result is x·m._1k + y·m._2k + z·m._3k. This is the row-vector product v·M with
    // w ignored, which is why normals and tangents go through it.
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), m.r0),
                                 _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), m.r1)),
                      _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), m.r2));
}

// v.x r0 + v.y r1 + v.z r2 + v.w r3.
[[gnu::always_inline]] inline __m128 Transform(__m128 v, const BlendedMatrix& m)
{
    return _mm_add_ps(Rotate(v, m), _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), m.r3));
}

[[gnu::always_inline]] inline __m128 M44(const BlendedMatrix& m)
{
    // Broadcasts the blended _44, which is the weighted sum of the bones' _44 entries. Bones with
    // _44 = 1 and weights summing to 1 give 1; a record with no used entry gives 0.
    return _mm_shuffle_ps(m.r3, m.r3, _MM_SHUFFLE(3, 3, 3, 3));
}

// Unaligned loads, so any D3DXMATRIX may be passed.
BlendedMatrix LoadMatrix(const D3DXMATRIX& matrix)
{
    const float* p = static_cast<const float*>(matrix);
    return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)};
}

D3DXVECTOR4 StoreVector(__m128 v)
{
    D3DXVECTOR4 out;
    _mm_storeu_ps(static_cast<float*>(out), v);
    return out;
}

// Position, normal and texture set 0 of one vertex, all in registers: the
// position divided by m44, or position and normal as bound when m44 is 0
// (no used weight: nothing to divide by).
[[gnu::always_inline]] inline void WriteVertex(const uint8_t* pRecord, int nRecordSize, const BlendedMatrix& m,
                                               uint8_t* pDest)
{
    const SkinRecord& record = *reinterpret_cast<const SkinRecord*>(pRecord);
    const __m128 position = _mm_load_ps(record.position);
    const __m128 normal = _mm_load_ps(record.normal);
    __m128 p = Transform(position, m);
    __m128 n = Rotate(normal, m);
    const __m128 m44 = M44(m);
    // All four lanes of m44 hold the same value, so the mask is 0 exactly when that value does not
    // compare equal to zero.
    if (_mm_movemask_ps(_mm_cmpeq_ps(m44, _mm_setzero_ps())) == 0)
    {
        p = _mm_div_ps(p, m44);
    }
    else
    {
        p = position;
        n = normal;
    }
    // (p.x, p.y, p.z, n.x) and (n.y, n.z, u, v).
    const __m128 pzNx = _mm_shuffle_ps(p, n, _MM_SHUFFLE(0, 0, 2, 2));
    // Loads u and v of texture set 0 as one 8-byte read into the low two lanes.
    const __m128 texCoord = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(record.texCoord0)));
    _mm_storeu_ps(reinterpret_cast<float*>(pDest), _mm_shuffle_ps(p, pzNx, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(reinterpret_cast<float*>(pDest + 16), _mm_shuffle_ps(n, texCoord, _MM_SHUFFLE(1, 0, 2, 1)));
    // An 80-byte record carries 16 more bytes at offset 64, which are copied unchanged after the
    // 32 written bytes. Any other record size writes only those 32 bytes.
    if (nRecordSize == 80)
        _mm_storeu_ps(reinterpret_cast<float*>(pDest + 32), _mm_load_ps(reinterpret_cast<const float*>(pRecord + 64)));
}

// Both loops are flattened: the blended matrix stays in registers, and the
// eight-wide blend is inlined only where AVX may be used.
template <bool bWide>
inline BlendedMatrix Blend(const uint8_t* pRecord, const D3DXMATRIX* pBones)
{
    const SkinRecord& record = *reinterpret_cast<const SkinRecord*>(pRecord);
    if constexpr (bWide)
        return BlendBonesWide(record, pBones);
    else
        return BlendBones(record, pBones);
}

template <bool bWide>
inline void SkinLoop(int nVertexCount, const uint8_t* pRecord, int nRecordSize, uint8_t* pOut, int nDestStride,
                     const SkinTangentRecord* pTangents, float* pTangentOut, const D3DXMATRIX* pBones)
{
    // Records and output advance by their own strides. Tangents are instead read by index and
    // written packed, 8 floats per vertex (tangent, then binormal).
    for (int i = 0; i < nVertexCount; ++i, pRecord += nRecordSize, pOut += nDestStride)
    {
        // Fetches the next record while this one is processed; _mm_prefetch is only a hint and
        // does not fault.
        _mm_prefetch(reinterpret_cast<const char*>(pRecord + nRecordSize), _MM_HINT_T0);
        const BlendedMatrix m = Blend<bWide>(pRecord, pBones);
        WriteVertex(pRecord, nRecordSize, m, pOut);
        if (pTangents)
        {
            // The tangent frame is rotated by m without the m44 division or the pass-through that
            // WriteVertex applies to the position and normal.
            _mm_storeu_ps(pTangentOut, Rotate(_mm_loadu_ps(pTangents[i].tangent), m));
            _mm_storeu_ps(pTangentOut + 4, Rotate(_mm_loadu_ps(pTangents[i].binormal), m));
            pTangentOut += 8;
        }
    }
}

// Flattening pulls the SSE blend and the vertex writes into this one function. Nothing here needs
// AVX.
[[gnu::flatten]] void SkinLoopFourWide(int nVertexCount, const uint8_t* pRecord, int nRecordSize, uint8_t* pOut,
                                       int nDestStride, const SkinTangentRecord* pTangents, float* pTangentOut,
                                       const D3DXMATRIX* pBones)
{
    SkinLoop<false>(nVertexCount, pRecord, nRecordSize, pOut, nDestStride, pTangents, pTangentOut, pBones);
}

// Must run only where ProcessorHasAvx is true; g_bEightWide is what keeps Skin to that.
[[gnu::flatten, gnu::target("avx")]] void SkinLoopEightWide(int nVertexCount, const uint8_t* pRecord, int nRecordSize,
                                                            uint8_t* pOut, int nDestStride,
                                                            const SkinTangentRecord* pTangents, float* pTangentOut,
                                                            const D3DXMATRIX* pBones)
{
    SkinLoop<true>(nVertexCount, pRecord, nRecordSize, pOut, nDestStride, pTangents, pTangentOut, pBones);
}

// Set during static initialisation. UseEightWideSkinning can lower it, or raise it back only on
// AVX hardware.
bool g_bEightWide = ProcessorHasAvx();

void Skin(int nVertexCount, const void* pRecords, int nRecordSize, void* pDest, int nDestStride,
          const SkinTangentRecord* pTangents, void* pTangentDest, const D3DXMATRIX* pBones)
{
    // Read on every call, so a change through UseEightWideSkinning takes effect on the next
    // skinning call.
    const auto loop = g_bEightWide ? SkinLoopEightWide : SkinLoopFourWide;
    loop(nVertexCount, static_cast<const uint8_t*>(pRecords), nRecordSize, static_cast<uint8_t*>(pDest), nDestStride,
         pTangents, static_cast<float*>(pTangentDest), pBones);
}
} // namespace

// Returns the mode now in effect, which is false whenever the processor lacks AVX, even when
// bWanted is true.
bool UseEightWideSkinning(bool bWanted)
{
    g_bEightWide = bWanted && ProcessorHasAvx();
    return g_bEightWide;
}

void SkinVertices(int nVertexCount, const void* pRecords, int nRecordSize, void* pDest, int nDestStride,
                  const D3DXMATRIX* pBones)
{
    // Null tangents make SkinLoop skip the tangent frame.
    Skin(nVertexCount, pRecords, nRecordSize, pDest, nDestStride, nullptr, nullptr, pBones);
}

void SkinVerticesWithTangents(int nVertexCount, const void* pRecords, int nRecordSize, void* pDest, int nDestStride,
                              const SkinTangentRecord* pTangents, void* pTangentDest, const D3DXMATRIX* pBones)
{
    Skin(nVertexCount, pRecords, nRecordSize, pDest, nDestStride, pTangents, pTangentDest, pBones);
}

D3DXVECTOR4 TransformCoord4(const D3DXVECTOR4& v, const D3DXMATRIX& matrix)
{
    const BlendedMatrix m = LoadMatrix(matrix);
    // Divides all four components by the matrix's _44, not by the transformed w, and nothing here
    // tests _44 for zero. Example: identity with _44 = 2 turns (1, 2, 3, 1) into (1, 2, 3, 2) and
    // then into (0.5, 1, 1.5, 1).
    return StoreVector(_mm_div_ps(Transform(_mm_loadu_ps(static_cast<const float*>(v)), m), M44(m)));
}

D3DXVECTOR4 TransformNormal4(const D3DXVECTOR4& v, const D3DXMATRIX& matrix)
{
    // The w lane of v is ignored and nothing is divided, as for normals in WriteVertex.
    return StoreVector(Rotate(_mm_loadu_ps(static_cast<const float*>(v)), LoadMatrix(matrix)));
}
