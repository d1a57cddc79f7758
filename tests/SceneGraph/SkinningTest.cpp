/*
 * Checks the free skinning routines against D3DX. Fill builds records holding a position, a
 * normal, texture coordinates and up to four bone indices with weights; MakeBones supplies the
 * bone palette; Golden computes each expected vertex as a weighted sum of D3DX transforms. Records
 * are 64 bytes, or 80 when 16 further bytes carry extra texture data into a 48-byte output vertex
 * instead of a 32-byte one. The tests cover plain and tangent-frame skinning, vertices with no
 * effective weight, byte equality between the eight- and four-wide paths, and the single-vector
 * transform helpers. UseEightWideSkinning is global state, and the test that changes it leaves it
 * requested on.
 */
#include "SceneGraph/Skinning.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct AlignedFree
{
    // Memory from _aligned_malloc must be returned through _aligned_free, so the arrays own their
    // memory through this deleter instead of delete[].
    void operator()(void* p) const { _aligned_free(p); }
};

template <typename T>
std::unique_ptr<T[], AlignedFree> Aligned(size_t count)
{
    // Bones, records and tangent frames all get 64-byte alignment. The block is zeroed, so bytes
    // Fill does not write, such as the last 16 of an 80-byte record in the eight-wide test, read
    // as 0.
    T* p = static_cast<T*>(_aligned_malloc(sizeof(T) * count, 64));
    std::memset(static_cast<void*>(p), 0, sizeof(T) * count);
    return std::unique_ptr<T[], AlignedFree>(p);
}

// Bone b turns by b / 10 radians about a tilted axis and moves by (b, 2b, -b).
std::unique_ptr<D3DXMATRIX[], AlignedFree> MakeBones()
{
    auto bones = Aligned<D3DXMATRIX>(kMaxSkinBones);
    for (int b = 0; b < kMaxSkinBones; ++b)
    {
        D3DXMATRIX rotation, translation;
        const D3DXVECTOR3 axis(1.0f, 2.0f, 0.5f);
        D3DXMatrixRotationAxis(&rotation, &axis, b * 0.1f);
        D3DXMatrixTranslation(&translation, static_cast<float>(b), 2.0f * b, -1.0f * b);
        bones[b] = rotation * translation;
    }
    return bones;
}

struct Influence
{
    uint8_t bone;
    float weight;
};

void Fill(uint8_t* pRecord, const D3DXVECTOR3& position, const D3DXVECTOR3& normal,
          const std::vector<Influence>& influences)
{
    // The position gets w = 1 and the normal w = 0, four floats each.
    SkinRecord& r = *reinterpret_cast<SkinRecord*>(pRecord);
    const float p[4] = {position.x, position.y, position.z, 1.0f};
    const float n[4] = {normal.x, normal.y, normal.z, 0.0f};
    std::memcpy(r.position, p, sizeof(p));
    std::memcpy(r.normal, n, sizeof(n));
    r.texCoord0[0] = 0.25f;
    r.texCoord0[1] = 0.75f;
    r.nBoneCount = 0;
    for (int j = 0; j < 4; ++j)
    {
        // An entry counts toward nBoneCount only if its index is not kNoBone, whatever its weight.
        // For example, {{3, 0}, {kNoBone, 1}} gives a count of 1.
        const bool bUsed = j < static_cast<int>(influences.size()) && influences[j].bone != kNoBone;
        // Entries past the given influences get kNoBone and weight 0. An unused entry keeps the
        // weight it was given, which lets vertex 3 check that such a weight is ignored.
        r.boneIndex[j] = j < static_cast<int>(influences.size()) ? influences[j].bone : kNoBone;
        r.weights[j] = j < static_cast<int>(influences.size()) ? influences[j].weight : 0.0f;
        r.nBoneCount += bUsed ? 1 : 0;
    }
}

// The golden vertex: the weighted sum of each bone's transform of the point.
void Golden(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, const std::vector<Influence>& influences,
            const D3DXMATRIX* pBones, D3DXVECTOR3* pPosition, D3DXVECTOR3* pNormal)
{
    *pPosition = D3DXVECTOR3(0, 0, 0);
    *pNormal = D3DXVECTOR3(0, 0, 0);
    // Only the position is divided by the sum of used weights; the normal stays an unnormalised
    // weighted sum. For vertex 3 the sum is 0.5 + 0.5 = 1, with the 0.3 on kNoBone skipped. Every
    // vertex passed to Golden in this file has a used-weight sum of 1.
    float fSum = 0.0f;
    for (const Influence& influence : influences)
    {
        if (influence.bone == kNoBone)
            continue;
        D3DXVECTOR3 p, n;
        // TransformCoord includes the translation, while TransformNormal uses only the upper 3x3
        // part.
        D3DXVec3TransformCoord(&p, &position, &pBones[influence.bone]);
        D3DXVec3TransformNormal(&n, &normal, &pBones[influence.bone]);
        *pPosition += p * influence.weight;
        *pNormal += n * influence.weight;
        fSum += influence.weight;
    }
    *pPosition /= fSum;
}

