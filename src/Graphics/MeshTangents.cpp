/*
 * Builds per-vertex tangent frames for a mesh, reading them from and writing them to a disk cache.
 * GenerateTangents tries LoadTangentCache when caching is on, then ComputeTangents either runs the
 * frame generator or reuses the cached vertex mapping and indices. The generator can split
 * vertices: m_VertexMapping gives each new vertex its source vertex, and the vertex data, blend
 * records, bone-info buffer and 16-bit index buffer are all rebuilt through it. The cache holds
 * two files per mesh and vertex set: .mend with the mapping and indices, and .tbn with the raw
 * 32-byte tangent records.
 */
#include "Graphics/Mesh.h"

#include "Graphics/ISceneNode.h"
#include "Graphics/Material.h"
#include "Graphics/TangentFrameGenerator.h"
#include "Platform/FormatString.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Storage/DiskStorage.h"
#include "Storage/MainStorage.h"
#include "SafeFileName.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// One tangent-stream record: tangent, 1, binormal, 0.
constexpr uint32_t kTangentRecordBytes = 32;
// Two four-component texture-coordinate sets make 32 bytes, the same size as one tangent record.
constexpr DWORD kTangentFvf = D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE4(1);
constexpr const char* kCacheFolder = "Tangents";
// Normals no longer than this are treated as missing and replaced by +Z.
constexpr float kShortestNormal = 1.1920929e-7f;
// These offsets assume a 12-byte position followed by a 12-byte normal, with texture coordinates
// after that. FillMenderVertices checks the stride before reading at each of them.
constexpr uint32_t kNormalOffset = 12;
constexpr uint32_t kFirstTexCoordOffset = 24;
constexpr uint32_t kSecondTexCoordOffset = 32;

// Off by default. It gates only the cache read in GenerateTangents; WriteTangentCache does not
// check it.
bool g_bTangentCaching = false;

// The cache folder in front of the main storage, from its first use to the
// process's end.
void AttachCacheStorage()
{
    // The disk storage is created once and outlives every call, because the main storage is given
    // its raw pointer.
    static std::unique_ptr<Storage::CDiskStorage> s_pStorage;
    if (s_pStorage)
        return;
    s_pStorage = std::make_unique<Storage::CDiskStorage>();
    s_pStorage->SetRoot(kCacheFolder);
    GetMainStorage()->AddStorage(s_pStorage.get(), true);
}

// An empty file counts as read without calling Read. The file is closed whether or not the read
// succeeds.
bool ReadWhole(const std::string& name, std::vector<uint8_t>& bytes)
{
    Storage::CMainStorage* pStorage = GetMainStorage();
    Storage::IStorageFile* pFile = pStorage->Open(name);
    if (!pFile)
        return false;
    bytes.resize(pFile->GetSize());
    const bool bRead = bytes.empty() || pFile->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    pStorage->Close(pFile);
    return bRead;
}

// memcpy allows unaligned offsets and reads in the machine's byte order. The caller must have
// checked that offset + 4 fits within the bytes.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Returns false only when the file cannot be opened.
bool WriteFileBytes(const std::string& path, const void* pFirst, size_t firstBytes, const void* pSecond,
                    size_t secondBytes)
{
    FILE* pFile = fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    fwrite(pFirst, 1, firstBytes, pFile);
    if (secondBytes)
        fwrite(pSecond, 1, secondBytes, pFile);
    fclose(pFile);
    return true;
}
}

void Mesh::SetTangentCaching(bool bEnabled)
{
    g_bTangentCaching = bEnabled;
}

void Mesh::GenerateTangents()
{
    const bool bFromCache = g_bTangentCaching && LoadTangentCache(m_bSmoothing);
    ComputeTangents(m_bSmoothing, bFromCache);
}

// For example, owner Crate, mesh 2, extension tbn, smoothed gives Crate2.tbns.
std::string Mesh::GetTangentCacheName(const char* extension, bool bSmoothed) const
{
    return FormatString("%s%u.%s%s", SafeFileName(GetOwnerName()).c_str(), m_nIndex, extension, bSmoothed ? "s" : "");
}

