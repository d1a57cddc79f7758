/*
 * A scene object made of reference-counted meshes, with optional per-frame software meshes for
 * vertex animation, drawn with per-object render-state overrides. The constructors build the
 * meshes from a scene pack message or copy another object. RenderMesh is the draw path: it checks
 * visibility and culling, sets the world transform, pushes device states, applies overrides and
 * switches off excluded or out-of-range lights. It then renders, turns those lights back on and
 * pops the states. Most setters store a value together with a "set" flag, so only the states
 * chosen for this object are overridden. Clone copies the object and can also copy its materials
 * and its geometry children.
 */
#include "SceneGraph/GeomObject.h"

#include "SceneGraph/CullingRecords.h"
#include "SceneGraph/GeomObjectPart.h"
#include "SceneGraph/GeometricTests.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/OctreeManager.h"
#include "SceneGraph/Scene.h"
#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Graphics/SoftwareMesh.h"
#include "Render/ILightManager.h"
#include "Render/RenderDevice.h"
#include "SceneFormat/Scene.pb.h"

#include <algorithm>
#include <cstring>

namespace
{
// Largest finite float, used to seed empty bounding boxes.
constexpr float kFloatMax = 3.4028235e38f;
// Lights beyond the fixed-function slots are never on the device.
constexpr int kDeviceLights = 8;
// Points at the object while RenderMesh is drawing it and is read through GetRenderingObject; it
// is null at other times.
GeomObject* g_pRenderingObject = nullptr;

// SetRenderState takes a DWORD, so float states such as depth bias and fog density pass their raw
// bit pattern rather than a converted number.
DWORD FloatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

GeomObject::GeomObject(const char* szName) : Object(szName)
{
    SetDefaults();
}

// Renderable meshes are built from frame 0 only. When there are two or more frames, every frame
// also becomes a MeshFrame of SoftwareMesh copies, with times converted from milliseconds to
// seconds (250 becomes 0.25).
GeomObject::GeomObject(const ScenePack::GeomObject& message, Scene* pScene) : Object(message.object())
{
    SetDefaults();
    const int frames = message.meshframe_size();
    for (int c = 0; c < frames; ++c)
    {
        const ScenePack::MeshFrame& frame = message.meshframe(c);
        if (c == 0)
        {
            for (int i = 0; i < frame.mesh_size(); ++i)
            {
                Mesh* pMesh = new Mesh(frame.mesh(i), pScene, this, static_cast<uint32_t>(i), frames == 1);
                // Each mesh holds one reference owned by this object, which ReleaseMeshes or
                // RemoveMesh gives back.
                pMesh->AddRef();
                m_Meshes.push_back(pMesh);
            }
        }
        // A single frame needs no animation data.
        if (frames < 2)
            continue;
        MeshFrame entry;
        entry.fTime = frame.time() * 0.001f;
        m_MeshAnimation.AddFrameTime(entry.fTime);
        for (const ScenePack::Mesh& mesh : frame.mesh())
        {
            SoftwareMesh* pFrameMesh = new SoftwareMesh(mesh);
            pFrameMesh->AddRef();
            entry.meshes.push_back(pFrameMesh);
        }
        m_MeshFrames.push_back(std::move(entry));
    }
    // The local box is taken after the meshes exist. An object without meshes keeps the inverted
    // box set in SetDefaults.
    m_LocalBoxMin = GetLocalBoundingBoxMin();
    m_LocalBoxMax = GetLocalBoundingBoxMax();
}

GeomObject::GeomObject(const GeomObject& source, const std::string& name, bool bUniqueBuffers)
    : Object(source, name), CObjectInformation(source), m_ExcludedLights(source.m_ExcludedLights),
      m_bHasExcludedLights(source.m_bHasExcludedLights), m_MeshFrames(source.m_MeshFrames),
      m_MeshAnimation(source.m_MeshAnimation), m_AnimationEvents(source.m_AnimationEvents),
      m_fLastEventTime(source.m_fLastEventTime), m_bVisible(source.m_bVisible), m_Ambient(source.m_Ambient),
      m_bAmbientSet(source.m_bAmbientSet), m_dwZWriteEnable(source.m_dwZWriteEnable), m_fDepthBias(source.m_fDepthBias),
      m_bDepthBiasSet(source.m_bDepthBiasSet), m_dwCullMode(source.m_dwCullMode), m_bSrcBlendSet(source.m_bSrcBlendSet),
      m_dwSrcBlend(source.m_dwSrcBlend), m_bDestBlendSet(source.m_bDestBlendSet), m_dwDestBlend(source.m_dwDestBlend),
      m_bFogColorSet(source.m_bFogColorSet), m_FogColor(source.m_FogColor), m_bAlphaTestSet(source.m_bAlphaTestSet),
      m_dwAlphaTest(source.m_dwAlphaTest), m_bAlphaBlendSet(source.m_bAlphaBlendSet),
      m_bAlphaBlend(source.m_bAlphaBlend), m_bFogEnableSet(source.m_bFogEnableSet), m_bFogEnable(source.m_bFogEnable),
      m_nDebugFlags(source.m_nDebugFlags), m_bOcclusionTest(source.m_bOcclusionTest),
      m_pOctreeManager(source.m_pOctreeManager), m_bOctreeCulling(source.m_bOctreeCulling),
      m_bCulledByOctree(source.m_bCulledByOctree), m_LocalBoxMin(source.m_LocalBoxMin),
      m_LocalBoxMax(source.m_LocalBoxMax), m_bLightRangeTest(source.m_bLightRangeTest),
      m_bFogDensitySet(source.m_bFogDensitySet), m_fFogDensity(source.m_fFogDensity),
      m_ExtraRenderStates(source.m_ExtraRenderStates)
{
    // Frame meshes are shared with the source object, so each one gains a reference for this copy.
    for (MeshFrame& frame : m_MeshFrames)
    {
        for (SoftwareMesh* pFrameMesh : frame.meshes)
            pFrameMesh->AddRef();
    }
    for (size_t i = 0; i < source.m_Meshes.size(); ++i)
    {
        // With unique buffers each mesh is cloned; otherwise it is copy-constructed. Either way it
        // is re-owned under the same index.
        Mesh* pMesh = bUniqueBuffers ? source.m_Meshes[i]->Clone() : new Mesh(*source.m_Meshes[i]);
        pMesh->SetOwner(this, static_cast<uint32_t>(i));
        pMesh->AddRef();
        m_Meshes.push_back(pMesh);
    }
}

GeomObject::~GeomObject()
{
    // Clears the global pointer so GetRenderingObject cannot return a destroyed object.
    if (g_pRenderingObject == this)
        g_pRenderingObject = nullptr;
    ReleaseMeshes();
    for (MeshFrame& frame : m_MeshFrames)
    {
        for (SoftwareMesh* pFrameMesh : frame.meshes)
            pFrameMesh->Release();
    }
}

void GeomObject::SetDefaults()
{
    // The box is inverted (min at +max float, max at -max float) so that the first real point
    // taken by min and max replaces both ends.
    m_LocalBoxMin = D3DXVECTOR3(kFloatMax, kFloatMax, kFloatMax);
    m_LocalBoxMax = D3DXVECTOR3(-kFloatMax, -kFloatMax, -kFloatMax);
}

void GeomObject::ReleaseMeshes()
{
    for (Mesh* pMesh : m_Meshes)
        pMesh->Release();
    m_Meshes.clear();
}

bool GeomObject::HasTransparentMaterial() const
{
    // Transparency is judged from the first mesh's material alone.
    return !m_Meshes.empty() && m_Meshes[0]->GetMaterial() && m_Meshes[0]->GetMaterial()->HasAlphaMap();
}

void GeomObject::Invalidate()
{
    // The object leaves its octree before the base class invalidates it.
    if (m_pOctreeManager)
        m_pOctreeManager->RemoveObject(this);
    Object::Invalidate();
}

unsigned GeomObject::GetNumVertices() const
{
    unsigned count = 0;
    for (Mesh* pMesh : m_Meshes)
        count += pMesh->GetVertexCount();
    return count;
}

unsigned GeomObject::GetNumFaces() const
{
    unsigned count = 0;
    // Each mesh counts three indices per face; 36 indices give 12 faces.
    for (Mesh* pMesh : m_Meshes)
        count += pMesh->GetIndexCount() / 3;
    return count;
}

RenderQueueObjectPart* GeomObject::GetPart(unsigned index)
{
    // Parts are created lazily up to the requested index, so GetPart(2) on an empty list creates
    // parts 0, 1 and 2.
    while (m_Parts.size() <= index)
        m_Parts.push_back(std::make_shared<GeomObjectPart>(this, static_cast<unsigned>(m_Parts.size())));
    return m_Parts[index].get();
}

void GeomObject::WorldMatrixChanged()
{
    if (m_pCullingRecords)
        m_pCullingRecords->MarkMoved(this);
}

void GeomObject::SortDataChanged()
{
    if (m_pCullingRecords)
        m_pCullingRecords->MarkPartsChanged(this);
}

GeomObject* GeomObject::GetRenderingObject()
{
    return g_pRenderingObject;
}

void GeomObject::DrawDebugOnly(unsigned meshIndex)
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    // States are pushed and popped so the world transform set for the debug drawing does not
    // outlive the call.
    pRenderDevice->PushStates();
    pRenderDevice->SetTransform(D3DTS_WORLD, &m_WorldMatrix);
    DrawDebug(meshIndex);
    pRenderDevice->PopStates();
}

