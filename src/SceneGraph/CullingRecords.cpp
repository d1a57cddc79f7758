/*
 * Keeps per-mesh culling records for many objects in parallel arrays indexed by slot, with bounds,
 * positions and sort data packed four slots to a TBlock for SSE. AddObject and RemoveObject keep
 * the slots dense, while MarkMoved, MarkPartsChanged and foreign-node checks queue slots on the
 * dirty and part lists. Update copies the frustum planes, refreshes the queued slots and tests
 * four boxes at a time against every plane. Undecided boxes go to a corner-by-corner test, and
 * then every slot's sort key is computed. FindVisibility returns a stored answer only while
 * nothing it depended on has changed.
 */
#include "SceneGraph/CullingRecords.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/GeomObjectPart.h"
#include "Graphics/ISceneNode.h"
#include "Graphics/Mesh.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The bounding-box test decides a plane only when the box clears it by more
// than this share of the magnitudes involved: far more than the rounding of
// the corner-by-corner test, so that both give the same answer; anything
// closer is left to that test.
constexpr float kMargin = 1e-5f;
constexpr float kTiny = 1e-30f;

const D3DXMATRIX& IdentityMatrix()
{
    // Used as the world matrix of a record whose mesh has no owner node.
    static const D3DXMATRIX s_Identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return s_Identity;
}
}

void CullingRecords::AddObject(GeomObject* pObject)
{
    // An object keeps one set of records.
    if (pObject->m_pCullingRecords)
        pObject->m_pCullingRecords->RemoveObject(pObject);
    pObject->m_pCullingRecords = this;
    // Slots are appended in mesh order, so m_CullingSlots[i] is mesh i's slot; RemoveRecord relies
    // on this when it renumbers a moved record.
    pObject->m_CullingSlots.clear();
    for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
    {
        Mesh* pMesh = pObject->GetMesh(i);
        const uint32_t slot = static_cast<uint32_t>(m_Records.size());
        pObject->m_CullingSlots.push_back(slot);
        m_Records.push_back({pObject, i, pMesh, pMesh->GetOwner(), static_cast<GeomObjectPart*>(pObject->GetPart(i))});
        m_LocalCorners.push_back(pMesh->GetCullCorners());
        m_Worlds.emplace_back();
        m_Visible.push_back(0);
        m_Dirty.push_back(0);
        m_PartStale.push_back(0);
        m_SortEntries.push_back({0, m_Records.back().pPart});
        // For a foreign mesh, owned by a node other than the object, Update compares the node's
        // world matrix byte for byte with the stored copy and marks the slot dirty when they
        // differ.
        const bool bForeign = pMesh->GetOwner() != static_cast<const ISceneNode*>(pObject);
        m_Foreign.push_back(bForeign ? 1 : 0);
        if (bForeign)
            m_ForeignList.push_back(slot);
        // New slots start dirty and stale, so the next Update fills their block lanes.
        MarkDirty(slot);
        MarkPartStale(slot);
    }
    // One block per four slots, rounded up: 5 records need 2 blocks.
    m_Blocks.resize((m_Records.size() + 3) / 4);
}

void CullingRecords::RemoveObject(GeomObject* pObject)
{
    if (pObject->m_pCullingRecords != this)
        return;
    // Highest slot first, so that the records moved into the holes are
    // never the object's own.
    std::vector<uint32_t> slots = pObject->m_CullingSlots;
    std::sort(slots.rbegin(), slots.rend());
    for (uint32_t slot : slots)
        RemoveRecord(slot);
    pObject->m_pCullingRecords = nullptr;
    pObject->m_CullingSlots.clear();
    m_Blocks.resize((m_Records.size() + 3) / 4);
    // Slots moved: the lists are read again from the flags.
    m_DirtyList.clear();
    m_PartList.clear();
    m_ForeignList.clear();
    for (uint32_t i = 0; i < m_Records.size(); ++i)
    {
        if (m_Dirty[i])
            m_DirtyList.push_back(i);
        if (m_PartStale[i])
            m_PartList.push_back(i);
        if (m_Foreign[i])
            m_ForeignList.push_back(i);
    }
}

void CullingRecords::MarkMoved(const GeomObject* pObject)
{
    for (uint32_t slot : pObject->m_CullingSlots)
        MarkDirty(slot);
}

