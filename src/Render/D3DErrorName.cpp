/*
 * Returns DirectX's name for an HRESULT, or "Unknown" when it has none.
 */
#include "Render/D3DErrorName.h"

#include <dxerr9.h>

const char* GetD3DErrorName(HRESULT hr)
{
    const char* name = DXGetErrorString9A(hr);
    return name ? name : "Unknown";
}
