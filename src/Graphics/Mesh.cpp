/*
 * Builds a drawable mesh from a scene-pack mesh message. It checks the counts and the vertex
 * format, copies the vertex bytes, moves any per-vertex blend data into separate records and reads
 * the 16-bit triangle indices. It then fills managed index and vertex buffers, reordered for the
 * vertex cache when allowed. The CPU copies in m_pVertexData and m_pIndexData are kept in step
 * with the buffers, and bounds, smoothed normals, format conversion and cloning all read from
 * them. The constructor fixes the order: validate before reading, split before the buffers are
 * made, buffers before a vertex set is uploaded, and bounds last. A global switch set through
 * SetOptimization controls cache reordering for meshes built after the call.
 */
#include "Graphics/Mesh.h"

#include "Graphics/ISceneNode.h"
#include "Graphics/ISceneResources.h"
#include "Graphics/Material.h"
#include "Graphics/SoftwareMesh.h"
#include "Platform/FormatString.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/GeometryHelpers.h"
#include "SceneFormat/Scene.pb.h"

#include <dxerr9.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

namespace
{
// Largest finite float. The min and max searches start from it so that the first vertex always
// replaces it.
constexpr float kFloatMax = 3.4028235e38f;
constexpr uint32_t kMaxVertices = 65535;
// The position types with blend weights (D3DFVF_XYZB1 to D3DFVF_XYZB5) and
// the bone index bytes; the scene data always writes three weights and four
// indices after the position.
constexpr DWORD kBlendBits = 0x4 | 0x8 | D3DFVF_LASTBETA_UBYTE4;
// Equal to the record size, so the memcpy in SplitBlendData fills one MeshBlendRecord exactly.
constexpr uint32_t kBlendBytes = sizeof(MeshBlendRecord);
constexpr uint32_t kPositionBytes = 12;
// Once blend data is removed, the normal follows straight after the three position floats.
// BuildSmoothedNormals writes the smoothed normal here.
constexpr uint32_t kNormalOffset = 12;
// Example: a coordinate of 0.12345 scales to 1234.5 and truncates to 1234. Positions whose scaled
// values truncate to the same integer weld together.
constexpr float kSmoothingScale = 10000.0f;
// Weld keys stay inside 64 bits; NaN gets a key of its own.
constexpr double kWeldKeyLimit = 4.0e18;
constexpr int64_t kNaNWeldKey = INT64_MIN;
// Whether meshes built from now on may be reordered for the vertex cache.
bool g_bOptimization = true;

// True when the format has any bit of kBlendBits set.
bool HasBlendData(DWORD fvf)
{
    return (fvf & kBlendBits) != 0;
}

DWORD WithoutBlendData(DWORD fvf)
{
    // Clears the blend bits and sets D3DFVF_XYZ so the result has a plain three-float position.
    // Callers must recompute the stride afterwards.
    return (fvf & ~kBlendBits) | D3DFVF_XYZ;
}

// The position types the code reads as three floats at the start of a
// vertex: D3DFVF_XYZ and the blend types, which become D3DFVF_XYZ.
bool HasPosition(DWORD fvf)
{
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    // D3DFVF_XYZB1..XYZB5 are consecutive values in the position field, so one range test covers
    // all five blend types.
    return position == D3DFVF_XYZ || (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5);
}

// The position times 10,000 truncated toward zero, as an int would hold it
// where it fits.
int64_t WeldKey(float coordinate)
{
    // The multiplication happens in float and only the product is widened to double.
    const double scaled = static_cast<double>(coordinate * kSmoothingScale);
    if (std::isnan(scaled))
        return kNaNWeldKey;
    // The clamp comes before the cast because converting an out-of-range double to int64 is
    // undefined. Infinities land on the limit, which is about half of INT64_MAX.
    return static_cast<int64_t>(std::max(-kWeldKeyLimit, std::min(kWeldKeyLimit, scaled)));
}

D3DXVECTOR3 ReadVector(const uint8_t* p)
{
    D3DXVECTOR3 v;
    // memcpy reads the vertex bytes whatever their alignment.
    memcpy(&v, p, sizeof(v));
    return v;
}
}

