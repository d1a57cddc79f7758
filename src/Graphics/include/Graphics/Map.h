#pragma once
// One texture slot of a material: a list of textures (the frames of an
// optional flip-book animation), the sampler address modes and texture
// coordinate channel of the slot, and an animated texture transform with the
// matrix built from it. The kinds (DiffuseMap, AlphaMap, LightMap,
// EnvironmentMap, ...) differ in how an image becomes a texture.
//
//   map.Init(entry, images, pScene, "");   // textures via the scene's cache
//   map.UpdateTextureMatrix();             // before each pass
//   if (map.HasChanged()) ... map.GetTexture(), map.GetTextureMatrix() ...
//
// The textures are borrowed from the scene's texture cache: a map neither
// adds references to them nor releases them. All textures live in the
// managed pool, so a map needs nothing at a device reset. Loading logs its
// failures and skips the texture. Main thread only.

#include "Graphics/TextureTransformAnimation.h"
#include "Platform/LocalTimer.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <map>
#include <string>
#include <vector>

namespace ScenePack
{
class TextureMap;
class TextureImage;
}
class ISceneResources;

// The images embedded in a scene file, by name.
using TextureImages = std::map<std::string, const ScenePack::TextureImage*>;

// What a kind's load operation is asked to make.
struct TextureRequest
{
    UINT width = 0;
    UINT height = 0;
    std::string name; // the entry's texture name, without prefix
    int count = 1;    // names in the entry
    int frame = 0;    // this name's position in the entry
    int levelsToSkip = 0;
};

// An image file in memory.
struct TextureData
{
    const void* pData = nullptr;
    UINT size = 0;
};

class Map
{
public:
    // Lets the application lower the size asked for a texture.
    class CTextureSizeModifier
    {
    public:
        virtual void ModifyTextureSize(const std::string& name, UINT* pWidth, UINT* pHeight) = 0;

    protected:
        ~CTextureSizeModifier() = default;
    };

    Map();
    Map(const Map& other) = default;
    Map& operator=(const Map& other) = default;

    virtual void UpdateTextureMatrix();
    virtual IDirect3DTexture9* Load(IDirect3DDevice9* pDevice, const TextureData& data,
                                    const TextureRequest& request) = 0;
    virtual int GetType() const = 0;
    virtual int GetCurrentFrame();
    virtual void SetFrameRate(float fps);
    virtual void ResetFrameTimer(float delay);
    virtual void SetTransformAnimation(const TextureTransformAnimation& animation, float startTime);
    virtual TextureTransformAnimation GetTransformAnimation() const { return m_Animation; }
    virtual void SetTransformParams(const TextureTransformParams& params);
    virtual void AddTexture(IDirect3DTexture9* pTexture);
    virtual DWORD GetTexCoordIndex() const { return m_nTexCoordChannel; }
    virtual ~Map() = default;
    virtual DWORD GetTextureTransformFlags() const;
    virtual IDirect3DBaseTexture9* GetTexture();

    // Loads the entry's textures through the scene's cache and appends them
    // to the list (which is not cleared first). The prefix makes the cache
    // key of a combined texture differ from its plain image's.
    void Init(const ScenePack::TextureMap& entry, const TextureImages& images, ISceneResources* pScene,
              const std::string& prefix);

    // With a partner: Init with the partner's name as prefix, then, when the
    // last texture was newly loaded, CombineWith the partner. Without one: a
    // plain Init.
    void InitWithPartner(const ScenePack::TextureMap& entry, const TextureImages& images, ISceneResources* pScene,
                         Map* pPartner);
    // Copies the partner's colours into this map's textures, keeping their
    // alpha, when both lists have the same non-zero length; a texture pair
    // that cannot be combined is logged.
    void CombineWith(Map* pPartner);

    // True while frames animate over a non-empty list; otherwise the changed
    // flag, which this clears.
    bool HasChanged();
    void SetChanged() { m_bChanged = true; }
    void SetFrameRateKeepingPhase(float fps);
    // -1 returns to the animation.
    void SetFixedFrame(int frame) { m_nFixedFrame = frame; }
    void SetTransformOffset(float u, float v);
    void SetTransformScale(float u, float v);
    void SetAddressModes(D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);
    void SetTexCoordChannel(unsigned channel);
    // Empties the list; releases nothing.
    void ClearTextures();

    const D3DXMATRIX* GetTextureMatrix() const { return &m_TextureMatrix; }
    D3DTEXTUREADDRESS GetAddressU() const { return m_AddressU; }
    D3DTEXTUREADDRESS GetAddressV() const { return m_AddressV; }
    uint16_t GetAddressModes() const { return m_nAddressModes; }
    // The first list entry, null when the list is empty.
    IDirect3DTexture9* const* GetTextures() const { return m_Textures.empty() ? nullptr : m_Textures.data(); }
    const std::vector<IDirect3DTexture9*>& GetTextureList() const { return m_Textures; }
    const std::string& GetName() const { return m_strName; }
    bool IsLoaded() const { return m_bLoaded; }
    float GetFrameRate() const { return m_fFrameRate; }
    int GetFixedFrame() const { return m_nFixedFrame; }
    const TextureTransformParams& GetTransformParams() const { return m_Params; }

    static void SetTextureSizeModifier(CTextureSizeModifier* pModifier) { s_pSizeModifier = pModifier; }
    // Returns the previous filter.
    static DWORD SetLoadFilter(DWORD filter);
    static DWORD GetLoadFilter() { return s_dwLoadFilter; }
    // Creates a managed texture from an image file in memory, dropping the
    // request's top levels of a DXT DDS file first; a failed texture of 2048
    // or more in either direction is tried once more at half size. Counts
    // the memory and registers the texture; null on failure (logged).
    static IDirect3DTexture9* LoadTextureFromMemory(const TextureData& data, const TextureRequest& request,
                                                    UINT mipLevels, D3DFORMAT format);

protected:
    // The environment kind takes a finished cube of that key instead of
    // loading the entry; true when it did.
    virtual bool AdoptListedCube(const std::string& key) { return false; }

    std::string m_strName;
    uint16_t m_nTexCoordChannel = 0;
    std::vector<IDirect3DTexture9*> m_Textures;
    CLocalTimer m_FrameTimer;
    float m_fFrameRate = 0.0f;
    uint16_t m_nAddressModes = 0;
    D3DTEXTUREADDRESS m_AddressU = D3DTADDRESS_WRAP;
    D3DTEXTUREADDRESS m_AddressV = D3DTADDRESS_WRAP;
    CLocalTimer m_TransformTimer;
    bool m_bTransformAnimation = false;
    bool m_bParams = false;
    TextureTransformAnimation m_Animation;
    TextureTransformParams m_Params;
    TextureTransformAnimation m_CurrentTransform;
    float m_fBaseOffsetU = 0.0f;
    float m_fBaseOffsetV = 0.0f;
    float m_fBaseScaleU = 1.0f;
    float m_fBaseScaleV = 1.0f;
    D3DXMATRIX m_TextureMatrix;
    bool m_bLoaded = false;
    bool m_bChanged = false;
    float m_fFrameOffset = 0.0f;
    int m_nFixedFrame = -1;

private:
    static CTextureSizeModifier* s_pSizeModifier;
    static DWORD s_dwLoadFilter;
};
