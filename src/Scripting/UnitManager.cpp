/*
 * Keeps the scene's units in a list sorted by priority, and creates, clones, finds and deletes
 * them. Every creation passes FindUnitObjects, which checks the scene, the unit limit, both object
 * names and that the unit name is free. AddToRegistry then ties the unit to the scene, surface and
 * manager. Cloning first copies the source unit's object hierarchy with a postfix on every name,
 * then creates the unit over the copies, and drops them if that fails. Units deleted while
 * m_bUpdating is set are freed later rather than at once.
 */
#include "Scripting/UnitManager.h"

#include "Graphics/Mesh.h"
#include "Platform/LogFile.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Scripting/ScriptLimits.h"
#include "Scripting/Unit.h"

#include "Platform/Timer.h"

#include <lua.hpp>

#include <algorithm>
#include <deque>
#include <map>

UnitManager::UnitManager() : m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
}

UnitManager::~UnitManager()
{
    // Taking the last unit each time is cheapest for the erase in ForgetUnit. DeleteUnit removes
    // the unit from m_Units, which ends the loop.
    while (!m_Units.empty())
        DeleteUnit(m_Units.back());
    // This runs only after the units are gone, because DeleteUnit releases a unit's script only
    // while m_pLuaState is still set.
    ReleaseLua();
    LogPrintf(&g_MainLog, "Unit manager deleted. \n");
}

void UnitManager::DetachScene()
{
    // The units are deleted before the scene pointer is cleared; afterwards HasScene refuses every
    // new unit.
    while (!m_Units.empty())
        DeleteUnit(m_Units.back());
    m_pScene = nullptr;
}

bool UnitManager::HasScene() const
{
    if (!m_pScene)
        LogPrintf(&g_MainLog, "Error while adding unit. The unit manager has no scene.\n");
    return m_pScene != nullptr;
}

bool UnitManager::HasRoomForUnit() const
{
    return CScriptLimits::HasRoomIn(m_Units.size(), "units", "UnitManager::CreateUnit", kMaxUnits);
}

// Writes the found dummy (a plain object) and mesh (a geometry object) through the out pointers.
// Returns false, with the reason logged, when there is no scene or no room, a name is not found,
// or the unit name is taken. The out values are only meaningful on true.
bool UnitManager::FindUnitObjects(const std::string& dummyName, const std::string& meshName,
                                  const std::string& unitName, Object** ppDummy, GeomObject** ppMesh) const
{
    if (!HasScene() || !HasRoomForUnit())
        return false;
    *ppDummy = m_pScene->GetObject(dummyName, Object::OBJECT_PLAIN);
    *ppMesh = m_pScene->GetGeomObject(meshName);
    if (!*ppDummy)
    {
        LogPrintf(&g_MainLog, "Error while adding unit. Unit dummy name \"%s\" is incorrect\n", dummyName.c_str());
        return false;
    }
    if (!*ppMesh)
    {
        LogPrintf(&g_MainLog, "Error while adding unit. Unit mesh name \"%s\" is incorrect\n", meshName.c_str());
        return false;
    }
    // Names must be unique because units are found, removed and published to scripts by name.
    if (FindUnit(unitName))
    {
        LogPrintf(&g_MainLog, "Error while adding unit. Unit with name \"%s\" already exist.\n", unitName.c_str());
        return false;
    }
    return true;
}

// Ties a new unit to this manager and inserts it. Its priority is the next value of m_NextId: e.g.
// 7 when the counter stands at 7, leaving it at 8. The stable sort keeps m_Units ordered by
// priority, with equal priorities in insertion order. The surface is passed on only when the
// manager has one.
void UnitManager::AddToRegistry(CUnit* pUnit, Object* pDummy, GeomObject* pMesh, const std::string& unitName)
{
    pUnit->SetRootDummy(pDummy);
    pUnit->SetGeomObject(pMesh);
    pUnit->SetName(unitName);
    pUnit->SetScene(m_pScene);
    if (m_pSurface)
        pUnit->SetSurface(m_pSurface);
    pUnit->SetPriority(m_NextId++);
    pUnit->SetUnitManager(this);
    m_Units.push_back(pUnit);
    std::stable_sort(m_Units.begin(), m_Units.end(),
                     [](const CUnit* a, const CUnit* b) { return a->GetPriority() < b->GetPriority(); });
}

// Creates an unscripted unit over existing scene objects; nothing is allocated when
// FindUnitObjects refuses.
CUnit* UnitManager::CreateUnit(const std::string& dummyName, const std::string& meshName, const std::string& unitName)
{
    Object* pDummy;
    GeomObject* pMesh;
    if (!FindUnitObjects(dummyName, meshName, unitName, &pDummy, &pMesh))
        return nullptr;
    CUnit* pUnit = new CUnit();
    AddToRegistry(pUnit, pDummy, pMesh, unitName);
    return pUnit;
}