void GeomObject::RenderMesh(IDirect3DDevice9* pDevice, unsigned meshIndex)
{
    // A hidden, empty or octree-culled object draws only its debug visuals, and only when debug
    // flags are set.
    if (m_Meshes.empty() || !m_bVisible || (m_bOctreeCulling && m_bCulledByOctree))
    {
        if (m_nDebugFlags)
            DrawDebugOnly(meshIndex);
        return;
    }
    if (meshIndex >= m_Meshes.size())
        return;
    RenderDevice* pRenderDevice = GetRenderDevice();
    Mesh* pMesh = m_Meshes[meshIndex];
    // The world transform is set before the culling tests and the draw.
    pRenderDevice->SetTransform(D3DTS_WORLD, &m_WorldMatrix);
    if (pMesh->IsCullingEnabled())
    {
        // The scene's records answer for all meshes at once; a mesh they do
        // not answer for tests itself.
        bool bVisible;
        if (m_pCullingRecords && m_pCullingRecords->FindVisibility(this, meshIndex, &bVisible))
            pMesh->SetFrustumResult(bVisible);
        else
            bVisible = pMesh->IsInFrustum(true);
        if (!bVisible)
            return;
        // The occluder test runs only for meshes that passed the frustum test.
        pMesh->TestOccluders(pDevice);
        if (pMesh->IsOccluded())
            return;
    }
    g_pRenderingObject = this;
    pRenderDevice->PushStates();
    ApplyStateOverrides(*pRenderDevice);
    // Collects the light slots switched off for this mesh; each one is switched back on right
    // after the render.
    std::set<DWORD> darkened;
    SelectLights(darkened);
    pMesh->Render(pDevice);
    if (m_nDebugFlags)
        DrawDebug(meshIndex);
    for (DWORD slot : darkened)
        pRenderDevice->LightEnable(slot, TRUE);
    pRenderDevice->PopStates();
    // Nothing outside a draw may take this object for the one being drawn.
    g_pRenderingObject = nullptr;
}

