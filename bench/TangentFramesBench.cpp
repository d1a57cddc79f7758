// Tangent-frame generation for a mesh of about 60,000 vertices: a wavy
// 245 x 245 grid whose texture is mirrored at its middle column, so the
// seam vertices are split as in real scene meshes.
#include "Graphics/TangentFrameGenerator.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr uint32_t kEdge = 245;
constexpr int kRuns = 5;

void MakeGrid(std::vector<MenderVertex>& vertices, std::vector<uint32_t>& indices)
{
    vertices.clear();
    indices.clear();
    for (uint32_t y = 0; y < kEdge; ++y)
    {
        for (uint32_t x = 0; x < kEdge; ++x)
        {
            MenderVertex v = {};
            v.position[0] = static_cast<float>(x);
            v.position[1] = static_cast<float>(y);
            v.position[2] = std::sin(x * 0.1f) * std::cos(y * 0.13f);
            v.normal[2] = 1.0f;
            float u = static_cast<float>(x) / (kEdge - 1);
            v.s = u < 0.5f ? u : 1.0f - u;
            v.t = static_cast<float>(y) / (kEdge - 1);
            vertices.push_back(v);
        }
    }
    for (uint32_t y = 0; y + 1 < kEdge; ++y)
    {
        for (uint32_t x = 0; x + 1 < kEdge; ++x)
        {
            uint32_t i = y * kEdge + x;
            indices.insert(indices.end(), {i, i + 1, i + kEdge + 1, i, i + kEdge + 1, i + kEdge});
        }
    }
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}
}

int main()
{
    std::vector<MenderVertex> source;
    std::vector<uint32_t> sourceIndices;
    MakeGrid(source, sourceIndices);
    double best = 1e30;
    size_t outputVertices = 0;
    for (int run = 0; run < kRuns; ++run)
    {
        std::vector<MenderVertex> vertices = source;
        std::vector<uint32_t> indices = sourceIndices;
        std::vector<uint32_t> mapping;
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        GenerateTangentFrames(vertices, indices, mapping);
        QueryPerformanceCounter(&end);
        best = std::min(best, Seconds(start, end));
        outputVertices = vertices.size();
    }
    std::printf("Tangent frames: %zu vertices, %zu triangles, %zu after splitting\n", source.size(),
                sourceIndices.size() / 3, outputVertices);
    std::printf("Tangent frames: best of %d runs %.1f ms, %.0f vertices per second\n", kRuns, best * 1000.0,
                source.size() / best);
    return 0;
}
