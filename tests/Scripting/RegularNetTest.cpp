/*
 * Exercises RegularNet, a grid of optional nodes addressed by row and column, through small maps
 * drawn with DrawNet, where each string is a row and '#' marks a node and '.' a hole. The tests
 * follow the order the class relies on: set up the grid, add or remove nodes, build the links,
 * then query cells, heights, nearest and random nodes, entry corners, paths and named collections.
 * Places renders nodes as "row,column" text, so link orders, picks and paths compare as strings.
 * PlaceOf spells a missing node "none".
 */
#include "Scripting/RegularNet.h"

#include "Scripting/NodeCollection.h"
#include "TestSupport/LogCapture.h"

#include "NetMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

namespace
{
// Coordinates at the float limits and NaN, for points far outside any grid.
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string PlaceOf(const RegularNet& net, const NetNode* pNode)
{
    // Places takes a list of mutable pointers, hence the cast; a null node is spelled "none" so a
    // failed lookup compares like any other answer.
    return pNode ? Places(net, {const_cast<NetNode*>(pNode)}) : "none";
}

// The places a random pick gives over many draws.
template <typename Pick>
std::set<std::string> Picks(const RegularNet& net, Pick pick)
{
    // Reseeding with the same value makes each call draw the same sequence, so one test's picks do
    // not depend on draws made before it; 300 draws are expected to reach every place the pick can
    // give in these small grids.
    srand(7);
    std::set<std::string> places;
    for (int i = 0; i < 300; ++i)
        places.insert(PlaceOf(net, pick()));
    return places;
}

// The places of the links of a node, in link order.
std::string LinkPlaces(const RegularNet& net, const NetNode* pNode)
{
    // Links are read back through GetLink, so the string keeps the order in which BuildLinks
    // stored them.
    std::vector<NetNode*> linked;
    for (int i = 0; i < pNode->GetLinkCount(); ++i)
        linked.push_back(pNode->GetLink(i).node);
    return Places(net, linked);
}
}

TEST(RegularNet, GridWithoutTwoColumnsAndRowsIsEmptyAndAnswersNothing)
{
    // A grid needs at least two columns and two rows of nodes and no more than kMaxCells cells
    // across; kMaxCells + 2 columns is one cell past that. Every case fails, so setup leaves the
    // net empty and each later call acts on nothing.
    const struct
    {
        int columns, rows;
    } cases[] = {{1, 5}, {5, 1}, {0, 0}, {-3, 4}, {RegularNet::kMaxCells + 2, 3}};
    for (const auto& c : cases)
    {
        RegularNet net;
        net.SetupGrid(0, 0, 10, 10, c.columns, c.rows);
        net.AddNode(0, 0, 1.0f);
        net.BuildLinks();
        net.ResetNodeUse();
        EXPECT_EQ(net.GetCellSizeX(), 0.0f) << c.columns << "x" << c.rows;
        EXPECT_EQ(net.GetCellSizeY(), 0.0f) << c.columns << "x" << c.rows;
        EXPECT_EQ(net.GetNode(0, 0), nullptr);
        EXPECT_EQ(net.GetNodeCount(), 0u);
        // With no node added, the minimum height keeps its starting value, the largest float.
        EXPECT_EQ(net.GetMinHeight(), kFloatMax);
        const D3DXVECTOR3 point(0.5f, 0.5f, 0.0f);
        D3DXVECTOR3 out(7, 7, 7);
        EXPECT_EQ(net.FindNearestNode(point), nullptr);
        EXPECT_EQ(net.FindNodeNear(0.5f, 0.5f), nullptr);
        EXPECT_EQ(net.GetRandomNode(), nullptr);
        EXPECT_EQ(net.GetRandomNodeInRing(0, 100, point), nullptr);
        EXPECT_FALSE(net.IsWalkable(point));
        EXPECT_FALSE(net.GetHeightAt(0.5f, 0.5f, &out));
        EXPECT_FALSE(net.ProjectOnSurface(0.5f, 0.5f, &out));
        // The failed lookups leave the output vector untouched, so a caller can test the result
        // without its point changing.
        EXPECT_EQ(out, D3DXVECTOR3(7, 7, 7));
    }
    RegularNet net;
    // Origin (2, 3), size 10 by 6, 6 columns and 4 rows of nodes: 5 by 3 cells of 10 / 5 = 2 and 6
    // / 3 = 2, and the far corner is origin plus size, (12, 9).
    net.SetupGrid(2, 3, 10, 6, 6, 4);
    EXPECT_EQ(net.GetCellSizeX(), 2.0f);
    EXPECT_EQ(net.GetCellSizeY(), 2.0f);
    EXPECT_EQ(net.GetCellsX(), 5);
    EXPECT_EQ(net.GetCellsY(), 3);
    EXPECT_EQ(net.GetFarCorner(), D3DXVECTOR2(12, 9));
    // AddNode takes row, then column: row 3, column 5 sits at x = 2 + 5 * 2 = 12, y = 3 + 3 * 2 =
    // 9, with the given height as z.
    net.AddNode(3, 5, -1.5f);
    ASSERT_NE(net.GetNode(3, 5), nullptr);
    EXPECT_EQ(net.GetNode(3, 5)->m_Position, D3DXVECTOR3(12, 9, -1.5f));
    // Row 4 and column 6 are one past the last index, and -1 is below the first; none of them adds
    // a node.
    for (const auto& place : {std::make_pair(4, 0), std::make_pair(0, 6), std::make_pair(-1, 0)})
    {
        net.AddNode(place.first, place.second, 0);
        EXPECT_EQ(net.GetNode(place.first, place.second), nullptr);
    }
}

