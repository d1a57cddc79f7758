/*
 * Tests the DXUtil helpers for drawing, projection, texture loading, render-target queries and
 * frustum culling against a small test Direct3D 9 device. Each fixture test binds that device to
 * the global render device, draws between BeginScene and EndScene, and then reads pixels back from
 * the back buffer or compares state values. The storage tests first write generated TGA and DDS
 * files into a temporary folder that is added to the main storage. They then check that the render
 * device's memory counters grow by a texture's size when a load succeeds and stay unchanged when
 * it fails. The frustum test runs without a device.
 */
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/PixelReadback.h"
#include "TestSupport/SolidTexture.h"

#include "Storage/DiskStorage.h"
#include "Storage/MainStorage.h"
#include "Render/DXUtil.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "Render/TextureMemory.h"
#include "Tuning/TuningControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// SetUp binds the test device to the global render device, so DXUtil calls made through
// GetRenderDevice draw on the same device whose back buffer the tests read back.
class DXUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
    }

    IDirect3DTexture9* SolidTexture(D3DCOLOR color) { return ::SolidTexture(m_Device.Get(), color); }

    D3DCOLOR ReadPixel(UINT x, UINT y) { return ReadBackBufferPixel(m_Device.Get(), x, y); }

    D3DTestDevice m_Device;
};

// In ARGB this is red 100 with green, blue and alpha all 0. Tests compare whole pixels against it
// to tell untouched pixels from drawn ones.
constexpr D3DCOLOR BACKGROUND = 0x00640000;

// Pulls one 8-bit channel out of an ARGB colour: shift 16 gives red, 8 gives green and 0 gives
// blue. For example, Channel(0x00640000, 16) is 0x64, which is 100.
int Channel(D3DCOLOR color, int shift)
{
    return static_cast<int>((color >> shift) & 0xFF);
}

// A folder of files added to the main storage for one test.
class TempFolderStorage
{
public:
    // The folder name carries the process ID, so test processes running at the same time do not
    // share files. GetTempPathA returns a path ending in a backslash, so plain concatenation gives
    // a valid path.
    TempFolderStorage()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        m_Folder = std::string(temp) + "dxutil_test_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(m_Folder.c_str(), nullptr);
        m_Storage.SetRoot(m_Folder);
        GetMainStorage()->AddStorage(&m_Storage, false);
    }
    ~TempFolderStorage()
    {
        // Detaches the storage before deleting anything, so main storage no longer points at this
        // member once the object is gone. Only files recorded by Write are deleted, and
        // RemoveDirectoryA fails if anything else is left in the folder.
        GetMainStorage()->RemoveStorage(&m_Storage);
        for (const std::string& name : m_Files)
            DeleteFileA((m_Folder + "\\" + name).c_str());
        RemoveDirectoryA(m_Folder.c_str());
    }

    // Truncates or creates the file in binary mode and records its name for cleanup. An empty
    // vector still leaves a zero-length file behind.
    void Write(const std::string& name, const std::vector<BYTE>& bytes)
    {
        std::ofstream out(m_Folder + "\\" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_Files.push_back(name);
    }

private:
    std::string m_Folder;
    Storage::CDiskStorage m_Storage;
    std::vector<std::string> m_Files;
};

// Appends the value little-endian, low byte first: 0x11223344 becomes 44 33 22 11.
void Put32(std::vector<BYTE>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Uncompressed 32-bit TGA, top-left origin.
std::vector<BYTE> Tga(int width, int height)
{
    // Width and height each get only their low byte, with the high byte 0, so sizes above 255
    // would be cut short. Tga(8, 4) is 18 header bytes plus 32 pixels of 4 bytes, 146 bytes in
    // all, and each pixel value differs by its index.
    std::vector<BYTE> bytes = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<BYTE>(width), 0, static_cast<BYTE>(height), 0, 32, 0x28};
    for (int i = 0; i < width * height; ++i)
        Put32(bytes, 0xFF204080u + static_cast<uint32_t>(i));
    return bytes;
}

