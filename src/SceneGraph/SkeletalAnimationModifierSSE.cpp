/*
 * Skins a geometry object's meshes on the CPU from the world matrices of bone objects. Bind bakes
 * each mesh's vertices into world space as aligned records holding position, normal, four weights,
 * bone indices, texture coordinates and optional tangents. It also binds the bones, found by name
 * in the scene, each with the inverse of its world matrix at that moment. Apply rebinds when the
 * meshes change and sets the object's world matrix to identity, since the records are already in
 * world space. Once per timer step it composes offset times current bone world into the aligned
 * bone matrix array and runs the skinning loops into each mesh's vertex buffer. One static switch
 * turns skinning off for every instance.
 */
#include "SceneGraph/SkeletalAnimationModifierSSE.h"

#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Platform/Log.h"
#include "Platform/Timer.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/Skinning.h"
#include "VertexLayout.h"

#include <malloc.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace
{
// Shared by all modifiers. Apply checks it before any binding.
bool g_bSkinningEnabled = true;

// 12 bytes of position, 12 of normal and three 8-byte coordinate sets make 48, which matches
// kTwoSetStride.
constexpr DWORD kTwoSetFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3; // 0x312
constexpr int kTwoSetStride = 48;
constexpr uint32_t kTangentBytes = sizeof(SkinTangentRecord);

// Extra texture sets of 80-byte records, after the 64-byte record.
struct ExtraTexCoords
{
    float set1[2];
    float set2[2];
};

uint8_t* AllocateAligned(size_t bytes, size_t alignment)
{
    // A zero-byte request is rounded up to one byte. The block comes back zero-filled, so record
    // fields that are never written read as zero.
    void* p = _aligned_malloc(std::max<size_t>(bytes, 1), alignment);
    std::memset(p, 0, std::max<size_t>(bytes, 1));
    return static_cast<uint8_t*>(p);
}

// The skinning loops write position, normal and texture set 0 at the
// start of each vertex, and 16 more bytes with 80-byte records.
bool CanSkinInto(const VertexLayout& layout, int stride, int recordSize)
{
    // For example, 80-byte records need a stride of at least 48 and 64-byte records at least 32.
    // Set 0 must be two floats at offset 24, straight after the position and the normal.
    const int written = recordSize == 80 ? 48 : 32;
    return layout.HasPosition() && layout.HasNormal() && layout.GetTexCoordSetCount() >= 1 &&
           layout.GetTexCoordOffset(0) == 24 && layout.GetTexCoordSize(0) == 2 && stride >= written;
}
} // namespace

void SkeletalAnimationModifierSSE::AlignedFree::operator()(void* p) const
{
    _aligned_free(p);
}

SkeletalAnimationModifierSSE::SkeletalAnimationModifierSSE(Scene* pScene)
    : m_BoneSlots(kBoneSlots), m_pScene(pScene), m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
    // The array is 64-byte aligned and holds kBoneSlots matrices, all starting as identity.
    m_pBoneMatrices.reset(reinterpret_cast<D3DXMATRIX*>(AllocateAligned(sizeof(D3DXMATRIX) * kBoneSlots, 64)));
    // A vertex may name a slot no bone was ever bound to: it stays put.
    for (int i = 0; i < kBoneSlots; ++i)
        D3DXMatrixIdentity(&m_pBoneMatrices[i]);
}

SkeletalAnimationModifierSSE::~SkeletalAnimationModifierSSE() = default;

void SkeletalAnimationModifierSSE::SetSkinningEnabled(bool bEnabled)
{
    g_bSkinningEnabled = bEnabled;
}

bool SkeletalAnimationModifierSSE::IsSkinningEnabled()
{
    return g_bSkinningEnabled;
}

// Only the low eight bits of index are used, so 300 gives slot 44. A slot beyond kBoneSlots or
// already taken is logged, and the first bone keeps the slot. The offset inverts the bone's
// current world matrix, so in the binding pose offset times world is identity. m_nBoneCount is a
// high-water mark: binding only slot 5 gives 6.
void SkeletalAnimationModifierSSE::AddBone(Object* pBone, int index)
{
    const int slot = index & 255;
    if (slot >= kBoneSlots)
    {
        LogPrintf(&g_MainLog, "Error: bone %s with index %i is out of range!\n", pBone->GetName().c_str(), slot);
        return;
    }
    BoneSlot& boneSlot = m_BoneSlots[slot];
    if (boneSlot.pBone)
    {
        LogPrintf(&g_MainLog, "Error: bone %s with index %i is already present!\n", pBone->GetName().c_str(), slot);
        return;
    }
    m_nBoneCount = std::max(m_nBoneCount, slot + 1);
    D3DXMatrixInverse(&boneSlot.offset, nullptr, &pBone->GetWorldMatrix());
    boneSlot.pBone = pBone;
}