Mesh::Mesh(const ScenePack::Mesh& message, ISceneResources* pScene, ISceneNode* pOwner, uint32_t index, bool bOptimize)
    : m_pVertexData(std::make_shared<std::vector<uint8_t>>()), m_pIndexData(std::make_shared<std::vector<uint16_t>>()),
      m_pOwner(pOwner), m_nIndex(index), m_pScene(pScene)
{
    // Smoothing applies only when there is a scene and the owner's name matches one of its
    // patterns. A mesh without a scene never smooths.
    m_bSmoothing = pScene && pScene->MatchesAnyPattern(GetOwnerName());
    m_dwFVF = static_cast<DWORD>(message.vertexformat());
    if (m_dwFVF & D3DFVF_DIFFUSE)
        LogPrintf(&g_MainLog, "Object %s[%u] have vertex color.\n", GetOwnerName().c_str(), m_nIndex);
    // The stride has to exist before CheckMessage, which compares the message's byte count against
    // count times stride.
    m_nStride = static_cast<int32_t>(D3DXGetFVFVertexSize(m_dwFVF));

    // On refusal no vertex or index bytes are read, and the buffers are built from the empty
    // vectors.
    if (CheckMessage(message))
    {
        m_nVertexCount = static_cast<uint32_t>(message.numvertices());
        const std::string& vertices = message.vertices();
        // Copies exactly count times stride bytes. CheckMessage guaranteed the string is at least
        // this long, and any trailing bytes are ignored.
        m_pVertexData->assign(vertices.begin(), vertices.begin() + static_cast<size_t>(m_nVertexCount) * m_nStride);
        // The split must happen before CreateBuffers so the GPU buffer gets the stripped format
        // and stride.
        if (HasBlendData(m_dwFVF))
            SplitBlendData();
        ReadIndices(message);
    }
    else if (HasBlendData(m_dwFVF))
    {
        // A refused blend mesh still loses its blend bits, so its format and stride describe the
        // same layout an accepted one has after splitting.
        m_dwFVF = WithoutBlendData(m_dwFVF);
        m_nStride = static_cast<int32_t>(D3DXGetFVFVertexSize(m_dwFVF));
    }

    // Meshes with blend records are never reordered. OptimizeVertices moves vertices but not
    // m_BlendRecords, which are indexed by the original vertex order.
    CreateBuffers(bOptimize && m_BlendRecords.empty() && g_bOptimization);
    // Must follow CreateBuffers, because it writes smoothed normals into the vertex buffer just
    // created.
    SelectVertexSet(m_bSmoothing);
    FindMaterial(message.materialname());

    if (!m_BlendRecords.empty())
    {
        bool bLogged = false;
        for (const ScenePack::Bone& bone : message.bone())
        {
            // The index is narrowed to 8 bits, so for example 300 becomes 44.
            MeshBone entry{bone.name(), static_cast<uint8_t>(bone.index())};
            // Only the first out-of-range bone is logged. Every bone is still added to m_Bones.
            if (entry.index >= message.bone_size() && !bLogged)
            {
                // Binding leaves such a bone out; its matrices stay identity.
                LogPrintf(&g_MainLog, "ERROR: Object %s[%u] bone %s has index %u beyond its %d bones\n",
                          GetOwnerName().c_str(), m_nIndex, entry.name.c_str(), entry.index, message.bone_size());
                bLogged = true;
            }
            m_Bones.push_back(entry);
        }
        // GetBoneSlotCount counts the highest bone any vertex references. Example: with 5 bones
        // and a vertex using bone 7, the count is 8 and index 7 is reported.
        if (GetBoneSlotCount() > m_Bones.size())
            LogPrintf(&g_MainLog, "ERROR: Object %s[%u] vertices use bone index %u beyond its %u bones\n",
                      GetOwnerName().c_str(), m_nIndex, static_cast<unsigned>(GetBoneSlotCount() - 1),
                      static_cast<unsigned>(m_Bones.size()));
    }
    // Bounds come from the CPU vertex copy. Reordering only permutes vertices, so the extremes are
    // unchanged.
    ComputeBounds();
}

void Mesh::SetOptimization(bool bEnabled)
{
    // Affects only meshes constructed afterwards. Buffers that are already built keep their order.
    g_bOptimization = bEnabled;
}

// The default copy shares every shared_ptr member with the source, including the vertex and index
// data and the buffers, until they are replaced.
Mesh::Mesh(const Mesh& source) = default;

