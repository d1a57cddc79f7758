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

#include <string>
#include <vector>

class CUnit;
class Object;
class Scene;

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

private:
    // Checks shared by the two clone operations; the message prefix names
    // the operation.
    CUnit* FindCloneSource(const std::string& unitName, const std::string& postfix, const char* operation) const;

    std::vector<CUnit*> m_Units;
    Scene* m_pScene = nullptr;
    bool m_CloneMeshes = true;
    int m_NextId = 1;
};
