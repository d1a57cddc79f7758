/*
 * Tests for the behaviour all map kinds share. They cover DDS level dropping for reduced textures
 * and the desktop-dependent format choosers behind a swappable format query. They also cover
 * loading through the scene's texture cache, load requests carrying size, frame and skipped
 * levels, error logging, and frame and transform animation. The fixture installs a test Direct3D
 * device and keeps embedded images in a std::map, with pointers to them in m_Images. Several
 * settings are process-wide: the size modifier, DiffuseMap::m_MipLevels, the format query, the
 * global timer and the storages in the main storage. Each test sets them only around the calls
 * that read them and restores them before it ends.
 */
#include "Graphics/AlphaMap.h"
#include "DdsLevels.h"
#include "Graphics/DiffuseAlphaMap.h"
#include "Graphics/DiffuseMap.h"
#include "Graphics/LightMap.h"
#include "Graphics/TextureCache.h"
#include "TextureFormats.h"
#include "Effects/MemoryStorage.h"
#include "FakeScene.h"
#include "SceneFormat/Scene.pb.h"
#include "Storage/MainStorage.h"
#include "TestImages.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "Render/RenderDevice.h"
#include "Platform/Timer.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
class MapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
    }

    // Width and height are set only for a non-zero width, so Entry(names) gives an entry with no
    // size fields at all, the unsized case of RequestsCarrySizeFrameAndLevelsToSkip.
    ScenePack::TextureMap Entry(std::initializer_list<const char*> names, int width = 0, int height = 0)
    {
        ScenePack::TextureMap entry;
        entry.set_typename_("Diffuse");
        entry.set_texcoordchannel(0);
        if (width)
        {
            entry.set_width(width);
            entry.set_height(height);
        }
        for (const char* name : names)
            entry.add_texture(name);
        return entry;
    }

    // Adds an embedded image of the scene file.
    void AddImage(const std::string& name, const std::string& data)
    {
        ScenePack::TextureImage& image = m_ImageStore[name];
        image.set_name(name);
        image.set_data(data);
        m_Images[name] = &image;
    }

    static D3DSURFACE_DESC Desc(IDirect3DBaseTexture9* pTexture, UINT level = 0)
    {
        D3DSURFACE_DESC desc = {};
        // Treats the texture as a 2D texture and reads one level's description; desc starts
        // zeroed, so its fields stay zero if the call writes nothing.
        static_cast<IDirect3DTexture9*>(pTexture)->GetLevelDesc(level, &desc);
        return desc;
    }

    D3DTestDevice m_Device;
    FakeScene m_Scene{m_Device.Get()};
    std::map<std::string, ScenePack::TextureImage> m_ImageStore;
    TextureImages m_Images;
};

// Halves every size, as the application does without high-quality textures.
struct CHalvingModifier : Map::CTextureSizeModifier
{
    // Records each name it is asked about so tests can check which loads went through the
    // modifier; integer halving turns 1024 into 512 and 16 into 8.
    void ModifyTextureSize(const std::string& name, UINT* pWidth, UINT* pHeight) override
    {
        names.push_back(name);
        *pWidth /= 2;
        *pHeight /= 2;
    }
    std::vector<std::string> names;
};

// A map that records what it is asked to load.
struct CRecordingMap : DiffuseMap
{
    // Keeps each request and returns no texture, so Init runs without decoding anything and tests
    // see the exact requests made.
    IDirect3DTexture9* Load(IDirect3DDevice9* pDevice, const TextureData& data, const TextureRequest& request) override
    {
        requests.push_back(request);
        return nullptr;
    }
    std::vector<TextureRequest> requests;
};