Mesh::~Mesh() = default;

Mesh* Mesh::Clone() const
{
    // The copy shares everything. The next lines then give it its own vertex vector and vertex
    // buffer, while the index data and index buffer stay shared with the source.
    Mesh* pClone = new Mesh(*this);
    pClone->m_pVertexData = std::make_shared<std::vector<uint8_t>>(*m_pVertexData);
    // The buffer uses the source's current usage, so a usage set through SetBufferUsage carries
    // over to the clone.
    pClone->m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        static_cast<uint32_t>(m_nStride) * m_nVertexCount, m_dwFVF, GetBufferUsage(), D3DPOOL_DEFAULT, false,
        GetOwnerName() + FormatString("_mesh%02u_clone", m_nIndex));
    // A mesh without vertices has no data to copy from (a null pointer).
    const size_t size = std::min(pClone->m_pVertexBuffer->GetSize(), m_pVertexBuffer->GetSize());
    if (size != 0)
        memcpy(pClone->m_pVertexBuffer->Lock(), m_pVertexBuffer->GetData(), size);
    return pClone;
}

std::string Mesh::GetOwnerName() const
{
    // A mesh without an owner gets an empty name, so buffer names start with "_mesh".
    return m_pOwner ? m_pOwner->GetNodeName() : std::string();
}

std::string Mesh::GetBufferName() const
{
    // Example: owner "Box" with index 3 gives "Box_mesh03".
    return GetOwnerName() + FormatString("_mesh%02u", m_nIndex);
}

DWORD Mesh::GetBufferUsage() const
{
    // An override from SetBufferUsage wins. Otherwise meshes with blend records get dynamic usage
    // and the rest get none. Write-only is always added, so an override of 0 yields
    // D3DUSAGE_WRITEONLY alone.
    DWORD usage = m_bUsageOverride ? m_dwUsageOverride : (m_BlendRecords.empty() ? 0 : D3DUSAGE_DYNAMIC);
    return usage | D3DUSAGE_WRITEONLY;
}

bool Mesh::CheckMessage(const ScenePack::Mesh& message) const
{
    const std::string owner = GetOwnerName();
    // Negative counts would turn into huge unsigned values in the casts below.
    if (message.numvertices() < 0 || message.numindices() < 0)
    {
        LogPrintf(&g_MainLog, "ERROR: Object %s[%u] has a negative vertex or index count\n", owner.c_str(), m_nIndex);
        return false;
    }
    if (!HasPosition(m_dwFVF))
    {
        LogPrintf(&g_MainLog, "ERROR: Object %s[%u] vertex format 0x%lX has no position\n", owner.c_str(), m_nIndex,
                  static_cast<unsigned long>(m_dwFVF));
        return false;
    }
    // More than 65535 vertices only logs; the mesh is still accepted.
    const uint32_t count = static_cast<uint32_t>(message.numvertices());
    // Vertices past the 16-bit index range are unreachable; the rest draws.
    if (count > kMaxVertices)
        LogPrintf(&g_MainLog, "ERROR: Object %s contain more than 65535 vertices\n", owner.c_str());
    // The 64-bit product cannot wrap. Example: 70000 vertices of 64 bytes need 4,480,000 bytes.
    const uint64_t needed = static_cast<uint64_t>(count) * static_cast<uint32_t>(m_nStride);
    if (message.vertices().size() < needed)
    {
        LogPrintf(&g_MainLog, "ERROR: Object %s[%u] has %u bytes of vertex data, %u needed\n", owner.c_str(), m_nIndex,
                  static_cast<unsigned>(message.vertices().size()), static_cast<unsigned>(needed));
        return false;
    }
    // A blend format needs room for the position plus one record, and dropping the blend bits must
    // shrink the stride by exactly kBlendBytes. SplitBlendData relies on that layout.
    if (HasBlendData(m_dwFVF) && (m_nStride < static_cast<int32_t>(kPositionBytes + kBlendBytes) ||
                                  D3DXGetFVFVertexSize(WithoutBlendData(m_dwFVF)) != m_nStride - kBlendBytes))
    {
        LogPrintf(&g_MainLog, "ERROR: Object %s[%u] vertex format 0x%lX has no room for blend data\n", owner.c_str(),
                  m_nIndex, static_cast<unsigned long>(m_dwFVF));
        return false;
    }
    return true;
}

