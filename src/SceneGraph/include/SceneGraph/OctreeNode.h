#pragma once
// One box of the octree of static objects: the entries whose boxes lie
// wholly inside it, and 0, 4 (quadtree: x and y split) or 8 children. An
// entry that straddles a split stays in the parent only. Corner order:
// (min x, min y, min z), (max x, max y, max z), (min x, min y, max z),
// (min x, max y, max z), (max x, min y, max z), (max x, min y, min z),
// (max x, max y, min z), (min x, max y, min z).

#include <d3dx9.h>

#include <functional>
#include <memory>
#include <vector>

class GeomObject;

// A static object with its world box as taken at the last bounds update.
struct OctreeEntry
{
    GeomObject* pObject;
    D3DXVECTOR3 boxMax;
    D3DXVECTOR3 boxMin;
};

class OctreeNode
{
public:
    enum ETreeType
    {
        TREE_OCTREE = 1,
        TREE_QUADTREE = 2,
    };

    OctreeNode();
    // Takes the given entries (the root takes all, a child those wholly
    // inside its box) and builds depth levels of children below.
    void Build(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, const std::vector<OctreeEntry*>& entries, int type,
               int depth, bool bRoot);
    // Culls the objects of a node outside a plane, un-culls those of a node
    // wholly inside, and descends only through partly visible nodes;
    // nodes without entries are skipped.
    void TestVisibility(const D3DXPLANE* pPlanes);
    // Takes the first occurrence out of this node and every node below.
    void RemoveEntry(const OctreeEntry* pEntry);
    // This node, then its subtrees in child order.
    void ForEachNode(const std::function<void(const OctreeNode&)>& fn) const;

    const std::vector<std::unique_ptr<OctreeNode>>& GetChildren() const { return m_Children; }
    const std::vector<OctreeEntry*>& GetEntries() const { return m_Entries; }
    const std::vector<D3DXVECTOR3>& GetCorners() const { return m_Corners; }
    const D3DXVECTOR3& GetBoxMax() const { return m_BoxMax; }
    const D3DXVECTOR3& GetBoxMin() const { return m_BoxMin; }
    bool IsVisible() const { return m_bVisible; }
    bool IsFullyInside() const { return m_bFullyInside; }

private:
    std::vector<std::unique_ptr<OctreeNode>> m_Children;
    std::vector<OctreeEntry*> m_Entries;
    std::vector<D3DXVECTOR3> m_Corners;
    D3DXVECTOR3 m_BoxMax;
    D3DXVECTOR3 m_BoxMin;
    bool m_bVisible = true;
    bool m_bFullyInside = false;
};