// Expects .mend to hold a u32 n, n u32 mapping entries, a u32 m and m u32 indices, and .tbn to
// hold 32 × n bytes. For a mesh with 100 vertices and 50 triangles, n = 120 and m = 150 would need
// .mend to be 1088 bytes and .tbn to be 3840 bytes.
bool Mesh::LoadTangentCache(bool bSmoothed)
{
    AttachCacheStorage();
    const std::string mendName = GetTangentCacheName("mend", bSmoothed);
    std::vector<uint8_t> mend;
    if (!ReadWhole(mendName, mend))
        return false;
    std::vector<uint8_t> frames;
    const std::string tbnName = GetTangentCacheName("tbn", bSmoothed);
    if (!ReadWhole(tbnName, frames))
        return false;

    // The files carry nothing to check them by; what does not fit this mesh
    // would address vertices it lacks.
    bool bFits = mend.size() >= 4;
    // n and m are held in 64 bits, so 4 × n cannot overflow even for a count near 2^32 read from a
    // damaged file.
    const uint64_t n = bFits ? ReadU32(mend, 0) : 0;
    // There must be room for the m field at offset 4 + 4n before it is read.
    bFits = bFits && mend.size() >= 8 + 4 * n;
    const uint64_t m = bFits ? ReadU32(mend, 4 + 4 * n) : 0;
    // n may not be below the current vertex count, since splitting only adds vertices. The limit
    // of 65536 keeps every index, which must be below n, within the 16-bit index buffer.
    bFits = bFits && mend.size() == 8 + 4 * n + 4 * m && frames.size() == kTangentRecordBytes * n &&
            n >= m_nVertexCount && n <= 65536 && m == 3 * static_cast<uint64_t>(m_nTriangleCount);
    std::vector<uint32_t> mapping(bFits ? n : 0), indices(bFits ? m : 0);
    if (bFits)
    {
        // An empty list has no storage to copy into (a null pointer).
        if (n != 0)
            memcpy(mapping.data(), mend.data() + 4, 4 * n);
        if (m != 0)
            memcpy(indices.data(), mend.data() + 8 + 4 * n, 4 * m);
        bFits = std::all_of(mapping.begin(), mapping.end(), [this](uint32_t v) { return v < m_nVertexCount; }) &&
                std::all_of(indices.begin(), indices.end(), [n](uint32_t i) { return i < n; });
    }
    if (!bFits)
    {
        LogPrintf(&g_MainLog, "Tangent cache %s does not fit object %s[%u]; computing the frames\n", mendName.c_str(),
                  GetOwnerName().c_str(), m_nIndex);
        return false;
    }

    // The mesh takes n as its vertex count before ComputeTangents runs, so FillMenderVertices
    // there walks all n new vertices through the loaded mapping.
    m_nVertexCount = static_cast<uint32_t>(n);
    m_VertexMapping.swap(mapping);
    m_Indices32.swap(indices);
    std::shared_ptr<CManagedVertexBuffer>& pStream = m_pTangentStreams[bSmoothed ? 1 : 0];
    pStream = CreateTangentStreamBuffer(m_nVertexCount);
    if (!frames.empty())
        memcpy(pStream->Lock(), frames.data(), frames.size());
    return true;
}

