#include "Scripting/RegularNet.h"

#include "TestSupport/LogCapture.h"

#include "NetMaps.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Place = std::pair<int, int>;

NetNode* NodeAt(const RegularNet& net, Place place)
{
    return net.GetNode(place.first, place.second);
}

const char* const kUnreachable = "Warning not all nodes are reachable.\n";
}

TEST(PathSearch, FindsTheFewestLinksAndTracesTheOpenRoute)
{
    const struct
    {
        const char* name;
        std::vector<std::string> map;
        Place start, target;
        bool bSmooth;
        const char* path;
    } cases[] = {
        {"neighbours", {"##", ".."}, {0, 0}, {0, 1}, true, "0,0 0,1"},
        // The diagonal would cut the corner of the hole at (1, 0).
        {"around a hole", {"##", ".#"}, {0, 0}, {1, 1}, false, "0,0 0,1 1,1"},
        {"diagonal", {"##", "##"}, {0, 0}, {1, 1}, false, "0,0 1,1"},
        // Three routes of four links: the one over (2, 1), whose five links
        // make it cheaper than (1, 2) with two; (3, 1) costs the same but
        // comes later in link order.
        {"more links", {"###", "#.#", "###", "###"}, {0, 0}, {2, 2}, false, "0,0 1,0 2,0 2,1 2,2"},
        // Two mirrored routes of equal cost: the first in link order (up).
        {"tie", {"###", "#.#", "###"}, {0, 0}, {2, 2}, false, "0,0 0,1 0,2 1,2 2,2"},
        // Thinning keeps every second node of a straight run 1 apart.
        {"straight", {"#######", "......."}, {0, 0}, {0, 6}, false, "0,0 0,1 0,2 0,3 0,4 0,5 0,6"},
        {"thinned", {"#######", "......."}, {0, 0}, {0, 6}, true, "0,0 0,2 0,4 0,6"},
        {"thinned round", {"###", "#.#", "###", "###"}, {0, 0}, {2, 2}, true, "0,0 2,2"},
        {"thinned odd", {"######", "......"}, {0, 0}, {0, 5}, true, "0,0 0,2 0,4 0,5"},
        {"backwards", {"#######", "......."}, {0, 6}, {0, 0}, false, "0,6 0,5 0,4 0,3 0,2 0,1 0,0"},
    };
    for (const auto& c : cases)
    {
        RegularNet net;
        DrawNet(net, c.map);
        // A second search on the same net finds the same.
        for (int run = 0; run < 2; ++run)
        {
            std::vector<NetNode*> path;
            ASSERT_TRUE(net.FindPath(NodeAt(net, c.start), NodeAt(net, c.target), path, c.bSmooth)) << c.name;
            EXPECT_EQ(Places(net, path), c.path) << c.name;
        }
    }
}

TEST(PathSearch, StepsHoldTheWaveThatMetEachNode)
{
    RegularNet net;
    DrawNet(net, {"####", "####", "##.#", "##.."});
    std::vector<NetNode*> path;
    ASSERT_TRUE(net.FindPath(net.GetNode(0, 0), net.GetNode(2, 1), path, false));
    EXPECT_EQ(net.GetNode(0, 0)->m_nStep, -1);
    EXPECT_EQ(net.GetNode(1, 1)->m_nStep, 1);
    EXPECT_EQ(net.GetNode(2, 1)->m_nStep, 2);
    // The search stopped at the target: the rest of its wave and beyond
    // were not met.
    EXPECT_EQ(net.GetNode(3, 1)->m_nStep, INT_MAX);
    EXPECT_EQ(net.GetNode(2, 3)->m_nStep, INT_MAX);
}

TEST(PathSearch, ANodeOnAnotherIslandIsNotFound)
{
    RegularNet net;
    DrawNet(net, {"##.##", "##.##"});
    NetNode* pSentinel = net.GetNode(1, 1);
    std::vector<NetNode*> path{pSentinel};
    EXPECT_FALSE(net.FindPath(net.GetNode(0, 0), net.GetNode(0, 4), path, true));
    EXPECT_EQ(path, std::vector<NetNode*>{pSentinel});
    // Missing or equal ends.
    EXPECT_FALSE(net.FindPath(nullptr, net.GetNode(0, 1), path, false));
    EXPECT_FALSE(net.FindPath(net.GetNode(0, 1), nullptr, path, false));
    EXPECT_FALSE(net.FindPath(net.GetNode(0, 1), net.GetNode(0, 1), path, false));
    EXPECT_EQ(path, std::vector<NetNode*>{pSentinel});

    LogCapture log;
    EXPECT_FALSE(net.AllNodeReachable());
    EXPECT_TRUE(log.Contains(kUnreachable));
}

TEST(PathSearch, AllNodesReachableOnAConnectedNet)
{
    RegularNet net;
    DrawNet(net, {"##.##", "#####", "#...#"});
    LogCapture log;
    EXPECT_TRUE(net.AllNodeReachable());
    EXPECT_FALSE(log.Contains(kUnreachable));

    RegularNet empty;
    DrawNet(empty, {"...", "..."});
    EXPECT_FALSE(empty.AllNodeReachable());
    EXPECT_TRUE(log.Contains("Error at RegularNet::AllNodeReachable nodes list is empty.\n"));
}

TEST(PathSearch, APointJoinsTheNetAtItsEntryNode)
{
    RegularNet net;
    DrawNet(net, {"###", "..#", "###", "###"});
    const struct
    {
        D3DXVECTOR3 point;
        Place target;
        bool bFound;
        const char* path;
    } cases[] = {
        {{0.5f, 2.5f, 0}, {0, 0}, true, "2,0 2,1 2,2 1,2 0,2 0,1 0,0"},
        // Every corner of the cell lies away from the target: the nearest
        // node in ring order.
        {{0.5f, 1.5f, 0}, {0, 1}, true, "0,0 0,1"},
        // The entry node is the target.
        {{1.5f, 2.5f, 0}, {3, 2}, true, "3,2"},
        {{2.0f, 3.0f, 0}, {3, 2}, false, ""},
    };
    for (const auto& c : cases)
    {
        std::vector<NetNode*> path;
        EXPECT_EQ(net.FindPathFromPoint(c.point, NodeAt(net, c.target), path, false), c.bFound)
            << c.point.x << "," << c.point.y;
        EXPECT_EQ(Places(net, path), c.path) << c.point.x << "," << c.point.y;
    }
}

TEST(PathSearch, CloserThanIsStrict)
{
    EXPECT_TRUE(RegularNet::IsCloserThan(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 2), 3.01f));
    EXPECT_FALSE(RegularNet::IsCloserThan(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 2), 3.0f));
}
