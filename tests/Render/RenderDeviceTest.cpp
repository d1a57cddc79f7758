/*
 * Tests RenderDevice against a real Direct3D 9 test device: where transforms are cached, how the
 * projection depth offset reaches only the device, how lights are cached and counted, how the user
 * clip plane follows the bound vertex shader, and what the resource creators add to the memory
 * counters. The GetTextureMemorySize family is also checked on its own. Each fixture test hands
 * the device to RenderDevice in SetUp before any call. The helpers read state back from the device
 * itself, so a test can tell the cached value apart from what the device actually holds.
 */
#include "TestSupport/D3DTestDevice.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "Render/TextureMemory.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Fixture shared by the RenderDevice tests; each test gets a fresh device and a fresh
// RenderDevice.
class RenderDeviceTest : public ::testing::Test
{
protected:
    // An ASSERT inside SetUp stops the test before its body runs, so no test touches a null
    // device.
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        // RenderDevice needs its device before any other call, because SetTransform, LightEnable
        // and the creators all forward to it.
        m_pRender->SetDevice(m_Device.Get());
    }

    // Reads the matrix the device holds, not the cached slot, so a test can tell the two apart.
    D3DXMATRIX DeviceTransform(D3DTRANSFORMSTATETYPE type)
    {
        D3DXMATRIX m;
        m_Device->GetTransform(type, &m);
        return m;
    }

    D3DXPLANE DeviceClipPlane()
    {
        D3DXPLANE plane;
        // D3DXPLANE converts to a float pointer, so GetClipPlane writes the four coefficients
        // straight into it; index 0 is the only plane these tests use.
        m_Device->GetClipPlane(0, plane);
        return plane;
    }

    D3DTestDevice m_Device;
    // Declared after m_Device, so the device is built first and is destroyed only after the
    // RenderDevice that uses it.
    std::unique_ptr<RenderDevice> m_pRender = std::make_unique<RenderDevice>();
};

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// Left-handed perspective projection built by D3DX; the depth-offset test compares against
// matrices from this helper.
D3DXMATRIX Perspective(float fov, float aspect, float zn, float zf)
{
    D3DXMATRIX m;
    D3DXMatrixPerspectiveFovLH(&m, fov, aspect, zn, zf);
    return m;
}

// Compares all 16 floats with a tolerance, for matrices the device computes a different way from
// the reference one.
void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    // The float pointer cast walks the matrix in memory order, so element i is row i / 4, column i
    // % 4.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(static_cast<const float*>(a)[i], static_cast<const float*>(b)[i], 1e-4f) << "element " << i;
}

// A vs_1_1 shader that only transforms the position.
IDirect3DVertexShader9* CreateVertexShader(IDirect3DDevice9* pDevice)
{
    // The shader multiplies the position by the 4x4 matrix in c0 to c3 and writes nothing else.
    const char source[] = "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n";
    ID3DXBuffer* pCode = nullptr;
    // sizeof(source) - 1 leaves out the terminating null. A failed assembly gives nullptr, which
    // the caller asserts against.
    if (FAILED(D3DXAssembleShader(source, sizeof(source) - 1, nullptr, nullptr, 0, &pCode, nullptr)))
        return nullptr;
    IDirect3DVertexShader9* pShader = nullptr;
    // The HRESULT is not checked; if creation fails, pShader stays nullptr and that is what is
    // returned.
    pDevice->CreateVertexShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader);
    pCode->Release();
    return pShader;
}
}