// A DDS cube map with all six faces, A8R8G8B8, one level.
std::vector<BYTE> CubeDds(uint32_t edge)
{
    // The 31 header values take 124 bytes, matching the size written first. The pitch is edge * 4
    // for 4-byte pixels. CubeDds(4) is 4 + 124 + 6 * 16 * 4 = 512 bytes.
    std::vector<BYTE> bytes = {'D', 'D', 'S', ' '};
    const uint32_t header[31] = {
        124,
        0x1 | 0x2 | 0x4 | 0x1000 | 0x8,
        edge,
        edge,
        edge * 4,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        32,
        0x40 | 0x1,
        0,
        32,
        0x00FF0000,
        0x0000FF00,
        0x000000FF,
        0xFF000000, // pixel format
        0x8 | 0x1000,
        0x200 | 0xFC00,
        0,
        0,
        0, // caps: complex cube, all faces
    };
    for (uint32_t value : header)
        Put32(bytes, value);
    for (uint32_t i = 0; i < 6 * edge * edge; ++i)
        Put32(bytes, 0xFF102030u);
    return bytes;
}
}

TEST_F(DXUtilTest, AdditiveOrInverseAlphaBlend)
{
    IDirect3DTexture9* pTexture = SolidTexture(D3DCOLOR_ARGB(255, 0, 200, 0));
    ASSERT_NE(pTexture, nullptr);
    struct Case
    {
        bool additive;
        // Green is about 100 either way. The additive draw adds 200 * 128/255 to the background's
        // 0, and the blended draw gives 200 * 0.5 plus half of 0.
        int red; // the background's 100, kept whole or scaled by 1 - alpha
    };
    for (const Case& c : {Case{true, 100}, Case{false, 50}})
    {
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, BACKGROUND, 1.0f, 0);
        m_Device->BeginScene();
        // The rectangle is half-open, so x and y 10 to 49 are covered: pixel 49 is drawn and pixel
        // 50 keeps the background.
        RECT rect = {10, 10, 50, 50};
        DXUtil::DrawTexturedRectAlpha(m_Device.Get(), &rect, pTexture, 128, c.additive, true, 0xFFFFFFFF);
        m_Device->EndScene();

        D3DCOLOR inside = ReadPixel(30, 30);
        EXPECT_NEAR(Channel(inside, 16), c.red, 2) << "additive " << c.additive;
        EXPECT_NEAR(Channel(inside, 8), 100, 2) << "additive " << c.additive;
        EXPECT_EQ(ReadPixel(5, 5), BACKGROUND);
        EXPECT_EQ(ReadPixel(50, 30), BACKGROUND) << "right edge is exclusive";
        EXPECT_NE(ReadPixel(49, 49), BACKGROUND) << "last covered pixel";
    }
    pTexture->Release();
}

