/*
 * Owns a scene's objects, materials and lights, and builds them from a scene file in two steps.
 * PreloadSceneFile parses a file into a cache and counts its items. LoadSceneFile takes that
 * cached parse, creates materials, lights, geometry and cameras, and hands them to LinkObjects.
 * LinkObjects attaches each one to its parent and registers it through AddObject, which routes
 * geometry to the render queue, culling records and occluders, and lights to the shared light
 * manager. Update and Render first publish the current camera to the static camera holders, then
 * refresh the hierarchy, octree, lights and occluders. Render also culls and draws. Tuning
 * registration binds light and material values to a TuningControl, and these are replayed whenever
 * an effect is updated.
 */
#include "SceneGraph/Scene.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/ControlledCamera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/LightManager.h"
#include "SceneGraph/MaxNoiseModifier.h"
#include "SceneGraph/Object.h"
#include "Effects/EffectManager.h"
#include "Graphics/EnvironmentMap.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffect.h"
#include "Graphics/Mesh.h"
#include "Graphics/ProjectionMap.h"
#include "Platform/LogFile.h"
#include "SceneFormat/ParseSceneFile.h"
#include "Storage/DiskStorage.h"
#include "Storage/MainStorage.h"
#include "Tuning/TuningControl.h"

#include <windows.h>

#include <algorithm>
#include <regex>

namespace
{
// The pattern is compiled on every call and must match the whole name: "Box" does not match
// "Box01", but "Box.*" does. A malformed pattern makes std::regex throw std::regex_error.
bool MatchesWhole(const std::string& pattern, const std::string& name)
{
    return std::regex_match(name, std::regex(pattern, std::regex::ECMAScript));
}

// Tuning keys cannot hold spaces or dots of names.
std::string SanitizeName(std::string name)
{
    // For example, "Omni 01.a" becomes "Omni_01_a".
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// Clamps to the range 0 to 1 and rounds to the nearest of 0 to 255. For example, 0.5 gives 127.5 +
// 0.5, which truncates to 128.
unsigned ColorChannel(float value)
{
    if (value >= 1.0f)
        return 255;
    if (value <= 0.0f)
        return 0;
    return static_cast<unsigned>(value * 255.0f + 0.5f);
}

// The folder of loose files beside a scene file: its last four characters
// (the extension) become ".textures".
std::string TextureFolder(const std::string& path)
{
    // For example, "levels/a.scn" gives "levels/a.textures". A path shorter than four characters
    // is kept whole, so "ab" gives "ab.textures".
    return (path.size() >= 4 ? path.substr(0, path.size() - 4) : path) + ".textures";
}

// A folder of loose files searched after every other source while a file
// loads.
class TextureFolderMount
{
public:
    // Mounts only when the path exists and is a directory. Otherwise no storage is created and the
    // destructor has nothing to remove.
    explicit TextureFolderMount(const std::string& folder)
    {
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        m_pStorage = std::make_unique<Storage::CDiskStorage>();
        m_pStorage->SetRoot(folder);
        GetMainStorage()->AddStorage(m_pStorage.get(), false);
    }
    TextureFolderMount(const TextureFolderMount&) = delete;
    TextureFolderMount& operator=(const TextureFolderMount&) = delete;
    // The folder leaves main storage when the mount goes out of scope, so in LoadSceneFile it
    // stays searchable for the whole load, including the early failure return.
    ~TextureFolderMount()
    {
        if (m_pStorage)
            GetMainStorage()->RemoveStorage(m_pStorage.get());
    }

private:
    std::unique_ptr<Storage::CDiskStorage> m_pStorage;
};

// Creates the value with its default if it is absent, before the leaf lookup that is dereferenced
// next, and then marks the value as used.
void EnsureTuningValue(TuningControl* pTuning, const std::string& name, float defaultValue)
{
    pTuning->GetValuePtrWithDefault(name, defaultValue);
    pTuning->GetLeafFinder().GetLeaf(name)->GetFirstValue().MarkUsed();
}
}

// Ambient settings read from a scene file. Alpha stays 1, so with r=1, g=0.5 and b=0 GetColor
// gives ARGB(255,255,128,0).
struct Scene::Environment
{
    bool bHasAmbient = false;
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    std::vector<std::string> excludedObjects;