// Clears the slot only. m_nBoneCount and the slot's last matrix stay as they are.
void SkeletalAnimationModifierSSE::RemoveBone(int index)
{
    const int slot = index & 255;
    if (slot < kBoneSlots)
        m_BoneSlots[slot].pBone = nullptr;
}

// Marks the modifier bound even when meshes fail, so Apply binds again only when NeedsRebind says
// so. Bones come from the first mesh's list alone. Bones that are themselves geometry are hidden.
void SkeletalAnimationModifierSSE::Bind(GeomObject* pObject)
{
    m_BoneSlots.assign(kBoneSlots, BoneSlot());
    m_bBound = true;
    m_SkinData.clear();
    for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
        BindMesh(pObject, i);

    if (pObject->GetMeshCount() == 0)
        return;
    const Mesh* pFirst = pObject->GetMesh(0);
    const std::map<std::string, Object*>& objects = m_pScene->GetObjects();
    for (size_t b = 0; b < pFirst->GetBoneCount(); ++b)
    {
        const MeshBone& bone = pFirst->GetBone(b);
        const auto found = objects.find(bone.name);
        if (found == objects.end() || !found->second)
        {
            LogPrintf(&g_MainLog, "Error: can't find bone object %s\n", bone.name.c_str());
            continue;
        }
        if (found->second->GetObjectType() == Object::OBJECT_GEOMETRY)
            static_cast<GeomObject*>(found->second)->SetVisible(false, false);
        AddBone(found->second, bone.index);
    }
}

