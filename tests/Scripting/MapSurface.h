#pragma once
// A walkable surface loaded from a net drawn as text (MapSurfaceBytes),
// through a surface file in a folder the main storage searches. No device
// is needed.

#include "Scripting/WalkableSurface.h"

#include "SceneGraph/TestSceneFolder.h"

#include "SurfaceFileBytes.h"

#include <string>
#include <vector>

inline bool LoadMapSurface(WalkableSurface& surface, const TestSceneFolder& folder,
                           const std::vector<std::string>& rows, float fCellSize = 1.0f, float fHeight = 0.0f)
{
    folder.WriteBytes("Map.surface", MapSurfaceBytes(rows, fCellSize, fHeight));
    // No source object: the file carries the empty signature.
    return surface.Load("Map.surface", nullptr, 0, 0);
}
