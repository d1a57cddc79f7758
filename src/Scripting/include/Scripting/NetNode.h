#pragma once
// One node of a regular net (RegularNet.h): a grid point of walkable ground
// with its height, its links to up to eight grid neighbours, and the working
// state of the last path search. Nodes belong to their net; links do not own
// the nodes they name.

#include <d3dx9math.h>

#include <vector>

struct NetNode;

struct NetLink
{
    float cost;
    NetNode* node;
};

struct NetNode
{
    static constexpr float kUnusedCounter = 3.4028235e38f;

    explicit NetNode(const D3DXVECTOR3& position) : m_Position(position) { m_Links.reserve(8); }

    int GetLinkCount() const { return static_cast<int>(m_Links.size()); }
    // A zero cost and a null node out of range.
    NetLink GetLink(int index) const
    {
        return index >= 0 && index < GetLinkCount() ? m_Links[index] : NetLink{0.0f, nullptr};
    }
    // Ignored out of range.
    void SetLinkCost(int index, float fCost)
    {
        if (index >= 0 && index < GetLinkCount())
            m_Links[index].cost = fCost;
    }

    D3DXVECTOR3 m_Position;
    // Wave number of the last search; INT_MAX when the wave did not meet
    // the node.
    int m_nStep = 0;
    std::vector<NetLink> m_Links;
    // Shown by the debug drawing; 0 once the net's node list is built.
    float m_fUseCounter = kUnusedCounter;
};