// Each slotted type is expected to keep its own cached matrix and also to reach the device.
TEST_F(RenderDeviceTest, TransformsLandInTheirSlots)
{
    const D3DXMATRIX world = Translation(1, 2, 3);
    const D3DXMATRIX texture3 = Translation(4, 5, 6);
    const D3DXMATRIX world4 = Translation(7, 8, 9);
    m_pRender->SetTransform(D3DTS_WORLD, &world);
    m_pRender->SetTransform(D3DTS_TEXTURE3, &texture3);
    // WORLDMATRIX(4) has no slot of its own, so it goes to the shared scratch slot.
    m_pRender->SetTransform(D3DTS_WORLDMATRIX(4), &world4);

    EXPECT_EQ(D3DXMATRIX(*m_pRender->GetTransformSlot(D3DTS_WORLD)), world);
    EXPECT_EQ(D3DXMATRIX(*m_pRender->GetTransformSlot(D3DTS_TEXTURE3)), texture3);
    // Types without a slot share the scratch one.
    EXPECT_EQ(m_pRender->GetTransformSlot(D3DTS_WORLDMATRIX(4)), m_pRender->GetTransformSlot(D3DTS_WORLDMATRIX(9)));
    // Reading through WORLDMATRIX(9) gives back what WORLDMATRIX(4) stored, which shows the two
    // share one slot.
    EXPECT_EQ(D3DXMATRIX(*m_pRender->GetTransformSlot(D3DTS_WORLDMATRIX(9))), world4);
    // Distinct slots do not alias.
    std::vector<D3DTRANSFORMSTATETYPE> slotted = {D3DTS_VIEW, D3DTS_WORLD, D3DTS_PROJECTION, D3DTS_WORLDMATRIX(1),
                                                  D3DTS_WORLDMATRIX(3), D3DTS_TEXTURE0, D3DTS_TEXTURE7,
                                                  D3DTS_WORLDMATRIX(4)};
    // Checks all pairs of the eight types, 28 comparisons; WORLDMATRIX(4) stands for the scratch
    // slot.
    for (size_t i = 0; i < slotted.size(); ++i)
        for (size_t j = i + 1; j < slotted.size(); ++j)
            EXPECT_NE(m_pRender->GetTransformSlot(slotted[i]), m_pRender->GetTransformSlot(slotted[j]));

    // Both matrices reached the device as well as the cache.
    EXPECT_EQ(DeviceTransform(D3DTS_WORLD), world);
    EXPECT_EQ(DeviceTransform(D3DTS_TEXTURE3), texture3);
}

// The offset scales the near plane by 1 + offset: near 2 with offset 0.5 becomes 3, and near 1
// becomes 1.5. The cached slot keeps the matrix as the caller gave it.
TEST_F(RenderDeviceTest, DepthOffsetPushesOutTheNearPlaneOnTheDeviceOnly)
{
    const D3DXMATRIX projection = Perspective(1.0f, 4.0f / 3.0f, 2.0f, 500.0f);
    m_pRender->SetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_EQ(DeviceTransform(D3DTS_PROJECTION), projection);

    m_pRender->SetProjectionDepthOffset(0.5f);
    // The device gets a rebuilt matrix, so the comparison uses a tolerance rather than exact
    // equality.
    ExpectMatrixNear(DeviceTransform(D3DTS_PROJECTION), Perspective(1.0f, 4.0f / 3.0f, 3.0f, 500.0f));
    // The slot still holds the unmodified projection, so GetTransformSlot reports what the caller
    // set.
    EXPECT_EQ(D3DXMATRIX(*m_pRender->GetTransformSlot(D3DTS_PROJECTION)), projection);

    // Later projections get the offset too, until it returns to 0.
    const D3DXMATRIX other = Perspective(0.5f, 1.0f, 1.0f, 100.0f);
    m_pRender->SetTransform(D3DTS_PROJECTION, &other);
    ExpectMatrixNear(DeviceTransform(D3DTS_PROJECTION), Perspective(0.5f, 1.0f, 1.5f, 100.0f));
    m_pRender->SetProjectionDepthOffset(0.0f);
    // With the offset back at 0, the device gets the cached matrix unchanged and exact equality
    // holds.
    EXPECT_EQ(DeviceTransform(D3DTS_PROJECTION), other);
}

