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
// Scene scripts reach the manager through the table "UnitManager"
// (RegisterLua): AddUnit makes a unit that is also a script object of the
// class "Unit" (made by calling the global "Unit", whose userdata must hold
// the CUnit itself as its program object) and runs its coroutine; Update
// steps all units once per frame.
//
// Failures are logged with their messages and change nothing in the list;
// a clone that fails takes the objects it copied out of the scene again.
// The script functions log bad arguments and never raise. Delete the
// manager before closing its Lua state. Main thread only.

#include "Platform/LocalTimer.h"
#include "Scripting/Path.h"

#include <d3dx9.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDebugInfo;
class CUnit;
class GeomObject;
class Object;
class Scene;
class WalkableSurface;
struct lua_State;

class UnitManager
{
public:
    // A script's path takes tens of points, a scene tens of units, unit
    // names, paths and node collections (the product makes up to 256 units).
    static constexpr size_t kMaxCustomPathPoints = 10000;
    static constexpr size_t kMaxUnits = 1024;
    static constexpr size_t kMaxUnitNames = 1024;
    static constexpr size_t kMaxCustomPaths = 1024;
    static constexpr size_t kMaxCollections = 1024;
    // A collection may list a node more than once.
    static constexpr size_t kMaxCollectionNodes = 65536;

    UnitManager();
    // Deletes every unit; logs "Unit manager deleted. \n".
    ~UnitManager();
    UnitManager(const UnitManager&) = delete;
    UnitManager& operator=(const UnitManager&) = delete;

    void SetScene(Scene* pScene) { m_pScene = pScene; }
    // The scene is about to go: every unit (whose objects are the scene's)
    // is deleted and the scene forgotten; making units is refused (logged)
    // until SetScene. The state's proxy calls it from DeleteScene.
    void DetachScene();
    void SetSurface(WalkableSurface* pSurface) { m_pSurface = pSurface; }
    WalkableSurface* GetSurface() const { return m_pSurface; }
    // Whether cloned geometry gets meshes with their own vertex buffers.
    void SetCloneUnitMeshes(bool bClone) { m_CloneMeshes = bClone; }

    // Null on a missing dummy or geometry, a name already used or
    // kMaxUnits units.
    CUnit* CreateUnit(const std::string& dummyName, const std::string& meshName, const std::string& unitName);
    // The unit made by the script class "Unit", stored as the global named
    // after it, with its main coroutine running the AI function. Refused
    // without a surface.
    CUnit* CreateScriptedUnit(const std::string& dummyName, const std::string& meshName, const std::string& unitName,
                              const std::string& aiFunction, lua_State* L);
    // The unit's hierarchy copied with the postfix on every name, as a new
    // unit named unit name + postfix with the source's settings.
    CUnit* CloneUnit(const std::string& unitName, const std::string& postfix);
    CUnit* CloneScriptedUnit(const std::string& unitName, const std::string& postfix, const std::string& aiFunction,
                             lua_State* L);
    // The copies, root first; empty when a check failed.
    std::vector<Object*> CloneUnitHierarchy(const std::string& unitName, const std::string& postfix);
    // Breadth first from the root, lights and cameras left out; the copied
    // root hangs under the root's parent, every mesh's bone names get the
    // postfix. Returns the copies, root first.
    std::vector<Object*> CloneObjectHierarchy(Object* pRoot, const std::string& postfix);
    // The objects CloneObjectHierarchy copies, in its order.
    static std::vector<Object*> CollectCloneSources(Object* pRoot);

    int GetUnitCount() const { return static_cast<int>(m_Units.size()); }
    // Null outside [0, count).
    CUnit* GetUnitAt(int index) const;
    CUnit* FindUnit(const std::string& name) const;
    // Logs "Error while deleting unit. No unit with name. \"%s\"\n".
    void RemoveUnit(const std::string& name);

    // Called by a unit's destructor.
    void ForgetUnit(CUnit* pUnit);
    // The other unit nearest in three dimensions, the first of equals.
    CUnit* GetNearestUnit(const CUnit* pUnit) const;

    // Settings passed on to every unit.
    void SetUsageFrustumCulling(bool bUse);
    void SetBoundingBoxScale(float scale);
    void OutputDebugInfo(bool bOutput);

    // One step of all units: the collision pass when switched on, then each
    // unit's update; logs a change of the stack height. All the units'
    // coroutines share one instruction budget (LuaBounds.h).
    void Update(lua_State* L);

    // The table "UnitManager" with the manager's script functions, called
    // as UnitManager:Function(...); the manager joins the state's proxy
    // (lua_Proxy::AddUnitManager) until it goes.
    void RegisterLua(lua_State* L);

