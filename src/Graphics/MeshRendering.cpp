/*
 * Draws a mesh through its material's passes and handles frustum and occluder culling, skinning
 * uploads and debug output for it. Render binds positions on stream 0, an optional tangent stream
 * on 1 and, for skinned meshes, a bone-info stream on the next free slot, then draws once per pass
 * between PushStates and PopStates. Skinning state is built lazily: SetSkinned clears
 * m_bBonesBound, the first SetBoneStream after that calls BindBones, and every SetBoneStream
 * uploads three matrix rows per bone. IsInFrustum keeps its last result together with the planes
 * and world matrix it came from, and SetFrustumResult overrides that result. The debug vector
 * length is one value shared by every mesh.
 */
#include "Graphics/Mesh.h"

#include "Effects/DeviceStateDump.h"
#include "Effects/Technique.h"
#include "Engine/Effect.h"
#include "Graphics/IOccluderManager.h"
#include "Graphics/ISceneNode.h"
#include "Graphics/ISceneResources.h"
#include "Graphics/Material.h"
#include "Platform/FormatString.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "SafeFileName.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{
// Bytes per tangent-stream vertex: eight floats, with the tangent in the first 16 bytes and the
// binormal in the next 16, which is how DrawDebugNormals reads them.
constexpr UINT kTangentStride = 32;
// Bytes per bone-info vertex, as CreateBoneInfoBuffer writes it: three float weights (12 bytes)
// followed by four one-byte bone indices (4 bytes).
constexpr UINT kBoneInfoStride = 16;
// XYZ (12 bytes) plus DIFFUSE (4 bytes) is the same 16-byte size as the bone-info record, which is
// given this format when its buffer is created.
constexpr DWORD kBoneInfoFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// One scale for all meshes; DrawDebugNormals multiplies every drawn normal, tangent and binormal
// by it.
float g_fDebugVectorsLength = 0.01f;

// Used wherever the mesh has no owner node, and as the starting value of every bone offset.
D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

}

void Mesh::SetDebugVectorsLength(float fLength)
{
    g_fDebugVectorsLength = fLength;
}

float Mesh::GetDebugVectorsLength()
{
    return g_fDebugVectorsLength;
}