TEST(RegularNet, LinksReachTheNeighboursAndCostLessTowardsTheOpen)
{
    RegularNet net;
    DrawNet(net, {"####", "####", "####", "####"});
    // An inner node links to all eight neighbours, an edge node to five and a corner to three.
    EXPECT_EQ(net.GetNode(1, 1)->GetLinkCount(), 8);
    EXPECT_EQ(net.GetNode(0, 1)->GetLinkCount(), 5);
    EXPECT_EQ(net.GetNode(0, 0)->GetLinkCount(), 3);
    // Up, right, down, left, then the diagonals beside up and beside down.
    EXPECT_EQ(LinkPlaces(net, net.GetNode(1, 1)), "0,1 1,2 2,1 1,0 0,0 0,2 2,0 2,2");
    const NetNode* pCorner = net.GetNode(0, 0);
    EXPECT_EQ(LinkPlaces(net, pCorner), "0,1 1,0 1,1");
    // The costs fit nine minus the neighbour's own link count: (0, 1) and (1, 0) are edge nodes
    // with 5 links, 9 - 5 = 4, and (1, 1) is inner with 8, 9 - 8 = 1.
    EXPECT_EQ(pCorner->GetLink(0).cost, 4.0f);
    EXPECT_EQ(pCorner->GetLink(1).cost, 4.0f);
    EXPECT_EQ(pCorner->GetLink(2).cost, 1.0f);

    // Building again replaces the links.
    net.BuildLinks();
    // Order and costs are unchanged after rebuilding, so BuildLinks does not append to the old
    // links.
    EXPECT_EQ(LinkPlaces(net, net.GetNode(1, 1)), "0,1 1,2 2,1 1,0 0,0 0,2 2,0 2,2");
    EXPECT_EQ(net.GetNode(0, 0)->GetLink(2).cost, 1.0f);

    // Out of range: a zero cost and no node; writing is ignored.
    NetNode* pNode = net.GetNode(0, 0);
    EXPECT_EQ(pNode->GetLink(3).node, nullptr);
    EXPECT_EQ(pNode->GetLink(-1).cost, 0.0f);
    // Index 3 is past the corner's three links, so this write is dropped; index 0 is changed in
    // place.
    pNode->SetLinkCost(3, 99.0f);
    pNode->SetLinkCost(0, 2.5f);
    EXPECT_EQ(pNode->GetLink(0).cost, 2.5f);
}

TEST(RegularNet, AHoleBesideANodeTakesAwayTheDiagonalsPastIt)
{
    RegularNet net;
    DrawNet(net, {"###", "#.#", "###"});
    // The hole at (1, 1) lies beside (1, 2): no diagonal to (0, 1) or (2, 1).
    EXPECT_EQ(LinkPlaces(net, net.GetNode(1, 2)), "0,2 2,2");
    // (0, 0) loses its diagonal because the diagonal's target, (1, 1), is the hole itself.
    EXPECT_EQ(LinkPlaces(net, net.GetNode(0, 0)), "0,1 1,0");
    // (0, 2) keeps only two links, to (0, 1) and (1, 2), since its diagonal is the hole: 9 - 2 =
    // 7.
    EXPECT_EQ(net.GetNode(1, 2)->GetLink(0).cost, 9.0f - 2.0f);
}