// Draws a mesh with another material. The mesh's own material and transparent flag are saved and
// put back afterwards, so nothing of the swap outlasts the call. A null material or an
// out-of-range index falls back to the plain RenderMesh.
void GeomObject::RenderMesh(IDirect3DDevice9* pDevice, size_t meshIndex, Material* pMaterial)
{
    if (!pMaterial || meshIndex >= m_Meshes.size())
    {
        RenderMesh(pDevice, static_cast<unsigned>(meshIndex));
        return;
    }
    Mesh* pMesh = m_Meshes[meshIndex];
    Material* pOwnMaterial = pMesh->GetMaterial();
    const bool bOwnTransparent = pMesh->IsTransparent();
    pMesh->SetMaterial(pMaterial);
    RenderMesh(pDevice, static_cast<unsigned>(meshIndex));
    pMesh->SetMaterial(pOwnMaterial);
    pMesh->SetTransparent(bOwnTransparent);
}

bool GeomObject::IsMeshSkinned(size_t meshIndex) const
{
    return meshIndex < m_Meshes.size() && m_Meshes[meshIndex]->IsSkinned();
}

Material* GeomObject::GetMeshMaterial(size_t meshIndex)
{
    return meshIndex < m_Meshes.size() ? m_Meshes[meshIndex]->GetMaterial() : nullptr;
}

