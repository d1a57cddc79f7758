/*
 * Creates, on the first successful call, a single-level 256 × 256 X8R8G8B8 cube texture in the
 * managed pool, and fills each texel with the packed unit direction through it. The texture and
 * the failure flag are file-level statics that the getters return. CreateNormalizationCubeMap adds
 * the texture's size to the device's memory count before filling, so that count includes it even
 * when the fill fails.
 */
#include "NormalizationCubeMap.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "Render/TextureMemory.h"

#include <d3dx9.h>
#include <dxerr9.h>

namespace
{
IDirect3DCubeTexture9* s_pCube = nullptr;
bool s_bFailed = false;

// Maps [-1, 1] to [0, 255] with clamping and rounding: -1 gives 0, 0 gives 128 and 1 gives 255.
DWORD PackComponent(float v)
{
    v = v * 0.5f + 0.5f;
    if (v >= 1.0f)
        return 255;
    if (v <= 0.0f)
        return 0;
    return static_cast<DWORD>(v * 255.0f + 0.5f);
}

// Faces are indexed in D3DCUBEMAP_FACES order, +X, -X, +Y, -Y, +Z, -Z, which matches the cast in
// FillNormalizationCubeMap. s runs across columns and t down rows.
D3DXVECTOR3 FaceDirection(int face, float s, float t)
{
    switch (face)
    {
    case 0:
        return D3DXVECTOR3(1.0f, -t, -s);
    case 1:
        return D3DXVECTOR3(-1.0f, -t, s);
    case 2:
        return D3DXVECTOR3(s, 1.0f, t);
    case 3:
        return D3DXVECTOR3(s, -1.0f, -t);
    case 4:
        return D3DXVECTOR3(s, -t, 1.0f);
    default:
        return D3DXVECTOR3(-s, -t, -1.0f);
    }
}
}

IDirect3DCubeTexture9* GetNormalizationCubeMap()
{
    return s_pCube;
}

bool HasNormalizationCubeMapFailed()
{
    return s_bFailed;
}

void CreateNormalizationCubeMap()
{
    if (s_pCube || s_bFailed)
        return;
    RenderDevice* pRenderDevice = GetRenderDevice();
    IDirect3DDevice9* pDevice = pRenderDevice->GetDevice();
    HRESULT hr = pDevice ? pDevice->CreateCubeTexture(256, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &s_pCube, nullptr)
                         : E_FAIL;
    if (FAILED(hr))
    {
        s_pCube = nullptr;
        LogPrintf(&g_MainLog, "Failed to create normalization cube map: %s\n", DXGetErrorString9A(hr));
        s_bFailed = true;
        return;
    }
    pRenderDevice->AddCreatedTextureMemory(GetCubeTextureMemorySize(s_pCube));
    if (!FillNormalizationCubeMap())
        s_bFailed = true;
}

bool FillNormalizationCubeMap()
{
    if (!s_pCube)
        return true;
    for (int face = 0; face < 6; ++face)
    {
        IDirect3DSurface9* pSurface = nullptr;
        if (FAILED(s_pCube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &pSurface)))
            return false;
        D3DLOCKED_RECT locked;
        HRESULT hr = pSurface->LockRect(&locked, nullptr, 0);
        if (FAILED(hr))
        {
            LogPrintf(&g_MainLog, "Failed to lock normalization cube map surface: %s\n", DXGetErrorString9A(hr));
            pSurface->Release();
            return false;
        }
        for (int r = 0; r < 256; ++r)
        {
            // Rows are stepped by the locked pitch, which can exceed 256 × 4 bytes.
            DWORD* pRow = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + r * locked.Pitch);
            for (int c = 0; c < 256; ++c)
            {
                // Column 0 maps to -1 and column 255 to 0.9921875.
                float s = c / 256.0f * 2.0f - 1.0f;
                float t = r / 256.0f * 2.0f - 1.0f;
                D3DXVECTOR3 direction = FaceDirection(face, s, t);
                D3DXVec3Normalize(&direction, &direction);
                // X goes into red (bits 16 to 23), Y into green and Z into blue.
                pRow[c] = (PackComponent(direction.x) << 16) | (PackComponent(direction.y) << 8) |
                          PackComponent(direction.z);
            }
        }
        pSurface->UnlockRect();
        pSurface->Release();
    }
    return true;
}