void CullingRecords::MarkPartsChanged(const GeomObject* pObject)
{
    for (uint32_t slot : pObject->m_CullingSlots)
        MarkPartStale(slot);
}

void CullingRecords::MarkPartStale(size_t i)
{
    // The flag keeps a slot from being queued twice; MarkDirty works the same way.
    if (m_PartStale[i])
        return;
    m_PartStale[i] = 1;
    m_PartList.push_back(static_cast<uint32_t>(i));
}

void CullingRecords::MarkDirty(size_t i)
{
    if (m_Dirty[i])
        return;
    m_Dirty[i] = 1;
    m_DirtyList.push_back(static_cast<uint32_t>(i));
}

void CullingRecords::RemoveRecord(size_t i)
{
    const size_t last = m_Records.size() - 1;
    // The last record fills the hole so slots stay dense; removing the last slot needs no move.
    if (i != last)
    {
        m_Records[i] = m_Records[last];
        m_LocalCorners[i] = m_LocalCorners[last];
        m_Worlds[i] = m_Worlds[last];
        m_Visible[i] = m_Visible[last];
        m_Dirty[i] = m_Dirty[last];
        m_PartStale[i] = m_PartStale[last];
        m_SortEntries[i] = m_SortEntries[last];
        m_Foreign[i] = m_Foreign[last];
        // Every member of a block is four 4-byte lanes.
        static_assert(sizeof(TBlock) % 16 == 0, "lanes of four");
        // Every TBlock member is an array of four 4-byte lanes, so copying lane last%4 of each
        // member moves one slot's block data. Example: i 1 and last 6 copy lane 2 of block 1 into
        // lane 1 of block 0.
        const auto* pFrom = reinterpret_cast<const uint32_t(*)[4]>(&m_Blocks[last / 4]);
        auto* pTo = reinterpret_cast<uint32_t(*)[4]>(&m_Blocks[i / 4]);
        for (size_t member = 0; member < sizeof(TBlock) / 16; ++member)
            pTo[member][i % 4] = pFrom[member][last % 4];
        const TRecord& moved = m_Records[i];
        // The moved record's object is given its new slot.
        moved.pObject->m_CullingSlots[moved.meshIndex] = static_cast<uint32_t>(i);
    }
    m_Records.pop_back();
    m_LocalCorners.pop_back();
    m_Worlds.pop_back();
    m_Visible.pop_back();
    m_Dirty.pop_back();
    m_PartStale.pop_back();
    m_SortEntries.pop_back();
    m_Foreign.pop_back();
}

const D3DXMATRIX& CullingRecords::NodeWorld(size_t i) const
{
    const ISceneNode* pNode = m_Records[i].pNode;
    return pNode ? pNode->GetNodeWorldMatrix() : IdentityMatrix();
}

void CullingRecords::Refresh(size_t i)
{
    m_Worlds[i] = NodeWorld(i);
    BoxCorners corners;
    // The eight transformed corners give an axis-aligned world box, and reach is the largest
    // coordinate magnitude the box touches, which scales the test margin. Example: x corners from
    // 2 to 6 give centre 4, half 2 and a reach of at least 6.
    TransformBoxCorners(m_LocalCorners[i], m_Worlds[i], &corners);
    const float* axes[3] = {corners.x, corners.y, corners.z};
    float centre[3], half[3], reach = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = *std::min_element(axes[axis], axes[axis] + 8);
        const float high = *std::max_element(axes[axis], axes[axis] + 8);
        centre[axis] = 0.5f * (low + high);
        half[axis] = 0.5f * (high - low);
        reach = std::max(reach, std::fabs(centre[axis]) + half[axis]);
    }
    // A NaN corner is never on the positive side of a plane, as in the
    // corner test: whether the box takes it in or not changes no answer (a
    // NaN bound leaves the box to the corner test).
    const TRecord& record = m_Records[i];
    TBlock& block = m_Blocks[i / 4];
    const size_t lane = i % 4;
    block.cx[lane] = centre[0];
    block.cy[lane] = centre[1];
    block.cz[lane] = centre[2];
    block.hx[lane] = half[0];
    block.hy[lane] = half[1];
    block.hz[lane] = half[2];
    block.reach[lane] = reach;
    const D3DXVECTOR3 position = record.pObject->GetWorldPosition();
    block.px[lane] = position.x;
    block.py[lane] = position.y;
    block.pz[lane] = position.z;
    // The object's position and a small per-mesh bias feed Key; with meshIndex 3 the bias is
    // 0.0003, setting meshes of one object slightly apart.
    block.bias[lane] = record.meshIndex * 0.0001f;
}

