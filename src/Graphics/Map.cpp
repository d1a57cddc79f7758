/*
 * Holds one texture slot of a material: a list of textures used as animation frames, their address
 * modes, a texture-coordinate channel and an animated texture transform. Init resolves each named
 * texture first through the scene's texture cache, then through in-memory images, then through
 * main storage. Textures it has to load go through Load and are added to the cache.
 * LoadTextureFromMemory does the D3DX creation, with optional dropping of DDS top levels and a
 * half-size retry for large textures. The frame comes from a fixed frame or from the frame rate
 * times the frame timer, and UpdateTextureMatrix rebuilds the matrix from the transform timer.
 * m_bChanged tells bindings when to push state again, and HasChanged consumes it.
 */
#include "Graphics/Map.h"

#include "DdsLevels.h"
#include "Graphics/ISceneResources.h"
#include "Graphics/ResourceManager.h"
#include "Graphics/TexelConversion.h"
#include "Graphics/TextureCache.h"
#include "SceneFormat/Scene.pb.h"
#include "Storage/MainStorage.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "Platform/Timer.h"

#include <dxerr9.h>

#include <cmath>

// Optional hook that may change the requested width and height per texture name; null means sizes
// come straight from the scene entry.
Map::CTextureSizeModifier* Map::s_pSizeModifier = nullptr;
// D3DX filter used by every texture creation here; SetLoadFilter swaps it.
DWORD Map::s_dwLoadFilter = D3DX_FILTER_TRIANGLE;

namespace
{
// Levels to drop when a texture of `entryWidth` is asked for at `width`:
// log2 of the quotient, truncated; no level when the asked width is 0.
int LevelsToSkip(UINT entryWidth, UINT width)
{
    if (width == 0)
        return 0;
    UINT quotient = entryWidth / width;
    if (quotient == 0)
        return 0;
    // log10 times 3.321928 equals log2, so a 1024 entry asked at 256 gives quotient 4 and skips 2
    // levels, and a quotient of 3 truncates to 1.
    return static_cast<int>(std::log10(static_cast<float>(quotient)) * 3.321928f);
}

HRESULT CreateFromMemory(const void* pData, UINT size, UINT width, UINT height, UINT mipLevels, D3DFORMAT format, IDirect3DTexture9** ppTexture)
{
    // The image info is filled by the call but not read; the output pointer is nulled first so a
    // failed call leaves no stale texture.
    D3DXIMAGE_INFO info;
    *ppTexture = nullptr;
    return GetRenderDevice()->CreateTextureFromFileInMemoryEx(pData, size, width, height, mipLevels, format,
                                                              Map::GetLoadFilter(), D3DX_DEFAULT, &info, ppTexture);
}
}

Map::Map()
    : m_FrameTimer(1.0f, 0.0f, GetGlobalTimer()), m_TransformTimer(1.0f, 0.0f, GetGlobalTimer())
{
    D3DXMatrixIdentity(&m_TextureMatrix);
}

