// CPU skinning of a creature-sized mesh: 40,000 vertices, each blending two
// to four of 60 bones, skinned by the four-wide loop and by a plain scalar
// loop over the same records and bones in the same run.
#include "SceneGraph/Skinning.h"

#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kVertices = 40000;
// Bone indices written below are taken modulo kBones, so the records only ever read bones 0 to 59,
// though main fills kMaxSkinBones matrices.
constexpr int kBones = 60;
// Each skinning loop runs kRuns times and only its fastest run is kept.
constexpr int kRuns = 20;
// Bytes per output vertex: three position floats, three normal floats and two texture coordinates,
// 8 x 4 = 32, the size of out in SkinScalar.
constexpr int kStride = 32;

template <typename T>
T* AlignedArray(size_t count)
{
    // _aligned_malloc places the block on a 64-byte boundary and leaves it uninitialised; such
    // memory must be released with _aligned_free, as main does for both arrays.
    return static_cast<T*>(_aligned_malloc(sizeof(T) * count, 64));
}

// The same arithmetic one float at a time.
void SkinScalar(int nVertexCount, const SkinRecord* pRecords, uint8_t* pDest, const D3DXMATRIX* pBones)
{
    // pDest advances by kStride per vertex, so outputs are packed in vertex order.
    for (int i = 0; i < nVertexCount; ++i, pDest += kStride)
    {
        const SkinRecord& r = pRecords[i];
        // m gathers the weighted sum of the record's bone matrices; slots holding kNoBone add
        // nothing, so a two-bone record sums two matrices.
        float m[16] = {};
        for (int j = 0; j < 4; ++j)
        {
            if (r.boneIndex[j] == kNoBone)
                continue;
            const float* pBone = static_cast<const float*>(pBones[r.boneIndex[j]]);
            for (int e = 0; e < 16; ++e)
                m[e] += r.weights[j] * pBone[e];
        }
        float out[8];
        for (int c = 0; c < 3; ++c)
        {
            // The position is a row vector times the blended matrix, divided by its element [15];
            // each bone built in main has 1 there and the weights sum to 1 (1/6 + 2/6 + 3/6), so
            // the divisor is 1.
            out[c] = (r.position[0] * m[c] + r.position[1] * m[4 + c] + r.position[2] * m[8 + c] +
                      r.position[3] * m[12 + c]) /
                     m[15];
            // The normal uses only the upper three rows, so translation does not move it; it is
            // not renormalised.
            out[3 + c] = r.normal[0] * m[c] + r.normal[1] * m[4 + c] + r.normal[2] * m[8 + c];
        }
        out[6] = r.texCoord0[0];
        out[7] = r.texCoord0[1];
        // memcpy writes the 32 bytes without needing pDest to be float-aligned.
        std::memcpy(pDest, out, sizeof(out));
    }
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    // The frequency is queried on every call; the tick difference divided by it gives seconds.
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename F>
double Best(F skin)
{
    // Starts above any real time, so the first run always replaces it.
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run)
    {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        skin();
        QueryPerformanceCounter(&end);
        best = std::min(best, Seconds(start, end));
    }
    return best;
}
}

int main()
{
    SkinRecord* pRecords = AlignedArray<SkinRecord>(kVertices);
    D3DXMATRIX* pBones = AlignedArray<D3DXMATRIX>(kMaxSkinBones);
    std::vector<uint8_t> simdOut(static_cast<size_t>(kVertices) * kStride);
    std::vector<uint8_t> scalarOut(simdOut.size());
    for (int b = 0; b < kMaxSkinBones; ++b)
    {
        D3DXMATRIX rotation, translation;
        D3DXMatrixRotationYawPitchRoll(&rotation, b * 0.1f, b * 0.05f, b * 0.02f);
        D3DXMatrixTranslation(&translation, b * 0.5f, -b * 0.25f, b * 0.125f);
        // With row vectors the rotation applies first, then the translation.
        pBones[b] = rotation * translation;
    }
    for (int i = 0; i < kVertices; ++i)
    {
        SkinRecord& r = pRecords[i];
        const float a = i * 0.001f;
        const float position[4] = {std::sin(a) * 10.0f, std::cos(a * 1.3f) * 10.0f, a, 1.0f};
        const float normal[4] = {std::cos(a), std::sin(a), 0.0f, 0.0f};
        std::memcpy(r.position, position, sizeof(position));
        std::memcpy(r.normal, normal, sizeof(normal));
        r.texCoord0[0] = a;
        r.texCoord0[1] = 1.0f - a;
        // used cycles through 2, 3 and 4. For i = 7: used = 3, bones (1 + 13j) % 60 = 1, 14, 27
        // and kNoBone, raw weights 1, 2, 3, 0 summing to 6, normalised below to 1/6, 2/6, 3/6, 0.
        const int used = 2 + i % 3;
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
        {
            r.boneIndex[j] = j < used ? static_cast<uint8_t>((i / 7 + j * 13) % kBones) : kNoBone;
            r.weights[j] = j < used ? 1.0f + j : 0.0f;
            sum += r.weights[j];
        }
        for (float& w : r.weights)
            w /= sum;
        r.nBoneCount = used;
    }

    // Both loops read the same records and bones but write separate buffers, so the outputs can be
    // compared afterwards.
    const double simd = Best([&] { SkinVertices(kVertices, pRecords, 64, simdOut.data(), kStride, pBones); });
    const double scalar = Best([&] { SkinScalar(kVertices, pRecords, scalarOut.data(), pBones); });
    float largest = 0.0f;
    // Reads both buffers four bytes at a time as floats, so all 8 values of all 40,000 vertices
    // (320,000 floats) are compared and the largest absolute gap is kept.
    for (size_t i = 0; i < simdOut.size(); i += 4)
    {
        float a, b;
        std::memcpy(&a, &simdOut[i], 4);
        std::memcpy(&b, &scalarOut[i], 4);
        largest = std::max(largest, std::fabs(a - b));
    }
    std::printf("Skinning: %d vertices of 2 to 4 bones, best of %d runs\n", kVertices, kRuns);
    std::printf("Skinning: SSE %.3f ms, %.0f vertices per second\n", simd * 1000.0, kVertices / simd);
    std::printf("Skinning: scalar %.3f ms, %.0f vertices per second\n", scalar * 1000.0, kVertices / scalar);
    // Scalar time over SSE time: a value above 1 means the four-wide loop is faster.
    std::printf("Skinning: SSE / scalar speed ratio %.2f (largest difference %g)\n", scalar / simd, largest);
    _aligned_free(pBones);
    _aligned_free(pRecords);
    return 0;
}