void Mesh::SplitBlendData()
{
    // Each old vertex is laid out as position, blend record, then the remaining attributes. The
    // position and the remaining attributes are packed into the new, shorter vertex.
    const uint32_t oldStride = static_cast<uint32_t>(m_nStride);
    m_dwFVF = WithoutBlendData(m_dwFVF);
    m_nStride = static_cast<int32_t>(D3DXGetFVFVertexSize(m_dwFVF));
    // Old stride equals 12 plus kBlendBytes plus rest. CheckMessage ensured this cannot go
    // negative.
    const uint32_t rest = oldStride - kPositionBytes - kBlendBytes;
    std::vector<uint8_t> split(static_cast<size_t>(m_nVertexCount) * m_nStride);
    m_BlendRecords.resize(m_nVertexCount);
    for (uint32_t i = 0; i < m_nVertexCount; ++i)
    {
        const uint8_t* pSource = m_pVertexData->data() + static_cast<size_t>(i) * oldStride;
        uint8_t* pTarget = split.data() + static_cast<size_t>(i) * m_nStride;
        memcpy(pTarget, pSource, kPositionBytes);
        memcpy(&m_BlendRecords[i], pSource + kPositionBytes, kBlendBytes);
        memcpy(pTarget + kPositionBytes, pSource + kPositionBytes + kBlendBytes, rest);
    }
    // The swap leaves the stripped bytes in the shared vector without another copy.
    m_pVertexData->swap(split);
}

void Mesh::ReadIndices(const ScenePack::Mesh& message)
{
    const std::string& bytes = message.indices();
    // Bounded by the whole 16-bit values actually present. Example: 7 bytes hold 3 indices even if
    // the message claims more.
    const uint32_t available = static_cast<uint32_t>(std::min<size_t>(bytes.size() / 2, message.numindices()));
    if (available < static_cast<uint32_t>(message.numindices()))
        LogPrintf(&g_MainLog, "ERROR: Object %s[%u] has %u of its %d indices\n", GetOwnerName().c_str(), m_nIndex,
                  available, message.numindices());
    uint32_t dropped = 0;
    // A trailing partial triangle is ignored. Example: 8 available indices give 2 triangles.
    for (uint32_t t = 0; t + 3 <= available; t += 3)
    {
        uint16_t corners[3];
        memcpy(corners, bytes.data() + static_cast<size_t>(t) * 2, sizeof(corners));
        // A triangle with any corner out of range is dropped whole, so the list stays in groups of
        // three.
        if (corners[0] >= m_nVertexCount || corners[1] >= m_nVertexCount || corners[2] >= m_nVertexCount)
        {
            ++dropped;
            continue;
        }
        m_pIndexData->insert(m_pIndexData->end(), corners, corners + 3);
    }
    if (dropped)
        LogPrintf(&g_MainLog, "ERROR: Object %s[%u] has %u triangles with indices beyond its %u vertices; left out\n",
                  GetOwnerName().c_str(), m_nIndex, dropped, m_nVertexCount);
    // The count comes from the kept indices, not from the message.
    m_nTriangleCount = static_cast<int32_t>(m_pIndexData->size() / 3);
}

void Mesh::CreateBuffers(bool bOptimize)
{
    const std::string name = GetBufferName();
    std::vector<uint16_t>& indices = *m_pIndexData;
    std::vector<uint8_t>& vertices = *m_pVertexData;

    // Sized from the kept indices, which optimisation does not change.
    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        static_cast<uint32_t>(indices.size() * sizeof(uint16_t)), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
        false, name);
    uint16_t* pIndices = static_cast<uint16_t*>(m_pIndexBuffer->Lock());
    // OptimizeFaces writes the reordered indices into pIndices only when it succeeds. Without
    // triangles it is not attempted.
    const bool bFacesOptimized = bOptimize && m_nTriangleCount > 0 && OptimizeFaces(pIndices);
    // Covers a disabled or failed optimisation by copying the indices unchanged.
    if (!bFacesOptimized && !indices.empty())
        memcpy(pIndices, indices.data(), indices.size() * sizeof(uint16_t));

    m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        static_cast<uint32_t>(m_nStride) * m_nVertexCount, m_dwFVF, GetBufferUsage(), D3DPOOL_DEFAULT, false, name);
    uint8_t* pVertices = static_cast<uint8_t*>(m_pVertexBuffer->Lock());
    // OptimizeVertices needs the reordered faces in both pIndices and m_pIndexData, which
    // OptimizeFaces has just made equal.
    if (bFacesOptimized)
        OptimizeVertices(pVertices, pIndices);
    else if (!vertices.empty())
        memcpy(pVertices, vertices.data(), vertices.size());
}