void Map::Init(const ScenePack::TextureMap& entry, const TextureImages& images, ISceneResources* pScene,
               const std::string& prefix)
{
    // Marks the map changed so the next MapBinding::Apply pushes the new state.
    m_bChanged = true;
    m_strName = entry.texture_size() > 0 ? prefix + entry.texture(0) : "Unloaded";
    int type = GetType();
    m_nAddressModes = static_cast<uint16_t>(entry.addressmodes());
    // Bits 2-3 hold the U mode and bits 4-5 the V mode, and adding 1 maps 0 onto D3DTADDRESS_WRAP;
    // modes 0x14 give 1 + 1, so both U and V become D3DTADDRESS_MIRROR.
    m_AddressU = static_cast<D3DTEXTUREADDRESS>(((m_nAddressModes >> 2) & 3) + 1);
    m_AddressV = static_cast<D3DTEXTUREADDRESS>(((m_nAddressModes >> 4) & 3) + 1);
    m_nTexCoordChannel = static_cast<uint16_t>(entry.texcoordchannel());

    for (int i = 0; i < entry.texture_size(); ++i)
    {
        const std::string& name = entry.texture(i);
        std::string key = prefix + name;
        UINT width = static_cast<UINT>(entry.width());
        UINT height = static_cast<UINT>(entry.height());
        // The original entry width is still used for levelsToSkip below, so shrinking a texture
        // here turns into dropped DDS top levels.
        if (s_pSizeModifier)
            s_pSizeModifier->ModifyTextureSize(name, &width, &height);

        IDirect3DTexture9* pTexture = nullptr;
        // The cache key carries the prefix, so a partnered map caches separately from the same
        // name used alone.
        if (pScene->GetTextureCache().Find(key, type, &pTexture))
        {
            // m_bLoaded ends up reflecting only the last texture; InitWithPartner combines only
            // when that one was freshly loaded rather than taken from the cache.
            m_bLoaded = false;
        }
        else
        {
            TextureRequest request;
            request.width = width;
            request.height = height;
            request.name = name;
            request.count = entry.texture_size();
            request.frame = i;
            request.levelsToSkip = LevelsToSkip(static_cast<UINT>(entry.width()), width);

            TextureData data;
            Storage::IStorageFile* pFile = nullptr;
            auto image = images.find(name);
            // In-memory images from the scene take precedence over main storage.
            if (image != images.end() && image->second)
            {
                data.pData = image->second->data().data();
                data.size = static_cast<UINT>(image->second->data().size());
            }
            else if ((pFile = GetMainStorage()->Open(name)) != nullptr)
            {
                data.size = pFile->GetSize();
                data.pData = pFile->GetData(data.size);
            }
            if (!data.pData)
                LogPrintf(&g_MainLog, "FAILED to find and load texture: %s\n", name.c_str());
            else
            {
                pTexture = Load(pScene->GetSceneDevice(), data, request);
                if (pTexture)
                    pScene->GetTextureCache().Insert(key, type, pTexture);
            }
            // Set even when no data was found or Load failed, since it only records that the cache
            // was missed.
            m_bLoaded = true;
            // The storage file's data is released only after Load has created the texture from it.
            if (pFile)
            {
                pFile->ReleaseData();
                GetMainStorage()->Close(pFile);
            }
        }
        // Missing textures are skipped, so the list can hold fewer entries than the scene names
        // and frame indices shift.
        if (pTexture)
            m_Textures.push_back(pTexture);
        // When AdoptListedCube returns true for the first texture, the remaining names of the
        // entry are not processed.
        if (i == 0 && AdoptListedCube(key))
            break;
    }
}

void Map::InitWithPartner(const ScenePack::TextureMap& entry, const TextureImages& images, ISceneResources* pScene,
                          Map* pPartner)
{
    if (!pPartner)
    {
        Init(entry, images, pScene, "");
        return;
    }
    // The partner's name becomes the cache-key prefix, so the combined textures do not collide
    // with plain ones of the same name.
    Init(entry, images, pScene, pPartner->GetName());
    if (m_bLoaded)
        CombineWith(pPartner);
}

void Map::CombineWith(Map* pPartner)
{
    // Pairs textures by index, so both maps need the same non-zero number of frames; otherwise
    // nothing is combined.
    if (!pPartner || m_Textures.empty() || m_Textures.size() != pPartner->m_Textures.size())
        return;
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        IDirect3DTexture9* pOwn = m_Textures[i];
        IDirect3DTexture9* pOther = pPartner->m_Textures[i];
        // When CopyTexture fails, the following lines log why: different mip level counts and/or
        // different top-level sizes.
        if (CopyTexture(pOwn, pOther))
            continue;
        LogPrintf(&g_MainLog, "Can't combine two textures: '%s' and '%s'. ", m_strName.c_str(),
                  pPartner->m_strName.c_str());
        DWORD ownLevels = pOwn->GetLevelCount();
        DWORD otherLevels = pOther->GetLevelCount();
        if (ownLevels != otherLevels)
            LogPrintf(&g_MainLog, "There are have different mipmap levels: %u and %u. ", static_cast<unsigned>(ownLevels),
                      static_cast<unsigned>(otherLevels));
        D3DSURFACE_DESC own, other;
        pOwn->GetLevelDesc(0, &own);
        pOther->GetLevelDesc(0, &other);
        if (own.Width != other.Width || own.Height != other.Height)
            LogPrintf(&g_MainLog, "There are have different sizes: (%u, %u) and (%u, %u).", own.Width, own.Height,
                      other.Width, other.Height);
        LogPrintf(&g_MainLog, "\n");
    }
}

