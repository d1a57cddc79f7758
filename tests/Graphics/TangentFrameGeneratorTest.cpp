/*
 * Tests GenerateTangentFrames, which fills each MenderVertex's tangent and binormal and may append
 * copies of vertices whose triangles disagree, rewriting the indices and filling a mapping from
 * each output vertex to the input vertex it came from. ExpectSoundFrames checks the contract every
 * result keeps, whatever was split. The tests cover a continuous grid, a mirrored seam, repeat
 * runs after ReleaseTangentFrameScratch, degenerate input, and bitwise agreement with
 * PlainTangentFrames::Generate on larger meshes.
 */
#include "Graphics/TangentFrameGenerator.h"

#include "PlainTangentFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Every vertex starts zeroed with normal +z, so its tangent and binormal must come out in the xy
// plane.
MenderVertex Vertex(float x, float y, float z, float s, float t)
{
    MenderVertex v = {};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[2] = 1.0f;
    v.s = s;
    v.t = t;
    return v;
}

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The properties every result has, whatever the split.
void ExpectSoundFrames(const std::vector<MenderVertex>& before, const std::vector<uint32_t>& indicesBefore,
                       const std::vector<MenderVertex>& after, const std::vector<uint32_t>& indicesAfter,
                       const std::vector<uint32_t>& mapping)
{
    // One mapping entry per output vertex, and the index count never changes: splits add vertices,
    // not triangles.
    ASSERT_EQ(mapping.size(), after.size());
    ASSERT_EQ(indicesAfter.size(), indicesBefore.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        ASSERT_LT(mapping[i], before.size());
        // Original vertices keep their slots; copies are only ever appended after them.
        if (i < before.size())
        {
            EXPECT_EQ(mapping[i], i);
        }
        const MenderVertex& source = before[mapping[i]];
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(after[i].position[k], source.position[k]) << i;
            EXPECT_EQ(after[i].normal[k], source.normal[k]) << i;
        }
        // Tangent and binormal must be unit length and at right angles to each other and to the
        // normal, within 1e-4.
        EXPECT_NEAR(Dot(after[i].tangent, after[i].tangent), 1.0f, 1e-4f) << i;
        EXPECT_NEAR(Dot(after[i].binormal, after[i].binormal), 1.0f, 1e-4f) << i;
        EXPECT_NEAR(Dot(after[i].tangent, after[i].binormal), 0.0f, 1e-4f) << i;
        EXPECT_NEAR(Dot(after[i].tangent, after[i].normal), 0.0f, 1e-4f) << i;
        EXPECT_NEAR(Dot(after[i].binormal, after[i].normal), 0.0f, 1e-4f) << i;
        EXPECT_EQ(after[i].unused, 0.0f);
    }
    // Every triangle still has the same corners in the same places.
    for (size_t k = 0; k < indicesAfter.size(); ++k)
    {
        ASSERT_LT(indicesAfter[k], after.size());
        // Mapping each rewritten index back must give the original index at the same position.
        EXPECT_EQ(mapping[indicesAfter[k]], indicesBefore[k]) << k;
    }
}
}

TEST(TangentFrameGenerator, ContinuousMappingKeepsItsVerticesAndFollowsTheTexture)
{
    // A 4 x 4 grid in the xy plane, u along x and v along y.
    std::vector<MenderVertex> vertices;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            vertices.push_back(Vertex(float(x), float(y), 0.1f * x * y, x / 3.0f, y / 3.0f));
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
        {
            uint32_t i = y * 4 + x;
            // Each cell becomes two triangles, (i, i+1, i+5) and (i, i+5, i+4), where +1 steps
            // along x and +4 along y.
            indices.insert(indices.end(), {i, i + 1, i + 5, i, i + 5, i + 4});
        }
    std::vector<MenderVertex> out = vertices;
    std::vector<uint32_t> outIndices = indices;
    std::vector<uint32_t> mapping;
    GenerateTangentFrames(out, outIndices, mapping);
    // Continuous texture coordinates need no split, so vertex count and indices come back
    // unchanged.
    EXPECT_EQ(out.size(), vertices.size());
    EXPECT_EQ(outIndices, indices);
    ExpectSoundFrames(vertices, indices, out, outIndices, mapping);
    // With u along x and v along y, vertex 0's tangent points along +x and its binormal along +y.
    EXPECT_GT(out[0].tangent[0], 0.9f);
    EXPECT_GT(out[0].binormal[1], 0.9f);
}