TEST(RegularNet, HeightsWidenTheRangeAndANewNodeReplacesTheOld)
{
    RegularNet net;
    // Heights r * 2 - c give (0,0) 0, (0,1) -1, (1,0) 2 and (1,1) 1, hence the range -1 to 2.
    DrawNet(net, {"##", "##"}, 1.0f, [](int r, int c) { return r * 2.0f - c; });
    EXPECT_EQ(net.GetMinHeight(), -1.0f);
    EXPECT_EQ(net.GetMaxHeight(), 2.0f);
    net.AddNodeToCollection("Gate", net.GetNode(0, 0));
    // Replacing the node at (0, 0) widens the maximum to 5; the old node also leaves Gate, as
    // checked at the end.
    net.AddNode(0, 0, 5.0f);
    EXPECT_EQ(net.GetNode(0, 0)->m_Position.z, 5.0f);
    EXPECT_EQ(net.GetMaxHeight(), 5.0f);
    // Nothing lists or links the node replaced.
    std::set<const NetNode*> live;
    // Cells count the gaps between nodes, so running to GetCellsY and GetCellsX inclusive covers
    // every node row and column.
    for (int r = 0; r <= net.GetCellsY(); ++r)
    {
        for (int c = 0; c <= net.GetCellsX(); ++c)
        {
            if (const NetNode* pNode = net.GetNode(r, c))
                live.insert(pNode);
        }
    }
    // Every listed node must be one reachable by row and column, and every link must end at one.
    for (const NetNode* pNode : net.GetNodes())
        EXPECT_EQ(live.count(pNode), 1u);
    for (const NetNode* pNode : live)
    {
        for (int i = 0; i < pNode->GetLinkCount(); ++i)
            EXPECT_EQ(live.count(pNode->GetLink(i).node), 1u);
    }
    EXPECT_TRUE(net.FindCollection("Gate")->GetNodes().empty());
}

TEST(RegularNet, ANodeRemovedLeavesTheListTheCollectionsAndTheLinks)
{
    RegularNet net;
    DrawNet(net, {"###", "###"});
    NetNode* pGone = net.GetNode(1, 1);
    net.AddNodeToCollection("Gate", pGone);
    // The node is added to Gate twice; the empty list after removal shows every entry for it is
    // dropped.
    net.AddNodeToCollection("Gate", pGone);
    net.RemoveNode(1, 1);
    // Out of range: nothing changes, and the count stays at the five nodes left.
    net.RemoveNode(5, 5);
    EXPECT_EQ(net.GetNode(1, 1), nullptr);
    EXPECT_EQ(net.GetNodeCount(), 5u);
    EXPECT_TRUE(net.FindCollection("Gate")->GetNodes().empty());
    // Its neighbours no longer link to it; the diagonals past it and the
    // costs wait for the links to be built again.
    EXPECT_EQ(LinkPlaces(net, net.GetNode(0, 1)), "0,2 0,0 1,0 1,2");
    EXPECT_EQ(LinkPlaces(net, net.GetNode(1, 0)), "0,0 0,1");
    // The cost still reflects (0, 2)'s three links from before the removal, 9 - 3 = 6; after
    // rebuilding, (0, 2) has two links and the cost is 9 - 2 = 7.
    EXPECT_EQ(net.GetNode(0, 1)->GetLink(0).cost, 9.0f - 3.0f);
    std::vector<NetNode*> path;
    // A path is still found over the stale links, before BuildLinks runs.
    EXPECT_TRUE(net.FindPath(net.GetNode(1, 0), net.GetNode(1, 2), path, false));
    net.BuildLinks();
    EXPECT_EQ(LinkPlaces(net, net.GetNode(0, 1)), "0,2 0,0");
    EXPECT_EQ(net.GetNode(0, 1)->GetLink(0).cost, 9.0f - 2.0f);
    path.clear();
    ASSERT_TRUE(net.FindPath(net.GetNode(1, 0), net.GetNode(1, 2), path, false));
    // After rebuilding, the only way round the hole is along the top row.
    EXPECT_EQ(Places(net, path), "1,0 0,0 0,1 0,2 1,2");
}

