/*
 * Builds a mesh's vertex list from a scene message by copying the leading TVertex-sized part of
 * each packed vertex, stepping by the stride its FVF code gives.
 */
#include "Graphics/SoftwareMesh.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "SceneFormat/Scene.pb.h"

#include <algorithm>
#include <cstring>

SoftwareMesh::SoftwareMesh(const ScenePack::Mesh& message)
{
    const size_t stride = D3DXGetFVFVertexSize(static_cast<DWORD>(message.vertexformat()));
    const std::string& bytes = message.vertices();
    // The scene data puts position and normal first.
    const size_t wanted = static_cast<size_t>(std::max(message.numvertices(), 0));
    // A stride below TVertex yields no vertices; otherwise, for example, 100 bytes at stride 32
    // hold 3 whole vertices.
    const size_t whole = stride >= sizeof(TVertex) ? bytes.size() / stride : 0;
    if (whole < wanted)
        LogPrintf(&g_MainLog, "ERROR: Mesh frame has %u of its %u vertices\n", static_cast<unsigned>(whole),
                  static_cast<unsigned>(wanted));
    m_Vertices.resize(std::min(whole, wanted));
    for (size_t i = 0; i < m_Vertices.size(); ++i)
        memcpy(&m_Vertices[i], bytes.data() + i * stride, sizeof(TVertex));
}
