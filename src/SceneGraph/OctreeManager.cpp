/*
 * Holds the scene's static geometry as entries with boxes and culls them against the view frustum
 * through a tree of OctreeNode objects. CollectStaticObjects chooses the entries,
 * UpdateEntryBounds refreshes their boxes and BuildTree spreads them into a new tree;
 * CollectAndBuild runs all three in that order, Build only the last two. Each Update clears every
 * entry's culled flag and lets the tree set it again. Nodes hold raw pointers to entries that
 * m_Entries owns, so removal goes through the tree before the entry is freed.
 */
#include "SceneGraph/OctreeManager.h"

#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Graphics/Mesh.h"
#include "Platform/LogFile.h"
#include "Render/GeometryHelpers.h"
#include "Text/DebugInfo.h"

#include <algorithm>

namespace
{
// Start values for the union box, so the first entry sets both corners; with no entries the root
// box stays inverted.
constexpr float kFloatMax = 3.4028235e38f;

// Turns min and max corners into the centre and extents that AddBox takes.
void AddBoxEdges(CDebugInfo* pDebug, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, const D3DXCOLOR& colour)
{
    const D3DXVECTOR3 size = boxMax - boxMin;
    pDebug->AddBox((boxMin + boxMax) * 0.5f, size.x, size.y, size.z, colour);
}
}

COctreeManager::COctreeManager(Scene* pScene) : m_pScene(pScene), m_pRoot(std::make_unique<OctreeNode>())
{
}

COctreeManager::~COctreeManager() = default;

void COctreeManager::CollectStaticObjects()
{
    std::vector<GeomObject*> bones;
    for (const auto& entry : m_pScene->GetObjects())
    {
        if (entry.second->GetObjectType() != Object::OBJECT_GEOMETRY)
            continue;
        GeomObject* pObject = static_cast<GeomObject*>(entry.second);
        pObject->SetOctreeManager(this);
        // Any bone in any mesh keeps the object out of the tree; billboards are not scanned for
        // bones.
        bool bHasBones = false;
        if (!pObject->IsBillboard())
        {
            for (unsigned m = 0; m < pObject->GetMeshCount(); ++m)
            {
                const Mesh* pMesh = pObject->GetMesh(m);
                for (size_t b = 0; b < pMesh->GetBoneCount(); ++b)
                {
                    bHasBones = true;
                    // Bones are found by name in the scene and kept once each, however many meshes
                    // use them.
                    GeomObject* pBone = m_pScene->GetGeomObject(pMesh->GetBone(b).name);
                    if (pBone && std::find(bones.begin(), bones.end(), pBone) == bones.end())
                        bones.push_back(pBone);
                }
            }
        }
        // Only objects excluded before this call are skipped.
        if (bHasBones ||
            std::find(m_ExcludedObjects.begin(), m_ExcludedObjects.end(), pObject) != m_ExcludedObjects.end())
            continue;
        pObject->SetStatic(true);
        m_Entries.push_back(
            std::make_unique<OctreeEntry>(OctreeEntry{pObject, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0)}));
    }
    // Bones move: they (and everything below them) leave the tree again.
    for (GeomObject* pBone : bones)
        pBone->Invalidate();
    // Direct children of the scene root that are not static are invalidated as well.
    for (Object* pChild : m_pScene->GetRoot()->GetChildren())
    {
        if (!pChild->IsStatic())
            pChild->Invalidate();
    }
}

void COctreeManager::UpdateEntryBounds()
{
    for (auto& pEntry : m_Entries)
    {
        GeomObject* pObject = pEntry->pObject;
        if (pObject->GetMeshCount() == 0)
        {
            LogPrintf(&g_MainLog,
                      "Error while updating bounding points for static object %s, object doesn't contain meshes.\n",
                      pObject->GetName().c_str());
            // A meshless entry gets a zero box at the origin, which still widens the root box in
            // BuildTree to contain the origin.
            pEntry->boxMax = pEntry->boxMin = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            continue;
        }
        pEntry->boxMax = pObject->GetBoundingBoxMax(false);
        pEntry->boxMin = pObject->GetBoundingBoxMin(false);
    }
}

void COctreeManager::BuildTree(int type, int depth)
{
    D3DXVECTOR3 boxMax(-kFloatMax, -kFloatMax, -kFloatMax);
    D3DXVECTOR3 boxMin(kFloatMax, kFloatMax, kFloatMax);
    std::vector<OctreeEntry*> entries;
    for (auto& pEntry : m_Entries)
    {
        entries.push_back(pEntry.get());
        D3DXVec3Maximize(&boxMax, &boxMax, &pEntry->boxMax);
        D3DXVec3Minimize(&boxMin, &boxMin, &pEntry->boxMin);
    }
    // The new root frees the old tree, and bRoot makes it take every entry without the containment
    // test.
    m_pRoot = std::make_unique<OctreeNode>();
    m_pRoot->Build(boxMin, boxMax, entries, type, depth, true);
}

