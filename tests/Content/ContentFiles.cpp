/*
 * Reads the embedded content for the content tests. Whole files and scene files are opened through
 * the main storage by name, and raw data comes from numbered resources of type 10. Mesh vertex and
 * index bytes are decoded into plain structures. Every storage file that is opened is closed
 * before return, and any failure yields an empty result or false.
 */
#include "ContentFiles.h"

#include "SceneFormat/ParseSceneFile.h"
#include "Storage/MainStorage.h"

#include <windows.h>

#include <cstring>

std::string ReadStorageFile(const std::string& name)
{
    Storage::IStorageFile* file = GetMainStorage()->Open(name);
    if (!file)
        return std::string();
    // The string is sized to the file first. An empty file skips the read, and a failed read
    // clears the bytes, so the caller sees the same empty result as for a missing file.
    std::string bytes(file->GetSize(), '\0');
    if (!bytes.empty() && !file->Read(&bytes[0], static_cast<uint32_t>(bytes.size())))
        bytes.clear();
    GetMainStorage()->Close(file);
    return bytes;
}

std::string ReadNumberedResource(int id)
{
    // Looks up resources in the executable's own module. The result is empty when the resource is
    // missing or cannot be loaded or locked.
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));
    if (!resource)
        return std::string();
    HGLOBAL handle = LoadResource(nullptr, resource);
    const void* data = handle ? LockResource(handle) : nullptr;
    return data ? std::string(static_cast<const char*>(data), SizeofResource(nullptr, resource)) : std::string();
}

bool LoadScene(const std::string& name, ScenePack::Scene& scene)
{
    Storage::IStorageFile* file = GetMainStorage()->Open(name);
    if (!file)
        return false;
    const bool parsed = ParseSceneFile(file, scene);
    GetMainStorage()->Close(file);
    return parsed;
}

std::vector<DecodedVertex> DecodeVertices(const ScenePack::Mesh& mesh)
{
    // Only format 4380 carries skin data. The stride is 48 for that format, 32 for 274, 40 for 530
    // and 24 for any other value.
    const bool skinned = mesh.vertexformat() == 4380;
    const size_t stride = skinned ? 48 : mesh.vertexformat() == 274 ? 32 : mesh.vertexformat() == 530 ? 40 : 24;
    std::vector<DecodedVertex> vertices;
    const std::string& bytes = mesh.vertices();
    // Stops at the declared vertex count or at the first vertex whose full stride would run past
    // the bytes, so short data yields fewer vertices instead of an overrun.
    for (int i = 0; i < mesh.numvertices() && (i + 1) * stride <= bytes.size(); ++i)
    {
        const char* v = bytes.data() + i * stride;
        DecodedVertex vertex;
        std::memcpy(vertex.position.data(), v, 12);
        if (skinned)
        {
            // In the skinned layout, three weight floats follow the position at byte 12 and four
            // bone bytes follow at byte 24.
            std::memcpy(vertex.weights, v + 12, 12);
            std::memcpy(vertex.bones, v + 24, 4);
        }
        // Every format of the content has a normal after the skin data.
        std::memcpy(vertex.normal.data(), v + (skinned ? 28 : 12), 12);
        vertices.push_back(vertex);
    }
    return vertices;
}

std::vector<uint16_t> DecodeIndices(const ScenePack::Mesh& mesh)
{
    // Indices are 16-bit, so the count is the byte length divided by two, and an odd trailing byte
    // is dropped.
    std::vector<uint16_t> indices(mesh.indices().size() / 2);
    std::memcpy(indices.data(), mesh.indices().data(), indices.size() * 2);
    return indices;
}