// LightEnable keeps an enabled flag per index plus a running count, and skips the device call when
// the flag does not change.
TEST_F(RenderDeviceTest, LightsAreCachedAndCounted)
{
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    light.Direction = {0.0f, -1.0f, 0.0f};
    ASSERT_EQ(m_pRender->SetLight(2, &light), D3D_OK);

    // The first enable changes the cached flag, so this call does reach the device.
    ASSERT_EQ(m_pRender->LightEnable(2, TRUE), D3D_OK);
    // The second enable makes no device call: a change behind the cache's
    // back survives it.
    m_Device->LightEnable(2, FALSE);
    EXPECT_EQ(m_pRender->LightEnable(2, TRUE), D3D_OK);
    BOOL bDeviceEnabled = TRUE;
    m_Device->GetLightEnable(2, &bDeviceEnabled);
    // The device still reports the light disabled, which shows the repeated enable sent nothing.
    EXPECT_FALSE(bDeviceEnabled);
    EXPECT_EQ(m_pRender->GetEnabledLightCount(), 1);
    EXPECT_TRUE(m_pRender->IsLightEnabled(2));

    D3DLIGHT9 cached = {};
    // GetLight answers from the cache, returning the light stored by SetLight.
    EXPECT_EQ(m_pRender->GetLight(2, &cached), S_OK);
    EXPECT_EQ(cached.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(cached.Diffuse.g, 0.5f);
    // A light never enabled: the initial point light and E_FAIL.
    EXPECT_EQ(m_pRender->GetLight(5, &cached), E_FAIL);
    // The cache fills an unset index with a point light even when it reports E_FAIL.
    EXPECT_EQ(cached.Type, D3DLIGHT_POINT);

    // Any non-zero flag counts as one enable.
    EXPECT_EQ(m_pRender->LightEnable(3, 7), D3D_OK);
    // Flag 7 and TRUE both mean enabled, so this call changes nothing and the count stays at 2:
    // one for light 2 and one for light 3.
    EXPECT_EQ(m_pRender->LightEnable(3, TRUE), D3D_OK);
    EXPECT_EQ(m_pRender->GetEnabledLightCount(), 2);
    m_pRender->LightEnable(2, FALSE);
    m_pRender->LightEnable(3, FALSE);
    // Each disable lowers the count by one, bringing it back to zero.
    EXPECT_EQ(m_pRender->GetEnabledLightCount(), 0);
}

// With no vertex shader the device takes the world-space plane; with one it takes the plane in
// clip space, built from the cached view and projection.
TEST_F(RenderDeviceTest, ClipPlaneFollowsTheBoundShader)
{
    const D3DXMATRIX view = Translation(0, 0, 10);
    const D3DXMATRIX projection = Perspective(1.0f, 1.0f, 1.0f, 100.0f);
    m_pRender->SetTransform(D3DTS_VIEW, &view);
    m_pRender->SetTransform(D3DTS_PROJECTION, &projection);
    // The plane (0, 1, 0, -2) gives y - 2, so y = 2 maps to 0 and points above it are positive.
    const D3DXPLANE world(0.0f, 1.0f, 0.0f, -2.0f); // y = 2
    m_pRender->SetClipPlane(0, world);

    // Disabled: nothing reaches the device.
    const D3DXPLANE marker(9.0f, 9.0f, 9.0f, 9.0f);
    m_Device->SetClipPlane(0, marker);
    // While D3DRS_CLIPPLANEENABLE is off, ApplyClipPlane returns false and leaves the device's
    // plane as it was.
    EXPECT_FALSE(m_pRender->ApplyClipPlane());
    EXPECT_EQ(DeviceClipPlane(), marker);

    m_pRender->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    IDirect3DVertexShader9* pShader = CreateVertexShader(m_Device.Get());
    ASSERT_NE(pShader, nullptr);

    struct Step
    {
        bool bShader;
        bool bResult;
    };
    // Shader on, on, off, off, on. ApplyClipPlane returns true only when a shader is bound after a
    // step with none, or on the first call; every other step returns false.
    const Step steps[] = {{true, true}, {true, false}, {false, false}, {false, false}, {true, true}};
    for (const Step& step : steps)
    {
        // The shader is bound on the device directly, not through RenderDevice, so ApplyClipPlane
        // has to read the binding from the device.
        m_Device->SetVertexShader(step.bShader ? pShader : nullptr);
        EXPECT_EQ(m_pRender->ApplyClipPlane(), step.bResult) << "shader " << step.bShader;
        if (!step.bShader)
        {
            // Without a shader the device holds the world-space plane itself.
            EXPECT_EQ(DeviceClipPlane(), world);
            continue;
        }
        // In clip space, points of the world plane give 0 and points above
        // it stay on the positive side.
        D3DXPLANE clip = DeviceClipPlane();
        // The plane on the device is the same one RenderDevice reports as its clip-space plane.
        EXPECT_EQ(clip, m_pRender->GetClipSpacePlane());
        // D3DX uses row vectors, so a point is multiplied by the view first and then by the
        // projection.
        D3DXMATRIX viewProjection = view * projection;
        // The first two points lie on y = 2 and should give 0; (0, 4, 8) lies 2 above it and
        // should give 2.
        for (const D3DXVECTOR3& point : {D3DXVECTOR3(3, 2, 5), D3DXVECTOR3(-1, 2, 20), D3DXVECTOR3(0, 4, 8)})
        {
            D3DXVECTOR4 h;
            // D3DXVec3Transform takes w = 1, so h is the homogeneous clip-space position and the
            // dot product with the plane needs no divide by w.
            D3DXVec3Transform(&h, &point, &viewProjection);
            float d = clip.a * h.x + clip.b * h.y + clip.c * h.z + clip.d * h.w;
            float expected = world.a * point.x + world.b * point.y + world.c * point.z + world.d;
            EXPECT_NEAR(d, expected, 1e-3f);
        }
    }
    // The shader is unbound before it is released, so the device no longer refers to it.
    m_Device->SetVertexShader(nullptr);
    pShader->Release();
}

// GetTextureMemorySize adds up every mip level, and each format has its own bytes-per-pixel rule.
TEST(TextureMemory, CountsEveryLevel)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    struct Case
    {
        D3DFORMAT format;
        UINT size;
        UINT levels;
        uint32_t expected;
    };
    // DXT1 counts half a byte per pixel: 256 x 256 gives 32768, down to 4 x 4 giving 8. Levels 0
    // asks for the full chain. DXT5 counts one byte per pixel (16 x 16 = 256), and L8 is expected
    // to count nothing.
    const Case cases[] = {
        {D3DFMT_DXT1, 256, 0, 32768 + 8192 + 2048 + 512 + 128 + 32 + 8}, // 2x2 and 1x1 count 0
        {D3DFMT_DXT5, 16, 1, 256},
        {D3DFMT_A8R8G8B8, 64, 2, 64 * 64 * 4 + 32 * 32 * 4},
        {D3DFMT_R5G6B5, 32, 1, 32 * 32 * 2},
        {D3DFMT_L8, 64, 1, 0},
    };
    for (const Case& c : cases)
    {
        IDirect3DTexture9* pTexture = nullptr;
        ASSERT_EQ(device->CreateTexture(c.size, c.size, c.levels, 0, c.format, D3DPOOL_MANAGED, &pTexture, nullptr),
                  D3D_OK)
            << c.format;
        // The format is streamed into the message, so a failure names the case.
        EXPECT_EQ(GetTextureMemorySize(pTexture), c.expected) << c.format;
        pTexture->Release();
    }
    // A null texture counts zero bytes.
    EXPECT_EQ(GetTextureMemorySize(nullptr), 0u);

    IDirect3DCubeTexture9* pCube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pCube, nullptr), D3D_OK);
    // A cube texture counts six faces: 6 x 16 x 16 x 4 = 6144 bytes.
    EXPECT_EQ(GetCubeTextureMemorySize(pCube), 6u * 16 * 16 * 4);
    pCube->Release();

    IDirect3DSurface9* pSurface = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &pSurface, nullptr),
              D3D_OK);
    // D24S8 counts four bytes per pixel: 32 x 16 x 4 = 2048.
    EXPECT_EQ(GetSurfaceMemorySize(pSurface), 32u * 16 * 4);
    pSurface->Release();
}