void COctreeManager::Build(int type, int depth)
{
    UpdateEntryBounds();
    BuildTree(type, depth);
}

void COctreeManager::CollectAndBuild(int type, int depth)
{
    CollectStaticObjects();
    Build(type, depth);
}

void COctreeManager::RemoveObject(GeomObject* pObject)
{
    auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [pObject](const std::unique_ptr<OctreeEntry>& pEntry) {
        return pEntry->pObject == pObject;
    });
    if (it == m_Entries.end())
        return;
    // The tree is searched before erase frees the entry, and the flag is cleared so the object is
    // not left culled.
    m_pRoot->RemoveEntry(it->get());
    m_Entries.erase(it);
    pObject->SetCulledByOctree(false);
}

void COctreeManager::RemoveObject(Object* pObject)
{
    // Objects that are not GeomObjects are ignored.
    if (GeomObject* pGeometry = dynamic_cast<GeomObject*>(pObject))
        RemoveObject(pGeometry);
}

void COctreeManager::AddExcludedStaticObject(GeomObject* pObject)
{
    m_ExcludedObjects.push_back(pObject);
}

void COctreeManager::AddExcludedStaticObject(const std::string& name)
{
    GeomObject* pObject = m_pScene->GetGeomObject(name);
    if (!pObject)
    {
        LogPrintf(&g_MainLog, "Error at function COctreeManager::AddExcludedStaticObject no object with name %s\n",
                  name.c_str());
        return;
    }
    AddExcludedStaticObject(pObject);
}

void COctreeManager::Update()
{
    if (m_Entries.empty() || !m_bEnabled)
        return;
    // Entries of a partly visible node that fit no child are never touched by the test, so the
    // reset leaves them visible.
    ResetCulled();
    m_pRoot->TestVisibility(GetFrustumPlanes());
}

void COctreeManager::SetEnabled(bool bEnabled)
{
    // Turning culling off clears the flags, so objects culled by the last Update draw again.
    if (m_bEnabled && !bEnabled)
        ResetCulled();
    m_bEnabled = bEnabled;
}

void COctreeManager::ResetCulled()
{
    for (auto& pEntry : m_Entries)
        pEntry->pObject->SetCulledByOctree(false);
}

int COctreeManager::GetCulledCount() const
{
    return static_cast<int>(
        std::count_if(m_Entries.begin(), m_Entries.end(),
                      [](const std::unique_ptr<OctreeEntry>& p) { return p->pObject->IsCulledByOctree(); }));
}

// Sets the per-mesh culling flag on every mesh of every static entry.
void COctreeManager::SetStaticFrustumTests(bool bEnabled)
{
    for (auto& pEntry : m_Entries)
    {
        for (unsigned m = 0; m < pEntry->pObject->GetMeshCount(); ++m)
            pEntry->pObject->GetMesh(m)->SetCullingEnabled(bEnabled);
    }
}

void COctreeManager::DrawDebug()
{
    CDebugInfo* pDebug = GetDebugInfo();
    const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
    char text[64];
    snprintf(text, sizeof(text), "Total object count: %zu", m_Entries.size());
    pDebug->AddText(200, 100, text, white, 0.0f, false);
    snprintf(text, sizeof(text), "Cctree occluded count: %d", GetCulledCount());
    pDebug->AddText(200, 120, text, white, 0.0f, false);
    m_pRoot->ForEachNode([pDebug](const OctreeNode& node) {
        // Only leaf nodes without entries are drawn, in red; every entry's own box is drawn in
        // white.
        if (node.GetChildren().empty() && node.GetEntries().empty())
            AddBoxEdges(pDebug, node.GetBoxMin(), node.GetBoxMax(), D3DXCOLOR(1.0f, 0.0f, 0.0f, 1.0f));
    });
    for (auto& pEntry : m_Entries)
        AddBoxEdges(pDebug, pEntry->boxMin, pEntry->boxMax, white);
}

void COctreeManager::LogStaticObjects() const
{
    const char* const line = "==================================================\n";
    LogPrintf(&g_MainLog, "%s", line);
    LogPrintf(&g_MainLog, "= Scene static objects (%d)\n", static_cast<int>(m_Entries.size()));
    // Numbering starts at 1, padded to four characters.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        LogPrintf(&g_MainLog, "(% 4i) Static object: \"%s\"\n", static_cast<int>(i + 1),
                  m_Entries[i]->pObject->GetName().c_str());
    LogPrintf(&g_MainLog, "%s", line);
}
