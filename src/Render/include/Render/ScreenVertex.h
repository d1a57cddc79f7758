#pragma once
// The pre-transformed vertex of screen-space drawing with a colour and one
// texture coordinate (28 bytes): rectangles and text glyphs.

#include <d3d9.h>

struct TScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(TScreenVertex) == 28, "pre-transformed vertex with colour and one texture");
constexpr DWORD SCREEN_VERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