void ExpectVectorNear(const float* actual, const D3DXVECTOR3& expected, const char* what, int vertex)
{
    EXPECT_NEAR(actual[0], expected.x, 2e-4f) << what << " " << vertex;
    EXPECT_NEAR(actual[1], expected.y, 2e-4f) << what << " " << vertex;
    EXPECT_NEAR(actual[2], expected.z, 2e-4f) << what << " " << vertex;
}

struct Vertex
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    std::vector<Influence> influences;
};

const std::vector<Vertex>& Vertices()
{
    // Bone indices across these vertices range from 0 to 254.
    static const std::vector<Vertex> vertices = {
        // One bone follows it rigidly.
        {D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 0, 1), {{3, 1.0f}, {kNoBone, 0}, {kNoBone, 0}, {kNoBone, 0}}},
        {D3DXVECTOR3(-4, 0.5f, 2), D3DXVECTOR3(1, 0, 0), {{1, 0.25f}, {7, 0.75f}, {kNoBone, 0}, {kNoBone, 0}}},
        {D3DXVECTOR3(0, -3, 1), D3DXVECTOR3(0, 1, 0), {{0, 0.1f}, {2, 0.2f}, {5, 0.3f}, {254, 0.4f}}},
        // An unused entry between used ones.
        {D3DXVECTOR3(2, 2, -2), D3DXVECTOR3(0.6f, 0.8f, 0), {{9, 0.5f}, {kNoBone, 0.3f}, {4, 0.5f}, {kNoBone, 0}}},
    };
    return vertices;
}
}

TEST(Skinning, VerticesFollowTheirWeightedBones)
{
    const auto bones = MakeBones();
    const std::vector<Vertex>& vertices = Vertices();
    const int n = static_cast<int>(vertices.size());
    for (int nRecordSize : {64, 80})
    {
        // 80-byte records carry texture sets 1 and 2 into a 48-byte vertex.
        const int nStride = nRecordSize == 64 ? 32 : 48;
        auto records = Aligned<uint8_t>(static_cast<size_t>(n) * nRecordSize);
        for (int i = 0; i < n; ++i)
        {
            uint8_t* pRecord = &records[static_cast<size_t>(i) * nRecordSize];
            Fill(pRecord, vertices[i].position, vertices[i].normal, vertices[i].influences);
            if (nRecordSize == 80)
            {
                // The 16 bytes after the 64-byte record hold four floats. The first varies by
                // vertex, so a copy from the wrong record would show.
                const float extra[4] = {1.0f + i, 2.0f, 3.0f, 4.0f};
                std::memcpy(pRecord + 64, extra, sizeof(extra));
            }
        }
        // The 0xCD fill makes any byte the routine fails to write differ from the expected floats.
        std::vector<uint8_t> out(static_cast<size_t>(n) * nStride, 0xCD);
        SkinVertices(n, records.get(), nRecordSize, out.data(), nStride, bones.get());
        for (int i = 0; i < n; ++i)
        {
            float v[12];
            // Only nStride bytes are copied, so for 32-byte vertices v[8] to v[11] stay unset;
            // they are read only for 80-byte records.
            std::memcpy(v, &out[static_cast<size_t>(i) * nStride], nStride);
            D3DXVECTOR3 position, normal;
            Golden(vertices[i].position, vertices[i].normal, vertices[i].influences, bones.get(), &position, &normal);
            ExpectVectorNear(v, position, "position", i);
            ExpectVectorNear(v + 3, normal, "normal", i);
            // Texture coordinates pass through untouched, so exact equality is expected.
            EXPECT_EQ(v[6], 0.25f);
            EXPECT_EQ(v[7], 0.75f);
            if (nRecordSize == 80)
            {
                EXPECT_EQ(v[8], 1.0f + i);
                EXPECT_EQ(v[11], 4.0f);
            }
        }
    }
}

