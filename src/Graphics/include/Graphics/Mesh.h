#pragma once
// The renderable triangle list of one mesh entry of a scene object. It keeps
// CPU copies of its vertices and 16-bit indices and hands the GPU copies to
// the pooled managed buffers, so a device reset never loses geometry.
//
//   Mesh* pMesh = new Mesh(message, pScene, pOwner, 0, true);
//   pMesh->AddRef();
//   ... pMesh->IsInFrustum(true) ... pMesh->Render(pDevice) ...
//   pMesh->Release();
//
// Scene data is checked before use: a mesh whose vertex bytes, vertex count
// or vertex format do not fit is logged and built empty (it draws nothing);
// triangles that name vertices the mesh lacks are logged and left out. The
// material is not owned, except the default one made for a material name
// the scene lacks, which the mesh and its copies share. Main thread only:
// the reference count and the process-wide switches are not locked.

#include "Graphics/BufferManager.h"
#include "Graphics/RefCounter.h"
#include "Render/GeometryHelpers.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ScenePack
{
class Mesh;
}
class EffectVariable;
class IOccluderManager;
class ISceneNode;
class ISceneResources;
class Material;
struct MenderVertex;
class SoftwareMesh;
class Technique;

// Blend data of one vertex of a skinned mesh.
struct MeshBlendRecord
{
    static constexpr uint8_t kNoBone = 255;

    float weights[3];
    uint8_t bones[4];
};

struct MeshBone
{
    std::string name;
    uint8_t index;
};

// One cube of a mesh's triangle tree: triangles or eight children, or
// neither.
struct MeshIntersectionNode
{
    struct Triangle
    {
        uint32_t indices[3];
    };
    std::vector<Triangle> triangles;
    std::vector<MeshIntersectionNode> children;
    D3DXVECTOR3 centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    float size = 0.0f;
};

class Mesh : public RefCounter
{
public:
    // Optimise reorders vertices and faces for the vertex cache; only for a
    // mesh whose vertices need not match other frames' vertices, and only
    // while the process-wide optimisation switch is on.
    Mesh(const ScenePack::Mesh& message, ISceneResources* pScene, ISceneNode* pOwner, uint32_t index, bool bOptimize);
    // The process-wide switch, on at start; meshes built later follow it.
    static void SetOptimization(bool bEnabled);
    // Shares the vertex and index data and every buffer; starts with no
    // holders.
    Mesh(const Mesh& source);
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() override;

    // A copy with its own vertex data and vertex buffer; the caller takes
    // the first reference.
    Mesh* Clone() const;

    void SetMaterial(Material* pMaterial);
    Material* GetMaterial() const { return m_pMaterial; }

    // Makes the vertex buffer (and the tangent stream in use) follow the
    // usage from now on; buffers created later follow it too.
    void SetBufferUsage(DWORD usage);
    // Draws from pBuffer, whose vertices have the format fvf, from now on;
    // the mesh's own vertex copy becomes a copy of the buffer's.
    void ReplaceVertexBuffer(const std::shared_ptr<CManagedVertexBuffer>& pBuffer, DWORD fvf, int stride);
    // Refreshes the vertex buffer from the smoothed data when the owner's
    // name asks for smoothing, else from the plain data, when the value
    // differs from the last one given.
    void SelectVertexSet(bool bSelect);
    // Copies the vertices into a buffer of another vertex format: position,
    // normal, diffuse colour and the first three texture sets that both
    // formats have; everything else zero. fvf 0 copies the bytes as they are.
    void CopyVertices(void* pOut, uint32_t byteCount, DWORD fvf) const;
    // Component-wise extremes of the transformed positions; a mesh without
    // vertices leaves the start value (+-3.4028235e38).
    void ComputeMinPoint(D3DXVECTOR3* pOut, const D3DXMATRIX& matrix) const;
    void ComputeMaxPoint(D3DXVECTOR3* pOut, const D3DXMATRIX& matrix) const;
    // Vertex-frame animation: position and normal of each vertex as
    // (1 - w) a + w b, written to the vertex buffer.
    void BlendFrames(float w, const SoftwareMesh& a, const SoftwareMesh& b);
    // For units cloned under a name postfix: the bones are looked up again.
    void AddBoneNamePostfix(const std::string& postfix);

