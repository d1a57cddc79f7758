#pragma once
// One loaded scene: its objects by unique name under the root "SceneRoot",
// its lights with the light manager that programs them, its occluders, the
// culling records of its meshes, the render queue and the current camera;
// filled from scene files through the main storage and drawn once per frame.
//
//   Scene scene(pDevice);
//   unsigned total = scene.PreloadSceneFile("Ocean.SSS");   // for a progress bar
//   scene.LoadSceneFile("Ocean.SSS", &progress);
//   scene.Render();                                        // every frame
//
// Ownership: the scene owns every object handed to AddObject or built by a
// load, whether it was registered or refused for its name, and every object
// RemoveObject takes out of the registry (it stays in the hierarchy and is
// still updated); all are deleted with the scene, so callers never delete
// them. A light manager is shared by the scenes that use it; each scene
// takes its own lights out of it when it ends.
//
// Loading logs its failures ("FAILED to load scene file: %s\n", "FAILED to
// parse scene file: %s\n") and builds nothing from a file that does not
// parse whole. Main thread only.

#include "SceneGraph/CullingRecords.h"
#include "SceneGraph/OccluderManager.h"
#include "SceneGraph/OctreeManager.h"
#include "SceneGraph/RenderQueue.h"
#include "Effects/EffectUpdateObserver.h"
#include "Graphics/ISceneResources.h"
#include "Graphics/TextureCache.h"

#include <d3d9.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ScenePack
{
class Scene;
}
class Object;
class Camera;
class GeomObject;
class Light;
class LightManager;
class Material;
class TuningControl;

class Scene : public EffectUpdateObserver, public ISceneResources
{
public:
    // Told after each item a load builds: the index of the item (from 0)
    // and the item count of the file preloaded last.
    class CLoadingProgressHandler
    {
    public:
        virtual int OnLoadingProgress(int nProgress, int nTotal) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };

    explicit Scene(IDirect3DDevice9* pDevice);
    ~Scene() override;

    // Registers the object under its name and takes it over (see the top).
    // False, with "ERROR: object \"%s\" already exists in the scene!\n", for
    // a name already registered. Names beginning with "bb_" make a
    // billboard, "bb2_" one that faces the camera; lights are enabled and
    // join the light manager; objects without a parent join the root;
    // geometry objects put their meshes' parts into the render queue, and
    // those named "...Occluder..." become hidden occluders.
    bool AddObject(Object* pObject);
    // Takes the object out of the registry, the render queue, the lights,
    // the occluders and the current camera; it stays in the hierarchy.
    void RemoveObject(Object* pObject);
    // RemoveObject, and the object deleted when the scene owns it: for an
    // object nothing else points at (a copy that could not be used), taken
    // out of its parent's children first.
    void DeleteObject(Object* pObject);
    // Exact name; with a kind other than Object::OBJECT_PLAIN and a named
    // object of another kind, the next object of that kind in name order.
    Object* GetObject(const std::string& name, int kind);
    GeomObject* GetGeomObject(const std::string& name);
    Camera* GetCamera(const std::string& name);
    Light* GetLight(const std::string& name);
    // Every object whose whole name matches the regular expression, in
    // name order.
    void ForEachObjectMatching(const std::string& pattern, const std::function<void(Object*)>& fn);
    void ForEachObjectMatching(const std::string& pattern, const std::function<void(Object*, int)>& fn, int value);

    // Materials by name; the scene owns them. A material replaced under its
    // name stays alive (meshes of earlier files may still draw with it) and
    // is deleted with the scene.
    Material* GetMaterial(const std::string& name) override;
    void SetMaterial(const std::string& name, Material* pMaterial);
    // In name order; the index must be below GetMaterialCount.
    Material* GetMaterialByIndex(unsigned index) const;
    unsigned GetMaterialCount() const { return static_cast<unsigned>(m_Materials.size()); }
    void ForEachMaterialMatching(const std::string& pattern, const std::function<void(Material*)>& fn);
    void ForEachMaterialMatching(const std::string& pattern, const std::function<void(Material*, int)>& fn, int value);
    TextureCache& GetTextureCache() override { return m_TextureCache; }
    IDirect3DDevice9* GetSceneDevice() override { return m_pDevice; }

    void EnableAllLights();
    void DisableAllLights();
    // Shares another scene's light manager: this scene's lights join it.
    void SetLightManager(const std::shared_ptr<LightManager>& pManager);
    const std::shared_ptr<LightManager>& GetLightManager() const { return m_pLightManager; }
    void EnableOccluders() { m_OccluderManager.Enable(); }
    void DisableOccluders() { m_OccluderManager.Disable(); }
    OccluderManager& GetOccluderManager() { return m_OccluderManager; }
    // Freezes the static geometry into an octree (OctreeNode::ETreeType)
    // whose visibility pass then runs in every Render.
    void BuildOctree(int type, int depth) { m_OctreeManager.CollectAndBuild(type, depth); }
    COctreeManager& GetOctreeManager() { return m_OctreeManager; }

