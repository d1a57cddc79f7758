#pragma once
// The scene node that carries geometry: its meshes (one render part each for
// the scene's render queue), a local bounding box, per-object render-state
// overrides and light selection, the mesh frames of its vertex animation,
// and the box, ray, frustum, picking and screen queries and debug drawing
// that other code asks of it.
//
//   GeomObject* pRock = scene.GetGeomObject("Rock01");
//   pRock->SetAmbient(D3DCOLOR_XRGB(40, 40, 40));
//   pRock->RenderMesh(pDevice, 0);        // the render queue does this
//   GeomObject* pCopy = pRock->Clone("_2", &scene, nullptr, true, true, true, false);
//
// Meshes are shared by reference count with copies and clones; render parts
// are made on first request and belong to the object. Every object is
// listed with the object-information overlay for its lifetime. Queries on an
// object without meshes return their start values (boxes at +-FLT_MAX, no
// hit). Main thread only: the object being drawn and the debug axis length
// are process-wide.

#include "SceneGraph/MeshAnimation.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/ObjectInformation.h"
#include "SceneGraph/RenderQueueObject.h"
#include "Graphics/IGlowObject.h"

#include <d3d9.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ScenePack
{
class GeomObject;
}
class COctreeManager;
class CullingRecords;
class GeomObjectPart;
class Light;
class Material;
class Mesh;
class RenderDevice;
class Scene;
class SoftwareMesh;

class GeomObject : public Object, public CObjectInformation, public RenderQueueObject, public IGlowObject
{
public:
    // Debug drawing switches.
    enum EDebugFlags
    {
        DEBUG_AXES = 0x01,
        DEBUG_BOX = 0x02,
        DEBUG_NAME = 0x08,
        DEBUG_OFFSCREEN_NAME = 0x10,
        DEBUG_NORMALS = 0x20,
        DEBUG_ALL = 0x3f,
    };

    // One step of the vertex animation: the CPU copy of every mesh.
    struct MeshFrame
    {
        float fTime; // seconds
        std::vector<SoftwareMesh*> meshes;
    };

    // Called with (user value, the object, animation time in seconds).
    using MeshAnimationCallback = std::function<void(int, GeomObject*, float)>;

    explicit GeomObject(const char* szName);
    GeomObject(const ScenePack::GeomObject& message, Scene* pScene);
    // A copy under a new name with its own render parts, no children and no
    // modifiers; with bUniqueBuffers every mesh gets its own vertex buffer,
    // else the meshes share the source's.
    GeomObject(const GeomObject& source, const std::string& name, bool bUniqueBuffers);
    ~GeomObject() override;

    int GetObjectType() const override { return OBJECT_GEOMETRY; }
    bool IsGeomObject() const override { return true; }
    bool HasTransparentMaterial() const override;
    // Object's, CObjectInformation's and IGlowObject's.
    bool IsVisible() const override { return m_bVisible; }
    // Leaves the octree first when it is a static object there.
    void Invalidate() override;
    bool IsOcclusionTested() const override { return m_bOcclusionTest; }

    // CObjectInformation.
    std::string GetObjectName() const override { return m_strName; }
    unsigned GetNumVertices() const override;
    unsigned GetNumFaces() const override;
    D3DXVECTOR3 GetPosition() const override { return GetWorldPosition(); }
    // The first mesh in mesh order that the ray through the pixel hits
    // (meshes that failed their last frustum test are skipped); the distance
    // is negative for a hit behind the eye.
    bool PickAtScreenPoint(int x, int y, float* pDistance) override;

    // RenderQueueObject: one part per mesh, made on first request.
    unsigned GetPartCount() override { return static_cast<unsigned>(m_Meshes.size()); }
    RenderQueueObjectPart* GetPart(unsigned index) override;
    const std::vector<std::shared_ptr<GeomObjectPart>>& GetParts() const { return m_Parts; }

    // Drawing. Hidden, mesh-less and octree-culled objects draw only their
    // debug geometry; a mesh outside the frustum or behind an occluder draws
    // nothing.
    void RenderMesh(IDirect3DDevice9* pDevice, unsigned meshIndex);
    // IGlowObject: as above, with a stand-in material (null: the mesh's
    // own) whose alpha maps decide the transparency for this draw.
    void RenderMesh(IDirect3DDevice9* pDevice, size_t meshIndex, Material* pMaterial) override;
    bool IsMeshSkinned(size_t meshIndex) const override;
    Material* GetMeshMaterial(size_t meshIndex) override;
    // Switches off (device slots put into darkened) the excluded lights and,
    // with the range test, the active lights that cannot reach the box.
    void SelectLights(std::set<DWORD>& darkened);
    void ApplyStateOverrides(RenderDevice& renderDevice);
    void ApplyRenderStateOverrides(RenderDevice& renderDevice);
    // The object inside RenderMesh, null outside it.
    static GeomObject* GetRenderingObject();