// Checks shared by the clone paths: the source unit exists, the postfix is not empty, a given AI
// name is not empty, and unitName + postfix is free. For example, cloning "tank" with "_2" fails
// while "tank_2" exists. operation only names the caller in the log.
CUnit* UnitManager::FindCloneSource(const std::string& unitName, const std::string& postfix,
                                    const std::string* pAiFunction, const char* operation) const
{
    CUnit* pSource = FindUnit(unitName);
    if (!pSource)
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::%s no unit with name %s.\n", operation, unitName.c_str());
        return nullptr;
    }
    if (postfix.empty())
    {
        LogPrintf(&g_MainLog, "Error at function UnitManager::%s bad clone name postfix (postfix is empty string).\n",
                  operation);
        return nullptr;
    }
    if (pAiFunction && pAiFunction->empty())
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::%s bad AI function name (AI function name is empty string).\n",
                  operation);
        return nullptr;
    }
    if (FindUnit(unitName + postfix))
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::%s bad clone name postfix (unit with name %s already exist).\n",
                  operation, (unitName + postfix).c_str());
        return nullptr;
    }
    return pSource;
}

CUnit* UnitManager::CloneUnit(const std::string& unitName, const std::string& postfix)
{
    // A null state selects the unscripted branch, and the empty AI name is then not checked.
    return CloneScriptedUnit(unitName, postfix, std::string(), nullptr);
}

// The clone's dummy and mesh names are the source's names plus the postfix, which are the names
// CloneUnitHierarchy gave the copies. With L the clone is a scripted unit running aiFunction;
// without it, a plain unit. Settings are copied from the source only once the clone exists.
CUnit* UnitManager::CloneScriptedUnit(const std::string& unitName, const std::string& postfix,
                                      const std::string& aiFunction, lua_State* L)
{
    CUnit* pSource = FindCloneSource(unitName, postfix, L ? &aiFunction : nullptr, "Clone");
    if (!pSource)
        return nullptr;
    const std::vector<Object*> copies = CloneUnitHierarchy(unitName, postfix);
    // Lights and cameras are left out of every copy: one at the root leaves
    // nothing to make the clone of.
    if (copies.empty())
    {
        LogPrintf(&g_MainLog,
                  "Error at function UnitManager::Clone the root dummy of unit %s is a light or a camera.\n",
                  unitName.c_str());
        return nullptr;
    }
    const std::string dummyName = pSource->GetRootDummy()->GetName() + postfix;
    const std::string meshName = pSource->GetGeomObject()->GetName() + postfix;
    CUnit* pClone = L ? CreateScriptedUnit(dummyName, meshName, unitName + postfix, aiFunction, L)
                      : CreateUnit(dummyName, meshName, unitName + postfix);
    if (!pClone)
    {
        // Otherwise the copies would stay in the scene with no unit to own them.
        DropClones(copies);
        return nullptr;
    }
    pClone->CopySettings(*pSource);
    return pClone;
}

std::vector<Object*> UnitManager::CloneUnitHierarchy(const std::string& unitName, const std::string& postfix)
{
    CUnit* pSource = FindCloneSource(unitName, postfix, nullptr, "CloneUnitHierarchy");
    if (!pSource)
        return {};
    return CloneObjectHierarchy(pSource->GetRootDummy(), postfix);
}

// Undoes CloneObjectHierarchy. The first copy is the root's, since copies follow the breadth-first
// order of CollectCloneSources. It alone is detached from a parent outside the set, so that parent
// keeps no pointer to a deleted child.
void UnitManager::DropClones(const std::vector<Object*>& copies)
{
    if (copies.empty())
        return;
    Object* pRoot = copies.front();
    if (pRoot->GetParent())
        pRoot->GetParent()->DetachChild(pRoot);
    for (Object* pCopy : copies)
        m_pScene->DeleteObject(pCopy);
}

// Breadth-first walk from pRoot. A light or camera is skipped with its whole subtree, since its
// children are never queued, and a light or camera root gives an empty list. Parents always
// precede their children.
std::vector<Object*> UnitManager::CollectCloneSources(Object* pRoot)
{
    std::vector<Object*> sources;
    std::deque<Object*> queue{pRoot};
    while (!queue.empty())
    {
        Object* pObject = queue.front();
        queue.pop_front();
        const int type = pObject->GetObjectType();
        if (type == Object::OBJECT_LIGHT || type == Object::OBJECT_CAMERA)
            continue;
        sources.push_back(pObject);
        queue.insert(queue.end(), pObject->GetChildren().begin(), pObject->GetChildren().end());
    }
    return sources;
}