TEST(TangentFrameGenerator, MirroredHalvesSplitTheSeam)
{
    // A quad whose right triangle mirrors the texture of the left one.
    std::vector<MenderVertex> vertices = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0), Vertex(1, 1, 0, 1, 1),
                                          Vertex(0, 1, 0, 0, 1)};
    std::vector<uint32_t> indices = {0, 2, 3, 0, 1, 2};
    // Vertex 1 is used only by the second triangle (0, 1, 2), where u now falls along x while it
    // rises in the first triangle (0, 2, 3).
    vertices[1].s = -1.0f; // u runs backwards in the second triangle
    std::vector<MenderVertex> out = vertices;
    std::vector<uint32_t> outIndices = indices;
    std::vector<uint32_t> mapping;
    GenerateTangentFrames(out, outIndices, mapping);
    // The two shared corners (0 and 2) each get a copy.
    EXPECT_EQ(out.size(), 6u);
    ExpectSoundFrames(vertices, indices, out, outIndices, mapping);
    // The copies carry the mirrored tangent.
    EXPECT_LT(out[outIndices[3]].tangent[0] * out[outIndices[0]].tangent[0], 0.0f);
    // Both halves keep the binormal along v, so the mirrored half's frame
    // turns the other way round the normal.
    for (size_t k = 0; k < outIndices.size(); ++k)
        EXPECT_GT(out[outIndices[k]].binormal[1], 0.9f) << k;
}

TEST(TangentFrameGenerator, GivesTheSameFramesAfterItsListsAreReleased)
{
    std::vector<MenderVertex> vertices = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, -1, 0), Vertex(1, 1, 0, 1, 1),
                                          Vertex(0, 1, 0, 0, 1)};
    const std::vector<uint32_t> indices = {0, 2, 3, 0, 1, 2};
    std::vector<MenderVertex> first = vertices, second = vertices;
    std::vector<uint32_t> firstIndices = indices, secondIndices = indices;
    std::vector<uint32_t> firstMapping, secondMapping;
    GenerateTangentFrames(first, firstIndices, firstMapping);
    ReleaseTangentFrameScratch();
    GenerateTangentFrames(second, secondIndices, secondMapping);
    EXPECT_EQ(secondIndices, firstIndices);
    EXPECT_EQ(secondMapping, firstMapping);
    ASSERT_EQ(second.size(), first.size());
    // Whole vertices are compared byte for byte, so clearing the scratch must not change any
    // result.
    EXPECT_EQ(std::memcmp(second.data(), first.data(), first.size() * sizeof(MenderVertex)), 0);
}

TEST(TangentFrameGenerator, DegenerateInputStillGivesFrames)
{
    std::vector<MenderVertex> vertices = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 0, 0), Vertex(0, 1, 0, 0, 0),
                                          Vertex(5, 5, 5, 0, 0)};
    // Vertex 3 has a zero normal and is used by no valid triangle.
    vertices[3].normal[2] = 0.0f;
    // All texture coordinates are equal, so no triangle has a usable mapping, and index 9
    // addresses no vertex.
    std::vector<uint32_t> indices = {0, 1, 2, 0, 1, 9};
    std::vector<MenderVertex> out = vertices;
    std::vector<uint32_t> outIndices = indices;
    std::vector<uint32_t> mapping;
    GenerateTangentFrames(out, outIndices, mapping);
    // Nothing is split, and only the three vertices of the valid triangle have their frames
    // checked.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(outIndices[5], 9u); // a triangle with an index past the vertices is left as it was
    for (const MenderVertex& v : {out[0], out[1], out[2]})
    {
        EXPECT_NEAR(Dot(v.tangent, v.tangent), 1.0f, 1e-4f);
        EXPECT_NEAR(Dot(v.tangent, v.normal), 0.0f, 1e-4f);
    }
}

