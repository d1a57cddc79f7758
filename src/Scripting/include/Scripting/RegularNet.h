#pragma once
// The navigation graph of a walkable surface: a rectangular grid in the
// horizontal x-y plane (z up) with at most one node per grid point, each
// node linked to the grid neighbours that exist. It answers where the
// walkable ground is, how high it is, which node lies near a point, finds
// paths with the fewest links between nodes, and keeps named node
// collections for scripts.
//
//   RegularNet net;
//   net.SetupGrid(0, 0, 100, 100, 11, 11);    // 10 x 10 cells of 10 x 10
//   net.AddNode(0, 0, 2.5f); ...              // where the ground is
//   net.BuildLinks();
//   net.ResetNodeUse();                       // lists the nodes
//   std::vector<NetNode*> path;
//   net.FindPath(net.GetNode(0, 0), net.GetNode(9, 9), path, true);
//
// The node of row r and column c stands at (origin x + c * cell size x,
// origin y + r * cell size y); a point belongs to the cell whose indices are
// its grid coordinates truncated toward zero. Out-of-grid indices, empty
// grids and points far outside answer with nothing (null or false); only
// AddNodesToCollection and AllNodeReachable log. A search leaves its wave
// numbers in the nodes, so a net serves one search at a time. Main thread
// only.

#include "Scripting/NetNode.h"

#include <d3dx9math.h>

#include <memory>
#include <string>
#include <vector>

class CDebugInfo;
class GeomObject;
class NodeCollection;

class RegularNet
{
public:
    // The largest cell count along an axis that a grid may have.
    static constexpr int kMaxCells = 1024;

    RegularNet();
    ~RegularNet();
    RegularNet(const RegularNet&) = delete;
    RegularNet& operator=(const RegularNet&) = delete;

    // Drops every node and collection first. With fewer than two columns or
    // rows (or more than kMaxCells + 1) the grid stays empty and the cell
    // sizes 0.
    void SetupGrid(float originX, float originY, float width, float height, int columns, int rows);
    // Back to the constructed state: no grid, nodes or collections.
    void Clear();
    // Replaces what stood there (removed as RemoveNode does); widens the
    // height range. False, adding nothing, outside the grid.
    bool AddNode(int row, int column, float height);
    // Leaves the node list, the collections and its neighbours' links too;
    // the costs of the links left change only when the links are built
    // again after all removals.
    void RemoveNode(int row, int column);
    NetNode* GetNode(int row, int column) const;

