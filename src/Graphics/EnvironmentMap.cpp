/*
 * Loads an environment map either as a whole cube from a DDS file or face by face from a sequence
 * of frames, falling back to a 2D sphere map when no cube exists. A finished cube is listed in
 * CubeTextureCache under the map's name, so AdoptListedCube can take it for another map;
 * m_bCubeComplete then makes later face loads return at once. The texture-coordinate source,
 * coordinate count and texture matrix all switch on whether the map holds a cube. The map owns one
 * reference to its cube, taken and dropped through StoreCube and the destructor.
 */
#include "Graphics/EnvironmentMap.h"

#include "CubeTextureCache.h"
#include "Graphics/ResourceManager.h"
#include "TextureFormats.h"
#include "Graphics/ViewCamera.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <dxerr9.h>

#include <cctype>

// Row-vector sphere-map mapping u = 0.5x + 0.5, v = -0.5y + 0.5: a normal pointing right (1,0)
// lands at (1, 0.5), one pointing up (0,1) at (0.5, 0).
const D3DXMATRIX SphereMapTextureMatrix(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                        0.5f, 0.5f, 0.0f, 1.0f);

// Shared by every environment map; while null, cube maps keep their previous texture matrix.
IViewCamera* EnvironmentMap::s_pCamera = nullptr;

namespace
{
const char* const kSourceName = "src/Graphics/TexMap";

// The text after the last "." (the whole name without one), in upper case.
std::string UpperExtension(const std::string& name)
{
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}
}

// Goes through operator= so the copy takes its own reference to the cube through StoreCube.
EnvironmentMap::EnvironmentMap(const EnvironmentMap& other) : Map()
{
    *this = other;
}

EnvironmentMap& EnvironmentMap::operator=(const EnvironmentMap& other)
{
    if (this == &other)
        return *this;
    Map::operator=(other);
    StoreCube(other.m_pCubeTexture);
    // A copy starts incomplete, so its own Load calls are not skipped.
    m_bCubeComplete = false;
    return *this;
}

EnvironmentMap::~EnvironmentMap()
{
    if (m_pCubeTexture)
        m_pCubeTexture->Release();
}

// AddRef comes before Release so that storing the cube already held does not free it.
void EnvironmentMap::StoreCube(IDirect3DCubeTexture9* pCube)
{
    if (pCube)
        pCube->AddRef();
    if (m_pCubeTexture)
        m_pCubeTexture->Release();
    m_pCubeTexture = pCube;
}

void EnvironmentMap::SetCubeTexture(IDirect3DCubeTexture9* pCube)
{
    StoreCube(pCube);
    m_bCubeComplete = true;
}

// True when a cube is listed under the key; the map then holds its own reference and counts as
// complete, so frame loads are skipped.
bool EnvironmentMap::AdoptListedCube(const std::string& key)
{
    IDirect3DCubeTexture9* pCube = CubeTextureCache::Find(key);
    if (!pCube)
        return false;
    SetCubeTexture(pCube);
    return true;
}