    // Visibility and state overrides.
    // With bRecursive also every GeomObject below, not past other kinds.
    void SetVisible(bool bVisible, bool bRecursive) override;
    void SetAmbient(D3DCOLOR color);
    D3DCOLOR GetAmbient() const { return m_Ambient; }
    void ClearAmbient() { m_bAmbientSet = false; }
    bool HasAmbient() const { return m_bAmbientSet; }
    void SetDepthBias(float fBias);
    void SetCullMode(DWORD mode);
    void SetSrcBlendDestColor();
    void SetDestBlendSrcColor();
    void SetFogColor(D3DCOLOR color);
    D3DCOLOR GetFogColor() const { return m_FogColor; }
    void SetAlphaTestEnable(DWORD enable);
    void SetAlphaBlendEnable(bool bEnable);
    void SetFogEnable(bool bEnable);
    void SetFogDensity(float fDensity);
    void SetRenderStateOverride(D3DRENDERSTATETYPE state, DWORD value) { m_ExtraRenderStates[state] = value; }
    void RemoveRenderStateOverride(D3DRENDERSTATETYPE state) { m_ExtraRenderStates.erase(state); }
    void SetLightRangeTest(bool bTest) { m_bLightRangeTest = bTest; }
    void AddExcludedLight(Light* pLight);
    const std::vector<Light*>& GetExcludedLights() const { return m_ExcludedLights; }
    void SetOcclusionTest(bool bTest) { m_bOcclusionTest = bTest; }
    bool HasOcclusionTest() const { return m_bOcclusionTest; }
    void SetOctreeManager(COctreeManager* pManager) { m_pOctreeManager = pManager; }
    COctreeManager* GetOctreeManager() const { return m_pOctreeManager; }
    void SetOctreeCulling(bool bEnabled) { m_bOctreeCulling = bEnabled; }
    void SetCulledByOctree(bool bCulled) { m_bCulledByOctree = bCulled; }
    bool IsCulledByOctree() const { return m_bCulledByOctree; }
    void SetAlphaRef(int alphaRef);
    void SetDumpRenderInfo(bool bDump);
    // Switching on gives every mesh its bone stream and turns its own
    // frustum test off; true when every mesh is skinned.
    void SetBoneSkinning(bool bSkinning);
    bool IsBoneSkinning() const;
    void BuildIntersectionTrees();
    // Removes the first occurrence and releases it.
    void RemoveMesh(Mesh* pMesh);
    void ReplaceMaterial(Material* pNewMaterial, Material* pOldMaterial);
    void RestartMapAnimation(unsigned time, unsigned mapIndex);
    void SortTriangles(const D3DXVECTOR3& eye, bool bFarthestFirst);

    // A part's group or transparency changed: the scene's records read them
    // again.
    void SortDataChanged();

    size_t GetMeshCount() const override { return m_Meshes.size(); }
    Mesh* GetMesh(unsigned index) const { return m_Meshes[index]; }
    const std::vector<MeshFrame>& GetMeshFrames() const { return m_MeshFrames; }

    // Vertex animation: each step blends the two mesh frames around the
    // animation time into the meshes. Starts without two frame times or
    // with startMs not below endMs are ignored; a static object stops being
    // static, and the meshes' vertex buffers become dynamic.
    void StartMeshAnimation(unsigned startMs, unsigned endMs, unsigned currentMs, float fSpeed, int nLoops,
                            bool bRewindAtEnd);
    // Fires when a step's time crosses fTime (seconds) within the range.
    void AddAnimationEvent(float fTime, const MeshAnimationCallback& callback, int userValue);
    void SetMeshAnimationSpeed(float fSpeed) { m_MeshAnimation.SetSpeed(fSpeed); }
    bool IsMeshAnimationActive() const { return m_MeshAnimation.IsActive(); }
    // From 0 at the range start to 1 at its end; 0 while inactive.
    float GetMeshAnimationProgress();
    // Whole seconds of the current frame's time.
    int GetCurrentMeshFrameTime();
    int GetMeshFrameCount() const { return static_cast<int>(m_MeshFrames.size()); }
    const MeshFrame& GetMeshFrame(int i) const { return m_MeshFrames[i]; }
    // Takes a reference to each mesh; adds no frame time.
    void AddMeshFrame(unsigned timeMs, const std::vector<SoftwareMesh*>& meshes);
    // Milliseconds; 0 without mesh frames.
    int GetFirstMeshFrameTime() const;
    int GetLastMeshFrameTime() const;
    MeshAnimation& GetMeshAnimation() { return m_MeshAnimation; }
    // The animation step, once per frame before Update.
    void ProcessAnimationEvents() override;