TEST_F(DXUtilTest, TexturedRectPutsBackEveryState)
{
    IDirect3DTexture9* pTexture = SolidTexture(D3DCOLOR_ARGB(255, 10, 20, 30));
    ASSERT_NE(pTexture, nullptr);
    RenderDevice* rd = GetRenderDevice();
    // These states are set away from their usual defaults first, so a draw that reset states to
    // defaults instead of restoring them would fail the comparison below.
    rd->SetRenderState(D3DRS_ZENABLE, TRUE);
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rd->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
    rd->SetRenderState(D3DRS_FOGENABLE, TRUE);
    rd->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);

    const D3DRENDERSTATETYPE renderStates[] = {
        D3DRS_ZWRITEENABLE,          D3DRS_ZENABLE,          D3DRS_DEPTHBIAS, D3DRS_FOGENABLE,
        D3DRS_ALPHATESTENABLE,       D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,  D3DRS_DESTBLEND,
        D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_TEXTUREFACTOR,
    };
    const std::pair<DWORD, D3DTEXTURESTAGESTATETYPE> stageStates[] = {
        {0, D3DTSS_COLORARG1}, {0, D3DTSS_COLORARG2}, {0, D3DTSS_COLOROP}, {0, D3DTSS_ALPHAARG1},
        {0, D3DTSS_ALPHAARG2}, {0, D3DTSS_ALPHAOP},   {1, D3DTSS_COLOROP}, {1, D3DTSS_COLORARG2},
        {1, D3DTSS_ALPHAOP},   {2, D3DTSS_COLOROP},   {2, D3DTSS_ALPHAOP},
    };
    // The snapshot is read from the render device's cache, in the order render states first and
    // then stage states. The after vector below must be built in the same order.
    std::vector<DWORD> before;
    for (D3DRENDERSTATETYPE state : renderStates)
        before.push_back(rd->GetRenderState(state));
    for (const auto& s : stageStates)
        before.push_back(rd->GetTextureStageState(s.first, s.second));

    struct Blend
    {
        D3DBLEND src, dest;
    };
    for (const Blend& blend : {Blend{D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR}, Blend{D3DBLEND_SRCALPHA, D3DBLEND_ONE}})
    {
        m_Device->BeginScene();
        RECT rect = {0, 0, 64, 64};
        // Each blend pair is drawn separately, so states must come back after both.
        DXUtil::DrawTexturedRect(m_Device.Get(), &rect, pTexture, 200, blend.src, blend.dest, true, 0xFF808080);
        m_Device->EndScene();

        std::vector<DWORD> after;
        for (D3DRENDERSTATETYPE state : renderStates)
        {
            after.push_back(rd->GetRenderState(state));
            DWORD onDevice = 0;
            m_Device->GetRenderState(state, &onDevice);
            // Comparing the cache with the real device catches a draw that changed the device
            // directly without the cache seeing it.
            EXPECT_EQ(onDevice, after.back()) << "render state " << state;
        }
        for (const auto& s : stageStates)
        {
            after.push_back(rd->GetTextureStageState(s.first, s.second));
            DWORD onDevice = 0;
            m_Device->GetTextureStageState(s.first, s.second, &onDevice);
            EXPECT_EQ(onDevice, after.back()) << "stage " << s.first << " state " << s.second;
        }
        EXPECT_EQ(after, before) << "blend " << blend.src << "," << blend.dest;
    }
    pTexture->Release();
}

TEST_F(DXUtilTest, ProjectsIntoTheViewportWithoutItsOffset)
{
    RenderDevice* rd = GetRenderDevice();
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    rd->SetTransform(D3DTS_VIEW, &view);
    rd->SetTransform(D3DTS_PROJECTION, &projection);
    // The viewport starts at (64, 32) and is 128 by 96. The expected values below leave out that
    // offset.
    D3DVIEWPORT9 viewport = {64, 32, 128, 96, 0.0f, 1.0f};
    m_Device->SetViewport(&viewport);

    struct Case
    {
        D3DXVECTOR3 point;
        float x, y;
    };
    // With a 90 degree field of view and aspect 1, x/z maps to -1..1. For example, (5, 0, 10)
    // gives 0.5, then (0.5 + 1) / 2 * 128 = 96; (0, 5, 10) gives y (1 - 0.5) / 2 * 96 = 24; (-10,
    // -10, 10) lands on the corner (0, 96).
    const Case cases[] = {
        {D3DXVECTOR3(0, 0, 10), 64, 48},
        {D3DXVECTOR3(5, 0, 10), 96, 48},
        {D3DXVECTOR3(0, 5, 10), 64, 24},
        {D3DXVECTOR3(-10, -10, 10), 0, 96},
    };
    for (const Case& c : cases)
    {
        D3DXVECTOR3 screen;
        EXPECT_EQ(DXUtil::ProjectToScreen(&screen, &c.point), &screen);
        EXPECT_NEAR(screen.x, c.x, 1e-3f);
        EXPECT_NEAR(screen.y, c.y, 1e-3f);
        // With near 1 and far 100, z maps to z * 100/99 - 100/99, which is 900/99 at z = 10.
        // Dividing by w = 10 would give about 0.909 instead.
        EXPECT_NEAR(screen.z, 900.0f / 99.0f, 1e-3f) << "z before the division by w";
    }
}