void CullingRecords::ReadPart(size_t i)
{
    // An opaque part takes its group at its first key.
    GeomObjectPart* pPart = m_Records[i].pPart;
    if (!pPart->IsTransparent() && !pPart->IsGroupAssigned())
        pPart->UpdateSortKey();
    TBlock& block = m_Blocks[i / 4];
    // Transparent parts set the float sign bit, which Key XORs into the distance so that their
    // keys come out negated.
    block.sign[i % 4] = pPart->IsTransparent() ? 0x80000000u : 0u;
    block.group[i % 4] = pPart->m_nSortGroup;
}

bool CullingRecords::TestCorners(size_t i) const
{
    BoxCorners corners;
    TransformBoxCorners(m_LocalCorners[i], m_Worlds[i], &corners);
    bool bVisible = true;
    // A box is visible only if every plane has at least one corner on its positive side; the loop
    // stops at the first plane that fails.
    for (int plane = 0; plane < FRUSTUM_PLANES && bVisible; ++plane)
        bVisible = AnyCornerPositive(m_Planes[plane], corners);
    return bVisible;
}

size_t CullingRecords::Update()
{
    std::copy(GetFrustumPlanes(), GetFrustumPlanes() + FRUSTUM_PLANES, m_Planes);
    // Foreign slots whose node matrix changed since their last refresh join the dirty list before
    // it is processed.
    for (uint32_t i : m_ForeignList)
    {
        if (!SameBytes<sizeof(D3DXMATRIX)>(&NodeWorld(i), &m_Worlds[i]))
            MarkDirty(i);
    }
    for (uint32_t i : m_DirtyList)
    {
        Refresh(i);
        // Clearing each flag as its slot is refreshed lets MarkDirty queue the slot again later.
        m_Dirty[i] = 0;
    }
    m_DirtyList.clear();
    for (uint32_t i : m_PartList)
    {
        ReadPart(i);
        m_PartStale[i] = 0;
    }
    m_PartList.clear();
    const size_t count = m_Records.size();

    struct TPlane
    {
        __m128 a, b, c, d, absA, absB, absC, marginScale, marginBase;
    } planes[FRUSTUM_PLANES];
    for (int p = 0; p < FRUSTUM_PLANES; ++p)
    {
        const D3DXPLANE& plane = m_Planes[p];
        planes[p] = {_mm_set1_ps(plane.a),
                     _mm_set1_ps(plane.b),
                     _mm_set1_ps(plane.c),
                     _mm_set1_ps(plane.d),
                     _mm_set1_ps(std::fabs(plane.a)),
                     _mm_set1_ps(std::fabs(plane.b)),
                     _mm_set1_ps(std::fabs(plane.c)),
                     _mm_set1_ps(kMargin * (std::fabs(plane.a) + std::fabs(plane.b) + std::fabs(plane.c))),
                     _mm_set1_ps(kMargin * std::fabs(plane.d) + kTiny)};
    }
    size_t visible = 0;
    for (size_t first = 0; first < count; first += 4)
    {
        const TBlock& block = m_Blocks[first / 4];
        const __m128 cx = _mm_load_ps(block.cx), cy = _mm_load_ps(block.cy), cz = _mm_load_ps(block.cz);
        const __m128 hx = _mm_load_ps(block.hx), hy = _mm_load_ps(block.hy), hz = _mm_load_ps(block.hz);
        const __m128 reach = _mm_load_ps(block.reach);
        // Lanes whose box lies wholly inside every plane, and lanes whose box
        // lies wholly outside one.
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        __m128 outside = _mm_setzero_ps();
        for (const TPlane& p : planes)
        {
            // centre is the signed plane distance of each box centre, and extent is how far the
            // box reaches across the plane: |a|hx + |b|hy + |c|hz.
            const __m128 centre =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p.a, cx), _mm_mul_ps(p.b, cy)), _mm_mul_ps(p.c, cz)), p.d);
            const __m128 extent =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.absA, hx), _mm_mul_ps(p.absB, hy)), _mm_mul_ps(p.absC, hz));
            // The margin grows with the box's reach and the plane's terms, and kTiny keeps it
            // above 0. Example: plane (0,0,1,-10) and a box with centre z 20, half 1 and reach 21
            // give distance 10, extent 1 and a margin of about 0.0003. Since 10 - 1 > margin, the
            // lane stays inside for this plane.
            const __m128 margin = _mm_add_ps(_mm_mul_ps(p.marginScale, reach), p.marginBase);
            // Comparisons with NaN are false, so a lane holding NaN is neither inside nor outside
            // and goes to TestCorners.
            inside = _mm_and_ps(inside, _mm_cmpgt_ps(_mm_sub_ps(centre, extent), margin));
            outside =
                _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(centre, extent), _mm_sub_ps(_mm_setzero_ps(), margin)));
        }
        const int insideMask = _mm_movemask_ps(inside), outsideMask = _mm_movemask_ps(outside);
        // The last block may be partly filled; lanes past count are skipped.
        const size_t lanes = std::min<size_t>(4, count - first);
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            bool bVisible;
            if (outsideMask & (1 << lane))
                bVisible = false;
            else if (insideMask & (1 << lane))
                bVisible = true;
            else
                bVisible = TestCorners(first + lane);
            m_Visible[first + lane] = bVisible ? 1 : 0;
            visible += bVisible ? 1 : 0;
        }
    }
    Key();
    return visible;
}

