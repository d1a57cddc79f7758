#pragma once
// The units of one scene: made from objects the scene already holds, whole
// creatures cloned under a name postfix (hierarchy, meshes, bone names),
// kept in a list ordered by unit id (creation order), looked up by name and
// deleted. The manager owns its units; the objects stay the scene's.
//
//   UnitManager manager;
//   manager.SetScene(&scene);
//   manager.CreateUnit("Velunar01Dummy01", "Velunar01", "Velunare");
//   manager.CloneUnit("Velunare", "_0");      // Velunar01Dummy01_0, ...
//
// Failures are logged with their messages and change nothing in the list;
// objects cloned before a later step failed stay in the scene. Main thread
// only.

#include "Scripting/Path.h"

#include <d3dx9math.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CDebugInfo;
class CUnit;
class Object;
class Scene;
class WalkableSurface;

class UnitManager
{
public:
    UnitManager() = default;
    // Deletes every unit; logs "Unit manager deleted. \n".
    ~UnitManager();
    UnitManager(const UnitManager&) = delete;
    UnitManager& operator=(const UnitManager&) = delete;

    void SetScene(Scene* pScene) { m_pScene = pScene; }
    // Whether cloned geometry gets meshes with their own vertex buffers.
    void SetCloneUnitMeshes(bool bClone) { m_CloneMeshes = bClone; }

    // Null on a missing dummy or geometry or a name already used.
    CUnit* CreateUnit(const std::string& dummyName, const std::string& meshName, const std::string& unitName);
    // The unit's hierarchy copied with the postfix on every name, as a new
    // unit named unit name + postfix with the source's settings.
    CUnit* CloneUnit(const std::string& unitName, const std::string& postfix);
    bool CloneUnitHierarchy(const std::string& unitName, const std::string& postfix);
    // Breadth first from the root, lights and cameras left out; the copied
    // root hangs under the root's parent, every mesh's bone names get the
    // postfix.
    void CloneObjectHierarchy(Object* pRoot, const std::string& postfix);

    int GetUnitCount() const { return static_cast<int>(m_Units.size()); }
    // Null outside [0, count).
    CUnit* GetUnitAt(int index) const;
    CUnit* FindUnit(const std::string& name) const;
    // Logs "Error while deleting unit. No unit with name. \"%s\"\n".
    void RemoveUnit(const std::string& name);

    // Called by a unit's destructor.
    void ForgetUnit(CUnit* pUnit);

    // Custom paths and node collections (UnitManagerPaths.cpp): scripts add
    // points, then build a named path of a kind from them ("Points",
    // "Polyline", "PointsSurface", "FilletRect"); units copy or join the
    // paths by name. Failures are logged; the point list is cleared after
    // each build except where the kind's message says otherwise.
    void SetSurface(WalkableSurface* pSurface) { m_pSurface = pSurface; }
    WalkableSurface* GetSurface() const { return m_pSurface; }
    void AddCustomPathPoint(const D3DXVECTOR3& point) { m_CustomPathPoints.push_back(point); }
    void ReversePathPoints();
    const std::vector<D3DXVECTOR3>& GetCustomPathPoints() const { return m_CustomPathPoints; }
    // Refuses an empty name, a name in use and an empty point list.
    void BuildCustomPath(const std::string& name, const std::string& kind);
    // The path of that name rebuilt in place (or made when there is none).
    void RebuildCustomPath(const std::string& name, const std::string& kind);
    // One builder per kind; bReuse rebuilds the registered path of the name.
    bool BuildCustomPathPoints(const std::string& name, bool bReuse);
    bool BuildCustomPathPolyline(const std::string& name, bool bReuse);
    // A route along the surface through the points, closed when the last
    // point is the first.
    bool BuildCustomPathPointsSurface(const std::string& name, bool bReuse);
    // A closed stadium around the segment from point 1 to point 2; point 3
    // holds the radius (x) and the step count (y, at least 5).
    bool BuildCustomPathFilletRect(const std::string& name, bool bReuse);
    // Nothing for an unknown name.
    void SetPathLoop(const std::string& name, bool bLoop);
    // Null for an unknown name.
    CPath* GetCustomPath(const std::string& name);
    // 0, logged, for an unknown name.
    float GetCustomPathLength(const std::string& name);
    void ClearCustomPaths() { m_CustomPaths.clear(); }
    void DrawCustomPaths(CDebugInfo* pDebug);
    // A random node of the surface's collection, (0, 0, 0) when the
    // collection is missing or empty.
    D3DXVECTOR3 GetRandomCollectionPosition(const std::string& name) const;
    // The collection is made when missing.
    void AddNodesToCollectionByPosition(const std::string& name, const D3DXVECTOR3& point, float radius);
    // Adds no node (an area does not select nodes yet); logs a missing
    // geometry object.
    void AddNodesToCollectionByBoundingBox(const std::string& name, const std::string& geometryName);

private:
    // Checks shared by the two clone operations; the message prefix names
    // the operation.
    CUnit* FindCloneSource(const std::string& unitName, const std::string& postfix, const char* operation) const;

    std::vector<CUnit*> m_Units;
    Scene* m_pScene = nullptr;
    bool m_CloneMeshes = true;
    int m_NextId = 1;

    // Custom paths and node collections.
    // Builds into the path registered under the name (bReuse) or a new one
    // on the manager's surface, keeps it under the name on success and
    // drops it on failure (from the registry too), logging "failed to build
    // new path" with the builder's name; then clears the point list.
    bool BuildNamedPath(const std::string& name, bool bReuse, const char* builder,
                        const std::function<bool(CPath&)>& build);
    // Shared by BuildCustomPath and RebuildCustomPath.
    void DispatchCustomPath(const std::string& name, const std::string& kind, bool bReuse, const char* function);
    WalkableSurface* m_pSurface = nullptr;
    std::map<std::string, CPath> m_CustomPaths;
    std::vector<D3DXVECTOR3> m_CustomPathPoints;
};