TEST_F(DXUtilTest, TexturesFromStorageCountTheirMemory)
{
    TempFolderStorage folder;
    folder.Write("dxutil_plain.tga", Tga(8, 4));
    folder.Write("dxutil_sky.dds", CubeDds(4));
    folder.Write("dxutil_broken.tga", {1, 2, 3, 4, 5, 6, 7});
    folder.Write("dxutil_empty.tga", {});
    RenderDevice* rd = GetRenderDevice();

    // Both counters are sampled before each load, so only the growth caused by that one load is
    // checked.
    uint32_t loaded = rd->GetLoadedTextureMemory();
    uint32_t total = rd->GetTotalMemory();
    IDirect3DTexture9* pTexture = DXUtil::CreateTextureFromStorage("dxutil_plain.tga");
    ASSERT_NE(pTexture, nullptr);
    D3DSURFACE_DESC desc;
    pTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    uint32_t size = GetTextureMemorySize(pTexture);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(rd->GetLoadedTextureMemory(), loaded + size);
    EXPECT_EQ(rd->GetTotalMemory(), total + size);
    pTexture->Release();

    // The counter is read again after Release, so the test makes no claim about whether Release
    // lowers it.
    loaded = rd->GetLoadedTextureMemory();
    IDirect3DCubeTexture9* pCube = DXUtil::CreateCubeTextureFromStorage("dxutil_sky.dds");
    ASSERT_NE(pCube, nullptr);
    EXPECT_EQ(rd->GetLoadedTextureMemory(), loaded + GetCubeTextureMemorySize(pCube));
    pCube->Release();

    loaded = rd->GetLoadedTextureMemory();
    total = rd->GetTotalMemory();
    // A file that is not there, a 7-byte file and an empty file must each make both loaders return
    // null without counting any memory.
    for (const char* name : {"dxutil_missing.tga", "dxutil_broken.tga", "dxutil_empty.tga"})
    {
        EXPECT_EQ(DXUtil::CreateTextureFromStorage(name), nullptr) << name;
        EXPECT_EQ(DXUtil::CreateCubeTextureFromStorage(name), nullptr) << name;
    }
    EXPECT_EQ(rd->GetLoadedTextureMemory(), loaded);
    EXPECT_EQ(rd->GetTotalMemory(), total);
}

TEST_F(DXUtilTest, TunedTextureDrawsWhereTheTuningValuesSay)
{
    IDirect3DTexture9* pTexture = SolidTexture(D3DCOLOR_ARGB(255, 0, 0, 200));
    ASSERT_NE(pTexture, nullptr);
    struct Case
    {
        const char* prefix;
        float fEnable;
        float fAlpha;
        int blue; // at (30, 20); the background has none
    };
    const Case cases[] = {
        {"Debug.Shadow", 1.0f, 255.0f, 200},
        {"Debug.Shadow.", 1.0f, 255.0f, 200},
        {"Debug.Shadow", 1.0f, 128.0f, 100},
        {"Debug.Shadow", 0.0f, 255.0f, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh TuningControl for each case, so values created by one draw, such as Y and
        // Height, cannot carry into the next case.
        TuningControl tuning;
        *tuning.GetValuePtrWithDefault("Debug.Shadow.Enable", 0.0f) = c.fEnable;
        *tuning.GetValuePtrWithDefault("Debug.Shadow.X", 0.0f) = 20.0f;
        *tuning.GetValuePtrWithDefault("Debug.Shadow.Width", 0.0f) = 30.7f;
        *tuning.GetValuePtrWithDefault("Debug.Shadow.Alpha", 0.0f) = c.fAlpha;
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, BACKGROUND, 1.0f, 0);
        m_Device->BeginScene();
        // The prefix with and without a trailing dot must give the same result. With X 20 and
        // Width 30.7, whole pixels 20 to 49 are drawn. Alpha 128 gives blue of about 200 *
        // 128/255, which is 100.
        DXUtil::DrawTunedTexture(pTexture, tuning, c.prefix);
        m_Device->EndScene();

        EXPECT_NEAR(Channel(ReadPixel(30, 20), 0), c.blue, 2) << c.prefix << " alpha " << c.fAlpha;
        // Whole pixels: x 20 to 50, y from the default 10 to 310.
        EXPECT_EQ(ReadPixel(19, 20), BACKGROUND);
        // These three pixels must keep the background even when the texture is drawn, because they
        // lie just outside the rectangle.
        EXPECT_EQ(ReadPixel(50, 20), BACKGROUND);
        EXPECT_EQ(ReadPixel(30, 9), BACKGROUND);
        // Pixel row 255 is inside the default y range of 10 to 309, and column 49 is the last
        // drawn one.
        EXPECT_NEAR(Channel(ReadPixel(49, 255), 0), c.blue, 2) << c.prefix;
        EXPECT_EQ(tuning.HasValue("Debug.Shadow.Height"), c.fEnable != 0.0f) << "created only when drawn";
        if (c.fEnable != 0.0f)
        {
            // Y and Height were not set by the test, so these values are the defaults the draw
            // created.
            EXPECT_EQ(*tuning.GetValuePtr("Debug.Shadow.Y"), 10.0f);
            EXPECT_EQ(*tuning.GetValuePtr("Debug.Shadow.Height"), 300.0f);
        }
    }
    pTexture->Release();
}