// With no usable material, passes stays 1, so the mesh is drawn once with whatever device state is
// already set.
void Mesh::Render(IDirect3DDevice9* pDevice)
{
    const bool bMaterial = m_pMaterial && m_bUseMaterial;
    int passes = 1;
    if (bMaterial)
    {
        // The effect is rebuilt first so that the pass count and technique read below belong to
        // the current effect. A negative count returns before any device state is touched.
        if (m_pMaterial->NeedsRebuild())
            m_pMaterial->UpdateEffect();
        passes = m_pMaterial->GetPassCount();
        if (passes < 0)
            return;
        // The technique pointer is cached so that the name comparison runs only when the technique
        // changes. m_bOmniPass, together with m_bSmoothing, then picks the vertex set below.
        Technique* pTechnique = m_pMaterial->GetTechnique();
        if (pTechnique && pTechnique != m_pOmniTechnique)
        {
            m_pOmniTechnique = pTechnique;
            m_bOmniPass = pTechnique->GetName() == "OmniPass";
        }
    }
    SelectVertexSet(m_bSmoothing && m_bOmniPass);
    // A mesh refused at load has nothing to draw.
    if (m_nTriangleCount <= 0)
        return;

    RenderDevice* pRenderDevice = GetRenderDevice();
    for (int p = 0; p < passes; ++p)
    {
        // Each pass's stream, FVF, cull and material states are pushed and popped around it, so
        // they do not carry over into the next pass or the next mesh.
        pRenderDevice->PushStates();
        // Slot 0 holds positions and slot 1 tangents. The next free slot takes bone info: it is 2
        // when tangents are bound, and 1 otherwise, which overwrites the cleared tangent slot.
        UINT stream = 1;
        Technique* pTechnique = m_pMaterial ? m_pMaterial->GetTechnique() : nullptr;
        // Tangents are generated on the first pass that needs them, for the current vertex set
        // (index 1 smoothed, 0 flat).
        if (pTechnique && pTechnique->NeedsTangents() && !m_pTangentStreams[m_bSmoothing ? 1 : 0])
            GenerateTangents();
        const std::shared_ptr<CManagedVertexBuffer>& pTangents = m_pTangentStreams[m_bSmoothing ? 1 : 0];
        if (pTechnique && pTechnique->NeedsTangents() && pTangents)
        {
            pDevice->SetStreamSource(1, pTangents->GetBuffer(), pTangents->GetOffset(), kTangentStride);
            stream = 2;
        }
        else
        {
            // Clearing slot 1 keeps a tangent buffer bound by an earlier draw from feeding this
            // one.
            pDevice->SetStreamSource(1, nullptr, 0, 0);
        }
        if (m_bSkinned && m_pBoneInfoBuffer)
            stream = SetBoneStream(pDevice, stream);
        else
            pDevice->SetStreamSource(stream, nullptr, 0, 0);
        // The FVF is set before BeginPass, so any shader or declaration that the pass sets
        // replaces it.
        if (m_bSetFVF)
        {
            pDevice->SetFVF(m_dwFVF);
            pDevice->SetVertexShader(nullptr);
        }
        if (bMaterial)
            m_pMaterial->BeginPass(pDevice, p);
        // Zero leaves the cull mode as the pass set it. Any other value is applied after BeginPass
        // so that it takes precedence.
        if (m_CullMode != 0)
            pRenderDevice->SetRenderState(D3DRS_CULLMODE, m_CullMode);
        // The dump captures device state after the pass is set up and before the draw. For
        // example, mesh 3, pass 1 of an owner named Box goes to the folder Box_Mesh03_Pass01.
        if (m_bDump)
        {
            LogPrintf(&g_MainLog, "Out render information %u mesh of %s object\n", m_nIndex, GetOwnerName().c_str());
            const std::string folder = FormatString("%s_Mesh%02u_Pass%02u", SafeFileName(GetOwnerName()).c_str(),
                                                    m_nIndex, static_cast<unsigned>(p));
            DumpDeviceState(folder);
            WriteMeshInfo(folder);
        }
        pDevice->SetIndices(m_pIndexBuffer->GetBuffer());
        pDevice->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), m_nStride);
        // The first index is the buffer's byte offset divided by the index size: a 600-byte offset
        // with 2-byte indices gives 300. The vertex offset is already applied through
        // SetStreamSource, so the base vertex index stays 0.
        const UINT start = m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize();
        // The first draw after the clip plane moved to clip space is lost on
        // some drivers: give it one triangle.
        if (pRenderDevice->ApplyClipPlane())
        {
            pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_nVertexCount, start, 1);
            pRenderDevice->ApplyClipPlane();
        }
        pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_nVertexCount, start, m_nTriangleCount);
        pRenderDevice->PopStates();
    }
}

// Without bRecompute, this returns the last stored result, whether it came from an earlier test or
// from SetFrustumResult.
bool Mesh::IsInFrustum(bool bRecompute)
{
    if (!bRecompute)
        return m_bVisible;
    const D3DXPLANE* pPlanes = GetFrustumPlanes();
    const D3DMATRIX* pWorld = GetRenderDevice()->GetTransformSlot(D3DTS_WORLD);
    // The cache is keyed by a byte comparison of the frustum planes and the device's world slot,
    // while the box itself is transformed by the owner's node matrix.
    if (m_bVisibilityInputsKept && SameBytes<sizeof(m_VisibilityPlanes)>(pPlanes, m_VisibilityPlanes) &&
        SameBytes<sizeof(m_VisibilityWorld)>(pWorld, &m_VisibilityWorld))
        return m_bVisible;
    m_bVisibilityInputsKept = true;
    memcpy(m_VisibilityPlanes, pPlanes, sizeof(m_VisibilityPlanes));
    m_VisibilityWorld = *pWorld;

    BoxCorners corners;
    TransformBoxCorners(m_CullCorners, m_pOwner ? m_pOwner->GetNodeWorldMatrix() : Identity(), &corners);
    m_bVisible = true;
    // The mesh is visible only if, for every plane, at least one box corner lies on the positive
    // side. The loop stops at the first plane that has all eight corners behind it.
    for (size_t plane = 0; plane < FRUSTUM_PLANES && m_bVisible; ++plane)
        m_bVisible = AnyCornerPositive(pPlanes[plane], corners);
    return m_bVisible;
}

