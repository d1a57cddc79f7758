#pragma once
// A walkable surface loaded from a net drawn as text (NetMaps.h: one string
// per row, row 0 first, '#' a node, '.' a hole), through a surface file in
// a folder the main storage searches; the grid starts at the origin, every
// node at the given height. No device is needed.

#include "Scripting/WalkableSurface.h"

#include "SceneGraph/TestSceneFolder.h"

#include "SurfaceFileBytes.h"

#include <string>
#include <vector>

inline bool LoadMapSurface(WalkableSurface& surface, const TestSceneFolder& folder,
                           const std::vector<std::string>& rows, float fCellSize = 1.0f, float fHeight = 0.0f)
{
    SurfaceHead head;
    head.cellsX = static_cast<int32_t>(rows[0].size()) - 1;
    head.cellsY = static_cast<int32_t>(rows.size()) - 1;
    head.width = head.cellsX * fCellSize;
    head.height = head.cellsY * fCellSize;
    head.cellSizeX = head.cellSizeY = fCellSize;
    head.originX = head.originY = 0.0f;
    std::vector<SurfaceRecord> records;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    {
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
        {
            if (rows[r][c] == '#')
                records.push_back({r, c, 0.0f, 0.0f, fHeight});
        }
    }
    folder.WriteBytes("Map.surface", SurfaceBytes(head, records));
    // No source object: the file carries the empty signature.
    return surface.Load("Map.surface", nullptr, 0, 0);
}