// A mesh that fails a check gets no skin data and is left untouched. For example, 1000 vertices
// with 990 blend records and a buffer holding 1000 give a count of 990. Meshes with two sets get a
// new 48-byte buffer, so they are checked against that stride rather than their own.
void SkeletalAnimationModifierSSE::BindMesh(GeomObject* pObject, unsigned index)
{
    Mesh* pMesh = pObject->GetMesh(index);
    const char* szName = pObject->GetName().c_str();
    pMesh->EnsureTangents();
    if (pMesh->GetBoneCount() == 0)
    {
        LogPrintf(&g_MainLog, "Error: mesh %u of object %s doesn't contain bones!\n", index, szName);
        return;
    }
    const std::vector<MeshBlendRecord>& blend = pMesh->GetBlendRecords();
    if (blend.empty())
    {
        LogPrintf(&g_MainLog, "Error: mesh %u of object %s doesn't contain bone weights!\n", index, szName);
        return;
    }
    const std::shared_ptr<CManagedVertexBuffer>& pBuffer = pMesh->GetVertexBuffer();
    const VertexLayout layout(pMesh->GetFVF());
    const int sets = layout.GetTexCoordSetCount();
    const int recordSize = sets <= 1 ? 64 : 80;
    if (!pBuffer || !CanSkinInto(layout, sets == 2 ? kTwoSetStride : pMesh->GetStride(), recordSize))
    {
        LogPrintf(&g_MainLog, "Error: mesh %u of object %s has a vertex format that can't be skinned!\n", index,
                  szName);
        return;
    }
    const uint32_t count = std::min<uint32_t>(
        {pMesh->GetVertexCount(), static_cast<uint32_t>(blend.size()), pBuffer->GetSize() / layout.GetVertexSize()});

    const D3DXMATRIX& world = pObject->GetWorldMatrix();
    D3DXMATRIX normalMatrix;
    D3DXMatrixInverse(&normalMatrix, nullptr, &world);
    // The inverse-transpose of world keeps normals perpendicular to surfaces under non-uniform
    // scale.
    D3DXMatrixTranspose(&normalMatrix, &normalMatrix);

    MeshSkinData skin;
    skin.nMeshIndex = index;
    skin.nVertexCount = count;
    skin.nRecordSize = recordSize;
    skin.records.reset(AllocateAligned(static_cast<size_t>(count) * recordSize, 64));
    const std::shared_ptr<CManagedVertexBuffer>& pTangents = pMesh->GetTangentStream(pMesh->IsSmoothing());
    // Tangents are kept only when the stream covers every vertex that is skinned.
    const bool bTangents = pTangents && pTangents->GetSize() >= count * kTangentBytes;
    if (bTangents)
        skin.tangents.reset(AllocateAligned(static_cast<size_t>(count) * kTangentBytes, 16));

    std::shared_ptr<CManagedVertexBuffer> pNewBuffer;
    uint8_t* pNewVertices = nullptr;
    if (sets == 2)
    {
        char suffix[32];
        // For mesh 3 of "Body", the buffer is named "Bodymesh03_skeletal".
        snprintf(suffix, sizeof(suffix), "mesh%02u_skeletal", index);
        pNewBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
            count * kTwoSetStride, kTwoSetFvf, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
            pObject->GetName() + suffix);
        pNewVertices = static_cast<uint8_t*>(pNewBuffer->Lock());
    }

    const uint8_t* pVertices = pBuffer->GetData();
    for (uint32_t v = 0; v < count; ++v)
    {
        SkinRecord& record = *reinterpret_cast<SkinRecord*>(skin.records.get() + static_cast<size_t>(v) * recordSize);
        const float* pPosition = layout.GetPosition(pVertices, v);
        const float* pNormal = layout.GetNormal(pVertices, v);
        D3DXVECTOR3 position, normal;
        D3DXVec3TransformCoord(&position, reinterpret_cast<const D3DXVECTOR3*>(pPosition), &world);
        D3DXVec3TransformNormal(&normal, reinterpret_cast<const D3DXVECTOR3*>(pNormal), &normalMatrix);
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        record.position[3] = 1.0f;
        record.normal[0] = normal.x;
        record.normal[1] = normal.y;
        record.normal[2] = normal.z;
        record.normal[3] = 0.0f;

        const MeshBlendRecord& source = blend[v];
        const float w0 = source.weights[0], w1 = source.weights[1], w2 = source.weights[2];
        record.weights[0] = w0;
        record.weights[1] = w1;
        record.weights[2] = w2;
        // The fourth weight takes the remainder, so 0.5, 0.3 and 0.1 leave 0.1.
        record.weights[3] = 1.0f - (w0 + w1 + w2);
        const float sum = record.weights[0] + record.weights[1] + record.weights[2] + record.weights[3];
        // Weights of no bone at all stay zero; the loops leave such a vertex at its binding place.
        if (sum != 0.0f)
            for (float& w : record.weights)
                w /= sum;
        record.nBoneCount = 0;
        // All four indices are stored as they are, including kNoBone. Only the real bones are
        // counted.
        for (int j = 0; j < 4; ++j)
        {
            record.boneIndex[j] = source.bones[j];
            if (source.bones[j] != kNoBone)
                ++record.nBoneCount;
        }
        memcpy(record.texCoord0, layout.GetTexCoord(pVertices, v, 0), sizeof(record.texCoord0));
        if (recordSize == 80)
        {
            // The 16 bytes after the SkinRecord hold set 1 and, with three or more sets, set 2.
            // Otherwise set 2 stays zero from the allocation.
            ExtraTexCoords& extra = *reinterpret_cast<ExtraTexCoords*>(&record + 1);
            memcpy(extra.set1, layout.GetTexCoord(pVertices, v, 1), sizeof(extra.set1));
            if (sets >= 3)
                memcpy(extra.set2, layout.GetTexCoord(pVertices, v, 2), sizeof(extra.set2));
        }
        if (bTangents)
        {
            const SkinTangentRecord& frame = *reinterpret_cast<const SkinTangentRecord*>(
                pTangents->GetData() + static_cast<size_t>(v) * kTangentBytes);
            SkinTangentRecord& out = *reinterpret_cast<SkinTangentRecord*>(skin.tangents.get() + v * kTangentBytes);
            D3DXVec3TransformNormal(reinterpret_cast<D3DXVECTOR3*>(out.tangent),
                                    reinterpret_cast<const D3DXVECTOR3*>(frame.tangent), &normalMatrix);
            D3DXVec3TransformNormal(reinterpret_cast<D3DXVECTOR3*>(out.binormal),
                                    reinterpret_cast<const D3DXVECTOR3*>(frame.binormal), &normalMatrix);
        }
        if (pNewVertices)
        {
            // Untransformed: the mesh draws these until the first skinning.
            float* pOut = reinterpret_cast<float*>(pNewVertices + static_cast<size_t>(v) * kTwoSetStride);
            // Floats 0 to 2 hold the position, 3 to 5 the normal, 6 and 7 set 0, and 8 and 9 set
            // 1.
            memcpy(pOut, pPosition, 12);
            memcpy(pOut + 3, pNormal, 12);
            memcpy(pOut + 6, layout.GetTexCoord(pVertices, v, 0), 8);
            memcpy(pOut + 8, layout.GetTexCoord(pVertices, v, 1), 8);
        }
    }
    if (pNewBuffer)
        pMesh->ReplaceVertexBuffer(pNewBuffer, kTwoSetFvf, kTwoSetStride);
    m_SkinData.push_back(std::move(skin));
}