// Clearing the kept inputs makes the next recomputing IsInFrustum run the box test again, even if
// the planes and world matrix have not changed.
void Mesh::SetFrustumResult(bool bVisible)
{
    m_bVisible = bVisible;
    m_bVisibilityInputsKept = false;
}

void Mesh::TestOccluders(IDirect3DDevice9* pDevice)
{
    // The flag is reset first, so each early return leaves the mesh counted as not occluded.
    m_bOccluded = false;
    if (!m_pOccluderManager || !m_pOwner || !m_pOwner->IsOcclusionTested() ||
        m_pOccluderManager->GetActiveOccluderCount() == 0)
        return;
    D3DXMATRIX world;
    pDevice->GetTransform(D3DTS_WORLD, &world);
    BoxCorners corners;
    TransformBoxCorners(m_CullCorners, world, &corners);
    // The mesh is occluded by an occluder when no box corner is on the positive side of any of its
    // planes, that is, when the box lies wholly inside that occluder's volume. The first such
    // occluder ends the search.
    for (size_t occluder = 0; occluder < m_pOccluderManager->GetActiveOccluderCount(); ++occluder)
    {
        const D3DXPLANE* pPlanes = m_pOccluderManager->GetActiveOccluderPlanes(occluder);
        bool bInside = true;
        for (size_t plane = 0; plane < IOccluderManager::kOccluderPlanes && bInside; ++plane)
            bInside = !AnyCornerPositive(pPlanes[plane], corners);
        if (bInside)
        {
            m_bOccluded = true;
            return;
        }
    }
}

void Mesh::SetSkinned(bool bSkinned)
{
    m_bSkinned = bSkinned;
    // Turning skinning off only clears the flag; the bone-info buffer and bindings are kept.
    if (!bSkinned)
        return;
    // The bone-info buffer is built at most once here. Clearing m_bBonesBound makes the next
    // SetBoneStream resolve the bones again.
    if (!m_BlendRecords.empty() && !m_pBoneInfoBuffer)
        CreateBoneInfoBuffer();
    m_bBonesBound = false;
    // Skinned vertices leave the bind-pose box.
    m_bCullingEnabled = false;
}

// Writes one 16-byte record per blend record. Only the first three weights are stored, and a
// kNoBone slot gets weight 0 and index 0. For example, bones {5, 7, none, none} with weights {0.6,
// 0.4, w} become weights {0.6, 0.4, 0} and bones {5, 7, 0, 0}.
void Mesh::CreateBoneInfoBuffer()
{
    m_pBoneInfoBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        static_cast<uint32_t>(kBoneInfoStride * m_BlendRecords.size()), kBoneInfoFvf, 0, D3DPOOL_DEFAULT, false,
        "BoneInfo");
    uint8_t* pTarget = static_cast<uint8_t*>(m_pBoneInfoBuffer->Lock());
    for (const MeshBlendRecord& record : m_BlendRecords)
    {
        float weights[3];
        uint8_t bones[4];
        for (int j = 0; j < 4; ++j)
        {
            const bool bNone = record.bones[j] == MeshBlendRecord::kNoBone;
            if (j < 3)
                weights[j] = bNone ? 0.0f : record.weights[j];
            bones[j] = bNone ? 0 : record.bones[j];
        }
        memcpy(pTarget, weights, sizeof(weights));
        memcpy(pTarget + sizeof(weights), bones, sizeof(bones));
        pTarget += kBoneInfoStride;
    }
}