TEST(RegularNet, APointBelongsToTheCellOfItsTruncatedCoordinates)
{
    RegularNet net;
    // Cell size 2: only cell (0, 0) has all four corners, the nodes (0,0), (0,1), (1,0) and (1,1).
    DrawNet(net, {"##.", "##.", "..."}, 2.0f);
    // Half a cell before the origin truncates to cell 0.
    for (const D3DXVECTOR3& point : {D3DXVECTOR3(-1, 1, 0), D3DXVECTOR3(1, -1, 0), D3DXVECTOR3(1.9f, 1.9f, 0)})
    {
        EXPECT_TRUE(net.IsWalkable(point)) << point.x << "," << point.y;
        EXPECT_EQ(PlaceOf(net, net.FindNodeNear(point.x, point.y)), "0,0");
    }
    // -2.5 / 2 = -1.25 truncates to -1, outside the grid, unlike -1 / 2 = -0.5, which truncates to
    // 0.
    EXPECT_FALSE(net.IsWalkable(D3DXVECTOR3(-2.5f, 1, 0)));
    // The cell (0, 1) lacks its right corners; the last row and column have
    // no far corners.
    EXPECT_FALSE(net.IsWalkable(D3DXVECTOR3(3, 1, 0)));
    EXPECT_FALSE(net.IsWalkable(D3DXVECTOR3(1, 4.5f, 0)));
}

