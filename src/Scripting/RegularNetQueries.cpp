// The geometric questions of the unit code: cells of points, nearby nodes,
// walkable ground and its height.
#include "Scripting/RegularNet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// Cell coordinates beyond this are held here before conversion: far outside
// every grid (kMaxCells), exact in a float, and safe to add a grid's width
// to in an int.
constexpr int kFarCell = 1 << 24;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 offset = a - b;
    return D3DXVec3Length(&offset);
}

// How many cells an index lies outside [0, cells).
int64_t Excess(int index, int cells)
{
    // With 10 cells, index -3 gives 3 and index 12 gives 3.
    if (index < 0)
        return -static_cast<int64_t>(index);
    return index >= cells ? static_cast<int64_t>(index) - cells + 1 : 0;
}
}

int RegularNet::ToCellIndex(float fCoordinate)
{
    // The negated test also catches NaN.
    if (!(fCoordinate > -static_cast<float>(kFarCell)))
        return -kFarCell;
    if (fCoordinate > static_cast<float>(kFarCell))
        return kFarCell;
    // Conversion truncates toward zero, so -0.5 gives cell 0, as 0.5 does.
    return static_cast<int>(fCoordinate);
}

// The row comes from y and the column from x; an infinite or NaN quotient is clamped by
// ToCellIndex.
void RegularNet::GetCell(float x, float y, int* pRow, int* pColumn) const
{
    *pRow = ToCellIndex((y - m_fOriginY) / m_fCellSizeY);
    *pColumn = ToCellIndex((x - m_fOriginX) / m_fCellSizeX);
}

NetNode* RegularNet::GetRandomNodeInRing(float fMinDistance, float fMaxDistance, const D3DXVECTOR3& centre) const
{
    if (m_Rows.empty())
        return nullptr;
    int r0, c0;
    GetCell(centre.x, centre.y, &r0, &c0);
    // The window never holds the last column or row.
    const int firstColumn = std::max(0, ToCellIndex(c0 - fMaxDistance / m_fCellSizeX));
    const int lastColumn = std::min(ToCellIndex(c0 + fMaxDistance / m_fCellSizeX), m_nCellsX - 1);
    const int firstRow = std::max(0, ToCellIndex(r0 - fMaxDistance / m_fCellSizeY));
    const int lastRow = std::min(ToCellIndex(r0 + fMaxDistance / m_fCellSizeY), m_nCellsY - 1);
    std::vector<NetNode*> candidates;
    for (int c = firstColumn; c <= lastColumn; ++c)
    {
        for (int r = firstRow; r <= lastRow; ++r)
        {
            NetNode* pNode = GetNode(r, c);
            if (!pNode)
                continue;
            // Distance is measured between cell indices scaled by the cell sizes, not between node
            // positions. With 10-unit cells, min 15 and max 25, a node two cells straight away
            // (20) qualifies, while one diagonal cell (14.1) does not.
            const float dy = static_cast<float>(r0 - r) * m_fCellSizeY;
            const float dx = static_cast<float>(c0 - c) * m_fCellSizeX;
            const float distance = std::sqrt(dy * dy + dx * dx);
            if (distance >= fMinDistance && distance <= fMaxDistance)
                candidates.push_back(pNode);
        }
    }
    if (candidates.empty())
        return nullptr;
    return candidates[static_cast<size_t>(rand()) % candidates.size()];
}

bool RegularNet::IsWalkable(const D3DXVECTOR3& point) const
{
    if (m_Rows.empty())
        return false;
    int r, c;
    GetCell(point.x, point.y, &r, &c);
    // A point is walkable only when all four corner nodes of its cell exist.
    return GetNode(r, c) && GetNode(r, c + 1) && GetNode(r + 1, c + 1) && GetNode(r + 1, c);
}

bool RegularNet::IsSegmentWalkable(const D3DXVECTOR3& from, const D3DXVECTOR3& to, int count) const
{
    // Checks count points at i / count along the line, ending exactly at to; from itself is not
    // checked, and a count of zero or less gives true.
    for (int i = 1; i <= count; ++i)
    {
        const D3DXVECTOR3 point = i == count ? to : from + (to - from) * (static_cast<float>(i) / count);
        if (!IsWalkable(point))
            return false;
    }
    return true;
}