// D3DXOptimizeFaces fills remap so that new face i is old face remap[i]. Faces are gathered into
// the locked buffer in that order, then copied back to the CPU copy.
bool Mesh::OptimizeFaces(uint16_t* pIndices)
{
    std::vector<uint16_t>& indices = *m_pIndexData;
    std::vector<DWORD> remap(m_nTriangleCount);
    HRESULT hr = D3DXOptimizeFaces(indices.data(), m_nTriangleCount, m_nVertexCount, FALSE, remap.data());
    // Any face number outside the range counts as a failure before it can be used as an index.
    if (SUCCEEDED(hr) && std::any_of(remap.begin(), remap.end(),
                                     [this](DWORD face) { return face >= static_cast<DWORD>(m_nTriangleCount); }))
        hr = E_FAIL;
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "FAILED to optimize mesh (parent object %s) index buffer: %s\n", GetOwnerName().c_str(),
                  DXGetErrorString9A(hr));
        return false;
    }
    // Example: remap {2,0,1} places old faces 2, 0 and 1 in slots 0, 1 and 2.
    for (int32_t i = 0; i < m_nTriangleCount; ++i)
        memcpy(pIndices + 3 * i, indices.data() + 3 * remap[i], 3 * sizeof(uint16_t));
    // Keeps the CPU copy identical to the buffer for later vertex reordering, smoothing and ray
    // tests.
    memcpy(indices.data(), pIndices, indices.size() * sizeof(uint16_t));
    return true;
}

void Mesh::OptimizeVertices(uint8_t* pVertices, uint16_t* pIndices)
{
    // Vertices in the order the optimised triangles first use them, unused
    // ones last: what the vertex cache wants, and what D3DXOptimizeVertices
    // gives, which Wine's D3DX lacks (calling it ends the process).
    std::vector<uint16_t>& indices = *m_pIndexData;
    std::vector<uint8_t>& vertices = *m_pVertexData;
    const uint32_t kUnplaced = 0xFFFFFFFF;
    // Example: indices {5,2,5,7} over 8 vertices map 5, 2 and 7 to 0, 1 and 2. The unused 0, 1, 3,
    // 4 and 6 then take slots 3 to 7.
    std::vector<uint32_t> remap(m_nVertexCount, kUnplaced);
    uint32_t next = 0;
    for (uint16_t index : indices)
    {
        if (remap[index] == kUnplaced)
            remap[index] = next++;
    }
    for (uint32_t& target : remap)
    {
        if (target == kUnplaced)
            target = next++;
    }
    // Scatters old vertex i to slot remap[i]. Because remap is a permutation, every slot is
    // written once.
    for (uint32_t i = 0; i < m_nVertexCount; ++i)
        memcpy(pVertices + static_cast<size_t>(remap[i]) * m_nStride,
               vertices.data() + static_cast<size_t>(i) * m_nStride, m_nStride);
    // Rewrites each index through the same map so each triangle keeps its corners.
    for (size_t k = 0; k < indices.size(); ++k)
        pIndices[k] = static_cast<uint16_t>(remap[indices[k]]);
    // Both CPU copies now match the reordered buffers.
    memcpy(vertices.data(), pVertices, vertices.size());
    memcpy(indices.data(), pIndices, indices.size() * sizeof(uint16_t));
}

void Mesh::SelectVertexSet(bool bSelect)
{
    // Nothing is uploaded when the requested state is already recorded.
    if (bSelect == m_bSelectedVertexSet)
        return;
    // The smoothed copy is built lazily and only once. ReplaceVertexBuffer clears m_bSmoothedBuilt
    // so it is rebuilt from the new data.
    if (m_bSmoothing && !m_bSmoothedBuilt)
        BuildSmoothedNormals();
    const std::vector<uint8_t>& source = m_bSmoothing ? m_SmoothedVertexData : *m_pVertexData;
    uint8_t* pVertices = static_cast<uint8_t*>(m_pVertexBuffer->Lock());
    // Never copies past the source, the buffer or the mesh's own vertices.
    const size_t size =
        std::min<size_t>({source.size(), m_pVertexBuffer->GetSize(), static_cast<size_t>(m_nStride) * m_nVertexCount});
    if (pVertices && size != 0)
        memcpy(pVertices, source.data(), size);
    m_bSelectedVertexSet = bSelect;
}

