#pragma once
// A scene's octree of static objects: geometry objects without bones that
// are not excluded are frozen in place (their world matrices stop
// following the hierarchy) and grouped in a tree of boxes, so that each
// frame a box outside the view hides all its objects at once. Built only on
// request; an object that is invalidated (moved) leaves the tree for good.
//
//   scene.GetOctreeManager().AddExcludedStaticObject("Door01");
//   scene.BuildOctree(OctreeNode::TREE_OCTREE, 4);
//   ... Scene::Render runs the visibility pass every frame ...
//
// The objects are not owned. Main thread only.

#include "SceneGraph/OctreeNode.h"

#include <memory>
#include <string>
#include <vector>

class Object;
class Scene;

class COctreeManager
{
public:
    explicit COctreeManager(Scene* pScene);
    COctreeManager(const COctreeManager&) = delete;
    COctreeManager& operator=(const COctreeManager&) = delete;
    ~COctreeManager();

    // Takes the scene's static objects (all geometry objects that are not
    // bones of a mesh, skinned, billboards or excluded) and freezes them.
    void CollectStaticObjects();
    // Every entry's box from its object's current world box.
    void UpdateEntryBounds();
    void BuildTree(int type, int depth);
    void Build(int type, int depth);
    void CollectAndBuild(int type, int depth);

    // The object leaves every node and is drawn again; nothing for an
    // object that is not in the tree (or not a geometry object).
    void RemoveObject(GeomObject* pObject);
    void RemoveObject(Object* pObject);
    void AddExcludedStaticObject(GeomObject* pObject);
    // Logs "Error at function COctreeManager::AddExcludedStaticObject no
    // object with name %s\n" for a name the scene lacks.
    void AddExcludedStaticObject(const std::string& name);

    // The per-frame visibility pass against the published frustum planes;
    // nothing while disabled or empty.
    void Update();
    // Switching off un-culls every static object.
    void SetEnabled(bool bEnabled);
    bool IsEnabled() const { return m_bEnabled; }
    void ResetCulled();
    int GetCulledCount() const;
    size_t GetEntryCount() const { return m_Entries.size(); }
    // The meshes' own frustum tests of every static object.
    void SetStaticFrustumTests(bool bEnabled);

    // The counts as text, empty leaves in red, entry boxes in white.
    void DrawDebug();
    void LogStaticObjects() const;

    const OctreeNode& GetRoot() const { return *m_pRoot; }
    const std::vector<std::unique_ptr<OctreeEntry>>& GetEntries() const { return m_Entries; }

private:
    Scene* m_pScene;
    std::vector<std::unique_ptr<OctreeEntry>> m_Entries;
    std::vector<GeomObject*> m_ExcludedObjects;
    std::unique_ptr<OctreeNode> m_pRoot;
    bool m_bEnabled = true;
};