NetNode* RegularNet::FindNearestNode(const D3DXVECTOR3& point) const
{
    if (m_Rows.empty())
        return nullptr;
    int r, c;
    GetCell(point.x, point.y, &r, &c);
    // So far out that the rings would visit more cells than there are nodes:
    // the nearest of all instead.
    const int64_t outside = std::max(Excess(r, m_nCellsY), Excess(c, m_nCellsX));
    // With an empty node list this branch returns null.
    if (outside > 0 && outside * outside >= static_cast<int64_t>(m_NodeList.size()))
    {
        NetNode* pNearest = nullptr;
        float nearest = 0.0f;
        for (NetNode* pNode : m_NodeList)
        {
            const float distance = Distance(pNode->m_Position, point);
            if (!pNearest || distance < nearest)
            {
                pNearest = pNode;
                nearest = distance;
            }
        }
        return pNearest;
    }
    if (NetNode* pNode = GetNode(r, c))
        return pNode;
    // Square rings grow by one cell index each time. The first node found in scan order (top row,
    // bottom row, then both sides) is returned, which is not necessarily the nearest by distance.
    const int rings = std::max(m_nCellsX, m_nCellsY) + 1;
    for (int ring = 1; ring <= rings; ++ring)
    {
        const int side = 2 * ring + 1;
        const int r1 = r - ring;
        const int c1 = c - ring;
        for (int m = 0; m < side; ++m)
        {
            if (NetNode* pNode = GetNode(r1, c1 + m))
                return pNode;
            if (NetNode* pNode = GetNode(r1 + side - 1, c1 + m))
                return pNode;
        }
        for (int m = 1; m < side - 1; ++m)
        {
            if (NetNode* pNode = GetNode(r1 + m, c1))
                return pNode;
            if (NetNode* pNode = GetNode(r1 + m, c1 + side - 1))
                return pNode;
        }
    }
    return nullptr;
}

NetNode* RegularNet::FindEntryNode(const D3DXVECTOR3& point, const NetNode* pTarget) const
{
    if (m_Rows.empty() || !pTarget)
        return nullptr;
    // A target lying on the point gives no direction, so null is returned.
    const D3DXVECTOR3 direction = pTarget->m_Position - point;
    const float directionLength = D3DXVec3Length(&direction);
    if (directionLength == 0.0f)
        return nullptr;
    int r, c;
    GetCell(point.x, point.y, &r, &c);
    NetNode* const corners[4] = {GetNode(r, c), GetNode(r, c + 1), GetNode(r + 1, c + 1), GetNode(r + 1, c)};
    NetNode* pBest = nullptr;
    float bestCosine = 0.0f;
    for (NetNode* pCorner : corners)
    {
        if (!pCorner)
            continue;
        const D3DXVECTOR3 toCorner = pCorner->m_Position - point;
        const float cornerLength = D3DXVec3Length(&toCorner);
        if (cornerLength == 0.0f)
            return pCorner;
        // The cosine of the angle between the way to the corner and the way to the target.
        const float cosine = D3DXVec3Dot(&toCorner, &direction) / (cornerLength * directionLength);
        // The later of equal corners wins; a corner behind never does.
        if (cosine >= 0.0f && (!pBest || cosine >= bestCosine))
        {
            pBest = pCorner;
            bestCosine = cosine;
        }
    }
    // When every existing corner lies behind the point, the nearest node is used instead.
    return pBest ? pBest : FindNearestNode(point);
}

NetNode* RegularNet::FindNodeNear(float x, float y) const
{
    if (m_Rows.empty())
        return nullptr;
    // Each entry is a {row, column} offset: the cell's own lower corner first, then the eight
    // slots around it in turn.
    static const int kOrder[9][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    int r, c;
    GetCell(x, y, &r, &c);
    for (const int* offset : kOrder)
    {
        if (NetNode* pNode = GetNode(r + offset[0], c + offset[1]))
            return pNode;
    }
    return nullptr;
}

bool RegularNet::GetHeightAt(float x, float y, D3DXVECTOR3* pOut) const
{
    if (m_Rows.empty())
        return false;
    int r, c;
    GetCell(x, y, &r, &c);
    const NetNode* pA = GetNode(r, c);
    const NetNode* pB = GetNode(r, c + 1);
    const NetNode* pC = GetNode(r + 1, c + 1);
    const NetNode* pD = GetNode(r + 1, c);
    if (!pA || !pB || !pC || !pD)
        return false;
    // The cell is split along its diagonal A-C; the point lies on the
    // triangle with D or with B.
    const D3DXVECTOR3& a = pA->m_Position;
    // Comparing the x and y offsets from A, scaled by cell shape, tells which side of the A-C
    // diagonal the point lies on. With square cells and A at (0,0), the point (2,7) uses D.
    const D3DXVECTOR3& third =
        std::fabs(a.x - x) < std::fabs(a.y - y) * (m_fCellSizeX / m_fCellSizeY) ? pD->m_Position : pB->m_Position;
    const D3DXVECTOR3 diagonal = pC->m_Position - a;
    const D3DXVECTOR3 side = third - a;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &diagonal, &side);
    // Solves normal · (P - third) = 0 for z. normal.z is the cross product's z, which is nonzero
    // whenever the cell sizes are nonzero.
    const float z = third.z - ((x - third.x) * normal.x + (y - third.y) * normal.y) / normal.z;
    *pOut = D3DXVECTOR3(x, y, z);
    return true;
}

bool RegularNet::ProjectOnSurface(float x, float y, D3DXVECTOR3* pPoint) const
{
    if (GetHeightAt(x, y, pPoint))
        return true;
    // Without a height, the result is true when a node lies within cellX + cellY of *pPoint as the
    // caller gave it; *pPoint keeps that value.
    const NetNode* pNearest = FindNearestNode(*pPoint);
    return pNearest && Distance(pNearest->m_Position, *pPoint) <= m_fCellSizeX + m_fCellSizeY;
}