    // Tangent frames, the second vertex stream of bump-mapped effects: made
    // once, at the first draw that needs them. Generating them may split
    // vertices, which rebuilds the buffers around the new vertex list. With
    // caching on, the frames are first looked for in the "Tangents" cache
    // (a disk folder put in front of the main storage); a cache that does
    // not fit the mesh is logged and the frames are computed.
    static void SetTangentCaching(bool bEnabled);
    void GenerateTangents();
    bool LoadTangentCache(bool bSmoothed);
    // Writes the cache of the frames generated; nothing before that.
    void WriteTangentCache(bool bSmoothed) const;
    void ComputeTangents(bool bSmoothed, bool bFromCache);
    bool HasTangentFrames() const { return m_bTangentsGenerated; }
    const std::shared_ptr<CManagedVertexBuffer>& GetTangentStream(bool bSmoothed) const
    {
        return m_pTangentStreams[bSmoothed ? 1 : 0];
    }

    // Drawing: the material's passes, each with the tangent stream when the
    // technique reads tangents and the bone stream when skinned. The owner
    // sets the world transform first.
    void Render(IDirect3DDevice9* pDevice);
    // The visible flag, recomputed when asked and the camera's planes or the
    // world transform changed since the last time.
    bool IsInFrustum(bool bRecompute);
    // The visible flag as a test of many meshes at once found it for the
    // current planes; the next recompute tests again.
    void SetFrustumResult(bool bVisible);
    // Sets the occluded flag when one of the active occluders hides the box.
    void TestOccluders(IDirect3DDevice9* pDevice);
    // Hardware skinning: the "BoneInfo" stream of blend weights and bone
    // indices, and the bone matrices uploaded as "BoneMatrices". Bones whose
    // names resolve to no node, or whose index lies beyond the bone list,
    // are logged and keep the identity.
    void SetSkinned(bool bSkinned);
    bool IsSkinned() const { return m_bSkinned; }
    // The skinning found its bone objects (done when first drawn).
    bool AreBonesBound() const { return m_bBonesBound; }
    void BindBones();
    // Binds the bone stream at the index; returns the next free stream.
    UINT SetBoneStream(IDirect3DDevice9* pDevice, UINT stream);
    const std::shared_ptr<CManagedVertexBuffer>& GetBoneInfoBuffer() const { return m_pBoneInfoBuffer; }
    const std::vector<D3DXVECTOR4>& GetBoneRows() const { return m_BoneRows; }
    // Generates the tangent frames when the material's technique reads them.
    void EnsureTangents();
    // Debug drawing: the wireframe in white, then normals (red), tangents
    // (green) and binormals (blue) of every vertex as world-space lines.
    typedef std::function<void(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour)> DebugLineSink;
    void DrawDebugNormals(IDirect3DDevice9* pDevice, const DebugLineSink& addLine);
    // The length of those lines; 0.01 at start.
    static void SetDebugVectorsLength(float fLength);
    static float GetDebugVectorsLength();
    // Writes the effect and technique names into folder\MeshInfo.txt.
    void WriteMeshInfo(const std::string& folder);

    // Ray queries: through the triangle tree once it is built, else over
    // every triangle. The hit nearest to the origin, never one behind it;
    // the triangle index is given only without the tree.
    void BuildIntersectionTree();
    bool IntersectRay(D3DXVECTOR3* pPoint, uint32_t* pTriangle, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                      const D3DXMATRIX& world) const;
    const MeshIntersectionNode& GetIntersectionTree() const { return m_IntersectionRoot; }
    // Orders the triangles by distance from the eye for blending.
    void SortTriangles(const D3DXVECTOR3& eye, const D3DXMATRIX& world, bool bFarFirst);

