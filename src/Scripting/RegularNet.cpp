/*
 * Holds a grid of optional nodes in m_Rows[row][column]; each node sits at the origin plus column
 * and row times the cell sizes, at its given height. Callers set up the grid, add nodes, then call
 * BuildLinks to create neighbour links and their costs. FillNodeList caches a flat list of nodes
 * once, for random picks and scans. Named collections hold pointers to nodes, and RemoveNode takes
 * a node out of the list, every collection and its neighbours' links before deleting it.
 */
#include "Scripting/RegularNet.h"

#include "Scripting/NodeCollection.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The minimum and maximum heights start at opposite extremes, so the first AddNode sets both.
constexpr float kFloatMax = 3.4028235e38f;
// A node with all eight links costs 1 to step onto.
constexpr float kFullLinkCost = 9.0f;
}

RegularNet::RegularNet() : m_fMinHeight(kFloatMax), m_fMaxHeight(-kFloatMax)
{
}

RegularNet::~RegularNet() = default;

void RegularNet::Clear()
{
    m_Collections.clear();
    m_NodeList.clear();
    m_bNodeListBuilt = false;
    m_CurrentWave.clear();
    m_NextWave.clear();
    m_bFound = false;
    m_Rows.clear();
    m_fWidth = m_fHeight = m_fCellSizeX = m_fCellSizeY = m_fOriginX = m_fOriginY = 0.0f;
    m_nCellsX = m_nCellsY = 0;
    m_fMinHeight = kFloatMax;
    m_fMaxHeight = -kFloatMax;
}

void RegularNet::SetupGrid(float originX, float originY, float width, float height, int columns, int rows)
{
    Clear();
    m_fOriginX = originX;
    m_fOriginY = originY;
    m_fWidth = width;
    m_fHeight = height;
    m_nCellsX = columns - 1;
    m_nCellsY = rows - 1;
    // Counts are checked before dividing: a grid without two columns and two
    // rows has no cells and keeps the cell sizes at 0.
    if (m_nCellsX < 1 || m_nCellsY < 1 || m_nCellsX > kMaxCells || m_nCellsY > kMaxCells)
        return;
    // Counts are nodes, and cells lie between them: width 100 over 5 columns gives 4 cells of 25.
    m_fCellSizeX = width / m_nCellsX;
    m_fCellSizeY = height / m_nCellsY;
    // Filled only for a valid grid, so queries that first check for empty m_Rows never divide by a
    // zero cell size.
    m_Rows.resize(rows);
    for (auto& row : m_Rows)
        row.resize(columns);
}

bool RegularNet::AddNode(int row, int column, float height)
{
    if (row < 0 || row >= static_cast<int>(m_Rows.size()) || column < 0 ||
        column >= static_cast<int>(m_Rows[row].size()))
        return false;
    // Replacing a node first clears the old one from lists, collections and neighbours. New links
    // appear only when BuildLinks runs again.
    RemoveNode(row, column);
    m_Rows[row][column] = std::make_unique<NetNode>(
        D3DXVECTOR3(m_fOriginX + column * m_fCellSizeX, m_fOriginY + row * m_fCellSizeY, height));
    // Heights only widen the range; RemoveNode does not shrink it.
    m_fMinHeight = std::min(m_fMinHeight, height);
    m_fMaxHeight = std::max(m_fMaxHeight, height);
    return true;
}

void RegularNet::RemoveNode(int row, int column)
{
    NetNode* pNode = GetNode(row, column);
    if (!pNode)
        return;
    // Nothing may list or link a deleted node. Links are symmetric, so its
    // own links name every node that links to it.
    m_NodeList.erase(std::remove(m_NodeList.begin(), m_NodeList.end(), pNode), m_NodeList.end());
    for (auto& pCollection : m_Collections)
        pCollection->RemoveNode(pNode);
    for (const NetLink& link : pNode->m_Links)
    {
        std::vector<NetLink>& back = link.node->m_Links;
        back.erase(std::remove_if(back.begin(), back.end(), [pNode](const NetLink& l) { return l.node == pNode; }),
                   back.end());
    }
    m_Rows[row][column].reset();
}

NetNode* RegularNet::GetNode(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(m_Rows.size()) || column < 0 ||
        column >= static_cast<int>(m_Rows[row].size()))
        return nullptr;
    return m_Rows[row][column].get();
}