IDirect3DTexture9* Map::LoadTextureFromMemory(const TextureData& data, const TextureRequest& request,
                                              UINT mipLevels, D3DFORMAT format)
{
    std::vector<uint8_t> shortened;
    // Levels are dropped only when the request asks for it; an empty result falls back to the
    // untouched data below.
    if (request.levelsToSkip > 0)
        shortened = DropDdsTopLevels(data.pData, data.size, request.levelsToSkip);
    const void* pData = shortened.empty() ? data.pData : shortened.data();
    UINT size = shortened.empty() ? data.size : static_cast<UINT>(shortened.size());

    IDirect3DTexture9* pTexture = nullptr;
    HRESULT hr = CreateFromMemory(pData, size, request.width, request.height, mipLevels, format, &pTexture);
    if (SUCCEEDED(hr))
    {
        // Every created texture is registered with the resource manager under the request name.
        if (pTexture)
            GetResourceManager()->AddTexture(request.name.c_str(), pTexture);
        return pTexture;
    }
    LogPrintf(&g_MainLog, "Error loading texture %s: %s\n", request.name.c_str(), DXGetErrorString9A(hr));
    // A retry only happens when either dimension is at least 2048; 4096 by 1024 retries at 2048 by
    // 512, while 1024 by 1024 just returns null.
    if (request.width < 2048 && request.height < 2048)
        return nullptr;
    hr = CreateFromMemory(pData, size, request.width >> 1, request.height >> 1, mipLevels, format,
                          &pTexture);
    if (SUCCEEDED(hr))
    {
        LogPrintf(&g_MainLog, "Trying to load half sized texture: %s\n", "SUCCEEDED");
        if (pTexture)
            GetResourceManager()->AddTexture(request.name.c_str(), pTexture);
        return pTexture;
    }
    LogPrintf(&g_MainLog, "Trying to load half sized texture: %s\n", "FAILED");
    LogPrintf(&g_MainLog, "Error: %s\n", DXGetErrorString9A(hr));
    return nullptr;
}

DWORD Map::SetLoadFilter(DWORD filter)
{
    // Returns the old filter so a caller can restore it after a batch of loads.
    DWORD previous = s_dwLoadFilter;
    s_dwLoadFilter = filter;
    return previous;
}

bool Map::HasChanged()
{
    // Animated or fixed-frame maps with textures report a change on every call so the current
    // frame is pushed again; otherwise the flag is read and cleared.
    if ((m_fFrameRate > 0.0f || m_nFixedFrame >= 0) && !m_Textures.empty())
        return true;
    bool changed = m_bChanged;
    m_bChanged = false;
    return changed;
}

int Map::GetCurrentFrame()
{
    // A non-negative fixed frame overrides the frame rate and is returned unchecked; GetTexture
    // range-checks it.
    if (m_nFixedFrame >= 0)
        return m_nFixedFrame;
    if (m_fFrameRate <= 0.0f || m_Textures.empty())
        return 0;
    // With 10 fps, 2.35 s elapsed and offset 0, v is 23.5, which truncates to 23; with 4 textures
    // that gives frame 3.
    double v = static_cast<double>(m_fFrameRate) * m_FrameTimer.GetTime() + m_fFrameOffset;
    uint32_t frame = static_cast<uint32_t>(static_cast<int32_t>(v));
    return static_cast<int>(frame % m_Textures.size());
}

IDirect3DBaseTexture9* Map::GetTexture()
{
    int frame = GetCurrentFrame();
    if (frame < 0 || static_cast<size_t>(frame) >= m_Textures.size())
        return nullptr;
    return m_Textures[frame];
}

void Map::SetFrameRate(float fps)
{
    // Restarts the animation from frame 0, unlike SetFrameRateKeepingPhase.
    m_fFrameOffset = 0.0f;
    m_FrameTimer.Reset(0.0f);
    m_fFrameRate = fps;
}