    uint32_t GetVertexCount() const { return m_nVertexCount; }
    uint32_t GetIndexCount() const { return static_cast<uint32_t>(m_nTriangleCount) * 3; }
    uint16_t GetIndex(uint32_t i) const { return (*m_pIndexData)[i]; }
    const std::vector<uint8_t>& GetVertexData() const { return *m_pVertexData; }
    DWORD GetFVF() const { return m_dwFVF; }
    int GetStride() const { return m_nStride; }
    ISceneNode* GetOwner() const { return m_pOwner; }
    uint32_t GetIndexInOwner() const { return m_nIndex; }
    void SetOwner(ISceneNode* pOwner, uint32_t index)
    {
        m_pOwner = pOwner;
        m_nIndex = index;
    }
    bool IsTransparent() const { return m_bTransparent; }
    void SetTransparent(bool bTransparent) { m_bTransparent = bTransparent; }
    D3DCULL GetCullModeOverride() const { return m_CullMode; }
    void SetCullModeOverride(D3DCULL mode) { m_CullMode = mode; }
    bool IsCullingEnabled() const { return m_bCullingEnabled; }
    void SetCullingEnabled(bool bEnabled) { m_bCullingEnabled = bEnabled; }
    void SetSkipFVF(bool bSkip) { m_bSetFVF = !bSkip; }
    void SetUseMaterial(bool bUse) { m_bUseMaterial = bUse; }
    void SetDump(bool bDump) { m_bDump = bDump; }
    void SetOccluderManager(IOccluderManager* pManager) { m_pOccluderManager = pManager; }
    bool IsOccluded() const { return m_bOccluded; }
    size_t GetBoneCount() const { return m_Bones.size(); }
    const MeshBone& GetBone(size_t i) const { return m_Bones[i]; }
    uint8_t GetBoneIndex(size_t i) const { return m_Bones[i].index; }
    const std::vector<MeshBlendRecord>& GetBlendRecords() const { return m_BlendRecords; }
    const D3DXVECTOR3& GetBoxMin() const { return m_BoxMin; }
    const D3DXVECTOR3& GetBoxMax() const { return m_BoxMax; }
    const std::vector<D3DXVECTOR3>& GetBoxCorners() const { return m_BoxCorners; }
    // The same corners, laid out for the visibility test.
    const BoxCorners& GetCullCorners() const { return m_CullCorners; }
    bool IsSmoothing() const { return m_bSmoothing; }
    DWORD GetVertexBufferUsage() const { return m_pVertexBuffer->GetUsage(); }
    IDirect3DVertexBuffer9* GetD3DVertexBuffer() const { return m_pVertexBuffer->GetBuffer(); }
    const std::shared_ptr<CManagedVertexBuffer>& GetVertexBuffer() const { return m_pVertexBuffer; }
    const std::shared_ptr<CManagedIndexBuffer>& GetIndexBuffer() const { return m_pIndexBuffer; }

private:
    std::string GetOwnerName() const;
    // The owner's name with "_mesh%02u", naming every buffer of the mesh.
    std::string GetBufferName() const;
    // The usage override when set, else dynamic for blend data, always
    // write-only.
    DWORD GetBufferUsage() const;
    // False when the message cannot make a mesh (logged).
    bool CheckMessage(const ScenePack::Mesh& message) const;
    void SplitBlendData();
    void ReadIndices(const ScenePack::Mesh& message);
    void CreateBuffers(bool bOptimize);
    bool OptimizeFaces(uint16_t* pIndices);
    void OptimizeVertices(uint8_t* pVertices, uint16_t* pIndices);
    void BuildSmoothedNormals();
    void FindMaterial(const std::string& name);
    void ComputeBounds();
    // The cache file of the mesh ("Rock3.mend", "Rock3.tbns").
    std::string GetTangentCacheName(const char* extension, bool bSmoothed) const;
    std::shared_ptr<CManagedVertexBuffer> CreateTangentStreamBuffer(uint32_t vertexCount) const;
    void FillMenderVertices(std::vector<MenderVertex>& vertices, bool bSmoothed);
    void RebuildVertexBuffer(bool bSmoothed, uint32_t vertexCount);
    void RebuildIndexBuffer();
    void RemapVertexData(std::vector<uint8_t>& data) const;
    void CreateTangentStream(bool bSmoothed, const std::vector<MenderVertex>& vertices);
    void CreateBoneInfoBuffer();
    // The bone list's length, or more when vertices name bones beyond it.
    size_t GetBoneSlotCount() const;
    // The triangles given are those that meet the node's cube; each split
    // spends its children's entries from the tree's budget.
    void BuildIntersectionNode(MeshIntersectionNode& node, float size, const D3DXVECTOR3& centre,
                               std::vector<MeshIntersectionNode::Triangle> triangles, int depth, size_t* pBudget) const;
    std::vector<MeshIntersectionNode::Triangle> KeepMeetingTriangles(
        const std::vector<MeshIntersectionNode::Triangle>& triangles, float size, const D3DXVECTOR3& centre) const;
    // Keeps the nearest hit (ray parameter below *pBestT).
    bool IntersectNode(const MeshIntersectionNode& node, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                       float* pBestT, D3DXVECTOR3* pPoint) const;