void GeomObject::SwitchLightOff(DWORD index, std::set<DWORD>& darkened)
{
    // insert reports false for a slot already in the set, so each slot is disabled once and later
    // re-enabled once.
    if (darkened.insert(index).second)
        GetRenderDevice()->LightEnable(index, FALSE);
}

// Switches off each enabled excluded light that sits in one of the 8 device slots. When the range
// test is on, it also switches off active lights whose sphere misses the object's local box placed
// by the world matrix. Active light i is switched through device slot i.
void GeomObject::SelectLights(std::set<DWORD>& darkened)
{
    if (m_bHasExcludedLights)
    {
        for (Light* pLight : m_ExcludedLights)
        {
            if (pLight->IsEnabled() && pLight->GetIndex() >= 0 && pLight->GetIndex() < kDeviceLights)
                SwitchLightOff(static_cast<DWORD>(pLight->GetIndex()), darkened);
        }
    }
    if (!m_bLightRangeTest)
        return;
    // Range culling pays only when every mesh draws one pass per light.
    for (Mesh* pMesh : m_Meshes)
    {
        if (!pMesh->GetMaterial() || !pMesh->GetMaterial()->IsPerLight())
            return;
    }
    ILightManager* pLights = GetRenderDevice()->GetLightManager();
    if (!pLights)
        return;
    // Only the first 8 active lights are tested, matching the device slots.
    const size_t count = std::min(pLights->GetActiveLightCount(), static_cast<size_t>(kDeviceLights));
    for (size_t i = 0; i < count; ++i)
    {
        const ILightManager::ActiveLight light = pLights->GetActiveLight(i);
        if (!SphereIntersectsBox(m_LocalBoxMin, m_LocalBoxMax, light.fRange, m_WorldMatrix, light.vWorldPosition))
            SwitchLightOff(static_cast<DWORD>(i), darkened);
    }
}

void GeomObject::ApplyStateOverrides(RenderDevice& renderDevice)
{
    // Z-write is always set, from the member's current value, while every other state is set only
    // if its flag is on.
    renderDevice.SetRenderState(D3DRS_ZWRITEENABLE, m_dwZWriteEnable);
    if (m_bAmbientSet)
        renderDevice.SetRenderState(D3DRS_AMBIENT, m_Ambient);
    if (m_bSrcBlendSet)
        renderDevice.SetRenderState(D3DRS_SRCBLEND, m_dwSrcBlend);
    if (m_bDestBlendSet)
        renderDevice.SetRenderState(D3DRS_DESTBLEND, m_dwDestBlend);
    if (m_bFogColorSet)
        renderDevice.SetRenderState(D3DRS_FOGCOLOR, m_FogColor);
    if (m_bAlphaTestSet)
        renderDevice.SetRenderState(D3DRS_ALPHATESTENABLE, m_dwAlphaTest);
    if (m_bFogEnableSet)
        renderDevice.SetRenderState(D3DRS_FOGENABLE, m_bFogEnable ? TRUE : FALSE);
    if (m_bDepthBiasSet)
        renderDevice.SetRenderState(D3DRS_DEPTHBIAS, FloatBits(m_fDepthBias));
    if (m_bAlphaBlendSet)
        renderDevice.SetRenderState(D3DRS_ALPHABLENDENABLE, m_bAlphaBlend ? TRUE : FALSE);
    if (m_bFogDensitySet)
        renderDevice.SetRenderState(D3DRS_FOGDENSITY, FloatBits(m_fFogDensity));
    // The extra states go last, so they win over a named override of the same state.
    ApplyRenderStateOverrides(renderDevice);
}

