/*
 * Checks that textures load through D3DX with the expected top-level format, file size and mip
 * count, covering images embedded in scene files, textures read by name and pictures read by
 * number. Load keeps the file's own size, format and mip chain, records the file info and the
 * level 0 description, and releases the texture at once. ExpectLoaded compares those records with
 * an Expected. CornerAndCentreAlpha loads a second time as one level of A8R8G8B8 to read alpha
 * bytes.
 */
#include "ContentFiles.h"
#include "TestSupport/D3DTestDevice.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <map>

namespace
{
struct Expected
{
    // Compared with the created level 0 surface, which may differ from the format recorded in the
    // file info.
    D3DFORMAT format;
    // Width and height are compared with the file info, not the surface.
    UINT width, height, levels;
};

struct LoadResult
{
    // Stays E_FAIL, with levels 0 and an empty description, if creation never runs.
    HRESULT hr = E_FAIL;
    D3DXIMAGE_INFO info = {};
    D3DSURFACE_DESC top = {};
    UINT levels = 0;
    bool cube = false;
};

// Loads as the file says: its own format, size and mip levels.
LoadResult Load(IDirect3DDevice9* device, const std::string& bytes, bool cube)
{
    LoadResult result;
    result.cube = cube;
    const UINT size = static_cast<UINT>(bytes.size());
    if (cube)
    {
        IDirect3DCubeTexture9* texture = nullptr;
        // D3DX_DEFAULT takes the cube's edge from the file.
        result.hr = D3DXCreateCubeTextureFromFileInMemoryEx(device, bytes.data(), size, D3DX_DEFAULT, D3DX_FROM_FILE, 0,
                                                            D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                            D3DX_FILTER_NONE, 0, &result.info, nullptr, &texture);
        if (texture)
        {
            result.levels = texture->GetLevelCount();
            texture->GetLevelDesc(0, &result.top);
            texture->Release();
        }
        return result;
    }
    IDirect3DTexture9* texture = nullptr;
    // D3DX_DEFAULT_NONPOW2 keeps sizes such as 152x112 unrounded.
    result.hr = D3DXCreateTextureFromFileInMemoryEx(
        device, bytes.data(), size, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_FROM_FILE, 0, D3DFMT_FROM_FILE,
        D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &result.info, nullptr, &texture);
    if (texture)
    {
        result.levels = texture->GetLevelCount();
        texture->GetLevelDesc(0, &result.top);
        texture->Release();
    }
    return result;
}

void ExpectLoaded(const LoadResult& result, const Expected& expected)
{
    // A failed ASSERT only leaves this helper, so the later checks are skipped for that result.
    ASSERT_EQ(result.hr, D3D_OK);
    EXPECT_EQ(result.info.Width, expected.width);
    EXPECT_EQ(result.info.Height, expected.height);
    EXPECT_EQ(result.top.Format, expected.format);
    EXPECT_EQ(result.levels, expected.levels);
}

// Alpha of a picture's corner and centre texels.
void CornerAndCentreAlpha(IDirect3DDevice9* device, const std::string& bytes, int& corner, int& centre)
{
    IDirect3DTexture9* texture = nullptr;
    // Forcing A8R8G8B8 with one level puts each texel's alpha at byte 3 of its four bytes.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                  D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr,
                                                  nullptr, &texture),
              D3D_OK);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT rect;
    ASSERT_EQ(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are stepped by Pitch, which may be wider than Width times 4.
    auto alpha = [&](UINT x, UINT y) { return static_cast<const uint8_t*>(rect.pBits)[y * rect.Pitch + x * 4 + 3]; };
    corner = alpha(0, 0);
    // For a 64x64 picture the centre is texel (32,32).
    centre = alpha(desc.Width / 2, desc.Height / 2);
    texture->UnlockRect(0);
    texture->Release();
}
}