void CullingRecords::Key()
{
    // As RenderQueue::ComputeSortKey, four at a time: the same operations in
    // the same order.
    Camera* pCamera = GetCurrentCamera();
    // With no current camera, distances are measured from the origin.
    const D3DXVECTOR3 eye = pCamera ? pCamera->GetWorldPosition() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const __m128 ex = _mm_set1_ps(eye.x), ey = _mm_set1_ps(eye.y), ez = _mm_set1_ps(eye.z);
    const size_t count = m_Records.size();
    // Keys are computed for every slot, visible or not.
    for (size_t first = 0; first < count; first += 4)
    {
        const TBlock& block = m_Blocks[first / 4];
        const __m128 dx = _mm_sub_ps(_mm_load_ps(block.px), ex);
        const __m128 dy = _mm_sub_ps(_mm_load_ps(block.py), ey);
        const __m128 dz = _mm_sub_ps(_mm_load_ps(block.pz), ez);
        __m128 distance =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
        // NaN distances become 0: the unordered compare gives all-ones in those lanes, and andnot
        // clears them.
        distance = _mm_andnot_ps(_mm_cmpunord_ps(distance, distance), distance);
        const __m128 key = _mm_xor_ps(_mm_add_ps(distance, _mm_load_ps(block.bias)),
                                      _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(block.sign))));
        alignas(16) float keys[4];
        _mm_store_ps(keys, key);
        const size_t lanes = std::min<size_t>(4, count - first);
        for (size_t lane = 0; lane < lanes; ++lane)
            m_SortEntries[first + lane].Key = RenderQueue::PackSortKey(block.group[lane], keys[lane]);
    }
}

bool CullingRecords::FindVisibility(const GeomObject* pObject, unsigned meshIndex, bool* pVisible) const
{
    // Returns false, leaving *pVisible untouched, when the stored answer may no longer hold. That
    // is the case when the object is not in these records, the index is out of range, the mesh or
    // its owner changed, a refresh is pending, or the planes or node matrix differ from those the
    // last Update used.
    if (pObject->m_pCullingRecords != this || meshIndex >= pObject->m_CullingSlots.size() ||
        meshIndex >= pObject->GetMeshCount())
        return false;
    const size_t i = pObject->m_CullingSlots[meshIndex];
    const TRecord& record = m_Records[i];
    const Mesh* pMesh = pObject->GetMesh(meshIndex);
    if (record.pMesh != pMesh || record.pNode != pMesh->GetOwner() || m_Dirty[i] ||
        !SameBytes<sizeof(m_Planes)>(GetFrustumPlanes(), m_Planes) ||
        !SameBytes<sizeof(D3DXMATRIX)>(&NodeWorld(i), &m_Worlds[i]))
        return false;
    *pVisible = m_Visible[i] != 0;
    return true;
}