TEST(Skinning, TangentFramesTurnWithTheBones)
{
    const auto bones = MakeBones();
    const std::vector<Vertex>& vertices = Vertices();
    const int n = static_cast<int>(vertices.size());
    auto records = Aligned<SkinRecord>(n);
    auto tangents = Aligned<SkinTangentRecord>(n);
    for (int i = 0; i < n; ++i)
    {
        Fill(reinterpret_cast<uint8_t*>(&records[i]), vertices[i].position, vertices[i].normal, vertices[i].influences);
        // The tangent's z differs by vertex, so a frame taken from the wrong vertex would show.
        const float tangent[4] = {1.0f, 0.0f, 0.5f * i, 0.0f};
        const float binormal[4] = {0.0f, 1.0f, -0.25f, 0.0f};
        std::memcpy(tangents[i].tangent, tangent, sizeof(tangent));
        std::memcpy(tangents[i].binormal, binormal, sizeof(binormal));
    }
    std::vector<uint8_t> out(static_cast<size_t>(n) * 32);
    // Each vertex gets eight floats: the skinned tangent in the first four and the binormal in the
    // last four.
    std::vector<float> frames(static_cast<size_t>(n) * 8);
    SkinVerticesWithTangents(n, records.get(), 64, out.data(), 32, tangents.get(), frames.data(), bones.get());
    for (int i = 0; i < n; ++i)
    {
        D3DXVECTOR3 position, normal, tangent, binormal, unused;
        Golden(vertices[i].position, vertices[i].normal, vertices[i].influences, bones.get(), &position, &normal);
        // Golden's normal path is reused for the tangent and binormal, since they turn like
        // normals: weighted, but not normalised.
        Golden(vertices[i].position, D3DXVECTOR3(1.0f, 0.0f, 0.5f * i), vertices[i].influences, bones.get(), &unused,
               &tangent);
        Golden(vertices[i].position, D3DXVECTOR3(0.0f, 1.0f, -0.25f), vertices[i].influences, bones.get(), &unused,
               &binormal);
        ExpectVectorNear(reinterpret_cast<const float*>(&out[static_cast<size_t>(i) * 32]), position, "position", i);
        ExpectVectorNear(&frames[static_cast<size_t>(i) * 8], tangent, "tangent", i);
        ExpectVectorNear(&frames[static_cast<size_t>(i) * 8 + 4], binormal, "binormal", i);
    }
}

TEST(Skinning, AVertexWithoutWeightKeepsItsBindingPose)
{
    const auto bones = MakeBones();
    auto records = Aligned<SkinRecord>(2);
    // No used bone at all, and a used bone of weight 0.
    Fill(reinterpret_cast<uint8_t*>(&records[0]), D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 0, 1), {});
    // Bone 3 is used with weight 0 and the weight 1 sits on kNoBone, so the used weights sum to 0.
    // The expected output is the binding pose, unchanged.
    Fill(reinterpret_cast<uint8_t*>(&records[1]), D3DXVECTOR3(4, 5, 6), D3DXVECTOR3(0, 1, 0),
         {{3, 0.0f}, {kNoBone, 1.0f}});
    // The output holds two 32-byte vertices, so vertex 1 starts at out + 8.
    float out[16];
    SkinVertices(2, records.get(), 64, out, 32, bones.get());
    ExpectVectorNear(out, D3DXVECTOR3(1, 2, 3), "position", 0);
    ExpectVectorNear(out + 3, D3DXVECTOR3(0, 0, 1), "normal", 0);
    ExpectVectorNear(out + 8, D3DXVECTOR3(4, 5, 6), "position", 1);
    ExpectVectorNear(out + 11, D3DXVECTOR3(0, 1, 0), "normal", 1);
}

