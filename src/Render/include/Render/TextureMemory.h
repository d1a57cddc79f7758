#pragma once
// Video memory sizes of textures and surfaces, as the render device's
// counters take them. Formats without a known pixel size count 0 bytes.

#include <d3d9.h>

#include <cstdint>

uint32_t GetFormatBytesPerPixel(D3DFORMAT format);
// Bytes of one level or surface of the given size and format.
uint32_t GetLevelMemorySize(UINT width, UINT height, D3DFORMAT format);
// All mip levels; on a cube texture's levels this is one face.
uint32_t GetTextureMemorySize(IDirect3DTexture9* pTexture);
uint32_t GetCubeTextureMemorySize(IDirect3DCubeTexture9* pTexture);
uint32_t GetSurfaceMemorySize(IDirect3DSurface9* pSurface);