// True when a skinned mesh index no longer exists or its vertex count has changed. With no skin
// data this is false.
bool SkeletalAnimationModifierSSE::NeedsRebind(GeomObject* pObject) const
{
    for (const MeshSkinData& skin : m_SkinData)
        if (skin.nMeshIndex >= pObject->GetMeshCount() ||
            skin.nVertexCount != pObject->GetMesh(skin.nMeshIndex)->GetVertexCount())
            return true;
    return false;
}

void SkeletalAnimationModifierSSE::SkinMesh(Mesh* pMesh, const MeshSkinData& skin)
{
    const std::shared_ptr<CManagedVertexBuffer>& pBuffer = pMesh->GetVertexBuffer();
    // A buffer too small for the skinned vertices at the mesh's current stride is skipped for this
    // step.
    if (!pBuffer || pBuffer->GetSize() < skin.nVertexCount * static_cast<uint32_t>(pMesh->GetStride()))
        return;
    void* pVertices = pBuffer->Lock();
    const std::shared_ptr<CManagedVertexBuffer>& pTangents = pMesh->GetTangentStream(pMesh->IsSmoothing());
    // The tangent loop runs only if tangents were baked and the stream is still large enough.
    // Otherwise only the vertices are skinned.
    if (skin.tangents && pTangents && pTangents->GetSize() >= skin.nVertexCount * kTangentBytes)
        SkinVerticesWithTangents(static_cast<int>(skin.nVertexCount), skin.records.get(), skin.nRecordSize, pVertices,
                                 pMesh->GetStride(), reinterpret_cast<const SkinTangentRecord*>(skin.tangents.get()),
                                 pTangents->Lock(), m_pBoneMatrices.get());
    else
        SkinVertices(static_cast<int>(skin.nVertexCount), skin.records.get(), skin.nRecordSize, pVertices,
                     pMesh->GetStride(), m_pBoneMatrices.get());
}

// Binding happens on the first geometry this modifier sees, even while m_bEnabled is false. The
// world matrix is identity because Bind already baked it into the records. Static objects are
// invalidated so the change is picked up.
void SkeletalAnimationModifierSSE::Apply(Object* pObject)
{
    if (!g_bSkinningEnabled || pObject->GetObjectType() != Object::OBJECT_GEOMETRY)
        return;
    GeomObject* pGeom = static_cast<GeomObject*>(pObject);
    if (!m_bBound || NeedsRebind(pGeom))
        Bind(pGeom);
    if (!m_bEnabled)
        return;

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    pObject->SetWorldMatrix(identity);
    if (pObject->IsStatic())
        pObject->Invalidate();

    // At most once per time step, however often the walk comes by.
    if (m_Timer.GetTime() < FLT_EPSILON)
        return;
    m_Timer.Reset(0.0f);

    // Only slots below m_nBoneCount that hold a bone are refreshed. Other slots keep identity or
    // their last value.
    for (int i = 0; i < m_nBoneCount; ++i)
        if (m_BoneSlots[i].pBone)
            m_pBoneMatrices[i] = m_BoneSlots[i].offset * m_BoneSlots[i].pBone->GetWorldMatrix();
    for (const MeshSkinData& skin : m_SkinData)
        SkinMesh(pGeom->GetMesh(skin.nMeshIndex), skin);
}
