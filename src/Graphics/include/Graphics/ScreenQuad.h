#pragma once
// What the screen-space quads (a texture over the screen, a filled
// rectangle) share: their buffers from the pools, stage 0 alone and blending.

#include "Graphics/BufferManager.h"

#include <d3d9.h>

#include <cstdint>
#include <memory>

struct TScreenQuadBuffers
{
    std::shared_ptr<CManagedVertexBuffer> pVertices; // four, dynamic, rewritten before each draw
    std::shared_ptr<CManagedIndexBuffer> pIndices;   // the triangles 0-1-2 and 1-3-2
};

// The buffers of one quad of vertexSize-byte vertices of the given FVF,
// named and pooled (bSeparate) as CreateManagedBuffer takes them.
TScreenQuadBuffers CreateScreenQuadBuffers(uint32_t vertexSize, DWORD fvf, bool bSeparate, const char* name);

// Texture stages 1 and 2 off, colour and alpha.
void DisableTextureStagesAbove0(RenderDevice* rd);

// Alpha blended over what is drawn: no alpha test, culling, depth or fog.
void SetScreenQuadBlending(RenderDevice* rd);
