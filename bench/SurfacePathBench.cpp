// Path search on a walkable surface's net of 256 x 256 nodes with walls of
// obstacles that force a winding route, corner to corner: the net's own
// breadth-first wave (with its trace-back) beside Boost.Graph's
// breadth-first search over the same links, stopped at the target too; and
// the time of the net's quadratic connectivity check.

#include "BenchClock.h"
#include "Scripting/RegularNet.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
constexpr int kSide = 256;
constexpr int kRuns = 20;

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// Walls across the net every 16 columns, each open at one end in turn, and
// scattered single obstacles between them.
bool IsObstacle(int row, int column)
{
    if (column % 16 == 8)
        return (column / 16) % 2 == 0 ? row < kSide - 4 : row >= 4;
    return (row * 7 + column * 13 + 5) % 29 == 0;
}

struct TargetReached
{
};

// Stops the search when the target is met, as the net's wave does.
class StopAtTarget : public boost::default_bfs_visitor
{
public:
    StopAtTarget(Vertex target, std::vector<Vertex>& predecessors) : m_Target(target), m_Predecessors(predecessors) {}

    template <typename Edge, typename G>
    void tree_edge(Edge edge, const G& graph)
    {
        const Vertex to = boost::target(edge, graph);
        m_Predecessors[to] = boost::source(edge, graph);
        if (to == m_Target)
            throw TargetReached();
    }

private:
    Vertex m_Target;
    std::vector<Vertex>& m_Predecessors;
};
}

int main()
{
    RegularNet net;
    net.SetupGrid(0.0f, 0.0f, kSide - 1.0f, kSide - 1.0f, kSide, kSide);
    for (int row = 0; row < kSide; ++row)
    {
        for (int column = 0; column < kSide; ++column)
        {
            if (!IsObstacle(row, column))
                net.AddNode(row, column, 0.0f);
        }
    }
    net.BuildLinks();
    net.ResetNodeUse();

    // The same links as a Boost graph, one vertex per listed node.
    std::map<const NetNode*, Vertex> vertexOf;
    for (size_t i = 0; i < net.GetNodes().size(); ++i)
        vertexOf[net.GetNodes()[i]] = i;
    Graph graph(net.GetNodes().size());
    for (size_t i = 0; i < net.GetNodes().size(); ++i)
    {
        const NetNode* pNode = net.GetNodes()[i];
        for (int link = 0; link < pNode->GetLinkCount(); ++link)
        {
            const Vertex other = vertexOf[pNode->GetLink(link).node];
            if (other > i)
                boost::add_edge(i, other, graph);
        }
    }

    NetNode* pStart = net.GetNode(0, 0);
    NetNode* pTarget = net.GetNode(kSide - 1, kSide - 1);
    const Vertex start = vertexOf[pStart];
    const Vertex target = vertexOf[pTarget];

    std::vector<NetNode*> path;
    double ours = 1e9;
    for (int run = 0; run < kRuns; ++run)
    {
        path.clear();
        const double begin = Now();
        if (!net.FindPath(pStart, pTarget, path, false))
        {
            std::printf("SurfacePath: no path from corner to corner\n");
            return 1;
        }
        ours = std::min(ours, Now() - begin);
    }

    std::vector<Vertex> predecessors(boost::num_vertices(graph));
    std::vector<Vertex> route;
    double theirs = 1e9;
    for (int run = 0; run < kRuns; ++run)
    {
        route.clear();
        const double begin = Now();
        try
        {
            boost::breadth_first_search(graph, start, boost::visitor(StopAtTarget(target, predecessors)));
        }
        catch (const TargetReached&)
        {
        }
        for (Vertex v = target; v != start; v = predecessors[v])
            route.push_back(v);
        route.push_back(start);
        theirs = std::min(theirs, Now() - begin);
    }

    std::printf("SurfacePath: %d x %d net, %zu nodes, corner to corner, best of %d runs\n", kSide, kSide,
                net.GetNodeCount(), kRuns);
    std::printf("SurfacePath: net %.3f ms (%zu nodes on the path)\n", ours * 1000.0, path.size());
    std::printf("SurfacePath: Boost.Graph BFS %.3f ms (%zu nodes on the path)\n", theirs * 1000.0, route.size());
    std::printf("SurfacePath: net / Boost time ratio %.2f\n", ours / theirs);

    const double begin = Now();
    const bool bReachable = net.AllNodeReachable();
    std::printf("SurfacePath: AllNodeReachable %s in %.1f s\n", bReachable ? "true" : "false", Now() - begin);
    return 0;
}