TEST(Skinning, EightWideBlendWritesTheSameBytesAsFourWide)
{
    const auto bones = MakeBones();
    std::vector<Vertex> vertices = Vertices();
    // The binding pose kept without weight, and the unused entry first.
    vertices.push_back({D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(0, 0, 1), {}});
    vertices.push_back(
        {D3DXVECTOR3(-1, 0, 5), D3DXVECTOR3(0, 0.6f, 0.8f), {{kNoBone, 0}, {11, 0.7f}, {kNoBone, 0}, {200, 0.3f}}});
    const int n = static_cast<int>(vertices.size());
    auto tangents = Aligned<SkinTangentRecord>(n);
    for (int i = 0; i < n; ++i)
    {
        const float tangent[4] = {1.0f, 0.5f * i, 0.25f, 0.0f};
        const float binormal[4] = {-0.5f, 1.0f, 0.125f * i, 0.0f};
        std::memcpy(tangents[i].tangent, tangent, sizeof(tangent));
        std::memcpy(tangents[i].binormal, binormal, sizeof(binormal));
    }
    for (int nRecordSize : {64, 80})
    {
        const int nStride = nRecordSize == 64 ? 32 : 48;
        auto records = Aligned<uint8_t>(static_cast<size_t>(n) * nRecordSize);
        for (int i = 0; i < n; ++i)
            Fill(&records[static_cast<size_t>(i) * nRecordSize], vertices[i].position, vertices[i].normal,
                 vertices[i].influences);
        struct Output
        {
            std::vector<uint8_t> plain, withTangents;
            std::vector<float> frames;
        } outputs[2];
        for (int wide = 0; wide < 2; ++wide)
        {
            // UseEightWideSkinning returns whether the eight-wide path is now in effect. On a
            // processor without AVX, asking for it returns false, and the test is skipped after
            // requesting it back on.
            if (UseEightWideSkinning(wide == 1) != (wide == 1))
            {
                UseEightWideSkinning(true);
                GTEST_SKIP() << "no AVX on this processor";
            }
            Output& out = outputs[wide];
            // Both paths start from the same 0xCD and -1 fills, so equal outputs also mean they
            // leave the same bytes untouched.
            out.plain.assign(static_cast<size_t>(n) * nStride, 0xCD);
            out.withTangents.assign(out.plain.size(), 0xCD);
            out.frames.assign(static_cast<size_t>(n) * 8, -1.0f);
            SkinVertices(n, records.get(), nRecordSize, out.plain.data(), nStride, bones.get());
            SkinVerticesWithTangents(n, records.get(), nRecordSize, out.withTangents.data(), nStride, tangents.get(),
                                     out.frames.data(), bones.get());
        }
        // Leaves the eight-wide path requested on, just as the skip branch does.
        UseEightWideSkinning(true);
        EXPECT_EQ(outputs[0].plain, outputs[1].plain) << nRecordSize << "-byte records";
        EXPECT_EQ(outputs[0].withTangents, outputs[1].withTangents) << nRecordSize << "-byte records";
        // memcmp is used instead of a float comparison, so even -0 against 0 or differing NaN bits
        // would fail.
        EXPECT_EQ(0, std::memcmp(outputs[0].frames.data(), outputs[1].frames.data(), outputs[0].frames.size() * 4))
            << nRecordSize << "-byte records";
    }
}

TEST(Skinning, SingleVectorFormsDoTheLoopsArithmetic)
{
    const auto bones = MakeBones();
    const D3DXVECTOR3 position(1, 2, 3), normal(0, 0.6f, 0.8f);
    // At full weight on one bone the loop writes exactly what the forms give.
    for (int b : {0, 3, 254})
    {
        const uint8_t bone = static_cast<uint8_t>(b);
        auto record = Aligned<uint8_t>(64);
        Fill(record.get(), position, normal, {{bone, 1.0f}});
        // The output is compared with exact equality, not a tolerance.
        float out[8];
        SkinVertices(1, record.get(), 64, out, 32, bones.get());
        const D3DXVECTOR4 p = TransformCoord4(D3DXVECTOR4(position.x, position.y, position.z, 1.0f), bones[bone]);
        const D3DXVECTOR4 n = TransformNormal4(D3DXVECTOR4(normal.x, normal.y, normal.z, 0.0f), bones[bone]);
        EXPECT_EQ(D3DXVECTOR3(p), D3DXVECTOR3(out[0], out[1], out[2])) << int(bone);
        EXPECT_EQ(D3DXVECTOR3(n), D3DXVECTOR3(out[3], out[4], out[5])) << int(bone);
        // MakeBones gives affine matrices with a last column of (0, 0, 0, 1), so w comes out as 1.
        EXPECT_FLOAT_EQ(p.w, 1.0f);
    }

    // Any matrix: every component of the four-row sum over m44, and the
    // normal without the fourth row, whatever w holds.
    D3DXMATRIX m = bones[5];
    // Setting _14, _24 and _44 makes the matrix non-affine, so both the division and the dropped
    // fourth row become visible.
    m._14 = 0.5f;
    m._24 = -0.25f;
    m._44 = 2.0f;
    const D3DXVECTOR4 v(1.5f, -2.0f, 0.5f, 3.0f);
    D3DXVECTOR4 full;
    D3DXVec4Transform(&full, &v, &m);
    // Here full.w = 1.5*0.5 + (-2)*(-0.25) + 0.5*0 + 3*2 = 7.25, but p.w is expected to be 3.625,
    // because TransformCoord4 divides by m44 = 2 rather than by the transformed w.
    const D3DXVECTOR4 p = TransformCoord4(v, m);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(p[k], full[k] / 2.0f, 1e-5f) << k;
    // For k = 3 this gives 1.5*0.5 + (-2)*(-0.25) + 0.5*0 = 1.25; v.w = 3 and the fourth row play
    // no part.
    const D3DXVECTOR4 n = TransformNormal4(v, m);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(n[k], v.x * m(0, k) + v.y * m(1, k) + v.z * m(2, k), 1e-5f) << k;
}
