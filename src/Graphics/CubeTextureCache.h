#pragma once
// Finished environment cube textures by map name, shared process-wide so
// that a second map of the same name takes the cube instead of loading its
// faces again. The cache holds its own reference to every cube it lists, so
// a listed cube stays alive after the map that made it is gone. The list is
// emptied when the render device is reset, replaced or taken away. Main
// thread only.

#include <d3d9.h>

#include <string>

namespace CubeTextureCache
{
// Null when the name is not listed (or listed without a cube).
IDirect3DCubeTexture9* Find(const std::string& name);
// Lists the cube (may be null) under the name, replacing the entry.
void Set(const std::string& name, IDirect3DCubeTexture9* pCube);
}
