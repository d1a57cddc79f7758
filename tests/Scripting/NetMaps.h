#pragma once
// Regular nets drawn as text for the tests: one string per row, row 0
// first, '#' a node and '.' a hole; the grid starts at the origin with the
// given cell size, and every node stands at height 0 unless a height
// function says otherwise.

#include "Scripting/RegularNet.h"

#include <functional>
#include <string>
#include <vector>

inline void DrawNet(RegularNet& net, const std::vector<std::string>& rows, float fCellSize = 1.0f,
                    const std::function<float(int, int)>& height = nullptr)
{
    const int columns = static_cast<int>(rows[0].size());
    const int rowCount = static_cast<int>(rows.size());
    net.SetupGrid(0.0f, 0.0f, (columns - 1) * fCellSize, (rowCount - 1) * fCellSize, columns, rowCount);
    for (int r = 0; r < rowCount; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            if (rows[r][c] == '#')
                net.AddNode(r, c, height ? height(r, c) : 0.0f);
        }
    }
    net.BuildLinks();
    net.ResetNodeUse();
}

// The grid places of a path's nodes, as "r,c r,c ...".
inline std::string Places(const RegularNet& net, const std::vector<NetNode*>& path)
{
    std::string text;
    for (const NetNode* pNode : path)
    {
        const int r = static_cast<int>((pNode->m_Position.y - net.GetOriginY()) / net.GetCellSizeY() + 0.5f);
        const int c = static_cast<int>((pNode->m_Position.x - net.GetOriginX()) / net.GetCellSizeX() + 0.5f);
        text += (text.empty() ? "" : " ") + std::to_string(r) + "," + std::to_string(c);
    }
    return text;
}