void Mesh::BuildSmoothedNormals()
{
    // Copying first keeps every other attribute, and a format without normals keeps the copy as
    // is.
    m_SmoothedVertexData = *m_pVertexData;
    m_bSmoothedBuilt = true;
    // Without normals there is nothing to smooth.
    if (!(m_dwFVF & D3DFVF_NORMAL))
        return;
    // Vertices whose truncated scaled positions match share one key and so end up with one normal.
    typedef std::tuple<int64_t, int64_t, int64_t> TKey;
    struct TWeld
    {
        std::vector<uint32_t> vertices;
        std::vector<D3DXVECTOR3> normals;
    };
    std::map<TKey, TWeld> welds;
    // Pointers into std::map values stay valid while further keys are inserted.
    std::vector<TWeld*> weldOf(m_nVertexCount);
    for (uint32_t i = 0; i < m_nVertexCount; ++i)
    {
        const D3DXVECTOR3 p = ReadVector(m_pVertexData->data() + static_cast<size_t>(i) * m_nStride);
        TWeld& weld = welds[TKey(WeldKey(p.x), WeldKey(p.y), WeldKey(p.z))];
        weld.vertices.push_back(i);
        weldOf[i] = &weld;
    }
    const std::vector<uint16_t>& indices = *m_pIndexData;
    // Each face adds its unit normal once per corner, unweighted by area. A face with two corners
    // in one weld adds it twice there.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        D3DXVECTOR3 p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = ReadVector(m_pVertexData->data() + static_cast<size_t>(indices[t + c]) * m_nStride);
        const D3DXVECTOR3 e2 = p[2] - p[0], e1 = p[1] - p[0];
        D3DXVECTOR3 normal;
        // The order e2 × e1 fixes which side of the face the normal points to.
        D3DXVec3Cross(&normal, &e2, &e1);
        D3DXVec3Normalize(&normal, &normal);
        for (int c = 0; c < 3; ++c)
            weldOf[indices[t + c]]->normals.push_back(normal);
    }
    // Each weld's normal is the normalised sum of the face normals of all its vertices, written to
    // every vertex of the weld.
    for (const auto& entry : welds)
    {
        D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
        for (const D3DXVECTOR3& normal : entry.second.normals)
            sum += normal;
        D3DXVec3Normalize(&sum, &sum);
        for (uint32_t i : entry.second.vertices)
            memcpy(m_SmoothedVertexData.data() + static_cast<size_t>(i) * m_nStride + kNormalOffset, &sum, sizeof(sum));
    }
}

void Mesh::FindMaterial(const std::string& name)
{
    // If the scene has no such material, or there is no scene, the mesh owns a default material
    // under the requested name through m_pDefaultMaterial.
    Material* pMaterial = m_pScene ? m_pScene->GetMaterial(name) : nullptr;
    if (!pMaterial)
    {
        m_pDefaultMaterial = std::make_shared<Material>();
        m_pDefaultMaterial->SetName(name);
        pMaterial = m_pDefaultMaterial.get();
    }
    else if (pMaterial->IsMapPresent(MAP_LIGHT) && GetFVFLayout(m_dwFVF).texCount == 1)
    {
        // The light map shares the only texture set with the diffuse map.
        pMaterial->GetLightMap().SetTexCoordChannel(0);
    }
    m_pMaterial = pMaterial;
    // Transparency follows the alpha map of the material actually chosen.
    m_bTransparent = pMaterial->HasAlphaMap();
}