namespace
{
// A 4x2 24-bit bottom-up BMP file.
std::vector<BYTE> MakeBmp()
{
    // 4 pixels of 3 bytes give 12 bytes per row, already a multiple of 4, so the rows need no
    // padding.
    const int width = 4, height = 2, rowBytes = 12;
    // 54 is the 14-byte file header plus the 40-byte info header; every pixel byte is 0x80.
    std::vector<BYTE> file(54 + rowBytes * height, 0x80);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<DWORD>(file.size());
    // The pixels start right after the two headers.
    fh.bfOffBits = 54;
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof(ih);
    ih.biWidth = width;
    // A positive height makes the rows run bottom-up.
    ih.biHeight = height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    memcpy(file.data(), &fh, sizeof(fh));
    memcpy(file.data() + sizeof(fh), &ih, sizeof(ih));
    return file;
}
}

// Each case creates through RenderDevice and then releases what it made. Exactly one counter and
// the total should rise by the expected bytes, and releasing the object is not expected to lower
// them.
TEST_F(RenderDeviceTest, CreatorsCountWhatTheyCreate)
{
    RenderDevice& rd = *m_pRender;
    const std::vector<BYTE> bmp = MakeBmp();
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    // The BMP goes to the temp folder so the from-file creators have a real path to load.
    strcat(path, "velunars_counted.bmp");
    FILE* pFile = fopen(path, "wb");
    ASSERT_NE(pFile, nullptr);
    fwrite(bmp.data(), 1, bmp.size(), pFile);
    fclose(pFile);

    // The values index the before and after arrays below, in the order of the four counter
    // getters.
    enum Counter
    {
        VERTEX,
        INDEX,
        CREATED,
        LOADED
    };
    struct Case
    {
        const char* name;
        Counter counter;
        // Creates, returns the HRESULT and the bytes it should count, and
        // releases what it made.
        std::function<HRESULT(uint32_t&)> create;
    };
    // Reads the size before releasing, so the expected bytes come from the texture that was
    // actually made; a null texture counts zero.
    auto texture = [](HRESULT hr, IDirect3DTexture9* p, uint32_t& bytes) {
        bytes = p ? GetTextureMemorySize(p) : 0;
        if (p)
            p->Release();
        return hr;
    };
    const Case cases[] = {
        {"vertex buffer", VERTEX,
         [&](uint32_t& bytes) {
             IDirect3DVertexBuffer9* p = nullptr;
             // Buffers count the requested length, 1200 here, whatever the pool or usage.
             HRESULT hr = rd.CreateVertexBuffer(1200, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &p);
             bytes = 1200;
             if (p)
                 p->Release();
             return hr;
         }},
        {"index buffer", INDEX,
         [&](uint32_t& bytes) {
             IDirect3DIndexBuffer9* p = nullptr;
             HRESULT hr = rd.CreateIndexBuffer(600, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &p);
             bytes = 600;
             if (p)
                 p->Release();
             return hr;
         }},
        {"render target", CREATED,
         [&](uint32_t& bytes) {
             IDirect3DTexture9* p = nullptr;
             // A 64 x 32 X8R8G8B8 target has one level: 64 x 32 x 4 = 8192 bytes.
             HRESULT hr = rd.CreateRenderTargetTexture(64, 32, D3DFMT_X8R8G8B8, &p);
             EXPECT_EQ(p ? GetTextureMemorySize(p) : 0, 64u * 32 * 4);
             return texture(hr, p, bytes);
         }},
        {"render target through D3DX", CREATED,
         [&](uint32_t& bytes) {
             IDirect3DTexture9* p = nullptr;
             HRESULT hr = rd.CreateRenderTargetTextureD3DX(32, 32, D3DFMT_A8R8G8B8, &p);
             return texture(hr, p, bytes);
         }},
        {"depth surface", CREATED,
         [&](uint32_t& bytes) {
             IDirect3DSurface9* p = nullptr;
             HRESULT hr = rd.CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, &p);
             bytes = 64 * 64 * 4;
             if (p)
                 p->Release();
             return hr;
         }},
        {"cube texture", CREATED,
         [&](uint32_t& bytes) {
             IDirect3DCubeTexture9* p = nullptr;
             HRESULT hr = rd.CreateCubeTexture(16, D3DFMT_X8R8G8B8, &p);
             bytes = 6 * 16 * 16 * 4;
             if (p)
                 p->Release();
             return hr;
         }},
        {"fixed cube texture", CREATED,
         [&](uint32_t& bytes) {
             // No output pointer: RenderDevice keeps the texture and hands it out through
             // GetFixedCubeTexture. It counts 6 x 256 x 256 x 4 = 1572864 bytes.
             HRESULT hr = rd.CreateFixedCubeTexture();
             bytes = 6 * 256 * 256 * 4;
             EXPECT_NE(rd.GetFixedCubeTexture(), nullptr);
             return hr;
         }},
        {"file in memory", LOADED,
         [&](uint32_t& bytes) {
             IDirect3DTexture9* p = nullptr;
             HRESULT hr = rd.CreateTextureFromFileInMemory(bmp.data(), static_cast<UINT>(bmp.size()), &p);
             return texture(hr, p, bytes);
         }},
        {"file in memory, sized", LOADED,
         [&](uint32_t& bytes) {
             IDirect3DTexture9* p = nullptr;
             D3DXIMAGE_INFO info = {};
             // Asks for a 16 x 16 A8R8G8B8 texture with one level. The file is 4 x 2, so 1024
             // bytes should be counted while info still reports the source width.
             HRESULT hr = rd.CreateTextureFromFileInMemoryEx(bmp.data(), static_cast<UINT>(bmp.size()), 16, 16, 1,
                                                             D3DFMT_A8R8G8B8, D3DX_DEFAULT, D3DX_DEFAULT, &info, &p);
             EXPECT_EQ(info.Width, 4u);
             EXPECT_EQ(p ? GetTextureMemorySize(p) : 0, 16u * 16 * 4);
             return texture(hr, p, bytes);
         }},
        {"file", LOADED,
         [&](uint32_t& bytes) {
             IDirect3DTexture9* p = nullptr;
             HRESULT hr = rd.CreateTextureFromFile(path, &p);
             return texture(hr, p, bytes);
         }},
        {"file, one level at the file's size", LOADED,
         [&](uint32_t& bytes) {
             IDirect3DTexture9* p = nullptr;
             D3DXIMAGE_INFO info = {};
             // This overload is expected to keep the file's own size with one level, so 4 x 2 x 4
             // = 32 bytes.
             HRESULT hr = rd.CreateTextureFromFileEx(path, &info, &p);
             EXPECT_EQ(info.Height, 2u);
             EXPECT_EQ(p ? p->GetLevelCount() : 0, 1u);
             EXPECT_EQ(p ? GetTextureMemorySize(p) : 0, 4u * 2 * 4);
             return texture(hr, p, bytes);
         }},
        {"garbage in memory", LOADED,
         [&](uint32_t& bytes) {
             IDirect3DTexture9* p = nullptr;
             // Sixteen bytes that are not an image; loading them must fail.
             const BYTE garbage[16] = {1, 2, 3};
             HRESULT hr = rd.CreateTextureFromFileInMemory(garbage, sizeof(garbage), &p);
             EXPECT_TRUE(FAILED(hr));
             bytes = 0;
             // The case returns S_OK on purpose, so the loop goes on to check that a failed load
             // added nothing to any counter.
             return S_OK;
         }},
        {"missing file", LOADED,
         [&](uint32_t& bytes) {
             IDirect3DTexture9* p = nullptr;
             HRESULT hr = rd.CreateTextureFromFileEx("no such file.bmp", nullptr, &p);
             EXPECT_TRUE(FAILED(hr));
             bytes = 0;
             // A missing file also fails, and is also expected to add nothing; info may be null in
             // this overload.
             return S_OK;
         }},
    };
    for (const Case& c : cases)
    {
        // Captured before each case, since the counters add up across cases.
        const uint32_t before[] = {rd.GetVertexBufferMemory(), rd.GetIndexBufferMemory(),
                                   rd.GetCreatedTextureMemory(), rd.GetLoadedTextureMemory()};
        const uint32_t totalBefore = rd.GetTotalMemory();
        uint32_t bytes = 0;
        ASSERT_EQ(c.create(bytes), D3D_OK) << c.name;
        const uint32_t after[] = {rd.GetVertexBufferMemory(), rd.GetIndexBufferMemory(), rd.GetCreatedTextureMemory(),
                                  rd.GetLoadedTextureMemory()};
        // The counter the case names should rise by bytes; the other three should not move.
        for (int counter = VERTEX; counter <= LOADED; ++counter)
            EXPECT_EQ(after[counter] - before[counter], counter == c.counter ? bytes : 0u)
                << c.name << " counter " << counter;
        // The total is expected to rise by the same bytes, since it covers all four counters.
        EXPECT_EQ(rd.GetTotalMemory() - totalBefore, bytes) << c.name;
    }
    DeleteFileA(path);

    const uint32_t total = rd.GetTotalMemory();
    // Only these explicit calls lower the counters; they bring both buffer counters back to zero,
    // from the 1200 and 600 bytes counted above.
    rd.ReleaseVertexBufferMemory(1200);
    rd.ReleaseIndexBufferMemory(600);
    EXPECT_EQ(rd.GetVertexBufferMemory(), 0u);
    EXPECT_EQ(rd.GetIndexBufferMemory(), 0u);
    // The total drops by 1200 + 600 = 1800, leaving the texture counters as they were.
    EXPECT_EQ(rd.GetTotalMemory(), total - 1800);
}

TEST_F(RenderDeviceTest, ReadsTheDeviceCaps)
{
    // GetDeviceCaps is expected to return non-null caps for the test device, which is a hardware
    // device.
    const D3DCAPS9* pCaps = m_pRender->GetDeviceCaps();
    ASSERT_NE(pCaps, nullptr);
    EXPECT_EQ(pCaps->DeviceType, D3DDEVTYPE_HAL);
    EXPECT_GT(pCaps->MaxTextureWidth, 0u);
}