void RegularNet::BuildLinks()
{
    const int rows = static_cast<int>(m_Rows.size());
    for (int r = 0; r < rows; ++r)
    {
        const int columns = static_cast<int>(m_Rows[r].size());
        for (int c = 0; c < columns; ++c)
        {
            NetNode* pNode = GetNode(r, c);
            if (!pNode)
                continue;
            // Cleared first so that running BuildLinks again does not duplicate links.
            pNode->m_Links.clear();
            auto link = [pNode](NetNode* pOther) {
                if (pOther)
                {
                    const D3DXVECTOR3 offset = pOther->m_Position - pNode->m_Position;
                    pNode->m_Links.push_back({D3DXVec3Length(&offset), pOther});
                }
            };
            NetNode* pUp = GetNode(r - 1, c);
            NetNode* pRight = GetNode(r, c + 1);
            NetNode* pDown = GetNode(r + 1, c);
            NetNode* pLeft = GetNode(r, c - 1);
            link(pUp);
            link(pRight);
            link(pDown);
            link(pLeft);
            // A diagonal only where both sides beside it exist, so that no
            // path cuts the corner of a hole.
            if (pUp)
            {
                if (pLeft)
                    link(GetNode(r - 1, c - 1));
                if (pRight)
                    link(GetNode(r - 1, c + 1));
            }
            if (pDown)
            {
                if (pLeft)
                    link(GetNode(r + 1, c - 1));
                if (pRight)
                    link(GetNode(r + 1, c + 1));
            }
        }
    }
    // A second pass is needed because a node's link count is final only after its own pass above
    // has run.
    for (auto& row : m_Rows)
    {
        for (auto& pNode : row)
        {
            if (!pNode)
                continue;
            for (NetLink& link : pNode->m_Links)
                link.cost = kFullLinkCost - static_cast<float>(link.node->GetLinkCount());
        }
    }
}

void RegularNet::FillNodeList()
{
    // Built only once, row by row. AddNode does not extend the list after that, but RemoveNode
    // erases from it.
    if (m_bNodeListBuilt)
        return;
    for (auto& row : m_Rows)
    {
        for (auto& pNode : row)
        {
            if (pNode)
                m_NodeList.push_back(pNode.get());
        }
    }
    m_bNodeListBuilt = true;
}

void RegularNet::ResetNodeUse()
{
    FillNodeList();
    for (NetNode* pNode : m_NodeList)
        pNode->m_fUseCounter = 0.0f;
}

NetNode* RegularNet::GetRandomNode()
{
    FillNodeList();
    if (m_NodeList.empty())
        return nullptr;
    return m_NodeList[static_cast<size_t>(rand()) % m_NodeList.size()];
}

NodeCollection* RegularNet::FindCollection(const std::string& name) const
{
    for (const auto& pCollection : m_Collections)
    {
        if (pCollection->GetName() == name)
            return pCollection.get();
    }
    return nullptr;
}

NodeCollection* RegularNet::CreateCollection(const std::string& name)
{
    // Creates a collection without checking for names already in use; FindCollection returns the
    // first collection with a matching name.
    m_Collections.push_back(std::make_unique<NodeCollection>(this, name));
    return m_Collections.back().get();
}

NodeCollection* RegularNet::FindOrCreateCollection(const std::string& name)
{
    NodeCollection* pCollection = FindCollection(name);
    return pCollection ? pCollection : CreateCollection(name);
}

void RegularNet::AddNodeToCollection(const std::string& name, NetNode* pNode)
{
    FindOrCreateCollection(name)->AddNode(pNode);
}

void RegularNet::AddNodesToCollectionByPosition(float fRadius, const std::string& name, const D3DXVECTOR3& point)
{
    NodeCollection* pCollection = FindOrCreateCollection(name);
    // Scans m_NodeList as it stands, using 3D distance (height included), with the radius
    // inclusive.
    for (NetNode* pNode : m_NodeList)
    {
        const D3DXVECTOR3 offset = pNode->m_Position - point;
        if (D3DXVec3Length(&offset) <= fRadius)
            pCollection->AddNode(pNode);
    }
}

void RegularNet::AddNodesToCollection(const std::string& name, GeomObject*)
{
    FindOrCreateCollection(name);
    LogPrintf(&g_MainLog, "NodeCollection::AddNodes(GeomObject* _pAreaBoundingBox) not implemented. \n");
}

NetNode* RegularNet::GetRandomCollectionNode(const std::string& name) const
{
    NodeCollection* pCollection = FindCollection(name);
    // Returns null when the name is unknown or the collection is empty.
    if (!pCollection || pCollection->GetNodes().empty())
        return nullptr;
    return pCollection->GetNodes()[static_cast<size_t>(rand()) % pCollection->GetNodes().size()];
}