void Mesh::BindBones()
{
    // Vertices that name a bone beyond the list read the identity there.
    m_BoneNodes.assign(GetBoneSlotCount(), nullptr);
    m_BoneOffsets.assign(m_BoneNodes.size(), Identity());
    // Each bone's offset is ownerBind × inverse(nodeBind). SetBoneStream later multiplies it by
    // the node's current world matrix, which takes a vertex from the mesh's bind pose into bone
    // space and then to the bone's present pose.
    const D3DXMATRIX ownerBind = m_pOwner ? m_pOwner->GetBindPoseWorldMatrix() : Identity();
    for (const MeshBone& bone : m_Bones)
    {
        // A bone that cannot be bound keeps the identity: the mesh is drawn
        // unskinned there rather than with another bone's matrix.
        if (bone.index >= m_BoneNodes.size())
            continue;
        // If two bones share an index, the later one replaces the earlier one's node and offset.
        ISceneNode* pNode = m_pScene ? m_pScene->FindSceneNode(bone.name) : nullptr;
        if (!pNode)
        {
            LogPrintf(&g_MainLog, "ERROR: Object %s[%u] bone %s names no object\n", GetOwnerName().c_str(), m_nIndex,
                      bone.name.c_str());
            continue;
        }
        m_BoneNodes[bone.index] = pNode;
        D3DXMATRIX inverse;
        const D3DXMATRIX nodeBind = pNode->GetBindPoseWorldMatrix();
        // A singular bind matrix keeps the node but leaves the offset at identity, so that slot
        // follows the node's world matrix as it is.
        if (!D3DXMatrixInverse(&inverse, nullptr, &nodeBind))
            continue;
        D3DXMatrixMultiply(&m_BoneOffsets[bone.index], &ownerBind, &inverse);
    }
    // The flag is set even when some bones failed, so failed names are logged once per binding
    // rather than on every draw.
    m_bBonesBound = true;
}

UINT Mesh::SetBoneStream(IDirect3DDevice9* pDevice, UINT stream)
{
    if (!m_bBonesBound)
        BindBones();
    // The BoneMatrices variable is held weakly and looked up again only when the material changes
    // or the variable has expired. Without it, no bone stream is bound and the slot number is
    // returned unchanged.
    std::shared_ptr<EffectVariable> pVariable = m_pBoneMatrices.lock();
    if (m_pMaterial != m_pBoneMaterial || !pVariable)
    {
        m_pBoneMaterial = m_pMaterial;
        Technique* pTechnique = m_pMaterial ? m_pMaterial->GetTechnique() : nullptr;
        pVariable = pTechnique ? pTechnique->GetVariable("BoneMatrices") : nullptr;
        m_pBoneMatrices = pVariable;
    }
    if (!pVariable)
        return stream;
    // Bone i uses entries 3i to 3i+2; bone 2, for example, fills entries 6, 7 and 8. Each entry is
    // one column of the matrix, so the first three columns are sent and the fourth is dropped. A
    // slot without a node sends its offset alone.
    m_BoneRows.resize(3 * m_BoneNodes.size());
    for (size_t i = 0; i < m_BoneNodes.size(); ++i)
    {
        D3DXMATRIX m = m_BoneOffsets[i];
        if (m_BoneNodes[i])
            D3DXMatrixMultiply(&m, &m_BoneOffsets[i], &m_BoneNodes[i]->GetNodeWorldMatrix());
        m_BoneRows[3 * i] = D3DXVECTOR4(m._11, m._21, m._31, m._41);
        m_BoneRows[3 * i + 1] = D3DXVECTOR4(m._12, m._22, m._32, m._42);
        m_BoneRows[3 * i + 2] = D3DXVECTOR4(m._13, m._23, m._33, m._43);
    }
    pVariable->SetVectorArray(m_BoneRows.data(), static_cast<unsigned>(m_BoneRows.size()));
    pDevice->SetStreamSource(stream, m_pBoneInfoBuffer->GetBuffer(), m_pBoneInfoBuffer->GetOffset(), kBoneInfoStride);
    // The caller gets the next free stream slot.
    return stream + 1;
}

// Returns without work once either tangent stream exists or there is no material. The effect is
// rebuilt before NeedsTangents is asked, so the answer reflects the current effect.
void Mesh::EnsureTangents()
{
    if (m_pTangentStreams[0] || m_pTangentStreams[1] || !m_pMaterial)
        return;
    if (m_pMaterial->NeedsRebuild())
        m_pMaterial->UpdateEffect();
    if (m_pMaterial->NeedsTangents())
        GenerateTangents();
}