    // A copy named name + postfix (see the copy constructor). With
    // bCloneMaterials every mesh draws with a copy of its material named
    // material + postfix, made once per scene (pScene must be given). The
    // clone hangs under pParent (or this object's parent) when bAttach, and
    // is registered when pScene is given too; bRecursive clones the
    // children under it.
    GeomObject* Clone(const std::string& postfix, Scene* pScene, Object* pParent, bool bCloneMaterials,
                      bool bUniqueBuffers, bool bAttach, bool bRecursive);

    // Bounding boxes: over the meshes under the world matrix, with
    // bRecursive folding in every GeomObject child (and its children).
    D3DXVECTOR3 GetBoundingBoxMin(bool bRecursive) const;
    D3DXVECTOR3 GetBoundingBoxMax(bool bRecursive) const;
    // Over the own meshes in object space.
    D3DXVECTOR3 GetLocalBoundingBoxMin() const;
    D3DXVECTOR3 GetLocalBoundingBoxMax() const;
    D3DXVECTOR3 GetLocalSize() const;
    // The hit of the ray nearest to the origin over all meshes.
    bool IntersectRay(D3DXVECTOR3* pHit, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction) const;
    // Sets the world transform, then asks each mesh's last frustum test.
    bool IsInFrustum();
    // The pixels of the current viewport that the world box covers through
    // the camera; left > right when it covers none.
    void GetScreenRect(Camera* pCamera, float* pLeft, float* pTop, float* pRight, float* pBottom) const;
    // IGlowObject: the same through the current camera; false without one.
    bool GetScreenRect(float* pLeft, float* pTop, float* pRight, float* pBottom) override;

    // Debug drawing through the debug overlay, for one mesh (the name only
    // for mesh 0); the world transform must be set.
    void DrawDebug(unsigned meshIndex);
    unsigned GetDebugFlags() const { return m_nDebugFlags; }
    void SetDebugFlags(unsigned flags) { m_nDebugFlags = flags; }
    void ShowAllDebug(unsigned = 0) { m_nDebugFlags |= DEBUG_ALL; }
    void HideAllDebug(unsigned = 0) { m_nDebugFlags &= ~static_cast<unsigned>(DEBUG_ALL); }
    static void SetDebugAxisLength(float fLength);

protected:
    void WorldMatrixChanged() override;

private:
    friend class CullingRecords;

    void SetDefaults();
    void ReleaseMeshes();
    void SwitchLightOff(DWORD index, std::set<DWORD>& darkened);
    void DrawDebugOnly(unsigned meshIndex);
    void DrawDebugName();

    std::vector<Mesh*> m_Meshes;
    std::vector<Light*> m_ExcludedLights;
    bool m_bHasExcludedLights = false;
    std::vector<MeshFrame> m_MeshFrames;
    MeshAnimation m_MeshAnimation;
    struct MeshAnimationEvent
    {
        float fTime;
        MeshAnimationCallback callback;
        int userValue;
    };
    std::vector<MeshAnimationEvent> m_AnimationEvents;
    float m_fLastEventTime = 0.0f;
    bool m_bVisible = true;
    D3DCOLOR m_Ambient = 0;
    bool m_bAmbientSet = false;
    DWORD m_dwZWriteEnable = TRUE;
    float m_fDepthBias = 0.0f;
    bool m_bDepthBiasSet = false;
    DWORD m_dwCullMode = D3DCULL_NONE;
    bool m_bSrcBlendSet = false;
    DWORD m_dwSrcBlend = 0;
    bool m_bDestBlendSet = false;
    DWORD m_dwDestBlend = 0;
    bool m_bFogColorSet = false;
    D3DCOLOR m_FogColor = 0;
    bool m_bAlphaTestSet = false;
    DWORD m_dwAlphaTest = 0;
    bool m_bAlphaBlendSet = false;
    bool m_bAlphaBlend = false;
    bool m_bFogEnableSet = false;
    bool m_bFogEnable = true;
    unsigned m_nDebugFlags = 0;
    bool m_bOcclusionTest = true;
    COctreeManager* m_pOctreeManager = nullptr;
    bool m_bOctreeCulling = true;
    bool m_bCulledByOctree = false;
    D3DXVECTOR3 m_LocalBoxMin;
    D3DXVECTOR3 m_LocalBoxMax;
    std::vector<std::shared_ptr<GeomObjectPart>> m_Parts;
    bool m_bLightRangeTest = true;
    bool m_bFogDensitySet = false;
    float m_fFogDensity = 0.0f;
    std::map<D3DRENDERSTATETYPE, DWORD> m_ExtraRenderStates;
    // The scene's culling records of the meshes, and where each mesh's lies.
    CullingRecords* m_pCullingRecords = nullptr;
    std::vector<uint32_t> m_CullingSlots;
};