// Answers for a chosen desktop and a chosen set of supported formats.
struct CFakeFormatQuery : ITextureFormatQuery
{
    D3DFORMAT GetDisplayFormat(IDirect3DDevice9*) override { return display; }
    // Logs each query with its refresh flag in call order, so tests can check the order of
    // questions as well as the answers.
    bool IsTextureFormatSupported(IDirect3DDevice9*, D3DFORMAT format, bool refresh) override
    {
        asked.push_back({format, refresh});
        return supported.count(format) != 0;
    }
    D3DFORMAT display = D3DFMT_X8R8G8B8;
    std::set<D3DFORMAT> supported;
    std::vector<std::pair<D3DFORMAT, bool>> asked;
};

IDirect3DTexture9* FakeTexture(uintptr_t n)
{
    return reinterpret_cast<IDirect3DTexture9*>(n * 16);
}
}

TEST(DdsLevels, DropsWholeTopLevelsOfDxtFilesOnly)
{
    // A 1024x1024 DXT1 file with 11 levels, 1024 down to 1.
    std::string file = TestImages::Dxt1(1024, 11, {0xF800});
    std::vector<uint8_t> shortened = DropDdsTopLevels(file.data(), static_cast<uint32_t>(file.size()), 1);
    // The top level is 1024 x 1024 / 16 = 65536 blocks of 8 bytes, 524288 bytes, so dropping one
    // level removes exactly that.
    ASSERT_EQ(shortened.size(), file.size() - 524288);
    // Reads a little-endian 32-bit field of the shortened header; in the DDS header offset 12
    // holds the height, 16 the width and 28 the mip count, here 512, 512 and 10.
    auto u32 = [&](size_t at) {
        return uint32_t(shortened[at]) | (uint32_t(shortened[at + 1]) << 8) | (uint32_t(shortened[at + 2]) << 16) |
               (uint32_t(shortened[at + 3]) << 24);
    };
    EXPECT_EQ(u32(12), 512u);
    EXPECT_EQ(u32(16), 512u);
    EXPECT_EQ(u32(28), 10u);
    // After the 128-byte header the remaining levels follow unchanged, starting from the input
    // file's second level.
    EXPECT_EQ(0, std::memcmp(shortened.data() + 128, file.data() + 128 + 524288, shortened.size() - 128));

    // Levels below 4x4 still take a whole block each: dropping 8x8, 4x4 and
    // 2x2 leaves exactly the 1x1 level's block.
    std::string small = TestImages::Dxt1(8, 4, {0x0001, 0x0002, 0x0003, 0x0004});
    shortened = DropDdsTopLevels(small.data(), static_cast<uint32_t>(small.size()), 3);
    // The 8x8 file's four levels take 32, 8, 8 and 8 bytes, so dropping three leaves the header
    // plus 8 bytes.
    ASSERT_EQ(shortened.size(), 128u + 8u);
    EXPECT_EQ(u32(12), 1u);
    EXPECT_EQ(u32(16), 1u);
    EXPECT_EQ(u32(28), 1u);
    EXPECT_EQ(0, std::memcmp(shortened.data() + 128, small.data() + small.size() - 8, 8));
    EXPECT_EQ(shortened[128], 0x04);

    // Used unchanged: nothing left but the header, a header larger than the
    // data, a file that is not DXT, and a single level.
    std::string tiny = TestImages::Dxt1(4, 3, {0xF800});
    tiny.resize(128 + 8);
    // Three 8-byte levels need 24 data bytes, but only 8 follow the header, so dropping two finds
    // nothing to keep.
    EXPECT_TRUE(DropDdsTopLevels(tiny.data(), static_cast<uint32_t>(tiny.size()), 2).empty());
    std::string lying = TestImages::Dxt1(4, 1, {0xF800});
    lying[16] = 0; // width 65536 x 4
    lying[18] = 1;
    // With byte 18 set the width field claims 65536 and byte 28 five levels, far more data than
    // the file holds; the next call passes only 64 bytes, less than the 128-byte header.
    lying[28] = 5;
    EXPECT_TRUE(DropDdsTopLevels(lying.data(), static_cast<uint32_t>(lying.size()), 1).empty());
    EXPECT_TRUE(DropDdsTopLevels(lying.data(), 64, 1).empty());
    std::string cube = TestImages::CubeDds(4, {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(DropDdsTopLevels(cube.data(), static_cast<uint32_t>(cube.size()), 1).empty());
    std::string single = TestImages::Dxt1(8, 1, {0xF800});
    EXPECT_TRUE(DropDdsTopLevels(single.data(), static_cast<uint32_t>(single.size()), 1).empty());
}

TEST(TextureFormats, ChoosersFollowTheDesktopTables)
{
    struct Case
    {
        // Each case installs a fake query with the given desktop and supported set and expects the
        // chooser's pick: on an R5G6B5 desktop the alpha chooser takes A4R4G4B4 although A8R8G8B8
        // is supported, the diffuse-alpha chooser gives D3DFMT_UNKNOWN even with A8R8G8B8
        // available, and the opaque chooser still prefers X8R8G8B8 to R5G6B5.
        D3DFORMAT (*choose)(IDirect3DDevice9*);
        D3DFORMAT display;
        std::set<D3DFORMAT> supported;
        D3DFORMAT expected;
    } const cases[] = {
        {ChooseAlphaTextureFormat, D3DFMT_R5G6B5, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_A4R4G4B4},
        {ChooseAlphaTextureFormat, D3DFMT_X8R8G8B8, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_A8R8G8B8},
        {ChooseAlphaTextureFormat, D3DFMT_X8R8G8B8, {D3DFMT_A4R4G4B4}, D3DFMT_A4R4G4B4},
        {ChooseDiffuseAlphaTextureFormat, D3DFMT_R5G6B5, {D3DFMT_A8R8G8B8}, D3DFMT_UNKNOWN},
        {ChooseDiffuseAlphaTextureFormat, D3DFMT_X8R8G8B8, {D3DFMT_A8R3G3B2}, D3DFMT_A8R3G3B2},
        {ChooseOpaqueTextureFormat, D3DFMT_R5G6B5, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}, D3DFMT_X8R8G8B8},
        {ChooseOpaqueTextureFormat, D3DFMT_X8R8G8B8, {D3DFMT_R8G8B8, D3DFMT_R5G6B5}, D3DFMT_R8G8B8},
        {ChooseOpaqueTextureFormat, D3DFMT_R5G6B5, {D3DFMT_R3G3B2}, D3DFMT_R3G3B2},
        {ChooseLightTextureFormat, D3DFMT_R5G6B5, {D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8}, D3DFMT_X1R5G5B5},
        {ChooseLightTextureFormat, D3DFMT_X8R8G8B8, {D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_X8R8G8B8},
    };
    for (const Case& c : cases)
    {
        CFakeFormatQuery query;
        query.display = c.display;
        query.supported = c.supported;
        // SetTextureFormatQuery returns the query it replaces; restoring it keeps the fake out of
        // later tests that use the real device.
        ITextureFormatQuery* pPrevious = SetTextureFormatQuery(&query);
        // The fake ignores its device argument, so nullptr is enough here.
        EXPECT_EQ(c.choose(nullptr), c.expected);
        SetTextureFormatQuery(pPrevious);
    }
    // The first test of the 16-bit opaque and light lists reads the desktop again.
    CFakeFormatQuery query;
    query.display = D3DFMT_R5G6B5;
    ITextureFormatQuery* pPrevious = SetTextureFormatQuery(&query);
    ChooseLightTextureFormat(nullptr);
    ChooseOpaqueTextureFormat(nullptr);
    SetTextureFormatQuery(pPrevious);
    // With nothing supported the test expects nine queries in all: the refresh flag set on the
    // first question of the light chooser (entry 0) and of the opaque chooser (entry 5), and
    // cleared on entry 1.
    ASSERT_EQ(query.asked.size(), 9u);
    EXPECT_EQ(query.asked[0], std::make_pair(D3DFMT_A8R8G8B8, true));
    EXPECT_EQ(query.asked[1].second, false);
    EXPECT_EQ(query.asked[5], std::make_pair(D3DFMT_X8R8G8B8, true));
}

TEST_F(MapTest, DeviceAnswersFormatQuestions)
{
    // The real device is asked directly: A8R8G8B8 is expected to be supported and an unknown
    // FOURCC format not.
    EXPECT_TRUE(IsTextureFormatSupported(m_Device.Get(), D3DFMT_A8R8G8B8, true));
    EXPECT_FALSE(
        IsTextureFormatSupported(m_Device.Get(), static_cast<D3DFORMAT>(MAKEFOURCC('N', 'O', 'N', 'E')), false));
    EXPECT_EQ(ChooseAlphaTextureFormat(m_Device.Get()), D3DFMT_A8R8G8B8);
    EXPECT_EQ(ChooseOpaqueTextureFormat(m_Device.Get()), D3DFMT_X8R8G8B8);
}

TEST_F(MapTest, ImagesLoadOncePerKeyAndTypeThroughTheSceneCache)
{
    AddImage("Rock.tga", TestImages::Tga(8, 4, 0x80FF0000));
    DiffuseMap first, second;
    LightMap light;
    uint32_t before = GetRenderDevice()->GetLoadedTextureMemory();
    first.Init(Entry({"Rock.tga"}), m_Images, &m_Scene, "");
    EXPECT_TRUE(first.IsLoaded());
    second.Init(Entry({"Rock.tga"}), m_Images, &m_Scene, "");
    // The second map found the texture in the scene cache, so it reports that it loaded nothing
    // itself.
    EXPECT_FALSE(second.IsLoaded());
    ASSERT_EQ(first.GetTextureList().size(), 1u);
    EXPECT_EQ(first.GetTexture(), second.GetTexture());
    EXPECT_EQ(m_Scene.GetTextureCache().GetCount(), 1u);
    // Only one texture was made: 8 x 4 texels at 4 bytes each, 128 bytes.
    EXPECT_EQ(GetRenderDevice()->GetLoadedTextureMemory() - before, 8u * 4 * 4);

    // The same image in another kind is a texture of its own.
    light.Init(Entry({"Rock.tga"}), m_Images, &m_Scene, "");
    EXPECT_NE(light.GetTexture(), first.GetTexture());
    EXPECT_EQ(m_Scene.GetTextureCache().GetCount(), 2u);
    EXPECT_EQ(first.GetName(), "Rock.tga");
    D3DSURFACE_DESC desc = Desc(first.GetTexture());
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Width, 8u);
}

TEST_F(MapTest, KindsPickFormatsByExtension)
{
    // One 4x4 TGA whose texels have alpha 0 and colour bytes 3, 6 and 8, stored under four names
    // so only the name differs.
    std::string tga = TestImages::Tga(4, 4, 0x00030608);
    AddImage("Rock.PNG", tga);
    AddImage("Plain.tga", tga);
    AddImage("Mask.bmp.tga", tga);
    AddImage("Mask", tga);
    DiffuseMap upper, plain;
    upper.Init(Entry({"Rock.PNG"}), m_Images, &m_Scene, "");
    plain.Init(Entry({"Plain.tga"}), m_Images, &m_Scene, "");
    // ".PNG" is not ".png": an opaque format.
    EXPECT_EQ(Desc(upper.GetTexture()).Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(Desc(plain.GetTexture()).Format, D3DFMT_A8R8G8B8);

    // Alpha from colours only for names without an alpha file type.
    AlphaMap tgaAlpha, bareAlpha;
    tgaAlpha.Init(Entry({"Mask.bmp.tga"}), m_Images, &m_Scene, "");
    bareAlpha.Init(Entry({"Mask"}), m_Images, &m_Scene, "");
    auto alphaOf = [](IDirect3DBaseTexture9* pTexture) {
        D3DLOCKED_RECT locked;
        static_cast<IDirect3DTexture9*>(pTexture)->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
        uint32_t texel = *static_cast<uint32_t*>(locked.pBits);
        static_cast<IDirect3DTexture9*>(pTexture)->UnlockRect(0);
        return texel >> 24;
    };
    // The name ends in .tga, so the file's own alpha of 0 is kept although .bmp also appears in
    // the name.
    EXPECT_EQ(alphaOf(tgaAlpha.GetTexture()), 0u);
    // Without an extension the alpha is made from the colour: 5 is the truncated mean of 3, 6 and
    // 8, that is 17 / 3.
    EXPECT_EQ(alphaOf(bareAlpha.GetTexture()), 5u);

    // Two-level alpha follows bit 0 of the address modes.
    DiffuseAlphaMap twoLevel;
    ScenePack::TextureMap entry = Entry({"Mask"});
    entry.set_addressmodes(1);
    twoLevel.Init(entry, m_Images, &m_Scene, "");
    // With bit 0 set the same image, whose alpha from colour is 5, reads back with alpha 255.
    EXPECT_EQ(alphaOf(twoLevel.GetTexture()), 255u);
}

TEST_F(MapTest, ReducedDxtFilesLoseTheirTopLevels)
{
    // A 16x16 DXT1 file with five levels, 16 down to 1.
    AddImage("Sand.dds", TestImages::Dxt1(16, 5, {0xF800, 0x07E0, 0x001F}));
    CHalvingModifier modifier;
    Map::SetTextureSizeModifier(&modifier);
    // D3DX_FROM_FILE takes the level count from the file; both this and the size modifier are
    // static, so they are reset as soon as Init has run.
    DiffuseMap::m_MipLevels = D3DX_FROM_FILE;
    DiffuseMap map;
    map.Init(Entry({"Sand.dds"}, 16, 16), m_Images, &m_Scene, "");
    Map::SetTextureSizeModifier(nullptr);
    DiffuseMap::m_MipLevels = 1;
    EXPECT_EQ(modifier.names, std::vector<std::string>{"Sand.dds"});
    auto* pTexture = static_cast<IDirect3DTexture9*>(map.GetTexture());
    ASSERT_TRUE(pTexture);
    // Halved to 8x8, the file lost its top level: 4 of its 5 levels remain and the format is still
    // DXT1.
    EXPECT_EQ(pTexture->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc = Desc(pTexture);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_EQ(desc.Width, 8u);
}

TEST_F(MapTest, RequestsCarrySizeFrameAndLevelsToSkip)
{
    MemoryStorage storage;
    // The loose files hold one byte each; CRecordingMap never decodes them, so only finding them
    // in storage matters.
    storage.Add("a.bmp", "x");
    storage.Add("b.bmp", "y");
    GetMainStorage()->AddStorage(&storage, false);
    CHalvingModifier modifier;
    Map::SetTextureSizeModifier(&modifier);
    CRecordingMap map;
    ScenePack::TextureMap entry = Entry({"a.bmp", "b.bmp"}, 1024, 1024);
    // (2 << 2) puts 2 in the field at bit 2 and (1 << 4) puts 1 at bit 4; the test expects these
    // to read back as D3DTADDRESS_CLAMP for U and D3DTADDRESS_MIRROR for V.
    entry.set_addressmodes((2 << 2) | (1 << 4));
    // Only the low part of 0x10002, 2, is expected back as the texture-coordinate index.
    entry.set_texcoordchannel(0x10002);
    map.Init(entry, m_Images, &m_Scene, "pre");

    // No width at all: nothing to divide by, no level skipped.
    CRecordingMap unsized;
    unsized.Init(Entry({"a.bmp"}), m_Images, &m_Scene, "");
    Map::SetTextureSizeModifier(nullptr);
    GetMainStorage()->RemoveStorage(&storage);

    ASSERT_EQ(map.requests.size(), 2u);
    // The modifier halves 1024 to 512, one level below the given size, hence one level to skip;
    // count is the number of names and frame the index of b.bmp among them.
    EXPECT_EQ(map.requests[1].width, 512u);
    EXPECT_EQ(map.requests[1].height, 512u);
    EXPECT_EQ(map.requests[1].levelsToSkip, 1);
    EXPECT_EQ(map.requests[1].name, "b.bmp");
    EXPECT_EQ(map.requests[1].count, 2);
    EXPECT_EQ(map.requests[1].frame, 1);
    // The name is the prefix passed to Init followed by the first image name.
    EXPECT_EQ(map.GetName(), "prea.bmp");
    EXPECT_EQ(map.GetAddressU(), D3DTADDRESS_CLAMP);
    EXPECT_EQ(map.GetAddressV(), D3DTADDRESS_MIRROR);
    EXPECT_EQ(map.GetTexCoordIndex(), 2u);
    ASSERT_EQ(unsized.requests.size(), 1u);
    EXPECT_EQ(unsized.requests[0].levelsToSkip, 0);
}

TEST_F(MapTest, MissingAndBrokenImagesAreLoggedAndSkipped)
{
    AddImage("big.bmp", "not an image");
    AddImage("small.bmp", "not an image");
    LogCapture log;
    DiffuseMap missing, big, small, empty;
    missing.Init(Entry({"nowhere.bmp"}), m_Images, &m_Scene, "");
    // A missing name leaves the map with no textures at all.
    EXPECT_TRUE(log.Contains("FAILED to find and load texture: nowhere.bmp\n"));
    EXPECT_TRUE(missing.GetTextureList().empty());

    big.Init(Entry({"big.bmp"}, 4096, 2048), m_Images, &m_Scene, "");
    EXPECT_TRUE(log.Contains("Error loading texture big.bmp: "));
    // For the 4096 x 2048 entry a second, half-sized attempt is made, and it fails too.
    EXPECT_TRUE(log.Contains("Trying to load half sized texture: FAILED\n"));
    size_t retries = log.Lines().size();
    small.Init(Entry({"small.bmp"}, 1024, 1024), m_Images, &m_Scene, "");
    EXPECT_TRUE(log.Contains("Error loading texture small.bmp: "));
    // The 1024 x 1024 entry adds only its error line and no retry line.
    EXPECT_EQ(log.Lines().size(), retries + 1);
    // Failed loads leave nothing in the scene cache.
    EXPECT_EQ(m_Scene.GetTextureCache().GetCount(), 0u);

    empty.Init(Entry({}), m_Images, &m_Scene, "");
    // With no names the map is called "Unloaded", has no texture and sets no transform flags.
    EXPECT_EQ(empty.GetName(), "Unloaded");
    EXPECT_EQ(empty.GetTexture(), nullptr);
    EXPECT_EQ(empty.GetTextureTransformFlags(), 0u);
}

TEST(MapAnimation, FramesFollowRateOffsetAndFixedFrame)
{
    // The debug timer lets the test set the time directly with Reset; DeleteGlobalTimer at the end
    // removes it again.
    UseDebugTimer();
    CTimer* pTimer = GetGlobalTimer();
    CRecordingMap map;
    for (uintptr_t i = 1; i <= 3; ++i)
        map.AddTexture(FakeTexture(i));
    map.SetFrameRate(10.0f);
    pTimer->Reset(0.25f);
    // At 10 frames per second 0.25 s is 2.5 frames, so frame 2 of 3.
    EXPECT_EQ(map.GetCurrentFrame(), 2);
    EXPECT_TRUE(map.HasChanged());
    pTimer->Reset(0.35f);
    // 0.35 s is 3.5 frames; frame 3 wraps to frame 0 of 3, the first texture.
    EXPECT_EQ(map.GetTexture(), FakeTexture(1));

    map.SetFrameRateKeepingPhase(20.0f);
    // The frame shown stays 0 through the rate change; 0.05 s later at 20 frames per second it has
    // moved on one frame.
    EXPECT_EQ(map.GetCurrentFrame(), 0);
    pTimer->Reset(0.40f);
    EXPECT_EQ(map.GetCurrentFrame(), 1);

    map.SetFixedFrame(5);
    // A fixed frame beyond the three textures gives no texture.
    EXPECT_EQ(map.GetTexture(), nullptr);
    map.SetFixedFrame(-1);

    map.AddTexture(FakeTexture(4));
    map.SetFrameRate(4.0f);
    map.ResetFrameTimer(1.0f);
    // After ResetFrameTimer the map is back at frame 0, now of four textures.
    EXPECT_EQ(map.GetCurrentFrame(), 0);

    CRecordingMap still;
    still.AddTexture(FakeTexture(1));
    // A change is reported once: the first call after adding a texture returns true and the next
    // false.
    EXPECT_TRUE(still.HasChanged());
    EXPECT_FALSE(still.HasChanged());
    DeleteGlobalTimer();
}

TEST(MapAnimation, TransformRotatesAboutTheCentreThenMoves)
{
    UseDebugTimer();
    GetGlobalTimer()->Reset(0.0f);
    CRecordingMap map;
    // With no texture UpdateTextureMatrix leaves the identity and sets no transform flags.
    map.UpdateTextureMatrix();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(*map.GetTextureMatrix(), identity);
    EXPECT_EQ(map.GetTextureTransformFlags(), 0u);

    map.AddTexture(FakeTexture(1));
    TextureTransformAnimation animation;
    animation.rotationSpeed = D3DX_PI / 2;
    animation.centreU = animation.centreV = 0.5f;
    animation.moveSpeedU = 0.1f;
    // After one second the rotation is pi/2 about (0.5, 0.5) and the move 0.1 along u.
    map.SetTransformAnimation(animation, 0.0f);
    GetGlobalTimer()->Reset(1.0f);
    map.UpdateTextureMatrix();
    EXPECT_EQ(map.GetTextureTransformFlags(), static_cast<DWORD>(D3DTTFF_COUNT2));
    const D3DXMATRIX& m = *map.GetTextureMatrix();
    const float expected[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {1.1f, 0, 0, 0}, {1.1f, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-5f) << r << "," << c;
    // Coordinates (u, v) extended with 1 go through the first three rows.
    auto apply = [&m](float u, float v) {
        return std::make_pair(u * m._11 + v * m._21 + m._31, u * m._12 + v * m._22 + m._32);
    };
    // (1, 0.5) goes to (0 - 0.5 + 1.1, 1 + 0) = (0.6, 1.0), and the centre (0.5, 0.5) to (0.6,
    // 0.5): turned in place, then moved 0.1 along u.
    EXPECT_NEAR(apply(1.0f, 0.5f).first, 0.6f, 1e-5f);
    EXPECT_NEAR(apply(1.0f, 0.5f).second, 1.0f, 1e-5f);
    EXPECT_NEAR(apply(0.5f, 0.5f).first, 0.6f, 1e-5f);
    EXPECT_NEAR(apply(0.5f, 0.5f).second, 0.5f, 1e-5f);
    DeleteGlobalTimer();
}

TEST(TextureFormats, EachDeviceAnswersThroughItsOwnAdapter)
{
    // The second device comes after the first and its Direct3D object are
    // gone: nothing of the first may be asked.
    for (int i = 0; i < 2; ++i)
    {
        D3DTestDevice device;
        ASSERT_TRUE(device);
        EXPECT_TRUE(IsTextureFormatSupported(device.Get(), D3DFMT_A8R8G8B8, false)) << i;
        EXPECT_EQ(ChooseAlphaTextureFormat(device.Get()), D3DFMT_A8R8G8B8) << i;
    }
}