// First redraws the mesh as a flat wireframe in opaque white, taken from the texture factor on
// stage 0 with stage 1 off and no shaders. It then emits one line per vertex for the normal (red),
// tangent (green) and binormal (blue).
void Mesh::DrawDebugNormals(IDirect3DDevice9* pDevice, const DebugLineSink& addLine)
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    pRenderDevice->PushStates();
    pDevice->SetIndices(m_pIndexBuffer->GetBuffer());
    // Unlike Render, the stream starts at byte 0 and the buffer offset is passed as the base
    // vertex index instead.
    pDevice->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), 0, m_nStride);
    pDevice->SetFVF(m_dwFVF);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetPixelShader(nullptr);
    pRenderDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    pRenderDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    pRenderDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    pRenderDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    pRenderDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    pRenderDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pRenderDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pRenderDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pRenderDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    if (m_nTriangleCount > 0)
        pDevice->DrawIndexedPrimitive(
            D3DPT_TRIANGLELIST, m_pVertexBuffer->GetOffset() / m_pVertexBuffer->GetElementSize(), 0, m_nVertexCount,
            m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(), m_nTriangleCount);
    pRenderDevice->PopStates();

    const D3DXMATRIX world = m_pOwner ? m_pOwner->GetNodeWorldMatrix() : Identity();
    D3DXMATRIX normalMatrix;
    if (!D3DXMatrixInverse(&normalMatrix, nullptr, &world))
        D3DXMatrixIdentity(&normalMatrix);
    // Normals use the transpose of the inverse world matrix, so they stay perpendicular to
    // surfaces under non-uniform scale. A singular world matrix falls back to identity.
    D3DXMatrixTranspose(&normalMatrix, &normalMatrix);
    auto draw = [&](const D3DXVECTOR3& at, const uint8_t* pVector, const D3DXCOLOR& colour) {
        D3DXVECTOR3 v;
        memcpy(&v, pVector, sizeof(v));
        D3DXVec3TransformNormal(&v, &v, &normalMatrix);
        addLine(at, at + v * g_fDebugVectorsLength, colour);
    };
    // Reads the CPU copy of the vertices: the position is the first 12 bytes and the normal
    // follows at byte 12. Lines are not normalised, so their length is the vector's length times
    // the debug length.
    const uint8_t* pVertices = m_pVertexBuffer->GetData();
    const std::shared_ptr<CManagedVertexBuffer>& pTangents = m_pTangentStreams[m_bSmoothing ? 1 : 0];
    for (uint32_t i = 0; i < m_nVertexCount; ++i)
    {
        const uint8_t* pVertex = pVertices + static_cast<size_t>(i) * m_nStride;
        D3DXVECTOR3 position;
        memcpy(&position, pVertex, sizeof(position));
        D3DXVec3TransformCoord(&position, &position, &world);
        if (m_dwFVF & D3DFVF_NORMAL)
            draw(position, pVertex + 12, D3DXCOLOR(1, 0, 0, 1));
        // The size check skips vertices past the end of a shorter tangent stream; vertex 3, for
        // example, needs at least 128 bytes.
        if (pTangents && pTangents->GetSize() >= (i + 1) * kTangentStride)
        {
            const uint8_t* pRecord = pTangents->GetData() + static_cast<size_t>(i) * kTangentStride;
            draw(position, pRecord, D3DXCOLOR(0, 1, 0, 1));
            draw(position, pRecord + 16, D3DXCOLOR(0, 0, 1, 1));
        }
    }
}

// Creates the folder if it can. The file is created even when the effect is not ready, in which
// case it stays empty. Per-light materials also record their ambient technique and its pass count.
void Mesh::WriteMeshInfo(const std::string& folder)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    FILE* pFile = fopen((folder + "\\MeshInfo.txt").c_str(), "wb");
    if (!pFile)
        return;
    if (m_pMaterial && m_pMaterial->GetMaterialEffect().IsReady())
    {
        MaterialEffect& effect = m_pMaterial->GetMaterialEffect();
        if (m_pMaterial->IsPerLight())
        {
            Technique* pAmbient = effect.GetAmbientTechnique();
            fprintf(pFile, "Ambient effect: %s [%u]\n", pAmbient->GetName().c_str(),
                    static_cast<unsigned>(pAmbient->GetPassCount()));
        }
        Technique* pTechnique = effect.GetCurrentTechnique();
        fprintf(pFile, "Effect: %s; Technique: %s [%u]\n", effect.GetEffect().GetName().c_str(),
                pTechnique ? pTechnique->GetName().c_str() : "",
                pTechnique ? static_cast<unsigned>(pTechnique->GetPassCount()) : 0u);
    }
    fclose(pFile);
}
