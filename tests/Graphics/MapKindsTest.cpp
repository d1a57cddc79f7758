/*
 * Tests for the environment, projection and diffuse-alpha map kinds, run against a real test
 * Direct3D device that SetUp installs on the global render device. Each test registers embedded
 * images by name in the fixture and builds a scene texture-map entry with Entry. It then calls a
 * map's Init with both and the fake scene. It checks the results by locking the textures and
 * reading texels, or by comparing the matrices the maps compute. Environment maps are checked
 * against the shared cube list (CubeTextureCache), whose entries must follow the device.
 * Projection and sphere maps use fixed cameras set through static setters, which each test clears
 * again.
 */
#include "CubeTextureCache.h"
#include "Graphics/DiffuseAlphaMap.h"
#include "Graphics/DiffuseMap.h"
#include "Graphics/EnvironmentMap.h"
#include "Graphics/ProjectionMap.h"
#include "Graphics/TexelConversion.h"
#include "Graphics/ViewCamera.h"
#include "FakeScene.h"
#include "SceneFormat/Scene.pb.h"
#include "TestImages.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "Render/RenderDevice.h"
#include "Render/TextureMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class MapKindsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a device every later load and lock would fail, so the test stops before handing
        // it to the render device.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
    }

    ScenePack::TextureMap Entry(const std::vector<std::string>& names, int edge = 0)
    {
        ScenePack::TextureMap entry;
        // Width and height both take edge, so every entry built here is square.
        entry.set_typename_("Environment");
        entry.set_texcoordchannel(0);
        entry.set_width(edge);
        entry.set_height(edge);
        for (const std::string& name : names)
            entry.add_texture(name);
        return entry;
    }

    void AddImage(const std::string& name, const std::string& data)
    {
        // The image lives in m_ImageStore, a std::map whose elements keep their address when more
        // are inserted, so the pointer kept in m_Images stays valid for the fixture's lifetime;
        // adding a name again overwrites the same stored image.
        ScenePack::TextureImage& image = m_ImageStore[name];
        image.set_name(name);
        image.set_data(data);
        m_Images[name] = &image;
    }

    // The first texel of a face of a cube.
    static uint32_t FaceTexel(IDirect3DCubeTexture9* pCube, int face)
    {
        D3DLOCKED_RECT locked;
        uint32_t texel = 0;
        // Reads only the first 4 bytes of level 0 of the face, as one 32-bit texel; if the lock
        // fails the result stays 0, which no face colour of these tests masks to.
        if (SUCCEEDED(pCube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, D3DLOCK_READONLY)))
        {
            std::memcpy(&texel, locked.pBits, 4);
            pCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        }
        // The alpha byte is dropped so a face compares with its colour alone, e.g. 0xFF440000
        // reads back as 0x440000.
        return texel & 0x00FFFFFF;
    }

    // Declared before m_Scene, so the device exists when m_Scene is built from m_Device.Get();
    // members are constructed in declaration order.
    D3DTestDevice m_Device;
    FakeScene m_Scene{m_Device.Get()};
    std::map<std::string, ScenePack::TextureImage> m_ImageStore;
    TextureImages m_Images;
};

// A camera whose view matrix the test sets directly and whose position is the origin; updates
// counts UpdateViewMatrix calls so a test can check how often a map refreshes the camera.
struct CFixedCamera : IViewCamera
{
    void UpdateViewMatrix() override { ++updates; }
    const D3DXMATRIX& GetCameraView() const override { return view; }
    D3DXVECTOR3 GetCameraPosition() override { return D3DXVECTOR3(0, 0, 0); }
    D3DXMATRIX view;
    int updates = 0;
};

// One colour per cube face in face-index order; each has a different non-zero colour part, so a
// face read back identifies itself.
const uint32_t kFaceColours[6] = {0xFF110000, 0xFF002200, 0xFF000033, 0xFF440000, 0xFF005500, 0xFF000066};
}

