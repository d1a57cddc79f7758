/*
 * Gives CBufferPool one set of static helpers for each buffer pointer type, chosen by
 * specialisation. The primary template is left undefined, so any other TBuffer fails to compile.
 */
#pragma once
// What differs between the vertex-buffer and the index-buffer pools: the
// element size, the creation call (counted by the render device), the
// memory counter and the name in the failure message.

#include "Render/RenderDevice.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

template <class TBuffer>
struct TBufferTraits;

template <>
struct TBufferTraits<IDirect3DVertexBuffer9*>
{
    static constexpr const char* UPDATE_NAME =
        "CBufferManager<struct IDirect3DVertexBuffer9 *,unsigned long,4294967295,5000>::TBufferInfo::"
        "UpdateManagedBuffers";

    // The size comes from the FVF bits; for example, D3DFVF_XYZ alone gives 12 bytes.
    static uint32_t ElementSize(unsigned long fvf) { return D3DXGetFVFVertexSize(fvf); }

    static HRESULT Create(uint32_t length, DWORD usage, unsigned long fvf, D3DPOOL pool,
                          IDirect3DVertexBuffer9** ppBuffer)
    {
        // Creation goes through the render device so that the device can count the memory.
        return GetRenderDevice()->CreateVertexBuffer(length, usage, fvf, pool, ppBuffer);
    }

    // Called with the byte length the pool created, which keeps the device's counter balanced with
    // Create.
    static void ReleaseMemory(uint32_t bytes) { GetRenderDevice()->ReleaseVertexBufferMemory(bytes); }
};

template <>
struct TBufferTraits<IDirect3DIndexBuffer9*>
{
    static constexpr const char* UPDATE_NAME =
        "CBufferManager<struct IDirect3DIndexBuffer9 *,enum _D3DFORMAT,1000000,40000>::TBufferInfo::"
        "UpdateManagedBuffers";

    // Any format other than D3DFMT_INDEX16 counts as 4 bytes per index.
    static uint32_t ElementSize(D3DFORMAT format) { return format == D3DFMT_INDEX16 ? 2 : 4; }

    static HRESULT Create(uint32_t length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DIndexBuffer9** ppBuffer)
    {
        // The pool passes its length in bytes, not in indices.
        return GetRenderDevice()->CreateIndexBuffer(length, usage, format, pool, ppBuffer);
    }

    static void ReleaseMemory(uint32_t bytes) { GetRenderDevice()->ReleaseIndexBufferMemory(bytes); }
};