TEST_F(DXUtilTest, TunedTextureValuesBeyondTheScreenStayBounded)
{
    IDirect3DTexture9* pTexture = SolidTexture(D3DCOLOR_ARGB(255, 0, 0, 200));
    ASSERT_NE(pTexture, nullptr);
    // Worked cases: NaN X counts as 0, so 0 to 150 covers x 10 and 100. Width 1e10 from 50 covers
    // 100 and 200. Extents that run past either end of the int range must not wrap into a visible
    // rectangle. -5e5 plus 1e30 covers the whole screen.
    const struct
    {
        const char* what;
        float fX, fWidth;
        bool bLeft, bMiddle, bRight; // drawn at x 10, 100 and 200 (y 20)
    } cases[] = {
        {"NaN counts as 0", std::nanf(""), 150.0f, true, true, false},
        {"width past every screen", 50.0f, 1e10f, false, true, true},
        {"no wrap past the integers", 2147483000.0f, 1000.0f, false, false, false},
        {"no wrap below the integers", -2147483648.0f, -1000.0f, false, false, false},
        {"across the whole screen", -5e5f, 1e30f, true, true, true},
    };
    // The drawing keeps the cull mode it finds: with none, a rectangle that
    // a wrap turned inside out would show and not be culled away.
    GetRenderDevice()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (const auto& c : cases)
    {
        // SCOPED_TRACE adds the case's label to any failure reported inside this loop.
        SCOPED_TRACE(c.what);
        TuningControl tuning;
        *tuning.GetValuePtrWithDefault("Debug.Shadow.Enable", 0.0f) = 1.0f;
        *tuning.GetValuePtrWithDefault("Debug.Shadow.X", 0.0f) = c.fX;
        *tuning.GetValuePtrWithDefault("Debug.Shadow.Width", 0.0f) = c.fWidth;
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, BACKGROUND, 1.0f, 0);
        m_Device->BeginScene();
        DXUtil::DrawTunedTexture(pTexture, tuning, "Debug.Shadow");
        m_Device->EndScene();
        EXPECT_EQ(ReadPixel(10, 20) != BACKGROUND, c.bLeft);
        EXPECT_EQ(ReadPixel(100, 20) != BACKGROUND, c.bMiddle);
        EXPECT_EQ(ReadPixel(200, 20) != BACKGROUND, c.bRight);
    }
    pTexture->Release();
}