TEST_F(MapKindsTest, CubeDdsBecomesTheListedCube)
{
    // A 4x4 cube DDS: all six faces come from this one file.
    AddImage("Sky.dds", TestImages::CubeDds(4, kFaceColours));
    EnvironmentMap map;
    uint32_t before = GetRenderDevice()->GetLoadedTextureMemory();
    map.Init(Entry({"Sky.dds"}), m_Images, &m_Scene, "");
    IDirect3DCubeTexture9* pCube = map.GetCubeTexture();
    ASSERT_TRUE(pCube);
    EXPECT_EQ(map.GetTexture(), pCube);
    EXPECT_EQ(FaceTexel(pCube, 3), 0x440000u);
    // A cube map is addressed with the camera-space reflection vector and three coordinates,
    // unlike the sphere map in EnvironmentWithoutCubeIsASphereMap.
    EXPECT_EQ(map.GetTexCoordIndex(), static_cast<DWORD>(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR));
    EXPECT_EQ(map.GetTextureTransformFlags(), static_cast<DWORD>(D3DTTFF_COUNT3));
    // The loaded-memory counter grows by exactly the cube's size, which is at least 6 faces of 4x4
    // texels at 4 bytes, 384 bytes.
    EXPECT_EQ(GetRenderDevice()->GetLoadedTextureMemory() - before, GetCubeTextureMemorySize(pCube));
    EXPECT_GE(GetCubeTextureMemorySize(pCube), 6u * 4 * 4 * 4);
    // The cube is listed under the image name, so a later map of the same name can take it from
    // the list.
    EXPECT_EQ(CubeTextureCache::Find("Sky.dds"), pCube);

    // A copy shares the cube; the listed cube outlives both maps.
    {
        EnvironmentMap copy(map);
        EXPECT_EQ(copy.GetCubeTexture(), pCube);
        EXPECT_FALSE(copy.IsCubeComplete());
    }
    // Destroying the map in place and building an empty one in its storage drops the map's hold on
    // the cube, while the variable stays valid for its destructor at the end of the test; the cube
    // must still be listed and readable afterwards.
    map.~EnvironmentMap();
    new (&map) EnvironmentMap();
    EXPECT_EQ(CubeTextureCache::Find("Sky.dds"), pCube);
    EXPECT_EQ(FaceTexel(pCube, 5), 0x000066u);
}

// A cube belongs to its device: once the render device is reset, replaced or
// taken away, the list neither hands the cube on nor keeps it alive.
TEST_F(MapKindsTest, TheListedCubeGoesWithItsDevice)
{
    // A second device for the "replaced" case.
    D3DTestDevice other;
    ASSERT_TRUE(other);
    struct Case
    {
        const char* name;
        IDirect3DDevice9* pNext;
        bool bReset;
    };
    const Case cases[] = {
        {"reset", m_Device.Get(), true},
        {"replaced", other.Get(), false},
        {"taken away", nullptr, false},
    };
    AddImage("Sky.dds", TestImages::CubeDds(4, kFaceColours));
    for (const Case& c : cases)
    {
        // Each case starts on the fixture's device so the cube is loaded and listed there afresh.
        GetRenderDevice()->SetDevice(m_Device.Get());
        EnvironmentMap map;
        map.Init(Entry({"Sky.dds"}), m_Images, &m_Scene, "");
        IDirect3DCubeTexture9* pCube = map.GetCubeTexture();
        ASSERT_TRUE(pCube) << c.name;
        ASSERT_EQ(CubeTextureCache::Find("Sky.dds"), pCube) << c.name;
        // AddRef followed by Release returns the current reference count, here the count while the
        // cube is still listed.
        pCube->AddRef();
        const ULONG listed = pCube->Release();

        if (c.bReset)
            EXPECT_TRUE(GetRenderDevice()->ResetDevice(&m_Device.GetParams())) << c.name;
        else
            GetRenderDevice()->SetDevice(c.pNext);
        EXPECT_EQ(CubeTextureCache::Find("Sky.dds"), nullptr) << c.name;
        pCube->AddRef();
        // After the device change the list gives out nothing for the name, and a count one lower
        // than before shows the list has let go of its own reference.
        EXPECT_EQ(pCube->Release(), listed - 1) << c.name;
        // The map keeps its own cube.
        EXPECT_EQ(map.GetCubeTexture(), pCube) << c.name;
    }
    // Puts the fixture's device back after the "taken away" case left none installed.
    GetRenderDevice()->SetDevice(m_Device.Get());
}