// The generator against its plain per-vertex-list form, bit for bit: a wavy
// grid whose texture is mirrored at its middle column (split seam), and a
// fan of triangles of scattered texture directions around shared vertices
// with degenerate mappings and indices that address no vertex.
TEST(TangentFrameGenerator, MatchesThePlainFormBitForBit)
{
    std::vector<MenderVertex> grid;
    std::vector<uint32_t> gridIndices;
    const uint32_t edge = 30;
    for (uint32_t y = 0; y < edge; ++y)
    {
        for (uint32_t x = 0; x < edge; ++x)
        {
            const float u = static_cast<float>(x) / (edge - 1);
            // u rises to just under 0.5 at x = 14 and then falls from x = 15 on, mirroring the
            // texture at the middle column and forcing a seam there.
            grid.push_back(Vertex(static_cast<float>(x), static_cast<float>(y), std::sin(x * 0.3f) * std::cos(y * 0.2f),
                                  u < 0.5f ? u : 1.0f - u, static_cast<float>(y) / (edge - 1)));
        }
    }
    for (uint32_t y = 0; y + 1 < edge; ++y)
    {
        for (uint32_t x = 0; x + 1 < edge; ++x)
        {
            const uint32_t i = y * edge + x;
            gridIndices.insert(gridIndices.end(), {i, i + 1, i + edge + 1, i, i + edge + 1, i + edge});
        }
    }

    std::vector<MenderVertex> fan;
    std::vector<uint32_t> fanIndices;
    uint32_t seed = 99;
    const auto random = [&seed](float a, float b) {
        // A linear congruential step; random scales the top 24 bits of the seed into [a, b).
        seed = seed * 1664525u + 1013904223u;
        return a + (b - a) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 40; ++i)
        fan.push_back(Vertex(random(-1, 1), random(-1, 1), random(-1, 1), random(0, 1), random(0, 1)));
    // Vertices 5, 6 and 7 share one texture coordinate, so a triangle over them has a degenerate
    // mapping.
    fan[5].s = fan[6].s = fan[7].s = 0.5f;
    fan[5].t = fan[6].t = fan[7].t = 0.5f;
    for (int i = 0; i < 120; ++i)
    {
        const uint32_t centre = static_cast<uint32_t>(i % 4);
        // Centres are vertices 0 to 3 and the other two corners come from 4 to 39, since 4 plus
        // the truncated value of at most 35.99 is at most 39.
        fanIndices.insert(fanIndices.end(), {centre, 4 + static_cast<uint32_t>(random(0, 35.99f)),
                                             4 + static_cast<uint32_t>(random(0, 35.99f))});
    }
    // A degenerate triangle, then two that address vertices 40 and 77, past the 40 vertices.
    fanIndices.insert(fanIndices.end(), {5, 6, 7, 0, 1, 40, 2, 77, 3});

    const std::pair<std::vector<MenderVertex>*, std::vector<uint32_t>*> meshes[] = {{&grid, &gridIndices},
                                                                                    {&fan, &fanIndices}};
    for (const auto& mesh : meshes)
    {
        std::vector<MenderVertex> vertices = *mesh.first, plainVertices = *mesh.first;
        std::vector<uint32_t> indices = *mesh.second, plainIndices = *mesh.second;
        std::vector<uint32_t> mapping, plainMapping;
        GenerateTangentFrames(vertices, indices, mapping);
        PlainTangentFrames::Generate(plainVertices, plainIndices, plainMapping);
        EXPECT_EQ(indices, plainIndices);
        EXPECT_EQ(mapping, plainMapping);
        ASSERT_EQ(vertices.size(), plainVertices.size());
        // Both meshes must actually split, so the comparison covers appended copies too.
        EXPECT_GT(vertices.size(), mesh.first->size());
        EXPECT_EQ(std::memcmp(vertices.data(), plainVertices.data(), vertices.size() * sizeof(MenderVertex)), 0);
    }
}