void Mesh::ComputeBounds()
{
    // With the identity matrix the bounds are in object space. A mesh without vertices keeps min
    // at +kFloatMax and max at -kFloatMax.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ComputeMinPoint(&m_BoxMin, identity);
    ComputeMaxPoint(&m_BoxMax, identity);
    const D3DXVECTOR3& a = m_BoxMin;
    const D3DXVECTOR3& b = m_BoxMax;
    // Slot 0 is the minimum and slot 1 the maximum. The other six mix the two per axis.
    m_BoxCorners = {D3DXVECTOR3(a.x, a.y, a.z), D3DXVECTOR3(b.x, b.y, b.z), D3DXVECTOR3(a.x, a.y, b.z),
                    D3DXVECTOR3(a.x, b.y, b.z), D3DXVECTOR3(b.x, a.y, b.z), D3DXVECTOR3(b.x, a.y, a.z),
                    D3DXVECTOR3(b.x, b.y, a.z), D3DXVECTOR3(a.x, b.y, a.z)};
    SetBoxCorners(&m_CullCorners, m_BoxCorners.data());
}

size_t Mesh::GetBoneSlotCount() const
{
    // Starts at the number of named bones and is raised to one past the highest bone any record
    // uses, skipping kNoBone. Example: 4 bones and a record using {1, 9} give 10.
    size_t count = m_Bones.size();
    for (const MeshBlendRecord& record : m_BlendRecords)
    {
        for (uint8_t bone : record.bones)
        {
            if (bone != MeshBlendRecord::kNoBone)
                count = std::max<size_t>(count, bone + 1u);
        }
    }
    return count;
}

void Mesh::SetMaterial(Material* pMaterial)
{
    // A null material leaves m_bTransparent as it was.
    m_pMaterial = pMaterial;
    if (pMaterial)
        m_bTransparent = pMaterial->HasAlphaMap();
}

void Mesh::SetBufferUsage(DWORD usage)
{
    const std::string name = GetBufferName();
    // A buffer whose usage already matches, or a null buffer, is left alone. Otherwise a new
    // buffer with the same size, format, pool and name receives a copy of the old contents.
    auto replace = [&](std::shared_ptr<CManagedVertexBuffer>& pBuffer) {
        if (!pBuffer || pBuffer->GetUsage() == usage)
            return;
        auto pNew = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
            pBuffer->GetSize(), pBuffer->GetElementDescription(), usage, pBuffer->GetMemoryPool(),
            pBuffer->IsSeparate(), name);
        memcpy(pNew->Lock(), pBuffer->GetData(), pBuffer->GetSize());
        pBuffer = pNew;
    };
    replace(m_pVertexBuffer);
    // Only the tangent stream for the current smoothing state is replaced.
    replace(m_pTangentStreams[m_bSmoothing ? 1 : 0]);
    // The override is recorded so that later buffers, such as Clone's, use it through
    // GetBufferUsage.
    m_bUsageOverride = true;
    m_dwUsageOverride = usage;
}

void Mesh::ReplaceVertexBuffer(const std::shared_ptr<CManagedVertexBuffer>& pBuffer, DWORD fvf, int stride)
{
    // The vertex count is left unchanged. The CPU copy is rebuilt from the new buffer, and the
    // smoothed copy is dropped so it is rebuilt on demand.
    m_pVertexBuffer = pBuffer;
    m_dwFVF = fvf;
    m_nStride = stride;
    // A new vector: copies of this mesh share the old one.
    m_pVertexData = std::make_shared<std::vector<uint8_t>>(pBuffer->GetData(), pBuffer->GetData() + pBuffer->GetSize());
    m_SmoothedVertexData.clear();
    m_bSmoothedBuilt = false;
}