TEST_F(MapKindsTest, FaceImagesFillTheCubeInFaceOrder)
{
    std::vector<std::string> names = {"Flat.tga"};
    AddImage("Flat.tga", TestImages::Tga(4, 4, 0xFF777777));
    for (int face = 0; face < 6; ++face)
    {
        names.push_back("Face" + std::to_string(face) + ".tga");
        AddImage(names.back(), TestImages::Tga(4, 4, kFaceColours[face]));
    }
    names.push_back("Extra.tga");
    AddImage("Extra.tga", TestImages::Tga(4, 4, 0xFFFFFFFF));

    // Eight names: a 2D map, six faces, and one that is no face.
    EnvironmentMap seven;
    seven.Init(Entry(names, 4), m_Images, &m_Scene, "");
    ASSERT_TRUE(seven.GetCubeTexture());
    EXPECT_TRUE(seven.IsCubeComplete());
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(FaceTexel(seven.GetCubeTexture(), face), kFaceColours[face] & 0xFFFFFF) << face;
    // Only the 2D map is kept in the texture list; the six face images went into the cube.
    ASSERT_EQ(seven.GetTextureList().size(), 1u);

    // A second map of the same first name takes the finished cube.
    uint32_t before = GetRenderDevice()->GetTotalMemory();
    EnvironmentMap again;
    again.Init(Entry(names, 4), m_Images, &m_Scene, "");
    EXPECT_EQ(again.GetCubeTexture(), seven.GetCubeTexture());
    EXPECT_TRUE(again.IsCubeComplete());
    // Taking the finished cube creates no new texture, so total memory is unchanged.
    EXPECT_EQ(GetRenderDevice()->GetTotalMemory(), before);

    // Six names: the first is both the 2D map and face 0.
    std::vector<std::string> six(names.begin() + 1, names.begin() + 7);
    EnvironmentMap faces;
    faces.Init(Entry(six, 4), m_Images, &m_Scene, "");
    ASSERT_TRUE(faces.GetCubeTexture());
    // With six names face 0 comes from Face0.tga (0xFF110000) and face 5 from Face5.tga.
    EXPECT_EQ(FaceTexel(faces.GetCubeTexture(), 0), 0x110000u);
    EXPECT_EQ(FaceTexel(faces.GetCubeTexture(), 5), 0x000066u);
    ASSERT_EQ(faces.GetTextureList().size(), 1u);
}