TEST_F(DXUtilTest, SizedTextureFromStorageTakesItsFixedSize)
{
    TempFolderStorage folder;
    // The file is 8 by 4, while the texture below is created at a fixed 512 by 256, with one
    // level, in the managed pool.
    folder.Write("dxutil_sized.tga", Tga(8, 4));
    RenderDevice* rd = GetRenderDevice();
    const uint32_t loaded = rd->GetLoadedTextureMemory();

    D3DXIMAGE_INFO info = {};
    IDirect3DTexture9* pTexture = DXUtil::CreateTextureFromStorageSized("dxutil_sized.tga", &info);
    ASSERT_NE(pTexture, nullptr);
    D3DSURFACE_DESC desc;
    pTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(pTexture->GetLevelCount(), 1u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // The image info reports the file's dimensions, not the texture's.
    EXPECT_EQ(info.Width, 8u) << "the file's own size";
    EXPECT_EQ(info.Height, 4u);
    // The counter grows by the size of the 512 by 256 texture, not by the file's 8 by 4.
    EXPECT_EQ(rd->GetLoadedTextureMemory(), loaded + GetTextureMemorySize(pTexture));
    pTexture->Release();

    EXPECT_EQ(DXUtil::CreateTextureFromStorageSized("dxutil_missing.tga", &info), nullptr);
}

TEST_F(DXUtilTest, RenderTargetDescriptionFollowsTheBoundTarget)
{
    D3DSURFACE_DESC desc = {};
    ASSERT_TRUE(DXUtil::GetRenderTargetDesc(m_Device.Get(), &desc));
    // With no target of its own bound, the description comes from the device's 256 by 256 back
    // buffer.
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 256u);

    IDirect3DTexture9* pTarget = nullptr;
    ASSERT_EQ(
        m_Device->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pTarget, nullptr),
        S_OK);
    IDirect3DSurface9* pBackBuffer = nullptr;
    IDirect3DSurface9* pSurface = nullptr;
    // GetRenderTarget and GetSurfaceLevel each add a reference, which the Release calls below
    // balance.
    m_Device->GetRenderTarget(0, &pBackBuffer);
    pTarget->GetSurfaceLevel(0, &pSurface);
    m_Device->SetRenderTarget(0, pSurface);
    ASSERT_TRUE(DXUtil::GetRenderTargetDesc(m_Device.Get(), &desc));
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 32u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    // Rebinding the back buffer before releasing the texture leaves the device drawing into its
    // usual target for later tests.
    m_Device->SetRenderTarget(0, pBackBuffer);
    pSurface->Release();
    pBackBuffer->Release();
    pTarget->Release();
}

TEST(CubeInFrustum, OnlyACubeWhollyOutsideOnePlaneIsOut)
{
    // A camera at the origin looking along +z, 90 degrees, near 1, far 100.
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    D3DXPLANE planes[FRUSTUM_PLANES];
    // The planes come from the combined view-projection matrix. A cube is out only when all eight
    // of its corners lie outside one single plane.
    ExtractFrustumPlanes(planes, view * projection);
    struct Case
    {
        D3DXVECTOR3 center;
        float fHalfSize;
        bool bIn;
    };
    // Worked cases: the left plane is x = -z. At z 10, a cube from x -13 to -9 crosses it, so it
    // counts as in. A cube from x -31 to -29 lies wholly left of it, so it is out. The behind cube
    // spans z -11 to -9, wholly before the near plane. The far cube spans z 199 to 201, past 100.
    const Case cases[] = {
        {D3DXVECTOR3(0, 0, 10), 1, true},
        {D3DXVECTOR3(0, 0, -10), 1, false},  // behind
        {D3DXVECTOR3(-30, 0, 10), 1, false}, // beside
        {D3DXVECTOR3(0, 0, 200), 1, false},  // beyond the far plane
        {D3DXVECTOR3(-11, 0, 10), 2, true},  // across the left plane
        // Around the camera: every corner lies outside some plane, but no
        // plane has them all outside.
        {D3DXVECTOR3(0, 0, 0), 500, true},
        {D3DXVECTOR3(0, 0, 50), 60, true}, // from before the near to beyond the far plane
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DXUtil::IsCubeInFrustum(planes, c.center, c.fHalfSize), c.bIn)
            << c.center.x << "," << c.center.y << "," << c.center.z << " +- " << c.fHalfSize;
    }
}
