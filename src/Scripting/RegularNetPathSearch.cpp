// Breadth-first path search over the links, its trace-back and thinning.
#include "Scripting/RegularNet.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <utility>

bool RegularNet::IsCloserThan(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float fDistance)
{
    const D3DXVECTOR3 offset = a - b;
    // Compares squared lengths strictly, so a distance equal to fDistance does not count as
    // closer.
    return D3DXVec3LengthSq(&offset) < fDistance * fDistance;
}

void RegularNet::ResetSteps()
{
    for (auto& row : m_Rows)
    {
        for (auto& pNode : row)
        {
            if (pNode)
                pNode->m_nStep = INT_MAX;
        }
    }
}

bool RegularNet::ExpandWave(int wave, const NetNode* pTarget)
{
    for (NetNode* pNode : m_CurrentWave)
    {
        for (const NetLink& link : pNode->m_Links)
        {
            // The first wave to reach a node sets its step, which is the length of its shortest
            // link path from the start.
            if (link.node->m_nStep != INT_MAX)
                continue;
            link.node->m_nStep = wave;
            if (link.node == pTarget)
            {
                // The search stops as soon as the target is marked, leaving the rest of the wave
                // unexpanded.
                m_CurrentWave.clear();
                m_NextWave.clear();
                m_bFound = true;
                return true;
            }
            m_NextWave.push_back(link.node);
        }
    }
    // The swap makes the next wave current; an empty wave ends FindPath's loop.
    std::swap(m_CurrentWave, m_NextWave);
    m_NextWave.clear();
    return false;
}

void RegularNet::TracePath(NetNode* pStart, NetNode* pTarget, std::vector<NetNode*>& out) const
{
    NetNode* pCurrent = pTarget;
    // Walks back from the target through neighbours one step lower, preferring the cheaper link.
    // The start, marked -1, is matched by pointer and not by step.
    while (pCurrent != pStart)
    {
        out.push_back(pCurrent);
        const int expected = pCurrent->m_nStep - 1;
        NetNode* pNext = nullptr;
        float nextCost = 0.0f;
        for (const NetLink& link : pCurrent->m_Links)
        {
            if (link.node == pStart)
            {
                pNext = pStart;
                break;
            }
            // Among equal costs the first in link order.
            if (link.node->m_nStep == expected && (!pNext || link.cost < nextCost))
            {
                pNext = link.node;
                nextCost = link.cost;
            }
        }
        pCurrent = pNext;
    }
    out.push_back(pStart);
    // Appends to out without clearing it, then reverses, so the result reads start to target only
    // when out came in empty.
    std::reverse(out.begin(), out.end());
}

void RegularNet::ThinPath(std::vector<NetNode*>& path) const
{
    // With 10 by 10 cells the threshold is 30, so a node two straight cells ahead (20 away)
    // removes the one between. The first and last nodes are never removed.
    const float threshold = 1.5f * (m_fCellSizeX + m_fCellSizeY);
    size_t anchor = 0;
    while (anchor + 2 < path.size())
    {
        if (IsCloserThan(path[anchor]->m_Position, path[anchor + 2]->m_Position, threshold))
            path.erase(path.begin() + static_cast<std::ptrdiff_t>(anchor + 1));
        else
            ++anchor;
    }
}

bool RegularNet::FindPath(NetNode* pStart, NetNode* pTarget, std::vector<NetNode*>& out, bool bSmooth)
{
    if (!pStart || !pTarget || pStart == pTarget)
        return false;
    m_bFound = false;
    ResetSteps();
    m_CurrentWave.clear();
    m_NextWave.clear();
    m_CurrentWave.push_back(pStart);
    // The start must count as visited so that no wave returns to it.
    pStart->m_nStep = -1;
    for (int wave = 1; !m_CurrentWave.empty(); ++wave)
    {
        if (ExpandWave(wave, pTarget))
            break;
    }
    if (!m_bFound)
        return false;
    TracePath(pStart, pTarget, out);
    if (bSmooth)
        ThinPath(out);
    return true;
}

bool RegularNet::FindPathFromPoint(const D3DXVECTOR3& point, NetNode* pTarget, std::vector<NetNode*>& out, bool bSmooth)
{
    NetNode* pEntry = FindEntryNode(point, pTarget);
    if (!pEntry)
        return false;
    if (pEntry == pTarget)
    {
        out.push_back(pEntry);
        return true;
    }
    return FindPath(pEntry, pTarget, out, bSmooth);
}

bool RegularNet::AllNodeReachable()
{
    if (m_NodeList.empty())
    {
        LogPrintf(&g_MainLog, "Error at RegularNet::AllNodeReachable nodes list is empty.\n");
        return false;
    }
    std::vector<NetNode*> scratch;
    // Runs one full search from the first listed node to each other node, so m_NodeList must
    // already be filled.
    for (size_t i = 1; i < m_NodeList.size(); ++i)
    {
        scratch.clear();
        if (!FindPath(m_NodeList[0], m_NodeList[i], scratch, false))
        {
            LogPrintf(&g_MainLog, "Warning not all nodes are reachable.\n");
            return false;
        }
    }
    return true;
}