IDirect3DTexture9* EnvironmentMap::Load(IDirect3DDevice9* pDevice, const TextureData& data,
                                        const TextureRequest& request)
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    if (UpperExtension(request.name) == "DDS")
    {
        IDirect3DCubeTexture9* pCube = nullptr;
        if (SUCCEEDED(pRenderDevice->CreateCubeTextureFromFileInMemory(data.pData, data.size, &pCube)) && pCube)
        {
            // StoreCube adds the map's reference and the following Release drops the one from
            // creation, leaving the map with one.
            StoreCube(pCube);
            pCube->Release();
            GetResourceManager()->AddTexture(request.name.c_str(), m_pCubeTexture);
        }
        // Lists the map's current cube, null if it has none, under the map name.
        CubeTextureCache::Set(m_strName, m_pCubeTexture);
        return nullptr;
    }
    if (m_bCubeComplete)
        return nullptr;

    // With more than six frames, frame 0 is a separate 2D texture and the faces are frames 1 to 6;
    // e.g. count 7, frame 3 gives face 2.
    int offset = request.count > 6 ? 1 : 0;
    D3DFORMAT format = ChooseOpaqueTextureFormat(pDevice);
    IDirect3DTexture9* pTexture = nullptr;
    // Frame 0 always yields a single-level 2D texture of the requested size, whether or not it is
    // also a face.
    if (request.frame == 0)
    {
        D3DXIMAGE_INFO info;
        HRESULT hr = pRenderDevice->CreateTextureFromFileInMemoryEx(data.pData, data.size, request.width,
                                                                    request.height, 1, format, GetLoadFilter(),
                                                                    D3DX_DEFAULT, &info, &pTexture);
        if (FAILED(hr))
        {
            pTexture = nullptr;
            LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, 1095u);
            LogPrintf(&g_MainLog, "Error creating EnvironmentMap %s: %s\n", request.name.c_str(),
                      DXGetErrorString9A(hr));
        }
        // Here frame 0 is not a face, so the cube is left untouched.
        if (request.count > 6)
            return pTexture;
    }

    // The cube is made on the first face, with edge length request.width and the opaque format.
    if (!m_pCubeTexture)
    {
        IDirect3DCubeTexture9* pCube = nullptr;
        if (FAILED(pRenderDevice->CreateCubeTexture(request.width, format, &pCube)) || !pCube)
        {
            LogPrintf(&g_MainLog, "Warning: Can't create cube environment map!\n");
            // Marked complete so later frames return early instead of retrying; the 2D texture is
            // released because null is returned in its place.
            m_bCubeComplete = true;
            if (pTexture)
                pTexture->Release();
            return nullptr;
        }
        // Keeps the creation reference as the map's own, without StoreCube.
        m_pCubeTexture = pCube;
        GetResourceManager()->AddTexture(request.name.c_str(), m_pCubeTexture);
    }

    int face = request.frame - offset;
    // Frames that map to no face, e.g. frame 0 when offset is 1, load nothing into the cube.
    if (face >= 0 && face <= 5)
    {
        IDirect3DSurface9* pSurface = nullptr;
        if (SUCCEEDED(m_pCubeTexture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &pSurface)))
        {
            HRESULT hr = D3DXLoadSurfaceFromFileInMemory(pSurface, nullptr, nullptr, data.pData, data.size, nullptr,
                                                         D3DX_DEFAULT, 0, nullptr);
            if (FAILED(hr))
            {
                LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, 1121u);
                LogPrintf(&g_MainLog, "Error: %s\n", DXGetErrorString9A(hr));
            }
            pSurface->Release();
        }
        // Face 5 completes and lists the cube whether or not the earlier faces loaded.
        if (face == 5)
        {
            m_bCubeComplete = true;
            CubeTextureCache::Set(m_strName, m_pCubeTexture);
        }
    }
    // Only frame 0 hands back the 2D texture; face frames return null.
    return request.frame == 0 ? pTexture : nullptr;
}

DWORD EnvironmentMap::GetTexCoordIndex() const
{
    // A cube is looked up by reflection vector, which needs three coordinates; a sphere map uses
    // the camera-space normal and two.
    return m_pCubeTexture ? D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR : D3DTSS_TCI_CAMERASPACENORMAL;
}

DWORD EnvironmentMap::GetTextureTransformFlags() const
{
    return m_pCubeTexture ? D3DTTFF_COUNT3 : D3DTTFF_COUNT2;
}

IDirect3DBaseTexture9* EnvironmentMap::GetTexture()
{
    if (m_pCubeTexture)
        return m_pCubeTexture;
    // Without a cube, the first 2D texture, or null if there is none.
    return m_Textures.empty() ? nullptr : m_Textures[0];
}

void EnvironmentMap::UpdateTextureMatrix()
{
    // The base update runs first and its matrix is then overridden in both branches.
    Map::UpdateTextureMatrix();
    if (!m_pCubeTexture)
    {
        m_TextureMatrix = SphereMapTextureMatrix;
        m_bChanged = true;
        return;
    }
    if (!s_pCamera)
        return;
    // Built once: a -90 degree rotation about X followed by a flip of Z.
    static const D3DXMATRIX s_CubeAxes = [] {
        D3DXMATRIX rotation, scaling;
        D3DXMatrixRotationX(&rotation, -D3DX_PI / 2.0f);
        D3DXMatrixScaling(&scaling, 1.0f, 1.0f, -1.0f);
        return D3DXMATRIX(rotation * scaling);
    }();
    D3DXMATRIX inverseView;
    // A singular view matrix leaves the previous texture matrix in place.
    if (!D3DXMatrixInverse(&inverseView, nullptr, &s_pCamera->GetCameraView()))
        return;
    // Translation is dropped because reflection vectors are directions; only the camera rotation
    // is undone.
    inverseView._41 = inverseView._42 = inverseView._43 = 0.0f;
    m_TextureMatrix = inverseView * s_CubeAxes;
    m_bChanged = true;
}
