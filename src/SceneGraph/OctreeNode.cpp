/*
 * Each node keeps the entries that fit wholly inside its box, its eight corners and, while depth
 * remains, four or eight children over halves of the box. TestVisibility goes down only as far as
 * needed: a node outside a frustum plane culls all its entries, a node wholly inside shows them
 * all, and a node in between passes the test to its children.
 */
#include "SceneGraph/OctreeNode.h"

#include "SceneGraph/GeomObject.h"
#include "Render/GeometryHelpers.h"

#include <algorithm>

namespace
{
constexpr int kCorners = 8;

// Child boxes: which half of each axis child i takes (true = high).
struct ChildHalves
{
    bool x, y, z;
};
// A quadtree uses the first four rows, which cover all four x and y combinations; their z values
// are ignored.
const ChildHalves kOctreeChildren[8] = {{false, true, true},   {true, true, true},   {false, false, true},
                                        {true, false, true},   {false, true, false}, {true, true, false},
                                        {false, false, false}, {true, false, false}};

void CullEntries(const std::vector<OctreeEntry*>& entries, bool bCulled)
{
    for (OctreeEntry* pEntry : entries)
        pEntry->pObject->SetCulledByOctree(bCulled);
}
}

OctreeNode::OctreeNode() : m_BoxMax(0.0f, 0.0f, 0.0f), m_BoxMin(0.0f, 0.0f, 0.0f)
{
}

void OctreeNode::Build(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, const std::vector<OctreeEntry*>& entries,
                       int type, int depth, bool bRoot)
{
    m_BoxMin = boxMin;
    m_BoxMax = boxMax;
    m_Entries.clear();
    for (OctreeEntry* pEntry : entries)
    {
        // Bounds are inclusive, so an entry crossing a centre plane stays in this node only, while
        // a flat box lying exactly on a split plane fits children on both sides.
        const bool bInside = pEntry->boxMax.x <= boxMax.x && pEntry->boxMax.y <= boxMax.y &&
                             pEntry->boxMax.z <= boxMax.z && pEntry->boxMin.x >= boxMin.x &&
                             pEntry->boxMin.y >= boxMin.y && pEntry->boxMin.z >= boxMin.z;
        if (bRoot || bInside)
            m_Entries.push_back(pEntry);
    }
    const D3DXVECTOR3& a = boxMin;
    const D3DXVECTOR3& b = boxMax;
    m_Corners = {D3DXVECTOR3(a.x, a.y, a.z), D3DXVECTOR3(b.x, b.y, b.z), D3DXVECTOR3(a.x, a.y, b.z),
                 D3DXVECTOR3(a.x, b.y, b.z), D3DXVECTOR3(b.x, a.y, b.z), D3DXVECTOR3(b.x, a.y, a.z),
                 D3DXVECTOR3(b.x, b.y, a.z), D3DXVECTOR3(a.x, b.y, a.z)};
    m_Children.clear();
    if (depth == 0)
        return;
    // Any other type builds no children. Example: x from 0 to 10 gives centre 5, and a child on
    // the high x half spans 5 to 10.
    const int count = type == TREE_OCTREE ? 8 : type == TREE_QUADTREE ? 4 : 0;
    const D3DXVECTOR3 centre = (boxMin + boxMax) * 0.5f;
    for (int i = 0; i < count; ++i)
    {
        const ChildHalves& halves = kOctreeChildren[i];
        D3DXVECTOR3 childMin(halves.x ? centre.x : boxMin.x, halves.y ? centre.y : boxMin.y, boxMin.z);
        D3DXVECTOR3 childMax(halves.x ? boxMax.x : centre.x, halves.y ? boxMax.y : centre.y, boxMax.z);
        // The quadtree keeps the whole height.
        if (type == TREE_OCTREE)
        {
            childMin.z = halves.z ? centre.z : boxMin.z;
            childMax.z = halves.z ? boxMax.z : centre.z;
        }
        m_Children.push_back(std::make_unique<OctreeNode>());
        // Each child filters only this node's entries, so an entry held by a node is also held by
        // all its ancestors.
        m_Children.back()->Build(childMin, childMax, m_Entries, type, depth - 1, false);
    }
}

void OctreeNode::TestVisibility(const D3DXPLANE* pPlanes)
{
    // A node without entries is skipped with its whole subtree, since children hold only their
    // parent's entries.
    if (m_Entries.empty())
        return;
    m_bVisible = true;
    m_bFullyInside = false;
    int positive = 0;
    for (int p = 0; p < FRUSTUM_PLANES; ++p)
    {
        const int inFront =
            static_cast<int>(std::count_if(m_Corners.begin(), m_Corners.end(),
                                           [&](const D3DXVECTOR3& c) { return PlaneDotCoord(pPlanes[p], c) > 0.0f; }));
        if (inFront == 0)
        {
            m_bVisible = false;
            break;
        }
        positive += inFront;
    }
    // Full visibility needs all 8 corners in front of every plane, a count of 8 times
    // FRUSTUM_PLANES; the loop breaks early only for a node outside.
    m_bFullyInside = m_bVisible && positive == kCorners * FRUSTUM_PLANES;
    if (!m_bVisible || m_bFullyInside)
    {
        CullEntries(m_Entries, !m_bVisible);
        return;
    }
    for (auto& pChild : m_Children)
        pChild->TestVisibility(pPlanes);
}

void OctreeNode::RemoveEntry(const OctreeEntry* pEntry)
{
    auto it = std::find(m_Entries.begin(), m_Entries.end(), pEntry);
    if (it != m_Entries.end())
        m_Entries.erase(it);
    // Children are searched whatever their boxes.
    for (auto& pChild : m_Children)
        pChild->RemoveEntry(pEntry);
}

void OctreeNode::ForEachNode(const std::function<void(const OctreeNode&)>& fn) const
{
    // Visits the parent first, then the children in build order.
    fn(*this);
    for (const auto& pChild : m_Children)
        pChild->ForEachNode(fn);
}