void GeomObject::ApplyRenderStateOverrides(RenderDevice& renderDevice)
{
    for (const auto& entry : m_ExtraRenderStates)
        renderDevice.SetRenderState(entry.first, entry.second);
}

void GeomObject::SetVisible(bool bVisible, bool bRecursive)
{
    // The recursive form reaches only geometry children; the subtrees of other children are not
    // visited.
    m_bVisible = bVisible;
    if (!bRecursive)
        return;
    for (Object* pChild : m_Children)
    {
        if (pChild->GetObjectType() == OBJECT_GEOMETRY)
            static_cast<GeomObject*>(pChild)->SetVisible(bVisible, true);
    }
}

void GeomObject::SetAmbient(D3DCOLOR color)
{
    m_Ambient = color;
    m_bAmbientSet = true;
}

void GeomObject::SetDepthBias(float fBias)
{
    m_fDepthBias = fBias;
    m_bDepthBiasSet = true;
}

void GeomObject::SetCullMode(DWORD mode)
{
    m_dwCullMode = mode;
    // Each current mesh also receives the mode as its own cull override.
    for (Mesh* pMesh : m_Meshes)
        pMesh->SetCullModeOverride(static_cast<D3DCULL>(mode));
}

void GeomObject::SetSrcBlendDestColor()
{
    m_dwSrcBlend = D3DBLEND_DESTCOLOR;
    m_bSrcBlendSet = true;
}

void GeomObject::SetDestBlendSrcColor()
{
    m_dwDestBlend = D3DBLEND_SRCCOLOR;
    m_bDestBlendSet = true;
}

void GeomObject::SetFogColor(D3DCOLOR color)
{
    m_FogColor = color;
    m_bFogColorSet = true;
}

void GeomObject::SetAlphaTestEnable(DWORD enable)
{
    m_dwAlphaTest = enable;
    m_bAlphaTestSet = true;
}

void GeomObject::SetAlphaBlendEnable(bool bEnable)
{
    m_bAlphaBlend = bEnable;
    m_bAlphaBlendSet = true;
}

void GeomObject::SetFogEnable(bool bEnable)
{
    m_bFogEnable = bEnable;
    m_bFogEnableSet = true;
}

void GeomObject::SetFogDensity(float fDensity)
{
    m_fFogDensity = fDensity;
    m_bFogDensitySet = true;
}

void GeomObject::AddExcludedLight(Light* pLight)
{
    m_ExcludedLights.push_back(pLight);
    // The list may hold a light twice; SwitchLightOff still disables it only once.
    m_bHasExcludedLights = true;
}

void GeomObject::SetAlphaRef(int alphaRef)
{
    for (Mesh* pMesh : m_Meshes)
    {
        if (pMesh->GetMaterial())
            pMesh->GetMaterial()->SetAlphaRef(alphaRef);
    }
}

void GeomObject::SetDumpRenderInfo(bool bDump)
{
    for (Mesh* pMesh : m_Meshes)
        pMesh->SetDump(bDump);
}