void Map::SetFrameRateKeepingPhase(float fps)
{
    // Folds the frames already played into the offset so the index continues; at 10 fps after 1.5
    // s the offset becomes 15 and the new rate counts on from there.
    m_fFrameOffset = static_cast<float>(m_fFrameRate * m_FrameTimer.GetTime() + m_fFrameOffset);
    m_FrameTimer.Reset(0.0f);
    m_fFrameRate = fps;
}

void Map::ResetFrameTimer(float delay)
{
    // A negative start time holds back the point at which the frame count starts growing.
    m_FrameTimer.Reset(-delay);
}

void Map::SetTransformAnimation(const TextureTransformAnimation& animation, float startTime)
{
    m_bTransformAnimation = true;
    // The transform restarts at startTime and the matrix is identity until the next
    // UpdateTextureMatrix.
    m_TransformTimer.Reset(startTime);
    m_Animation = animation;
    m_CurrentTransform = TextureTransformAnimation();
    D3DXMatrixIdentity(&m_TextureMatrix);
    m_bChanged = true;
}

void Map::SetTransformParams(const TextureTransformParams& params)
{
    m_Params = params;
    m_bParams = true;
}

void Map::AddTexture(IDirect3DTexture9* pTexture)
{
    m_Textures.push_back(pTexture);
    m_bChanged = true;
}

DWORD Map::GetTextureTransformFlags() const
{
    // D3DTTFF_COUNT2 makes the fixed pipeline pass two transformed texture coordinates to the
    // rasterizer; without textures or animation the transform is off.
    if (m_Textures.empty() || !m_bTransformAnimation)
        return D3DTTFF_DISABLE;
    return D3DTTFF_COUNT2;
}

void Map::UpdateTextureMatrix()
{
    if (m_Textures.empty() || !m_bTransformAnimation)
        return;
    // The animation sample at time t is stored in m_CurrentTransform, then combined with the base
    // scale and offset set through SetTransformScale and SetTransformOffset.
    float t = static_cast<float>(m_TransformTimer.GetTime());
    m_CurrentTransform = TextureTransformAnimation::AtTime(m_Animation, t);
    D3DXVECTOR3 scaling(m_fBaseScaleU * m_CurrentTransform.scaleU, m_fBaseScaleV * m_CurrentTransform.scaleV, 0.0f);
    D3DXVECTOR3 centre(m_CurrentTransform.centreU, m_CurrentTransform.centreV, 0.0f);
    // A z-axis quaternion needs sin and cos of half the angle, so rotationSpeed is used as the
    // rotation angle in radians.
    float half = m_CurrentTransform.rotationSpeed * 0.5f;
    D3DXQUATERNION rotation(0.0f, 0.0f, std::sin(half), std::cos(half));
    D3DXVECTOR3 translation(m_fBaseOffsetU + m_CurrentTransform.moveSpeedU,
                            m_fBaseOffsetV + m_CurrentTransform.moveSpeedV, 0.0f);
    // Scaling and rotation act about the centre point, then the translation is added.
    D3DXMatrixTransformation(&m_TextureMatrix, nullptr, nullptr, &scaling, &centre, &rotation, &translation);
    // Two-component coordinates are extended with 1 in the third component,
    // so the third row carries the translation.
    m_TextureMatrix._31 = m_TextureMatrix._41;
    // The matrix changed, so bindings must push it again.
    m_TextureMatrix._32 = m_TextureMatrix._42;
    m_bChanged = true;
}

void Map::SetTransformOffset(float u, float v)
{
    // Like SetTransformScale, this sets no change flag; it takes effect at the next
    // UpdateTextureMatrix.
    m_fBaseOffsetU = u;
    m_fBaseOffsetV = v;
}

void Map::SetTransformScale(float u, float v)
{
    m_fBaseScaleU = u;
    m_fBaseScaleV = v;
}

void Map::SetAddressModes(D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v)
{
    m_AddressU = u;
    m_AddressV = v;
    m_bChanged = true;
}

void Map::SetTexCoordChannel(unsigned channel)
{
    m_nTexCoordChannel = static_cast<uint16_t>(channel);
    m_bChanged = true;
}

void Map::ClearTextures()
{
    // Only the pointers are dropped from the list; nothing is released here.
    m_Textures.clear();
    m_bChanged = true;
}
