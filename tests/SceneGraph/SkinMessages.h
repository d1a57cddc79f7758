#pragma once
// Skinned meshes for scene files: vertices with blend weights and bone
// indices, and the bone names the mesh lists.

#include "Graphics/MeshMessages.h"
#include "SceneFormat/Scene.pb.h"

#include <d3d9.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// kSkinFvf and SkinVertex come with the mesh messages.
constexpr DWORD kTwoSetSkinFvf = D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX2;

struct TwoSetSkinVertex
{
    float position[3];
    float weights[3];
    uint8_t bones[4];
    float normal[3];
    float uv[2];
    float uv1[2];
};

// A strip of triangles over the vertices, drawn with the "Plain" material.
template <class T>
void SetSkinMesh(ScenePack::Mesh* pMesh, DWORD fvf, const std::vector<T>& vertices,
                 const std::vector<std::pair<std::string, int>>& bones)
{
    pMesh->set_materialname("Plain");
    pMesh->set_vertexformat(static_cast<int32_t>(fvf));
    pMesh->set_numvertices(static_cast<int32_t>(vertices.size()));
    pMesh->set_vertices(BytesOf(vertices));
    std::vector<uint16_t> indices;
    for (size_t i = 0; i + 2 < vertices.size(); ++i)
        indices.insert(indices.end(),
                       {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
    pMesh->set_numindices(static_cast<int32_t>(indices.size()));
    pMesh->set_indices(std::string(reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(uint16_t)));
    for (const std::pair<std::string, int>& bone : bones)
    {
        ScenePack::Bone* pBone = pMesh->add_bone();
        pBone->set_name(bone.first);
        pBone->set_index(bone.second);
    }
}