    std::shared_ptr<std::vector<uint8_t>> m_pVertexData;
    std::vector<uint8_t> m_SmoothedVertexData;
    bool m_bSmoothedBuilt = false;
    uint32_t m_nVertexCount = 0;
    std::shared_ptr<std::vector<uint16_t>> m_pIndexData;
    int32_t m_nTriangleCount = 0;
    Material* m_pMaterial = nullptr;
    Technique* m_pOmniTechnique = nullptr;
    bool m_bOmniPass = false;
    DWORD m_dwFVF = 0;
    std::vector<MeshBlendRecord> m_BlendRecords;
    bool m_bTransparent = false;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    int32_t m_nStride = 0;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    D3DCULL m_CullMode = static_cast<D3DCULL>(0);
    D3DXVECTOR3 m_BoxMin;
    D3DXVECTOR3 m_BoxMax;
    std::vector<D3DXVECTOR3> m_BoxCorners;
    // The visibility test's inputs side by side: the box corners (the same
    // as m_BoxCorners) and the planes and world matrix it last saw.
    BoxCorners m_CullCorners;
    D3DXPLANE m_VisibilityPlanes[6] = {};
    D3DXMATRIX m_VisibilityWorld;
    bool m_bVisible = true;
    // The planes and world copies hold the inputs of the visible flag.
    bool m_bVisibilityInputsKept = false;
    bool m_bCullingEnabled = true;
    bool m_bSetFVF = true;
    bool m_bUseMaterial = true;
    std::vector<MeshBone> m_Bones;
    bool m_bDump = false;
    ISceneNode* m_pOwner = nullptr;
    uint32_t m_nIndex = 0;
    bool m_bTangentsGenerated = false;
    std::shared_ptr<CManagedVertexBuffer> m_pTangentStreams[2];
    std::vector<uint32_t> m_VertexMapping;
    std::vector<uint32_t> m_Indices32;
    bool m_bSelectedVertexSet = false;
    IOccluderManager* m_pOccluderManager = nullptr;
    bool m_bOccluded = false;
    bool m_bUsageOverride = false;
    DWORD m_dwUsageOverride = 0;
    std::vector<D3DXVECTOR3> m_IntersectionPositions;
    MeshIntersectionNode m_IntersectionRoot;
    ISceneResources* m_pScene = nullptr;
    std::shared_ptr<CManagedVertexBuffer> m_pBoneInfoBuffer;
    std::vector<D3DXMATRIX> m_BoneOffsets;
    std::vector<ISceneNode*> m_BoneNodes;
    std::vector<D3DXVECTOR4> m_BoneRows;
    bool m_bSkinned = false;
    Material* m_pBoneMaterial = nullptr;
    std::weak_ptr<EffectVariable> m_pBoneMatrices;
    bool m_bBonesBound = false;
    bool m_bSmoothing = false;
    // Made for a material name the scene lacks; shared with the copies.
    std::shared_ptr<Material> m_pDefaultMaterial;
};