TEST_F(MapKindsTest, EnvironmentWithoutCubeIsASphereMap)
{
    AddImage("Sphere.tga", TestImages::Tga(4, 4, 0xFF808080));
    EnvironmentMap map;
    map.Init(Entry({"Sphere.tga"}, 4), m_Images, &m_Scene, "");
    // One name: the 2D map, and face 0 of a cube that never completes.
    EXPECT_FALSE(map.IsCubeComplete());
    // Built with AddTexture alone, this map has no cube and takes the sphere-map settings:
    // camera-space normals, two coordinates and the fixed SphereMapTextureMatrix.
    EnvironmentMap sphere;
    sphere.AddTexture(map.GetTextureList()[0]);
    EXPECT_EQ(sphere.GetTexCoordIndex(), static_cast<DWORD>(D3DTSS_TCI_CAMERASPACENORMAL));
    EXPECT_EQ(sphere.GetTextureTransformFlags(), static_cast<DWORD>(D3DTTFF_COUNT2));
    sphere.UpdateTextureMatrix();
    EXPECT_EQ(*sphere.GetTextureMatrix(), SphereMapTextureMatrix);

    // With a cube and a camera, camera-space reflections turn into cube axes:
    // world z (up) becomes cube y.
    CFixedCamera camera;
    D3DXMatrixIdentity(&camera.view);
    // The translation must not show in the result: D3DXVec3TransformNormal ignores the fourth row,
    // so only the change of axes is checked.
    camera.view._41 = 5.0f;
    EnvironmentMap::SetCamera(&camera);
    map.UpdateTextureMatrix();
    // SetCamera is static, so it is cleared before other tests run.
    EnvironmentMap::SetCamera(nullptr);
    D3DXVECTOR3 up;
    const D3DXVECTOR3 worldUp(0, 0, 1);
    D3DXVec3TransformNormal(&up, &worldUp, map.GetTextureMatrix());
    EXPECT_NEAR(up.x, 0.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_NEAR(up.z, 0.0f, 1e-5f);
}

TEST(MapKinds, ProjectionMapsProjectorSpaceIntoTextureSpace)
{
    ProjectionMap map;
    // 35 by 35 is the projector-space extent that spans the texture, as the corner and centre
    // points below show.
    map.SetProjectionSize(35.0f, 35.0f);
    CFixedCamera view, projector;
    D3DXMatrixTranslation(&view.view, 1.0f, 2.0f, 3.0f);
    D3DXMatrixTranslation(&projector.view, 1.0f, 2.0f, 3.0f);
    // Both cameras are static settings of ProjectionMap; UpdateTextureMatrix asks each to update
    // once, and both are cleared right after.
    ProjectionMap::SetViewCamera(&view);
    ProjectionMap::SetProjectorCamera(&projector);
    map.UpdateTextureMatrix();
    ProjectionMap::SetViewCamera(nullptr);
    ProjectionMap::SetProjectorCamera(nullptr);
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(projector.updates, 1);
    // The same camera on both sides: camera space is projector space.
    D3DXVECTOR3 uv;
    const D3DXVECTOR3 corner(35.0f, -35.0f, 0.0f), centre(0.0f, 0.0f, 0.0f);
    D3DXVec3TransformCoord(&uv, &corner, map.GetTextureMatrix());
    // The corner (35, -35) lands on (1, 1) and the centre (0, 0) on (0.5, 0.5).
    EXPECT_NEAR(uv.x, 1.0f, 1e-5f);
    EXPECT_NEAR(uv.y, 1.0f, 1e-5f);
    D3DXVec3TransformCoord(&uv, &centre, map.GetTextureMatrix());
    EXPECT_NEAR(uv.x, 0.5f, 1e-5f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-5f);
}

TEST_F(MapKindsTest, AlphaImagesCombineWithTheirDiffusePartner)
{
    AddImage("Leaf.bmp", TestImages::Tga(4, 4, 0xFF204060));
    AddImage("LeafMask.bmp", TestImages::Tga(4, 4, 0xFF0A0A0A));
    AddImage("Packed.dds", TestImages::Dxt1(4, 1, {0xF800}));
    DiffuseMap diffuse;
    diffuse.Init(Entry({"Leaf.bmp"}), m_Images, &m_Scene, "");
    DiffuseAlphaMap combined;
    combined.InitWithPartner(Entry({"LeafMask.bmp"}), m_Images, &m_Scene, &diffuse);
    // The combined map is named by the diffuse name followed by the mask name.
    EXPECT_EQ(combined.GetName(), "Leaf.bmpLeafMask.bmp");
    auto* pTexture = static_cast<IDirect3DTexture9*>(combined.GetTexture());
    ASSERT_TRUE(pTexture);
    D3DLOCKED_RECT locked;
    pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    // The first texel of level 0, read as one 32-bit ARGB value.
    uint32_t texel = *static_cast<uint32_t*>(locked.pBits);
    pTexture->UnlockRect(0);
    // The diffuse colour with the mask's alpha (the mean of its grey).
    EXPECT_EQ(texel, 0x0A204060u);

    // A compressed partner cannot be read.
    DiffuseMap packed;
    packed.Init(Entry({"Packed.dds"}), m_Images, &m_Scene, "");
    // A device without DXT1 support leaves the packed map empty, and the refusal can't be tested
    // then.
    if (packed.GetTextureList().empty())
        GTEST_SKIP() << "no DXT1 textures on this device";
    LogCapture log;
    DiffuseAlphaMap refused;
    refused.InitWithPartner(Entry({"LeafMask.bmp"}), m_Images, &m_Scene, &packed);
    std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // rfind from position 0 matches only at the start, so this checks that the last log line
    // begins with the message, which names the combined map and then the partner.
    EXPECT_EQ(lines.back().rfind("Can't combine two textures: 'Packed.ddsLeafMask.bmp' and 'Packed.dds'. ", 0), 0u);
}