    float GetOriginX() const { return m_fOriginX; }
    float GetOriginY() const { return m_fOriginY; }
    float GetCellSizeX() const { return m_fCellSizeX; }
    float GetCellSizeY() const { return m_fCellSizeY; }
    int GetCellsX() const { return m_nCellsX; }
    int GetCellsY() const { return m_nCellsY; }
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }
    D3DXVECTOR2 GetFarCorner() const { return D3DXVECTOR2(m_fOriginX + m_fWidth, m_fOriginY + m_fHeight); }
    // FLT_MAX and -FLT_MAX while there is no node.
    float GetMinHeight() const { return m_fMinHeight; }
    float GetMaxHeight() const { return m_fMaxHeight; }
    // The node list: every node row by row, filled once by ResetNodeUse or
    // the first GetRandomNode; later grid changes do not reach it.
    const std::vector<NetNode*>& GetNodes() const { return m_NodeList; }
    size_t GetNodeCount() const { return m_NodeList.size(); }

    // Links every node to its neighbours (up, right, down, left, then the
    // diagonals whose two sides both exist), costed 9 - the neighbour's link
    // count so that paths keep to the open. Building again replaces them.
    void BuildLinks();
    // Fills the node list when needed and zeroes the use counters.
    void ResetNodeUse();

    NetNode* GetRandomNode();
    // A random node whose grid distance from the centre's cell lies in
    // [minimum, maximum]; the last row and column are never picked.
    NetNode* GetRandomNodeInRing(float fMinDistance, float fMaxDistance, const D3DXVECTOR3& centre) const;
    // All four corners of the point's cell exist.
    bool IsWalkable(const D3DXVECTOR3& point) const;
    // IsWalkable at each of count equal steps from `from`, ending at `to`.
    bool IsSegmentWalkable(const D3DXVECTOR3& from, const D3DXVECTOR3& to, int count) const;
    // The node of the point's cell, else the first met in growing square
    // rings around it (not always the nearest); far outside the grid the
    // nearest listed node.
    NetNode* FindNearestNode(const D3DXVECTOR3& point) const;
    // The corner of the point's cell that leads best towards the target (a
    // corner on the point at once), else FindNearestNode; null when the
    // point is at the target.
    NetNode* FindEntryNode(const D3DXVECTOR3& point, const NetNode* pTarget) const;
    // The node of the point's cell, else the first of its eight neighbours.
    NetNode* FindNodeNear(float x, float y) const;
    // The ground height at (x, y) on the triangles of its cell; false when a
    // corner of the cell is missing.
    bool GetHeightAt(float x, float y, D3DXVECTOR3* pOut) const;
    // On the ground when GetHeightAt succeeds; otherwise the point stays and
    // the answer is whether a node lies within a cell's width and height.
    bool ProjectOnSurface(float x, float y, D3DXVECTOR3* pPoint) const;
    // Links in white; with the switches, each node's wave number or use
    // counter as text at its screen position.
    void DrawDebug(CDebugInfo* pDebug, bool bShowSteps, bool bShowUseCounts) const;

    // Collections: the first of exactly that name.
    NodeCollection* FindCollection(const std::string& name) const;
    NodeCollection* CreateCollection(const std::string& name);
    size_t GetCollectionCount() const { return m_Collections.size(); }
    // These find the collection or create it, then add.
    void AddNodeToCollection(const std::string& name, NetNode* pNode);
    // Every listed node within the radius (3D) of the point, in list order.
    void AddNodesToCollectionByPosition(float fRadius, const std::string& name, const D3DXVECTOR3& point);
    // Adds nothing: an area object does not select nodes yet (logged).
    void AddNodesToCollection(const std::string& name, GeomObject* pArea);
    NetNode* GetRandomCollectionNode(const std::string& name) const;

    // Path search: a breadth-first wave over the links, so the path has the
    // fewest links; the costs choose among equally short ones. out runs
    // from start to target and must come in empty; it is unchanged on
    // failure. bSmooth drops nodes closer than 1.5 cells to the one before.
    bool FindPath(NetNode* pStart, NetNode* pTarget, std::vector<NetNode*>& out, bool bSmooth);
    // From the entry node of the point (FindEntryNode).
    bool FindPathFromPoint(const D3DXVECTOR3& point, NetNode* pTarget, std::vector<NetNode*>& out, bool bSmooth);
    // Whether a path leads from the first listed node to every other one;
    // a search per node, so quadratic in the node count.
    bool AllNodeReachable();
    static bool IsCloserThan(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float fDistance);

private:
    void FillNodeList();
    NodeCollection* FindOrCreateCollection(const std::string& name);
    // The cell of a point. Coordinates far outside the grid (or NaN) are
    // held at a far index before conversion, never converted as they are.
    void GetCell(float x, float y, int* pRow, int* pColumn) const;
    static int ToCellIndex(float fCoordinate);

    void ResetSteps();
    bool ExpandWave(int wave, const NetNode* pTarget);
    void TracePath(NetNode* pStart, NetNode* pTarget, std::vector<NetNode*>& out) const;
    void ThinPath(std::vector<NetNode*>& path) const;

    std::vector<std::vector<std::unique_ptr<NetNode>>> m_Rows;
    std::vector<NetNode*> m_NodeList;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fCellSizeY = 0.0f;
    float m_fCellSizeX = 0.0f;
    float m_fOriginX = 0.0f;
    float m_fOriginY = 0.0f;
    int m_nCellsY = 0;
    int m_nCellsX = 0;
    float m_fMinHeight;
    float m_fMaxHeight;
    std::vector<NetNode*> m_CurrentWave;
    std::vector<NetNode*> m_NextWave;
    bool m_bFound = false;
    bool m_bNodeListBuilt = false;
    std::vector<std::unique_ptr<NodeCollection>> m_Collections;
};