TEST(ContentTextures, SceneImagesLoadWithTheirSizesAndMipChains)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    const D3DFORMAT opaque = D3DFMT_X8R8G8B8;
    // Keys are name prefixes. The level counts follow the larger side: 256 gives 9, 512x256 gives
    // 10, 128 gives 8.
    const std::map<std::string, Expected> expected = {
        {"WaterSurface.dds", {opaque, 256, 256, 9}}, {"RayAlpha.dds", {D3DFMT_A8R8G8B8, 64, 256, 9}},
        {"Caustic", {opaque, 128, 128, 8}},          {"Sand01.dds", {opaque, 512, 512, 10}},
        {"SandBump01.dds", {opaque, 256, 256, 9}},   {"Rock01.dds", {opaque, 256, 256, 9}},
        {"Kelp01.dds", {opaque, 64, 256, 9}},        {"Coral01.dds", {opaque, 128, 128, 8}},
        {"VelunarSkin", {opaque, 512, 256, 10}},     {"VelunarBump", {opaque, 512, 256, 10}},
        {"FishSkin", {opaque, 256, 128, 9}},         {"FishBump", {opaque, 256, 128, 9}},
    };
    // Counts matched images per key across all three scene files.
    std::map<std::string, int> seen;
    for (const char* file : {"Ocean.SSS", "Ocean_floor.SSS", "Units.SSS"})
    {
        ScenePack::Scene scene;
        ASSERT_TRUE(LoadScene(file, scene)) << file;
        for (const ScenePack::TextureImage& image : scene.textureimage())
        {
            SCOPED_TRACE(image.name());
            auto match = expected.end();
            for (auto it = expected.begin(); it != expected.end(); ++it)
                if (image.name().rfind(it->first, 0) == 0)
                    match = it;
            // An image that matches no key stops the test.
            ASSERT_NE(match, expected.end());
            ++seen[match->first];
            ExpectLoaded(Load(device.Get(), image.data(), false), match->second);
        }
    }
    // Every key must match at least one image somewhere.
    EXPECT_EQ(seen.size(), expected.size());
    // These counts pin how many numbered variants share a prefix.
    EXPECT_EQ(seen["Caustic"], 32);
    EXPECT_EQ(seen["FishSkin"], 9);
    EXPECT_EQ(seen["VelunarSkin"], 3);
}

TEST(ContentTextures, ProgramTexturesLoadByName)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    const struct
    {
        const char* name;
        bool cube;
        Expected expected;
    } cases[] = {
        {"Bump.dds", false, {D3DFMT_X8R8G8B8, 256, 256, 9}},
        {"Environment.dds", true, {D3DFMT_X8R8G8B8, 128, 128, 8}},
        {"Specular.dds", true, {D3DFMT_X8R8G8B8, 128, 128, 8}},
        {"Plankton01.tga", false, {D3DFMT_A8R8G8B8, 32, 32, 1}},
        {"Preview.jpg", false, {D3DFMT_X8R8G8B8, 152, 112, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = ReadStorageFile(c.name);
        // An empty read stops the test before loading.
        ASSERT_FALSE(bytes.empty());
        ExpectLoaded(Load(device.Get(), bytes, c.cube), c.expected);
    }
    // The program's own call for the cube maps.
    IDirect3DCubeTexture9* cube = nullptr;
    const std::string environment = ReadStorageFile("Environment.dds");
    // Uses the default arguments, so only success is checked here.
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(device.Get(), environment.data(),
                                                    static_cast<UINT>(environment.size()), &cube),
              D3D_OK);
    cube->Release();
}

TEST(ContentTextures, PicturesLoadByNumber)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    const struct
    {
        int id;
        Expected expected;
        bool alpha;
    } cases[] = {
        {104, {D3DFMT_X8R8G8B8, 480, 480, 1}, false}, {209, {D3DFMT_X8R8G8B8, 64, 64, 1}, false},
        {210, {D3DFMT_X8R8G8B8, 64, 64, 1}, false},   {211, {D3DFMT_A8R8G8B8, 64, 64, 1}, true},
        {212, {D3DFMT_A8R8G8B8, 64, 64, 1}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const std::string bytes = ReadNumberedResource(c.id);
        ASSERT_FALSE(bytes.empty());
        ExpectLoaded(Load(device.Get(), bytes, false), c.expected);
        if (c.alpha)
        {
            // The sprite stands on a clear background.
            int corner = -1, centre = -1;
            CornerAndCentreAlpha(device.Get(), bytes, corner, centre);
            // A transparent corner and an opaque centre show that alpha survived loading.
            EXPECT_EQ(corner, 0);
            EXPECT_EQ(centre, 255);
        }
    }
}