void Mesh::CopyVertices(void* pOut, uint32_t byteCount, DWORD fvf) const
{
    const std::vector<uint8_t>& vertices = *m_pVertexData;
    // A zero or matching format means a raw copy, truncated to byteCount.
    if (fvf == 0 || fvf == m_dwFVF)
    {
        // No vertices, no storage to copy from (a null pointer).
        const size_t bytes = std::min<size_t>(byteCount, vertices.size());
        if (bytes != 0)
            memcpy(pOut, vertices.data(), bytes);
        return;
    }
    const uint32_t targetStride = D3DXGetFVFVertexSize(fvf);
    const FVFLayout from = GetFVFLayout(m_dwFVF);
    const FVFLayout to = GetFVFLayout(fvf);
    // Zeroing first means attributes the source format lacks read as zero in the output.
    memset(pOut, 0, byteCount);
    // Never past the caller's bytes.
    const uint32_t count = targetStride ? std::min(m_nVertexCount, byteCount / targetStride) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* pSource = vertices.data() + static_cast<size_t>(i) * m_nStride;
        uint8_t* pTarget = static_cast<uint8_t*>(pOut) + static_cast<size_t>(i) * targetStride;
        // Both formats start with the three position floats.
        memcpy(pTarget, pSource, kPositionBytes);
        if (from.hasNormal && to.hasNormal)
            memcpy(pTarget + to.normalOffset, pSource + from.normalOffset, 12);
        if (from.hasDiffuse && to.hasDiffuse)
            memcpy(pTarget + to.colorOffset, pSource + from.colorOffset, 4);
        uint32_t fromOffset = from.texOffset, toOffset = to.texOffset;
        // Only sets present in both formats are copied, at most three.
        for (int k = 0; k < 3 && k < from.texCount && k < to.texCount; ++k)
        {
            // Each set as wide as both formats declare it.
            const int fromFloats = GetFVFTexCoordFloats(m_dwFVF, k), toFloats = GetFVFTexCoordFloats(fvf, k);
            // Example: 2 source floats into a 3-float target set copy 2 floats and leave the third
            // zero. Each offset advances by its own format's width.
            memcpy(pTarget + toOffset, pSource + fromOffset, sizeof(float) * std::min(fromFloats, toFloats));
            fromOffset += sizeof(float) * fromFloats;
            toOffset += sizeof(float) * toFloats;
        }
    }
}

// Each position is transformed before the comparison, so the result bounds the transformed mesh.
void Mesh::ComputeMinPoint(D3DXVECTOR3* pOut, const D3DXMATRIX& matrix) const
{
    *pOut = D3DXVECTOR3(kFloatMax, kFloatMax, kFloatMax);
    for (uint32_t i = 0; i < m_nVertexCount; ++i)
    {
        const D3DXVECTOR3 p = ReadVector(m_pVertexData->data() + static_cast<size_t>(i) * m_nStride);
        D3DXVECTOR3 t;
        D3DXVec3TransformCoord(&t, &p, &matrix);
        D3DXVec3Minimize(pOut, pOut, &t);
    }
}

void Mesh::ComputeMaxPoint(D3DXVECTOR3* pOut, const D3DXMATRIX& matrix) const
{
    *pOut = D3DXVECTOR3(-kFloatMax, -kFloatMax, -kFloatMax);
    for (uint32_t i = 0; i < m_nVertexCount; ++i)
    {
        const D3DXVECTOR3 p = ReadVector(m_pVertexData->data() + static_cast<size_t>(i) * m_nStride);
        D3DXVECTOR3 t;
        D3DXVec3TransformCoord(&t, &p, &matrix);
        D3DXVec3Maximize(pOut, pOut, &t);
    }
}

void Mesh::BlendFrames(float w, const SoftwareMesh& a, const SoftwareMesh& b)
{
    // Writes the linear interpolation from a (w = 0) to b (w = 1). Example: w = 0.25 between
    // positions 0 and 4 gives 1. Normals are interpolated but not renormalised.
    uint8_t* pVertices = static_cast<uint8_t*>(m_pVertexBuffer->Lock());
    // Position and normal take the first 24 bytes of a vertex.
    if (!pVertices || m_nStride < 24)
        return;
    // Only vertices present in all three meshes are written.
    const size_t count = std::min<size_t>({m_nVertexCount, a.GetVertexCount(), b.GetVertexCount()});
    for (size_t i = 0; i < count; ++i)
    {
        const SoftwareMesh::TVertex& va = a.GetVertex(i);
        const SoftwareMesh::TVertex& vb = b.GetVertex(i);
        float* pTarget = reinterpret_cast<float*>(pVertices + i * m_nStride);
        for (int c = 0; c < 3; ++c)
        {
            pTarget[c] = (1.0f - w) * va.position[c] + w * vb.position[c];
            pTarget[3 + c] = (1.0f - w) * va.normal[c] + w * vb.normal[c];
        }
    }
}

void Mesh::AddBoneNamePostfix(const std::string& postfix)
{
    for (MeshBone& bone : m_Bones)
        bone.name += postfix;
    // The bone names have changed, so bones must be bound again.
    m_bBonesBound = false;
}