TEST(RegularNet, SegmentsAreWalkableWhenEveryStepIs)
{
    RegularNet net;
    // Nodes in 5 columns and 4 rows, with a hole at row 2, column 2 that breaks the four cells
    // meeting at it.
    DrawNet(net, {"#####", "#####", "##.##", "#####"});
    const struct
    {
        D3DXVECTOR3 from, to;
        int count;
        bool bWalkable;
    } cases[] = {
        {{0.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, 6, true},
        {{0.5f, 0.5f, 0}, {3.5f, 2.5f, 0}, 8, false}, // crosses the cells beside the hole
        {{0.5f, 0.5f, 0}, {0.5f, 3.5f, 0}, 1, false}, // only the end is tested: the last row
        {{0.5f, 0.5f, 0}, {0.5f, 3.5f, 0}, 0, true},
        {{0.5f, 0.5f, 0}, {0.5f, 1.5f, 0}, 1, true},
    };
    // The third argument is the number of steps tested between the ends; a count of 0 passes here
    // although the end lies in the last row.
    for (const auto& c : cases)
        EXPECT_EQ(net.IsSegmentWalkable(c.from, c.to, c.count), c.bWalkable)
            << c.to.x << "," << c.to.y << " " << c.count;
}

TEST(RegularNet, NodeNearAPointIsItsCellsOrTheFirstNeighbourInOrder)
{
    const struct
    {
        std::vector<std::string> map;
        float x, y;
        const char* place;
    } cases[] = {
        {{"###", "###", "###"}, 1.5f, 1.5f, "1,1"},  {{"###", "#.#", "###"}, 1.5f, 1.5f, "2,1"}, // (r + 1, c) first
        {{"###", "#..", "#.#"}, 1.5f, 1.5f, "2,2"},                                              // then (r + 1, c + 1)
        {{"###", "#..", "#.."}, 1.5f, 1.5f, "0,2"}, // (r, c + 1) is the hole: then (r - 1, c + 1)
        {{"#..", "...", "..."}, 1.5f, 1.5f, "0,0"}, // (r - 1, c - 1)
        {{"...", "...", "#.."}, 1.5f, 1.5f, "2,0"}, // (r + 1, c - 1), last
        {{"...", "...", "..#"}, 0.5f, 0.5f, "none"},
    };
    // Each map removes the node of the point's cell, (1, 1), and keeps one neighbour, so the
    // answer shows the order in which neighbours are tried. The last map's only node is two cells
    // away, beyond the eight neighbours, so nothing is found.
    for (const auto& c : cases)
    {
        RegularNet net;
        DrawNet(net, c.map);
        EXPECT_EQ(PlaceOf(net, net.FindNodeNear(c.x, c.y)), c.place) << c.map[1];
    }
}

TEST(RegularNet, NearestNodeSearchesRingsInOrderAndScansFromFarAway)
{
    RegularNet net;
    // Nodes at (1, 1) and (2, 3) only; the point (2.9, 2.0) falls in the empty cell (2, 2), from
    // which both nodes are one ring out.
    DrawNet(net, {".....", ".#...", "...#.", ".....", "....."});
    // The ring around the empty cell (2, 2) meets (1, 1) before the nearer
    // (2, 3).
    EXPECT_EQ(PlaceOf(net, net.FindNearestNode(D3DXVECTOR3(2.9f, 2.0f, 0))), "1,1");
    // x = 3.0 truncates to column 3, whose own node answers at once.
    EXPECT_EQ(PlaceOf(net, net.FindNearestNode(D3DXVECTOR3(3.0f, 2.0f, 0))), "2,3");

    // Far outside (more cells out than there are nodes squared): the
    // nearest of all, the first of equals. Points beyond any cell index are
    // held before conversion.
    const struct
    {
        D3DXVECTOR3 point;
        const char* place;
    } cases[] = {
        {{100, 2, 0}, "2,3"},
        {{-100, 1, 0}, "1,1"},
        {{3, 1e4f, 0}, "2,3"},
        {{-kFloatMax, 0, 0}, "1,1"},
        {{kFloatMax, kFloatMax, 0}, "1,1"},
        {{INFINITY, 2, 0}, "1,1"},
        {{kNaN, kNaN, 0}, "1,1"},
    };
    // From (100, 2) the node at x = 3 is nearer than the one at x = 1. At the float limits (1, 1)
    // is nearer or ties, and infinite or NaN coordinates leave the distances equal or unordered,
    // so the first node in the list is kept.
    for (const auto& c : cases)
        EXPECT_EQ(PlaceOf(net, net.FindNearestNode(c.point)), c.place) << c.point.x << "," << c.point.y;

    RegularNet empty;
    DrawNet(empty, {"...", "..."});
    // With every cell a hole there is nothing to find, even for a point inside.
    EXPECT_EQ(empty.FindNearestNode(D3DXVECTOR3(1, 1, 0)), nullptr);
}

TEST(RegularNet, PointsFarOutsideAnswerNothingElsewhere)
{
    RegularNet net;
    DrawNet(net, {"###", "###", "###"});
    // 3e9 exceeds any int cell index, and the infinite and NaN coordinates have no cell at all.
    for (const D3DXVECTOR3& point : {D3DXVECTOR3(3e9f, 1, 0), D3DXVECTOR3(1, -3e9f, 0), D3DXVECTOR3(kFloatMax, 0, 0),
                                     D3DXVECTOR3(-INFINITY, 0, 0), D3DXVECTOR3(kNaN, 1, 0)})
    {
        D3DXVECTOR3 out(7, 7, 7);
        EXPECT_EQ(net.FindNodeNear(point.x, point.y), nullptr) << point.x;
        EXPECT_FALSE(net.IsWalkable(point)) << point.x;
        EXPECT_FALSE(net.GetHeightAt(point.x, point.y, &out)) << point.x;
        EXPECT_EQ(net.GetRandomNodeInRing(0, 5, point), nullptr) << point.x;
        EXPECT_EQ(out, D3DXVECTOR3(7, 7, 7));
    }
    // A huge ring around a point inside still stops at the grid.
    EXPECT_EQ(Picks(net, [&] { return net.GetRandomNodeInRing(0, kFloatMax, D3DXVECTOR3(0.5f, 0.5f, 0)); }),
              (std::set<std::string>{"0,0", "0,1", "1,0", "1,1"}));
}

TEST(RegularNet, RandomNodesInARingComeFromTheWindowWithinTheDistances)
{
    RegularNet net;
    // 4 by 4 nodes with cell size 1, so x is the column and y the row.
    DrawNet(net, {"####", "####", "####", "####"});
    const struct
    {
        D3DXVECTOR3 centre;
        float minimum, maximum;
        std::set<std::string> places;
    } cases[] = {
        {{1, 1, 0}, 0, 1, {"1,1", "0,1", "2,1", "1,0", "1,2"}},
        {{1, 1, 0}, 1, 1, {"0,1", "2,1", "1,0", "1,2"}},
        {{1.5f, 1.5f, 0}, 1.4f, 1.5f, {"0,0", "0,2", "2,0", "2,2"}},
        // Nodes of the last row and column are never picked.
        {{2, 2, 0}, 0, 1, {"2,2", "1,2", "2,1"}},
        {{1, 1, 0}, 5, 9, {"none"}},
    };
    // The expectations measure from the node of the cell holding the centre. (1.5, 1.5) lies in
    // cell (1, 1), whose diagonal neighbours are √2 ≈ 1.414 away, inside 1.4..1.5; the orthogonal
    // ones at 1 and the node itself at 0 fall short. Both ends count, as 1..1 shows, and no node
    // of this grid lies 5 or more from (1, 1).
    for (const auto& c : cases)
    {
        EXPECT_EQ(Picks(net, [&] { return net.GetRandomNodeInRing(c.minimum, c.maximum, c.centre); }), c.places)
            << c.centre.x << " " << c.minimum << ".." << c.maximum;
    }
    // Unlike a ring, GetRandomNode reaches all 16 nodes, last row and column included.
    EXPECT_EQ(Picks(net, [&] { return net.GetRandomNode(); }).size(), 16u);
}

TEST(RegularNet, EntryNodeIsTheCornerLeadingBestTowardsTheTarget)
{
    RegularNet net;
    // Holes at (1, 0) and (1, 1); x is the column and y the row.
    DrawNet(net, {"###", "..#", "###", "###"});
    const struct
    {
        D3DXVECTOR3 point;
        std::pair<int, int> target;
        const char* place;
    } cases[] = {
        {{0.5f, 2.5f, 0}, {3, 1}, "3,1"},                                    // straight ahead of the upper right corner
        {{0.5f, 2.5f, 0}, {3, 0}, "3,0"},  {{1.0f, 2.0f, 0}, {0, 0}, "2,1"}, // on a corner: that corner at once
        {{0.5f, 1.5f, 0}, {0, 1}, "0,0"},  // every corner behind: the nearest node, ring order
        {{0.5f, 0.5f, 0}, {2, 2}, "0,1"},  // the corners towards (1, *) are holes
        {{2.0f, 3.0f, 0}, {3, 2}, "none"}, // at the target
    };
    // (0.5, 2.5) lies in cell (2, 0), with corners (2, 0), (2, 1), (3, 0) and (3, 1), so both
    // row-3 targets are corners themselves. (2.0, 3.0) lands on node (3, 2), which is the target,
    // so no entry is given.
    for (const auto& c : cases)
    {
        const NetNode* pEntry = net.FindEntryNode(c.point, net.GetNode(c.target.first, c.target.second));
        EXPECT_EQ(PlaceOf(net, pEntry), c.place) << c.point.x << "," << c.point.y;
    }
}

TEST(RegularNet, HeightIsOnTheTriangleOfTheCellThatHoldsThePoint)
{
    RegularNet net;
    // A plane: every point of every cell lies on it.
    DrawNet(net, {"###", "###", "###"}, 2.0f, [](int r, int c) { return 1.0f + c + 0.5f * r; });
    // With cell size 2, the node at row r, column c sits at x = 2c, y = 2r, so the plane is z = 1
    // + x / 2 + 0.25 y; the output keeps the point's own x and y.
    for (const D3DXVECTOR2& p : {D3DXVECTOR2(0.3f, 1.7f), D3DXVECTOR2(1.7f, 0.3f), D3DXVECTOR2(3.9f, 2.1f)})
    {
        D3DXVECTOR3 out;
        ASSERT_TRUE(net.GetHeightAt(p.x, p.y, &out));
        EXPECT_EQ(out.x, p.x);
        EXPECT_EQ(out.y, p.y);
        EXPECT_NEAR(out.z, 1.0f + p.x / 2 + 0.25f * p.y, 1e-5f);
    }

    // One raised corner D = (1, 0): the diagonal A-C splits the cell.
    RegularNet bent;
    // Only the node at row 1, column 0, at x = 0, y = 1, is raised, to 1.
    DrawNet(bent, {"##", "##"}, 1.0f, [](int r, int c) { return r == 1 && c == 0 ? 1.0f : 0.0f; });
    const struct
    {
        float x, y, z;
    } cases[] = {{0.2f, 0.6f, 0.4f}, {0.6f, 0.2f, 0.0f}, {0.0f, 0.9f, 0.9f}, {0.5f, 0.5f, 0.0f}};
    // Above the diagonal y = x the point is in the triangle with the raised corner, where the
    // height is y - x: (0.2, 0.6) gives 0.4 and (0, 0.9) gives 0.9. Below or on the diagonal, as
    // for (0.6, 0.2) and (0.5, 0.5), all three corners are 0.
    for (const auto& c : cases)
    {
        D3DXVECTOR3 out;
        ASSERT_TRUE(bent.GetHeightAt(c.x, c.y, &out));
        EXPECT_NEAR(out.z, c.z, 1e-5f) << c.x << "," << c.y;
    }

    // A missing corner: no height, the point untouched.
    RegularNet holed;
    // The node at (1, 1) is missing, so the grid's only cell has three corners.
    DrawNet(holed, {"##", "#."});
    D3DXVECTOR3 out(7, 7, 7);
    EXPECT_FALSE(holed.GetHeightAt(0.5f, 0.5f, &out));
    EXPECT_EQ(out, D3DXVECTOR3(7, 7, 7));
}

TEST(RegularNet, ProjectionFollowsTheGroundOrAsksForANodeNearby)
{
    RegularNet net;
    // Column 3 is a hole in every row, so cells in column 2 lack their right corners and are off
    // the ground; every node is at height 3.
    DrawNet(net, {"###.", "###.", "###."}, 1.0f, [](int, int) { return 3.0f; });
    const struct
    {
        float x, y;
        D3DXVECTOR3 point;
        bool bResult;
        D3DXVECTOR3 after;
    } cases[] = {
        {0.5f, 0.5f, {9, 9, 9}, true, {0.5f, 0.5f, 3}},
        // Off the ground: the point stays; a node within 1 + 1 of it.
        {2.5f, 0.5f, {3.5f, 0.5f, 3}, true, {3.5f, 0.5f, 3}},
        {2.5f, 0.5f, {4.5f, 0.5f, 3}, false, {4.5f, 0.5f, 3}},
    };
    // From (3.5, 0.5) the nodes at x = 2 are about 1.58 away, within 2; from (4.5, 0.5) they are
    // about 2.55 away, so the call fails. In both cases the point is left as given.
    for (const auto& c : cases)
    {
        D3DXVECTOR3 point = c.point;
        EXPECT_EQ(net.ProjectOnSurface(c.x, c.y, &point), c.bResult) << c.point.x;
        EXPECT_EQ(point, c.after) << c.point.x;
    }
}

TEST(RegularNet, CollectionsAreFoundByExactNameAndMadeWhenMissing)
{
    RegularNet net;
    DrawNet(net, {"###", "###", "###"});
    EXPECT_EQ(net.FindCollection("Spawn"), nullptr);
    EXPECT_EQ(net.GetRandomCollectionNode("Spawn"), nullptr);
    net.AddNodeToCollection("Spawn", net.GetNode(2, 2));
    NodeCollection* pSpawn = net.FindCollection("Spawn");
    ASSERT_NE(pSpawn, nullptr);
    EXPECT_EQ(pSpawn->GetOwner(), &net);
    // Names match by case: "spawn" is not "Spawn".
    EXPECT_EQ(net.FindCollection("spawn"), nullptr);
    EXPECT_EQ(net.GetRandomCollectionNode("Spawn"), net.GetNode(2, 2));

    // Within the radius, inclusive, in list order; nothing checks for
    // nodes already there.
    net.AddNodesToCollectionByPosition(1.0f, "Spawn", D3DXVECTOR3(1, 1, 0));
    // Radius 1 around (1, 1) takes that node and its four orthogonal neighbours, exactly 1 away,
    // while the diagonals at √2 ≈ 1.414 stay out; they follow the earlier (2, 2) in the nodes' row
    // order.
    EXPECT_EQ(Places(net, pSpawn->GetNodes()), "2,2 0,1 1,0 1,1 1,2 2,1");
    net.AddNodesToCollectionByPosition(0.5f, "Water", D3DXVECTOR3(2, 2, 0.5f));
    EXPECT_EQ(Places(net, net.FindCollection("Water")->GetNodes()), "2,2");

    LogCapture log;
    // A geometry-object area only logs that it is not implemented, yet the collection is still
    // made, empty.
    net.AddNodesToCollection("Area", nullptr);
    EXPECT_TRUE(log.Contains("NodeCollection::AddNodes(GeomObject* _pAreaBoundingBox) not implemented. \n"));
    ASSERT_NE(net.FindCollection("Area"), nullptr);
    EXPECT_TRUE(net.FindCollection("Area")->GetNodes().empty());
    EXPECT_EQ(net.GetRandomCollectionNode("Area"), nullptr);
    // Creating a name that already exists leaves the first collection as the one found.
    EXPECT_EQ(net.CreateCollection("Spawn")->GetName(), "Spawn");
    EXPECT_EQ(net.FindCollection("Spawn"), pSpawn);
}
