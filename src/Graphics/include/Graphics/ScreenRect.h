#pragma once
// The texture drawn over the screen rectangle (0, 0)-(width, height) with
// alpha blending, from buffers of the pools. The states it sets stay set.

#include <d3d9.h>

namespace DXUtil
{
void DrawScreenRect(IDirect3DDevice9* pDevice, int width, int height, IDirect3DTexture9* pTexture);
}
