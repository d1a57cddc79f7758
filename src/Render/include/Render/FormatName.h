#pragma once
// The Direct3D 9 name of a format for log messages ("D3DFMT_X8R8G8B8");
// "UNKNOWN FORMAT" for formats the table does not name.

#include <d3d9.h>

const char* GetFormatName(D3DFORMAT format);