    D3DCOLOR GetColor() const
    {
        return D3DCOLOR_ARGB(ColorChannel(a), ColorChannel(r), ColorChannel(g), ColorChannel(b));
    }
};

// The root is the default parent for every object that has no parent of its own. The light manager
// starts out private to this scene until SetLightManager swaps it.
Scene::Scene(IDirect3DDevice9* pDevice)
    : m_pRoot(std::make_unique<GeomObject>("SceneRoot")), m_pDevice(pDevice),
      m_pLightManager(std::make_shared<LightManager>()), m_OctreeManager(this),
      m_UnregisteredObjects(0, std::hash<Object*>(), CountedEqual{&m_nOwnedObjectCompares})
{
}

Scene::~Scene()
{
    // A shared manager outlives this scene: it must not keep our lights.
    for (Light* pLight : m_Lights)
        m_pLightManager->RemoveLight(pLight);
    // Registered objects are deleted here by hand. Unregistered ones are freed by their
    // unique_ptrs when the set is cleared just after.
    for (auto& entry : m_Objects)
        delete entry.second;
    m_Objects.clear();
    m_UnregisteredObjects.clear();
    m_pRoot.reset();
    m_Materials.clear();
    m_ReplacedMaterials.clear();
}

// After this call the scene owns pObject whatever the result. A second add of the same registered
// pointer returns true and does nothing. A name clash logs, keeps the object in the unregistered
// set and returns false. Success registers it by name, applies the billboard name prefixes,
// attaches a parentless object to the root, and routes geometry and lights to their managers.
bool Scene::AddObject(Object* pObject)
{
    if (!pObject)
        return false;
    auto registered = m_Objects.find(pObject->GetName());
    if (registered != m_Objects.end() && registered->second == pObject)
        return true;
    // The scene owns each object once, in the registry or beside it.
    auto owned = m_UnregisteredObjects.find(pObject);
    if (registered != m_Objects.end())
    {
        LogPrintf(&g_MainLog, "ERROR: object \"%s\" already exists in the scene!\n", pObject->GetName().c_str());
        if (owned == m_UnregisteredObjects.end())
            m_UnregisteredObjects.emplace(pObject, std::unique_ptr<Object>(pObject));
        return false;
    }
    if (owned != m_UnregisteredObjects.end())
    {
        // Release comes before erase, so erasing the entry does not delete an object that the
        // registry now owns.
        owned->second.release();
        m_UnregisteredObjects.erase(owned);
    }
    m_Objects[pObject->GetName()] = pObject;
    const std::string& name = pObject->GetName();
    // compare on a name shorter than the prefix compares the whole name, so "bb" matches nothing.
    // "bb_tree" takes the first branch only, and "bb2_tree" takes the second only.
    if (name.compare(0, 3, "bb_") == 0)
        pObject->SetBillboard();
    if (name.compare(0, 4, "bb2_") == 0)
    {
        pObject->SetBillboard();
        pObject->UseCameraFacingBillboard();
    }
    // Objects placed by LinkObjects already have a parent, so this attach only catches objects
    // added directly.
    if (!pObject->GetParent())
        m_pRoot->AttachChild(pObject);
    if (pObject->GetObjectType() == Object::OBJECT_GEOMETRY)
        AddGeometry(static_cast<GeomObject*>(pObject));
    if (pObject->GetObjectType() == Object::OBJECT_LIGHT)
    {
        Light* pLight = static_cast<Light*>(pObject);
        pLight->Enable();
        m_pLightManager->AddLight(pLight, true);
        m_Lights.push_back(pLight);
    }
    return true;
}

// An object with no meshes is skipped entirely: it is never queued, culled or used as an occluder.
// A name containing "Occluder" anywhere (case-sensitive) turns the object into a hidden occluder.
// Such an object is also left out of occlusion testing itself.
void Scene::AddGeometry(GeomObject* pObject)
{
    if (pObject->GetMeshCount() == 0)
        return;
    m_RenderQueue.AddObject(pObject);
    m_CullingRecords.AddObject(pObject);
    for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
        pObject->GetMesh(i)->SetOccluderManager(&m_OccluderManager);
    if (pObject->GetObjectName().find("Occluder") == std::string::npos)
        return;
    // The quad is the box of the first mesh alone.
    m_OccluderManager.AddOccluder(pObject, pObject->GetMesh(0)->GetBoxMin(), pObject->GetMesh(0)->GetBoxMax());
    pObject->SetVisible(false, false);
    pObject->SetOcclusionTest(false);
}

// Unregisters without deleting. Ownership moves to the unregistered set only when the registry
// held this exact pointer under its name. The object then leaves every manager, and it stops being
// the current camera if it was.
void Scene::RemoveObject(Object* pObject)
{
    if (!pObject)
        return;
    // Registered under its name, which does not change once it is.
    auto it = m_Objects.find(pObject->GetName());
    if (it != m_Objects.end() && it->second == pObject)
    {
        m_Objects.erase(it);
        m_UnregisteredObjects.emplace(pObject, std::unique_ptr<Object>(pObject));
    }
    if (pObject->GetObjectType() == Object::OBJECT_LIGHT)
    {
        Light* pLight = static_cast<Light*>(pObject);
        m_pLightManager->RemoveLight(pLight);
        m_Lights.erase(std::remove(m_Lights.begin(), m_Lights.end(), pLight), m_Lights.end());
    }
    if (pObject->GetObjectType() == Object::OBJECT_GEOMETRY)
    {
        m_RenderQueue.RemoveObject(static_cast<GeomObject*>(pObject));
        m_CullingRecords.RemoveObject(static_cast<GeomObject*>(pObject));
        m_OctreeManager.RemoveObject(static_cast<GeomObject*>(pObject));
    }
    m_OccluderManager.RemoveOccluder(pObject);
    if (m_pCurrentCamera == pObject)
        m_pCurrentCamera = nullptr;
}

// The erase destroys the object only if the scene owned it. An object the scene never held is
// removed from the managers but not freed.
void Scene::DeleteObject(Object* pObject)
{
    RemoveObject(pObject);
    m_UnregisteredObjects.erase(pObject);
}

// With OBJECT_PLAIN, the object of that name is returned whatever its type. An unknown name gives
// null for every kind.
Object* Scene::GetObject(const std::string& name, int kind)
{
    auto it = m_Objects.find(name);
    if (it == m_Objects.end() || kind == Object::OBJECT_PLAIN)
        return it == m_Objects.end() ? nullptr : it->second;
    for (; it != m_Objects.end(); ++it)
    {
        if (it->second->GetObjectType() == kind)
            return it->second;
    }
    return nullptr;
}

GeomObject* Scene::GetGeomObject(const std::string& name)
{
    return static_cast<GeomObject*>(GetObject(name, Object::OBJECT_GEOMETRY));
}

ISceneNode* Scene::FindSceneNode(const std::string& name)
{
    return GetObject(name, Object::OBJECT_PLAIN);
}

Camera* Scene::GetCamera(const std::string& name)
{
    return static_cast<Camera*>(GetObject(name, Object::OBJECT_CAMERA));
}

Light* Scene::GetLight(const std::string& name)
{
    return static_cast<Light*>(GetObject(name, Object::OBJECT_LIGHT));
}

// The pattern is compiled once and matched against whole names, visited in the registry's name
// order.
void Scene::ForEachObjectMatching(const std::string& pattern, const std::function<void(Object*)>& fn)
{
    const std::regex expression(pattern, std::regex::ECMAScript);
    for (auto& entry : m_Objects)
    {
        if (std::regex_match(entry.first, expression))
            fn(entry.second);
    }
}

// The same value is passed to every call, for example a flag applied to all objects matching
// "Lamp.*".
void Scene::ForEachObjectMatching(const std::string& pattern, const std::function<void(Object*, int)>& fn, int value)
{
    ForEachObjectMatching(pattern, [&](Object* pObject) { fn(pObject, value); });
}

Material* Scene::GetMaterial(const std::string& name)
{
    auto it = m_Materials.find(name);
    return it == m_Materials.end() ? nullptr : it->second.get();
}

// The scene takes ownership of pMaterial. Setting the same pointer again returns early, because
// reset would otherwise delete it. A replaced material is kept in m_ReplacedMaterials until the
// destructor, so pointers to it stay valid until then.
void Scene::SetMaterial(const std::string& name, Material* pMaterial)
{
    std::unique_ptr<Material>& entry = m_Materials[name];
    if (entry.get() == pMaterial)
        return;
    if (entry)
        m_ReplacedMaterials.push_back(std::move(entry));
    entry.reset(pMaterial);
}

// index counts in name order and must be less than the number of materials.
Material* Scene::GetMaterialByIndex(unsigned index) const
{
    auto it = m_Materials.begin();
    std::advance(it, index);
    return it->second.get();
}

void Scene::ForEachMaterialMatching(const std::string& pattern, const std::function<void(Material*)>& fn)
{
    const std::regex expression(pattern, std::regex::ECMAScript);
    for (auto& entry : m_Materials)
    {
        if (std::regex_match(entry.first, expression))
            fn(entry.second.get());
    }
}

void Scene::ForEachMaterialMatching(const std::string& pattern, const std::function<void(Material*, int)>& fn,
                                    int value)
{
    ForEachMaterialMatching(pattern, [&](Material* pMaterial) { fn(pMaterial, value); });
}

void Scene::UseControlledCamera()
{
    // CControlledCamera::GetInstance is handed the previous camera, and its result becomes
    // current.
    m_pCurrentCamera = CControlledCamera::GetInstance(m_pCurrentCamera);
}

void Scene::EnableAllLights()
{
    for (Light* pLight : m_Lights)
        pLight->Enable();
    // Light indices are recomputed once, after every enable flag has been set.
    m_pLightManager->UpdateLightIndices();
}

void Scene::DisableAllLights()
{
    for (Light* pLight : m_Lights)
        pLight->Disable();
    m_pLightManager->UpdateLightIndices();
}

// Every light of this scene moves from the old manager to the new one, and the indices are then
// rebuilt on the new manager.
void Scene::SetLightManager(const std::shared_ptr<LightManager>& pManager)
{
    for (Light* pLight : m_Lights)
        m_pLightManager->RemoveLight(pLight);
    m_pLightManager = pManager;
    for (Light* pLight : m_Lights)
        m_pLightManager->AddLight(pLight, false);
    m_pLightManager->UpdateLightIndices();
}

void Scene::PublishCamera()
{
    // With no current camera, the holders keep whatever camera they were last given.
    if (!m_pCurrentCamera)
        return;
    Object::SetCamera(m_pCurrentCamera);
    EnvironmentMap::SetCamera(m_pCurrentCamera);
    ProjectionMap::SetViewCamera(m_pCurrentCamera);
    MaterialEffect::SetCurrentCamera(m_pCurrentCamera);
    MaxNoiseModifier::SetCamera(m_pCurrentCamera);
}

// Like Render, but without culling or drawing. The hierarchy is updated before the camera
// activates, so the camera and the octree see current world matrices.
void Scene::Update()
{
    PublishCamera();
    m_pRoot->UpdateHierarchy();
    if (m_pCurrentCamera)
    {
        m_pCurrentCamera->Activate();
        m_OctreeManager.Update();
    }
    m_pLightManager->Update();
    if (m_pCurrentCamera)
        m_OccluderManager.Update(m_pCurrentCamera);
}

void Scene::Render()
{
    PublishCamera();
    m_pRoot->UpdateHierarchy();
    if (m_pCurrentCamera)
    {
        m_pCurrentCamera->Activate();
        m_OctreeManager.Update();
        m_OccluderManager.Update(m_pCurrentCamera);
    }
    m_pLightManager->Update();
    m_CullingRecords.Update();
    m_RenderQueue.Render(m_CullingRecords.GetSortEntries());
}

// Returns the item count used as the progress total, or 0 when the file cannot be opened or
// parsed. For example, 2 textures, 3 materials, 10 geometry objects, 1 camera and 2 lights give
// 18. A failed parse also drops any earlier cached parse of that path, and a successful one
// replaces it.
unsigned Scene::PreloadSceneFile(const std::string& path)
{
    m_nItemCount = 0;
    Storage::CMainStorage* pStorage = GetMainStorage();
    Storage::IStorageFile* pFile = pStorage->Open(path);
    if (!pFile)
        return 0;
    auto pMessage = std::make_unique<ScenePack::Scene>();
    const bool bParsed = ParseSceneFile(pFile, *pMessage);
    pStorage->Close(pFile);
    if (!bParsed)
    {
        // Half a file would build half a scene: nothing of it is kept.
        LogPrintf(&g_MainLog, "FAILED to parse scene file: %s\n", path.c_str());
        m_PreloadCache.erase(path);
        return 0;
    }
    m_nItemCount = pMessage->textureimage_size() + pMessage->material_size() + pMessage->geomobject_size() +
                   pMessage->camera_size() + pMessage->light_size();
    m_PreloadCache[path] = std::move(pMessage);
    return m_nItemCount;
}

// The path becomes the scene name only if the scene has none yet. Loading order matters: materials
// need the texture images, geometry needs the environment and the lights for its exclusions, and
// linking comes last because parents may appear in any list. The first camera in the file becomes
// current only if no camera is set yet.
bool Scene::LoadSceneFile(const std::string& path, CLoadingProgressHandler* pHandler)
{
    m_strFilePath = path;
    if (m_strName.empty())
        m_strName = path;
    TextureFolderMount textureFolder(TextureFolder(path));
    if (!m_PreloadCache.count(path))
        PreloadSceneFile(path);
    auto cached = m_PreloadCache.find(path);
    if (cached == m_PreloadCache.end())
    {
        LogPrintf(&g_MainLog, "FAILED to load scene file: %s\n", path.c_str());
        return false;
    }
    // The parse is moved out and its cache entry removed, so a second load of the same path parses
    // the file again. textureImages points into this message, so it is valid only in this
    // function.
    const std::unique_ptr<ScenePack::Scene> pMessage = std::move(cached->second);
    m_PreloadCache.erase(cached);

    int progress = 0;
    std::map<std::string, const ScenePack::TextureImage*> textureImages;
    for (const ScenePack::TextureImage& image : pMessage->textureimage())
    {
        // If two images share a name, the later one replaces the earlier one in the map.
        textureImages[image.name()] = &image;
        ReportProgress(pHandler, progress);
    }

    for (const ScenePack::Material& message : pMessage->material())
    {
        // Callbacks whose pattern matches the name get 1 before the item is built and 0 after it.
        NotifyLoadCallbacks(message.name(), 1);
        Material* pMaterial = new Material(message, textureImages, this);
        SetMaterial(pMaterial->GetName(), pMaterial);
        NotifyLoadCallbacks(message.name(), 0);
        ReportProgress(pHandler, progress);
    }

    Environment environment;
    if (pMessage->has_environment())
    {
        const ScenePack::Environment& source = pMessage->environment();
        environment.bHasAmbient = source.has_ambient();
        if (environment.bHasAmbient)
        {
            environment.r = source.ambient().r();
            environment.g = source.ambient().g();
            environment.b = source.ambient().b();
        }
        environment.excludedObjects.assign(source.ambientexcludedobject().begin(),
                                           source.ambientexcludedobject().end());
        // m_AmbientColor changes only when the file has an environment.
        m_AmbientColor = environment.GetColor();
    }

    std::multimap<std::string, Object*> links;
    std::vector<Light*> lights;
    for (const ScenePack::Light& message : pMessage->light())
    {
        NotifyLoadCallbacks(message.object().name(), 1);
        Light* pLight = new Light(message);
        links.emplace(pLight->GetName(), pLight);
        lights.push_back(pLight);
        NotifyLoadCallbacks(message.object().name(), 0);
        ReportProgress(pHandler, progress);
    }

    for (const ScenePack::GeomObject& message : pMessage->geomobject())
    {
        NotifyLoadCallbacks(message.object().name(), 1);
        GeomObject* pObject = new GeomObject(message, this);
        NotifyLoadCallbacks(message.object().name(), 0);
        const std::string& name = pObject->GetName();
        // With an environment, every object gets the ambient unless an ambient is given and lists
        // it as excluded. An environment without an ambient still sets ARGB(255,0,0,0), because r,
        // g and b stay 0.
        if (pMessage->has_environment() &&
            !(environment.bHasAmbient &&
              std::find(environment.excludedObjects.begin(), environment.excludedObjects.end(), name) !=
                  environment.excludedObjects.end()))
            pObject->SetAmbient(environment.GetColor());
        for (Light* pLight : lights)
        {
            if (pLight->IsObjectExcluded(name))
                pObject->AddExcludedLight(pLight);
        }
        // A multimap keeps objects with equal names. AddObject later rejects all but the first of
        // them.
        links.emplace(name, pObject);
        ReportProgress(pHandler, progress);
    }

    for (const ScenePack::Camera& message : pMessage->camera())
    {
        NotifyLoadCallbacks(message.object().name(), 1);
        Camera* pCamera = new Camera(message);
        links.emplace(pCamera->GetName(), pCamera);
        NotifyLoadCallbacks(message.object().name(), 0);
        ReportProgress(pHandler, progress);
        if (!m_pCurrentCamera)
            m_pCurrentCamera = pCamera;
    }

    // Until this point none of the new objects is registered.
    LinkObjects(links);
    m_pRoot->UpdateHierarchy();
    return true;
}

// A parent is looked up first among the objects just loaded (the first of equal names), then among
// registered ones, and the root is used if neither has it. Objects are visited in name order. For
// example, if A names B as parent and B names A, then A hangs under B. For B, the walk from A
// reaches B itself, so B goes under the root.
void Scene::LinkObjects(const std::multimap<std::string, Object*>& links)
{
    for (const auto& entry : links)
    {
        Object* pObject = entry.second;
        const std::string& parentName = pObject->GetParentName();
        Object* pParent = nullptr;
        if (!parentName.empty())
        {
            auto linked = links.find(parentName);
            if (linked != links.end())
                pParent = linked->second;
            else if (m_Objects.count(parentName))
                pParent = m_Objects[parentName];
        }
        // A parent below the object (or the object itself) would make a
        // loop that no walk leaves: such objects hang under the root.
        for (Object* pAncestor = pParent; pAncestor; pAncestor = pAncestor->GetParent())
        {
            if (pAncestor == pObject)
            {
                LogPrintf(&g_MainLog, "Object \"%s\" cannot hang under \"%s\" (a loop of parents).\n",
                          pObject->GetName().c_str(), parentName.c_str());
                pParent = nullptr;
                break;
            }
        }
        (pParent ? pParent : m_pRoot.get())->AttachChild(pObject);
        // The object is attached before AddObject runs, so AddObject's attach to the root is
        // skipped.
        AddObject(pObject);
    }
}

// Reports, then counts, so the first item is reported as 0 of m_nItemCount.
void Scene::ReportProgress(CLoadingProgressHandler* pHandler, int& progress)
{
    if (pHandler)
        pHandler->OnLoadingProgress(progress, static_cast<int>(m_nItemCount));
    ++progress;
}

void Scene::SetLoadCallback(const std::string& pattern, const std::function<void(int)>& callback)
{
    // One callback per pattern: setting the same pattern again replaces the earlier callback.
    m_LoadCallbacks[pattern] = callback;
}

void Scene::NotifyLoadCallbacks(const std::string& name, int value)
{
    for (auto& entry : m_LoadCallbacks)
    {
        if (MatchesWhole(entry.first, name))
            entry.second(value);
    }
}

void Scene::AddNamePattern(const std::string& pattern)
{
    m_NamePatterns.push_back(pattern);
}

bool Scene::MatchesAnyPattern(const std::string& name)
{
    // With no patterns this returns false. Each pattern is compiled anew for every name tested.
    return std::any_of(m_NamePatterns.begin(), m_NamePatterns.end(),
                       [&](const std::string& pattern) { return MatchesWhole(pattern, name); });
}

// Tuning keys join prefix, name and value, for example prefix + "Omni_01." + "Range". m_pTuning is
// stored here, and OnEffectUpdated does nothing until it is set.
void Scene::RegisterTuningValues(TuningControl* pTuning, const std::string& prefix)
{
    // Moves to the end of the effect manager's notification order.
    GetEffectManager(GetMainStorage())->UnregisterObserver(this);
    GetEffectManager(GetMainStorage())->RegisterObserver(this);
    m_pTuning = pTuning;
    for (Light* pLight : m_Lights)
        RegisterLightTuning(pLight, prefix + SanitizeName(pLight->GetName()) + ".");
    RegisterMaterialTuning(prefix);
}

void Scene::RegisterMaterialTuning(const std::string& prefix)
{
    for (auto& entry : m_Materials)
        entry.second->RegisterTuningParams(m_pTuning, prefix + "Materials." + SanitizeName(entry.first) + ".");
    // The bump materials of one group share their values.
    m_pTuning->AddRenameRule(".*Materials\\.[Bb]ump_(.+?)_.+\\.(.+)", "BumpMaterials.\\1.\\2");
}

// Each value defaults to the light's current setting, so a first registration leaves the light
// unchanged. The color handler writes the same values to diffuse and specular.
void Scene::RegisterLightTuning(Light* pLight, const std::string& base)
{
    const D3DLIGHT9& light = pLight->GetD3DLight();
    EnsureTuningValue(m_pTuning, base + "AttenuationConst", light.Attenuation0);
    EnsureTuningValue(m_pTuning, base + "AttenuationLinear", light.Attenuation1);
    EnsureTuningValue(m_pTuning, base + "AttenuationQuadratic", light.Attenuation2);
    EnsureTuningValue(m_pTuning, base + "Range", pLight->GetShaderRange());
    EnsureTuningValue(m_pTuning, base + "Enable", 1.0f);
    EnsureTuningValue(m_pTuning, base + "Color.r", light.Diffuse.r);
    EnsureTuningValue(m_pTuning, base + "Color.g", light.Diffuse.g);
    EnsureTuningValue(m_pTuning, base + "Color.b", light.Diffuse.b);
    m_pTuning->AddChangeHandler3(base + "AttenuationConst", base + "AttenuationLinear", base + "AttenuationQuadratic",
                                 [pLight](float a0, float a1, float a2) { pLight->SetAttenuation(a0, a1, a2); });
    m_pTuning->AddChangeHandler(base + "Range", [pLight](float range) { pLight->SetShaderRange(range); });
    m_pTuning->AddChangeHandler(base + "ShaderAttenuationSmooth",
                                [pLight](float smooth) { pLight->SetShaderAttenuationSmooth(smooth); });
    // A value above 0.5 enables the light, so 1 enables it and 0.3 disables it.
    m_pTuning->AddChangeHandler(base + "Enable", [pLight](float enable) {
        if (enable > 0.5f)
            pLight->Enable();
        else
            pLight->Disable();
    });
    m_pTuning->AddChangeHandler3(base + "Color.r", base + "Color.g", base + "Color.b",
                                 [pLight](float r, float g, float b) {
                                     pLight->SetDiffuse(r, g, b);
                                     pLight->SetSpecular(r, g, b);
                                 });
}

// Replays every change handler, then registers materials again under the fixed prefix "Scene.",
// whatever prefix RegisterTuningValues was given.
void Scene::OnEffectUpdated(std::weak_ptr<Effect> effect)
{
    if (!m_pTuning)
        return;
    m_pTuning->CallAllChangeHandlers();
    RegisterMaterialTuning("Scene.");
}
