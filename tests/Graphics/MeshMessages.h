#pragma once
// Scene-file mesh messages made in the tests: vertices of position, normal
// and one texture set, optionally with blend data, and a flat grid.

#include "SceneFormat/Scene.pb.h"

#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr DWORD kPlainFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kSkinFvf = D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1;

struct PlainVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

struct SkinVertex
{
    float position[3];
    float weights[3];
    uint8_t bones[4];
    float normal[3];
    float uv[2];
};

template <class T>
std::string BytesOf(const std::vector<T>& items)
{
    return std::string(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

template <class T>
ScenePack::Mesh MeshMessage(DWORD fvf, const std::vector<T>& vertices, const std::vector<uint16_t>& indices,
                            const std::string& material = "")
{
    ScenePack::Mesh message;
    message.set_materialname(material);
    message.set_vertexformat(static_cast<int32_t>(fvf));
    message.set_numvertices(static_cast<int32_t>(vertices.size()));
    message.set_vertices(BytesOf(vertices));
    message.set_numindices(static_cast<int32_t>(indices.size()));
    message.set_indices(BytesOf(indices));
    return message;
}

// An n x n grid of vertices in the plane z = 0, normals along +z, texture
// coordinates from 0 to 1; two triangles per cell.
inline void MakeGrid(uint32_t n, float spacing, std::vector<PlainVertex>& vertices, std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    for (uint32_t y = 0; y < n; ++y)
    {
        for (uint32_t x = 0; x < n; ++x)
        {
            const float u = static_cast<float>(x) / static_cast<float>(n - 1);
            const float v = static_cast<float>(y) / static_cast<float>(n - 1);
            vertices.push_back({{x * spacing, y * spacing, 0.0f}, {0.0f, 0.0f, 1.0f}, {u, v}});
        }
    }
    for (uint32_t y = 0; y + 1 < n; ++y)
    {
        for (uint32_t x = 0; x + 1 < n; ++x)
        {
            const uint16_t i = static_cast<uint16_t>(y * n + x);
            const uint16_t right = static_cast<uint16_t>(i + 1), up = static_cast<uint16_t>(i + n);
            indices.insert(indices.end(), {i, up, right, right, up, static_cast<uint16_t>(up + 1)});
        }
    }
}
