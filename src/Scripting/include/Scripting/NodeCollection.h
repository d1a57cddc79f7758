#pragma once
// A named list of nodes of one regular net, for scripts that pick places by
// name ("spawn points", "water holes"). Made and owned by the net
// (RegularNet::CreateCollection); the nodes are the net's. A node may be
// listed more than once.

#include <algorithm>
#include <string>
#include <vector>

struct NetNode;
class RegularNet;

class NodeCollection
{
public:
    NodeCollection(RegularNet* pOwner, const std::string& name) : m_pOwner(pOwner), m_strName(name) {}

    RegularNet* GetOwner() const { return m_pOwner; }
    const std::string& GetName() const { return m_strName; }
    const std::vector<NetNode*>& GetNodes() const { return m_Nodes; }
    void AddNode(NetNode* pNode) { m_Nodes.push_back(pNode); }
    // Every occurrence.
    void RemoveNode(NetNode* pNode)
    {
        m_Nodes.erase(std::remove(m_Nodes.begin(), m_Nodes.end(), pNode), m_Nodes.end());
    }

private:
    RegularNet* m_pOwner;
    std::string m_strName;
    std::vector<NetNode*> m_Nodes;
};