void Mesh::WriteTangentCache(bool bSmoothed) const
{
    const std::shared_ptr<CManagedVertexBuffer>& pStream = m_pTangentStreams[bSmoothed ? 1 : 0];
    // Nothing is written until ComputeTangents has produced a mapping, indices and a stream. The
    // folder is created relative to the working directory, while reads go through the storage
    // rooted at that same folder name.
    if (m_VertexMapping.empty() || m_Indices32.empty() || !pStream)
        return;
    CreateDirectoryA(kCacheFolder, nullptr);
    const std::string folder = std::string(kCacheFolder) + "\\";
    const uint32_t n = static_cast<uint32_t>(m_VertexMapping.size());
    const uint32_t m = static_cast<uint32_t>(m_Indices32.size());
    std::vector<uint8_t> mend(8 + 4 * static_cast<size_t>(n) + 4 * static_cast<size_t>(m));
    memcpy(mend.data(), &n, 4);
    memcpy(mend.data() + 4, m_VertexMapping.data(), 4 * static_cast<size_t>(n));
    memcpy(mend.data() + 4 + 4 * static_cast<size_t>(n), &m, 4);
    memcpy(mend.data() + 8 + 4 * static_cast<size_t>(n), m_Indices32.data(), 4 * static_cast<size_t>(m));
    WriteFileBytes(folder + GetTangentCacheName("mend", bSmoothed), mend.data(), mend.size(), nullptr, 0);
    // The .tbn file is capped at 32 bytes per current vertex.
    WriteFileBytes(folder + GetTangentCacheName("tbn", bSmoothed), pStream->GetData(),
                   std::min<size_t>(pStream->GetSize(), static_cast<size_t>(kTangentRecordBytes) * m_nVertexCount),
                   nullptr, 0);
}

void Mesh::ComputeTangents(bool bSmoothed, bool bFromCache)
{
    // Frames are computed only once per mesh.
    if (m_bTangentsGenerated)
        return;
    if (bSmoothed && !m_bSmoothedBuilt)
        BuildSmoothedNormals();
    std::vector<MenderVertex> vertices;
    FillMenderVertices(vertices, bSmoothed);
    if (!bFromCache)
    {
        // The 16-bit index data is widened as input to the generator, which rewrites both the
        // indices and the vertex mapping.
        m_Indices32.assign(m_pIndexData->begin(), m_pIndexData->end());
        GenerateTangentFrames(vertices, m_Indices32, m_VertexMapping);
    }
    const uint32_t vertexCount = static_cast<uint32_t>(vertices.size());
    // RebuildVertexBuffer reads the CPU vertex data at the source positions, so it must run before
    // RemapVertexData reorders that data in place.
    RebuildVertexBuffer(bSmoothed, vertexCount);
    RebuildIndexBuffer();
    // For example, 450 indices give 150 triangles.
    m_nTriangleCount = static_cast<int32_t>(m_Indices32.size() / 3);
    RemapVertexData(*m_pVertexData);
    if (!m_SmoothedVertexData.empty())
        RemapVertexData(m_SmoothedVertexData);
    m_nVertexCount = vertexCount;
    if (!bFromCache)
        CreateTangentStream(bSmoothed, vertices);
    m_bTangentsGenerated = true;
}

void Mesh::FillMenderVertices(std::vector<MenderVertex>& vertices, bool bSmoothed)
{
    const std::vector<uint8_t>& data = bSmoothed ? m_SmoothedVertexData : *m_pVertexData;
    // A bump map on a non-zero texture set takes its coordinates from the second set, at byte 32;
    // otherwise they come from byte 24.
    const bool bSecondSet = m_pMaterial && m_pMaterial->GetBumpMap().GetTexCoordIndex() != 0;
    const uint32_t texOffset = bSecondSet ? kSecondTexCoordOffset : kFirstTexCoordOffset;
    const uint32_t stride = static_cast<uint32_t>(m_nStride);
    vertices.assign(m_nVertexCount, MenderVertex{});
    for (uint32_t j = 0; j < m_nVertexCount; ++j)
    {
        // Without a mapping, each vertex is its own source.
        const uint32_t source = m_VertexMapping.empty() ? j : m_VertexMapping[j];
        const uint8_t* pVertex = data.data() + static_cast<size_t>(source) * stride;
        MenderVertex& v = vertices[j];
        memcpy(v.position, pVertex, sizeof(v.position));
        D3DXVECTOR3 normal(0.0f, 0.0f, 1.0f);
        if (stride >= kNormalOffset + sizeof(normal))
            memcpy(&normal, pVertex + kNormalOffset, sizeof(normal));
        if (D3DXVec3Length(&normal) <= kShortestNormal)
            normal = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
        memcpy(v.normal, &normal, sizeof(v.normal));
        // A format without that texture set gives (0, 0).
        if (stride >= texOffset + 8)
        {
            memcpy(&v.s, pVertex + texOffset, sizeof(float));
            memcpy(&v.t, pVertex + texOffset + 4, sizeof(float));
        }
    }
}

