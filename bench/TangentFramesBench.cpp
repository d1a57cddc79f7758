// Tangent frames and mesh loading for a mesh of about 60,000 vertices: a
// wavy 245 x 245 grid whose texture is mirrored at its middle column, so the
// seam vertices are split as in real scene meshes. Loading builds a Mesh from
// its scene message (checks, buffers, vertex-cache optimisation) on a real
// device; the mesh's own tangent step adds the buffer rebuild to the kit.
#include "Graphics/ISceneNode.h"
#include "Graphics/Mesh.h"
#include "Graphics/TangentFrameGenerator.h"
#include "Render/RenderDevice.h"
#include "SceneFormat/Scene.pb.h"
#include "TestSupport/D3DTestDevice.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// 245 x 245 = 60,025 vertices and 244 x 244 x 2 = 119,072 triangles; the largest index, 60,024,
// still fits the 16-bit indices MakeMessage writes.
constexpr uint32_t kEdge = 245;
constexpr int kRuns = 5;

// Minimal scene node handed to Mesh as its owner: a fixed name, an identity world and bind-pose
// matrix, and no occlusion testing.
class BenchNode : public ISceneNode
{
public:
    BenchNode() { D3DXMatrixIdentity(&m_World); }
    const std::string& GetNodeName() const override { return m_Name; }
    const D3DXMATRIX& GetNodeWorldMatrix() const override { return m_World; }
    D3DXMATRIX GetBindPoseWorldMatrix() const override { return m_World; }
    bool IsOcclusionTested() const override { return false; }

private:
    std::string m_Name = "Grid";
    D3DXMATRIX m_World;
};

void MakeGrid(std::vector<MenderVertex>& vertices, std::vector<uint32_t>& indices)
{
    // Both outputs are cleared first, so each call rebuilds the grid from nothing.
    vertices.clear();
    indices.clear();
    for (uint32_t y = 0; y < kEdge; ++y)
    {
        for (uint32_t x = 0; x < kEdge; ++x)
        {
            MenderVertex v = {};
            v.position[0] = static_cast<float>(x);
            v.position[1] = static_cast<float>(y);
            // Only z varies with position, making the surface wavy, while the normal stays (0, 0,
            // 1) because only normal[2] is set.
            v.position[2] = std::sin(x * 0.1f) * std::cos(y * 0.13f);
            v.normal[2] = 1.0f;
            float u = static_cast<float>(x) / (kEdge - 1);
            // s rises to 0.5 at the middle column and falls back: x = 122 gives u = 122 / 244 =
            // 0.5 and s = 0.5, x = 200 gives s of about 0.18, so the direction of s reverses
            // there.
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
            // Two triangles per grid cell with the same winding: (i, i + 1, i + kEdge + 1) and (i,
            // i + kEdge + 1, i + kEdge).
            indices.insert(indices.end(), {i, i + 1, i + kEdge + 1, i, i + kEdge + 1, i + kEdge});
        }
    }
}

// The same grid as a scene message: position, normal, one texture set.
ScenePack::Mesh MakeMessage(const std::vector<MenderVertex>& grid, const std::vector<uint32_t>& indices)
{
    std::vector<float> vertices;
    // Eight floats per vertex in the order the vertex format flags give: position, normal, then
    // one two-component texture coordinate.
    for (const MenderVertex& v : grid)
        vertices.insert(vertices.end(),
                        {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1], v.normal[2], v.s, v.t});
    // Narrowing to uint16_t keeps every value because all grid indices are below 65,536.
    std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
    ScenePack::Mesh message;
    message.set_vertexformat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    message.set_numvertices(static_cast<int32_t>(grid.size()));
    // Vertex and index arrays travel as raw bytes in string fields next to their counts.
    message.set_vertices(std::string(reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(float)));
    message.set_numindices(static_cast<int32_t>(shortIndices.size()));
    message.set_indices(
        std::string(reinterpret_cast<const char*>(shortIndices.data()), shortIndices.size() * sizeof(uint16_t)));
    return message;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The best time of the runs of the measured step; prepare runs untimed first.
double Best(const std::function<void()>& prepare, const std::function<void()>& measured)
{
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run)
    {
        // prepare runs before the clock starts, so restoring inputs or destroying the previous
        // mesh is never counted.
        prepare();
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        measured();
        QueryPerformanceCounter(&end);
        best = std::min(best, Seconds(start, end));
    }
    return best;
}

void Report(const char* what, size_t vertices, double seconds)
{
    // The rate is counted in source vertices, not in vertices after splitting.
    std::printf("%s: best of %d runs %.1f ms, %.0f vertices per second\n", what, kRuns, seconds * 1000.0,
                vertices / seconds);
}
}

int main()
{
    std::vector<MenderVertex> source;
    std::vector<uint32_t> sourceIndices;
    MakeGrid(source, sourceIndices);

    std::vector<MenderVertex> vertices;
    std::vector<uint32_t> indices, mapping;
    // GenerateTangentFrames takes all three vectors by non-const reference, so each run first
    // restores copies of the source grid and an empty mapping.
    const double kit = Best(
        [&] {
            vertices = source;
            indices = sourceIndices;
            mapping.clear();
        },
        [&] { GenerateTangentFrames(vertices, indices, mapping); });
    // vertices.size() is the count after the last run's splitting, printed against source.size()
    // before it.
    std::printf("Tangent frames: %zu vertices, %zu triangles, %zu after splitting\n", source.size(),
                sourceIndices.size() / 3, vertices.size());
    Report("Tangent frames", source.size(), kit);

    D3DTestDevice device;
    // Without a Direct3D device no Mesh can be built, so the bench stops after the tangent-frame
    // figures with exit code 1.
    if (!device)
    {
        std::printf("Mesh loading: no Direct3D device\n");
        return 1;
    }
    // The test device is set on the render device before any Mesh is built and cleared again at
    // the end.
    GetRenderDevice()->SetDevice(device.Get());
    const ScenePack::Mesh message = MakeMessage(source, sourceIndices);
    BenchNode owner;
    std::unique_ptr<Mesh> pMesh;
    Report("Mesh loading", source.size(),
           Best([&] { pMesh.reset(); }, [&] { pMesh = std::make_unique<Mesh>(message, nullptr, &owner, 0, true); }));
    Report("Mesh tangent frames", source.size(),
           Best([&] { pMesh = std::make_unique<Mesh>(message, nullptr, &owner, 0, true); },
                [&] { pMesh->GenerateTangents(); }));
    std::printf("Mesh tangent frames: %u vertices after splitting\n", pMesh->GetVertexCount());
    // The mesh is released before the render device is cleared.
    pMesh.reset();
    GetRenderDevice()->SetDevice(nullptr);
    return 0;
}