// Works in three passes. First it makes every copy, so the source-to-copy map is complete. Then it
// attaches each copy and adds it to the scene. Finally it gives the copied meshes' bone names the
// postfix too. Example: root "body" with child "arm" and postfix "_01" gives "body_01" under
// body's own parent, and "arm_01" under "body_01".
std::vector<Object*> UnitManager::CloneObjectHierarchy(Object* pRoot, const std::string& postfix)
{
    const std::vector<Object*> sources = CollectCloneSources(pRoot);

    std::map<Object*, Object*> copies;
    std::vector<Object*> copyList;
    std::vector<GeomObject*> geometry;
    for (Object* pSource : sources)
    {
        const std::string name = pSource->GetName() + postfix;
        Object* pCopy;
        if (pSource->IsGeomObject())
        {
            GeomObject* pGeometry = new GeomObject(*static_cast<GeomObject*>(pSource), name, m_CloneMeshes);
            geometry.push_back(pGeometry);
            pCopy = pGeometry;
        }
        else
            pCopy = new Object(*pSource, name);
        copies[pSource] = pCopy;
        copyList.push_back(pCopy);
    }

    for (Object* pSource : sources)
    {
        Object* pCopy = copies[pSource];
        Object* pParent = pSource->GetParent();
        // Only the root's parent lies outside the map, so the cloned root hangs beside the
        // original; a root without a parent stays unattached.
        const auto copiedParent = copies.find(pParent);
        if (copiedParent != copies.end())
            pParent = copiedParent->second;
        if (pParent)
            pParent->AttachChild(pCopy);
        if (m_pScene->GetObject(pCopy->GetName(), Object::OBJECT_PLAIN))
            LogPrintf(&g_MainLog, "[Clone] ERROR: Scene already contains object with name %s\n",
                      pCopy->GetName().c_str());
        m_pScene->AddObject(pCopy);
    }

    for (GeomObject* pGeometry : geometry)
    {
        for (size_t i = 0; i < pGeometry->GetMeshCount(); ++i)
            pGeometry->GetMesh(static_cast<unsigned>(i))->AddBoneNamePostfix(postfix);
    }
    return copyList;
}

CUnit* UnitManager::GetUnitAt(int index) const
{
    if (index < 0 || index >= GetUnitCount())
        return nullptr;
    return m_Units[index];
}

CUnit* UnitManager::FindUnit(const std::string& name) const
{
    for (CUnit* pUnit : m_Units)
    {
        if (pUnit->GetName() == name)
            return pUnit;
    }
    return nullptr;
}

void UnitManager::RemoveUnit(const std::string& name)
{
    CUnit* pUnit = FindUnit(name);
    if (!pUnit)
    {
        LogPrintf(&g_MainLog, "Error while deleting unit. No unit with name. \"%s\"\n", name.c_str());
        return;
    }
    DeleteUnit(pUnit);
}

// Removes the unit from the list, from its neighbours and from pending collisions, and releases
// its script while a Lua state is set. During Update it is only queued, so a unit deleted by a
// running script is not freed in the middle of the step.
void UnitManager::DeleteUnit(CUnit* pUnit)
{
    ForgetUnit(pUnit);
    if (m_pLuaState)
        pUnit->ReleaseScript(m_pLuaState);
    if (m_bUpdating)
        m_DeletedUnits.push_back(pUnit);
    else
        delete pUnit;
}

void UnitManager::ForgetUnit(CUnit* pUnit)
{
    m_Units.erase(std::remove(m_Units.begin(), m_Units.end(), pUnit), m_Units.end());
    // The others remember it from their last step until their next one.
    for (CUnit* pOther : m_Units)
        pOther->ForgetNeighbour(pUnit);
    // Its pending collisions go with it.
    m_Collisions.erase(std::remove_if(m_Collisions.begin(), m_Collisions.end(),
                                      [pUnit](const std::shared_ptr<SimpleCollision>& p) {
                                          return p->pUnitA == pUnit || p->pUnitB == pUnit;
                                      }),
                       m_Collisions.end());
}

// Searches all other units by squared 3D distance, which ranks the same as distance without a
// square root. The first of equally near units wins, and null means pUnit is alone.
CUnit* UnitManager::GetNearestUnit(const CUnit* pUnit) const
{
    CUnit* pNearest = nullptr;
    float nearest = 0.0f;
    for (CUnit* pOther : m_Units)
    {
        if (pOther == pUnit)
            continue;
        const D3DXVECTOR3 offset = pOther->GetPosition() - pUnit->GetPosition();
        const float distance = D3DXVec3LengthSq(&offset);
        if (!pNearest || distance < nearest)
        {
            pNearest = pOther;
            nearest = distance;
        }
    }
    return pNearest;
}

void UnitManager::SetUsageFrustumCulling(bool bUse)
{
    for (CUnit* pUnit : m_Units)
        pUnit->SetUsageFrustumCulling(bUse);
}

void UnitManager::SetBoundingBoxScale(float scale)
{
    for (CUnit* pUnit : m_Units)
    {
        pUnit->SetBoundingBoxScale(scale);
        pUnit->UpdateBoundingBox();
    }
}

void UnitManager::OutputDebugInfo(bool bOutput)
{
    m_OutputDebugInfo = bOutput;
    for (CUnit* pUnit : m_Units)
        pUnit->SetOutputDebugInfo(bOutput);
}