    // The camera published to billboards, maps and effects, the hierarchy
    // from the root, camera activation, the octree, occluders, lights, then
    // the render queue.
    void Render();
    // The same without drawing.
    void Update();

    // The parsed file waits in the scene until LoadSceneFile; returns its
    // item count (texture images, materials, geometry objects, cameras and
    // lights), 0 when the file cannot be opened or does not parse.
    unsigned PreloadSceneFile(const std::string& path);
    // Builds the file's content, with the folder named like the file plus
    // ".textures" searched while it loads. pHandler may be null. False when
    // the file could not be opened or parsed.
    bool LoadSceneFile(const std::string& path, CLoadingProgressHandler* pHandler);

    // Callbacks told (name, 1) before and (name, 0) after the loader builds
    // an item whose whole name matches the pattern.
    void SetLoadCallback(const std::string& pattern, const std::function<void(int)>& callback);
    void NotifyLoadCallbacks(const std::string& name, int value);
    void AddNamePattern(const std::string& pattern);
    // Whether the whole name matches one of the name patterns.
    bool MatchesAnyPattern(const std::string& name) override;
    // Registered objects of any kind, for the meshes' bones.
    ISceneNode* FindSceneNode(const std::string& name) override;

    // Tuning values of every light under prefix + light name ("." and
    // spaces as "_"): attenuation, range, smoothing, enable and colour; and
    // of every material's effect under prefix + "Materials." + its name,
    // the "Bump_<group>_" materials sharing theirs per group. Again for the
    // materials whenever an effect file is reloaded.
    void RegisterTuningValues(TuningControl* pTuning, const std::string& prefix);
    void OnEffectUpdated(std::weak_ptr<Effect> effect) override;

    const std::string& GetFilePath() const { return m_strFilePath; }
    GeomObject* GetRoot() const { return m_pRoot.get(); }
    Camera* GetCurrentCamera() const { return m_pCurrentCamera; }
    void SetCurrentCamera(Camera* pCamera) { m_pCurrentCamera = pCamera; }
    // The process-wide controlled camera becomes the current camera, taking
    // its starting view from the one it replaces when it is made now.
    void UseControlledCamera();
    const std::map<std::string, Object*>& GetObjects() const { return m_Objects; }
    // The entries the lookups of objects the scene owns outside the registry
    // have compared so far: a lookup compares a few, however many it holds.
    size_t GetOwnedObjectCompares() const { return m_nOwnedObjectCompares; }
    const std::vector<Light*>& GetLights() const { return m_Lights; }
    const RenderQueue& GetRenderQueue() const { return m_RenderQueue; }
    CullingRecords& GetCullingRecords() { return m_CullingRecords; }
    D3DCOLOR GetAmbientColor() const { return m_AmbientColor; }
    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    unsigned GetItemCount() const { return m_nItemCount; }

private:
    struct Environment;
    // Pointer equality that counts its compares.
    struct CountedEqual
    {
        size_t* pCount;
        bool operator()(const Object* a, const Object* b) const
        {
            ++*pCount;
            return a == b;
        }
    };

    // Attaches every object of one load to its parent and registers it.
    void LinkObjects(const std::multimap<std::string, Object*>& links);
    void ReportProgress(CLoadingProgressHandler* pHandler, int& progress);
    // Queue parts, occluder manager and occluder status of a new object.
    void AddGeometry(GeomObject* pObject);
    void RegisterLightTuning(Light* pLight, const std::string& base);
    void RegisterMaterialTuning(const std::string& prefix);
    void PublishCamera();

    std::string m_strFilePath;
    // Destroyed after the materials, whose maps borrow its textures.
    TextureCache m_TextureCache;
    std::map<std::string, Object*> m_Objects;
    std::unique_ptr<GeomObject> m_pRoot;
    std::map<std::string, std::unique_ptr<Material>> m_Materials;
    std::vector<std::unique_ptr<Material>> m_ReplacedMaterials;
    std::vector<Light*> m_Lights;
    Camera* m_pCurrentCamera = nullptr;
    IDirect3DDevice9* m_pDevice;
    std::shared_ptr<LightManager> m_pLightManager;
    D3DCOLOR m_AmbientColor = 0;
    std::map<std::string, std::function<void(int)>> m_LoadCallbacks;
    OccluderManager m_OccluderManager;
    COctreeManager m_OctreeManager;
    RenderQueue m_RenderQueue;
    CullingRecords m_CullingRecords;
    std::unordered_map<std::string, std::unique_ptr<ScenePack::Scene>> m_PreloadCache;
    unsigned m_nItemCount = 0;
    TuningControl* m_pTuning = nullptr;
    std::string m_strName;
    std::vector<std::string> m_NamePatterns;
    // Objects the scene owns outside the registry (refused or removed).
    size_t m_nOwnedObjectCompares = 0;
    std::unordered_map<Object*, std::unique_ptr<Object>, std::hash<Object*>, CountedEqual> m_UnregisteredObjects;
};