    // Collision avoidance between units on paths (UnitManagerCollisions.cpp)
    struct SimpleCollision
    {
        enum EState
        {
            STATE_NEW = 0,
            STATE_RESOLVING = 1,
            STATE_WAITING = 2,
        };
        CUnit* pUnitA;
        CUnit* pUnitB;
        D3DXVECTOR3 meetingPoint;
        int state;
        float startTime;
        float longestTime;
    };
    // Process-wide; off, and nothing in the program turns it on.
    static bool s_bAvoidCollisions;
    // Whether the two meet within 1.5 s of travel along their paths; the
    // midpoint of the first contact goes to pMeetingPoint. With nominal
    // speeds, stopped or slowed units count with their saved speed.
    bool PredictCollision(CUnit* pA, CUnit* pB, D3DXVECTOR3* pMeetingPoint, bool bNominalSpeeds) const;
    void FindCollisions();
    // True when the collision is over and can be dropped.
    bool ResolveCollision(SimpleCollision& collision);
    void ProcessCollisions();
    const std::vector<std::shared_ptr<SimpleCollision>>& GetCollisions() const { return m_Collisions; }
    void DrawCollisions() const;
    // Horizontal distances below the sum of the two radii.
    bool IsUnitOverlapping(const CUnit* pUnit) const;
    bool IsPositionOccupied(const D3DXVECTOR3& position, const CUnit* pUnit) const;

    // Custom paths and node collections (UnitManagerPaths.cpp): scripts add
    // points, then build a named path of a kind from them ("Points",
    // "Polyline", "PointsSurface", "FilletRect"); units copy or join the
    // paths by name. Failures are logged; the point list is cleared after
    // each build except where the kind's message says otherwise.
    // Refused (logged) once the list holds kMaxCustomPathPoints.
    void AddCustomPathPoint(const D3DXVECTOR3& point);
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
    // Checks shared by the clone operations (the AI function's only when
    // given); the message prefix names the operation.
    CUnit* FindCloneSource(const std::string& unitName, const std::string& postfix, const std::string* pAiFunction,
                           const char* operation) const;

    // Logs when there is none.
    bool HasScene() const;
    // Whether one more unit may be made (kMaxUnits); logs when not.
    bool HasRoomForUnit() const;
    // Whether the named collection may be made or grow (logged when not);
    // false without a surface.
    bool MayAddToCollection(const std::string& name, const char* function) const;
    // The checks of a new unit's objects and name; null on failure, logged.
    bool FindUnitObjects(const std::string& dummyName, const std::string& meshName, const std::string& unitName,
                         Object** ppDummy, GeomObject** ppMesh) const;
    // Objects, name, scene, surface, id and manager; then the list order.
    void AddToRegistry(CUnit* pUnit, Object* pDummy, GeomObject* pMesh, const std::string& unitName);
    // A clone whose unit could not be made: its copies leave the scene and
    // are deleted.
    void DropClones(const std::vector<Object*>& copies);
    // Whether the surface's grid has the cell of the position.
    bool IsValidPosition(const D3DXVECTOR3& position) const;
    // The unit steps aside to its right when the grid has that place, else
    // to its left (with bEitherSide only when the grid has that one);
    // false when it did not move.
    bool StepAside(CUnit& unit, bool bEitherSide) const;
    // Lets the script table and its functions go.
    void ReleaseLua();
    // Removes and deletes the unit, its script object let go.
    void DeleteUnit(CUnit* pUnit);
    static int LuaDispatch(lua_State* L);
    int lua_AddUnit(lua_State* L);
    int lua_SetUsageFrustumCulling(lua_State* L);
    int lua_SetBoundingBoxScale(lua_State* L);
    int lua_OutputDebugInfo(lua_State* L);
    int lua_Clone(lua_State* L);
    int lua_GetUnit(lua_State* L);
    int lua_AddCustomPathPoint(lua_State* L);
    int lua_BuildCustomPath(lua_State* L);
    int lua_RebuildCustomPath(lua_State* L);
    int lua_SetPathLoop(lua_State* L);
    int lua_GetCustomPathLength(lua_State* L);
    int lua_AddNodesToCollectionByPosition(lua_State* L);
    int lua_AddNodesToCollectionByBoundingBox(lua_State* L);
    int lua_ReversePathPoints(lua_State* L);
    int lua_SetCloneUnitMeshes(lua_State* L);
    int lua_DeleteUnit(lua_State* L);

    std::vector<CUnit*> m_Units;
    Scene* m_pScene = nullptr;
    WalkableSurface* m_pSurface = nullptr;
    lua_State* m_pLuaState = nullptr;
    int m_LuaRef = -1;
    // Shared with the script functions' closures, cleared when the manager
    // goes.
    UnitManager** m_ppLuaSelf = nullptr;
    std::vector<std::shared_ptr<SimpleCollision>> m_Collisions;
    CLocalTimer m_Timer;
    bool m_OutputDebugInfo = false;
    // Units deleted while the units are being updated, deleted after it.
    bool m_bUpdating = false;
    std::vector<CUnit*> m_DeletedUnits;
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
    std::map<std::string, CPath> m_CustomPaths;
    std::vector<D3DXVECTOR3> m_CustomPathPoints;
    // AddUnit's uses of each unit name: the second use of a name clones the
    // unit's objects under "_01", and so on.
    std::unordered_map<std::string, int> m_UnitUseCounts;
};