void Mesh::RebuildVertexBuffer(bool bSmoothed, uint32_t vertexCount)
{
    // The blend records follow the split vertices, and the bone-info buffer is rebuilt from them,
    // so the next skinned draw binds the bones again.
    if (!m_BlendRecords.empty())
    {
        std::vector<MeshBlendRecord> records(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
            records[i] = m_BlendRecords[m_VertexMapping[i]];
        m_BlendRecords.swap(records);
    }
    m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        static_cast<uint32_t>(m_nStride) * vertexCount, m_dwFVF, GetBufferUsage(), D3DPOOL_DEFAULT, false,
        GetBufferName());
    const std::vector<uint8_t>& data = bSmoothed ? m_SmoothedVertexData : *m_pVertexData;
    uint8_t* pVertices = static_cast<uint8_t*>(m_pVertexBuffer->Lock());
    for (uint32_t i = 0; i < vertexCount; ++i)
        memcpy(pVertices + static_cast<size_t>(i) * m_nStride,
               data.data() + static_cast<size_t>(m_VertexMapping[i]) * m_nStride, m_nStride);
    if (!m_BlendRecords.empty())
    {
        CreateBoneInfoBuffer();
        m_bBonesBound = false;
    }
}

void Mesh::RebuildIndexBuffer()
{
    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        static_cast<uint32_t>(2 * m_Indices32.size()), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
        GetBufferName());
    uint16_t* pIndices = static_cast<uint16_t*>(m_pIndexBuffer->Lock());
    // The cast keeps the low 16 bits of each index. Cache-loaded indices are at most 65535 because
    // they were checked against n.
    for (size_t k = 0; k < m_Indices32.size(); ++k)
        pIndices[k] = static_cast<uint16_t>(m_Indices32[k]);
}

// A source vertex that appears several times in the mapping is copied once for each appearance.
void Mesh::RemapVertexData(std::vector<uint8_t>& data) const
{
    std::vector<uint8_t> remapped(m_VertexMapping.size() * static_cast<size_t>(m_nStride));
    for (size_t i = 0; i < m_VertexMapping.size(); ++i)
        memcpy(remapped.data() + i * m_nStride, data.data() + static_cast<size_t>(m_VertexMapping[i]) * m_nStride,
               m_nStride);
    data.swap(remapped);
}

std::shared_ptr<CManagedVertexBuffer> Mesh::CreateTangentStreamBuffer(uint32_t vertexCount) const
{
    return CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        kTangentRecordBytes * vertexCount, kTangentFvf, GetBufferUsage(), D3DPOOL_DEFAULT, false, GetBufferName());
}

void Mesh::CreateTangentStream(bool bSmoothed, const std::vector<MenderVertex>& vertices)
{
    std::shared_ptr<CManagedVertexBuffer>& pStream = m_pTangentStreams[bSmoothed ? 1 : 0];
    pStream = CreateTangentStreamBuffer(static_cast<uint32_t>(vertices.size()));
    // Writes tangent xyz, 1, binormal xyz and the vertex's fourth value, advancing eight floats
    // per vertex.
    float* pRecord = static_cast<float*>(pStream->Lock());
    for (const MenderVertex& v : vertices)
    {
        memcpy(pRecord, v.tangent, sizeof(v.tangent));
        pRecord[3] = 1.0f;
        memcpy(pRecord + 4, v.binormal, sizeof(v.binormal));
        pRecord[7] = v.unused;
        pRecord += kTangentRecordBytes / sizeof(float);
    }
}
