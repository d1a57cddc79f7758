// A mesh's tangent cache read back: the first byte picks the mesh (even: one
// without vertices, odd: a triangle), the rest is its mapping file, beside
// a frames file of the size the mapping names. A cache that fits the mesh
// is taken whole, one that does not is refused and changes nothing; either
// way the mesh's vertices copy out within the caller's bytes.
#include "Graphics/Mesh.h"
#include "SceneFormat/Scene.pb.h"
#include "Storage/MainStorage.h"

#include "FuzzStorage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

ScenePack::Mesh MeshMessage(bool bTriangle)
{
    ScenePack::Mesh message;
    message.set_vertexformat(static_cast<int32_t>(kFvf));
    const uint32_t vertices = bTriangle ? 3 : 0;
    message.set_numvertices(static_cast<int32_t>(vertices));
    std::vector<float> floats(8 * vertices, 0.0f);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        floats[8 * v + v % 3] = 1.0f; // a position on each axis
        floats[8 * v + 5] = 1.0f;     // normals along z
    }
    message.set_vertices(std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * sizeof(float)));
    const uint16_t indices[3] = {0, 1, 2};
    message.set_numindices(bTriangle ? 3 : 0);
    message.set_indices(bTriangle ? std::string(reinterpret_cast<const char*>(indices), sizeof(indices)) : "");
    return message;
}

uint32_t U32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    if (bytes.size() >= offset + 4)
        std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static CFuzzStorage* s_pStorage = [] {
        auto* pStorage = new CFuzzStorage;
        GetMainStorage()->AddStorage(pStorage, true);
        return pStorage;
    }();
    const bool bTriangle = data[0] & 1;
    const std::string mend(reinterpret_cast<const char*>(data + 1), size - 1);
    // The frames file the mapping asks for, so that the reader gets past it.
    const uint64_t named = std::min<uint64_t>(U32(mend, 0), 65536);
    // The names of mesh 0 of an owner without a name.
    s_pStorage->Add("_0.mend", mend);
    s_pStorage->Add("_0.tbn", std::string(static_cast<size_t>(32 * named), '\0'));

    Mesh mesh(MeshMessage(bTriangle), nullptr, nullptr, 0, false);
    const uint32_t before = mesh.GetVertexCount();
    if (mesh.LoadTangentCache(false))
    {
        const uint64_t m = U32(mend, 4 + 4 * named);
        if (mesh.GetVertexCount() != named || mend.size() != 8 + 4 * named + 4 * m || !mesh.GetTangentStream(false))
            std::abort();
    }
    else if (mesh.GetVertexCount() != before)
    {
        std::abort();
    }

    // Its own layout straight, another one vertex by vertex; a guard byte
    // past the caller's bytes stays.
    for (DWORD fvf : {DWORD(0), DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE)})
    {
        std::vector<uint8_t> out(97, 0xA5);
        mesh.CopyVertices(out.data(), 96, fvf);
        if (out[96] != 0xA5)
            std::abort();
    }
    return 0;
}