void GeomObject::SetBoneSkinning(bool bSkinning)
{
    for (Mesh* pMesh : m_Meshes)
    {
        pMesh->SetSkinned(bSkinning);
        // Skinned vertices leave the mesh's own box.
        pMesh->SetCullingEnabled(false);
    }
}

bool GeomObject::IsBoneSkinning() const
{
    // With no meshes all_of returns true, so an empty object reports skinning.
    return std::all_of(m_Meshes.begin(), m_Meshes.end(), [](Mesh* pMesh) { return pMesh->IsSkinned(); });
}

void GeomObject::BuildIntersectionTrees()
{
    for (Mesh* pMesh : m_Meshes)
        pMesh->BuildIntersectionTree();
}

void GeomObject::RemoveMesh(Mesh* pMesh)
{
    // Only the first matching entry is removed, and a reference is released only when a match is
    // found.
    auto it = std::find(m_Meshes.begin(), m_Meshes.end(), pMesh);
    if (it == m_Meshes.end())
        return;
    m_Meshes.erase(it);
    pMesh->Release();
}

void GeomObject::ReplaceMaterial(Material* pNewMaterial, Material* pOldMaterial)
{
    for (Mesh* pMesh : m_Meshes)
    {
        if (pMesh->GetMaterial() == pOldMaterial)
            pMesh->SetMaterial(pNewMaterial);
    }
}

void GeomObject::RestartMapAnimation(unsigned time, unsigned mapIndex)
{
    for (Mesh* pMesh : m_Meshes)
    {
        // The map index is checked against MAP_KIND_COUNT; an index out of range changes nothing.
        if (pMesh->GetMaterial() && mapIndex < MAP_KIND_COUNT)
            pMesh->GetMaterial()
                ->GetMaterialEffect()
                .GetMap(static_cast<int>(mapIndex))
                .ResetFrameTimer(static_cast<float>(time));
    }
}

void GeomObject::SortTriangles(const D3DXVECTOR3& eye, bool bFarthestFirst)
{
    for (Mesh* pMesh : m_Meshes)
        pMesh->SortTriangles(eye, m_WorldMatrix, bFarthestFirst);
}

// Copies this object under name + postfix. With bCloneMaterials and a scene, each material is
// copied once under its name + postfix and reused if the scene already has it, so meshes that
// shared a material still share its copy. The clone attaches to pParent, or to this object's
// parent if pParent is null. Child clones get the clone as their parent and are added to the scene
// before it.
GeomObject* GeomObject::Clone(const std::string& postfix, Scene* pScene, Object* pParent, bool bCloneMaterials,
                              bool bUniqueBuffers, bool bAttach, bool bRecursive)
{
    GeomObject* pClone = new GeomObject(*this, m_strName + postfix, bUniqueBuffers);
    if (bCloneMaterials && pScene)
    {
        for (Mesh* pMesh : pClone->m_Meshes)
        {
            Material* pSource = pMesh->GetMaterial();
            if (!pSource)
                continue;
            const std::string name = pSource->GetName() + postfix;
            Material* pMaterial = pScene->GetMaterial(name);
            if (!pMaterial)
            {
                pMaterial = new Material(*pSource, name);
                pScene->SetMaterial(name, pMaterial);
            }
            pMesh->SetMaterial(pMaterial);
        }
    }
    if (bAttach)
    {
        Object* pTarget = pParent ? pParent : m_pParent;
        if (pTarget)
            pTarget->AttachChild(pClone);
    }
    if (bRecursive)
    {
        // The clone's own children are added while walking.
        const std::vector<Object*> children = m_Children;
        for (Object* pChild : children)
        {
            if (pChild->GetObjectType() == OBJECT_GEOMETRY)
                static_cast<GeomObject*>(pChild)->Clone(postfix, pScene, pClone, bCloneMaterials, bUniqueBuffers,
                                                        bAttach, bRecursive);
        }
    }
    if (pScene && bAttach)
        pScene->AddObject(pClone);
    return pClone;
}
