/*
 * Tests the underwater ocean water. A scene with an "Ocean01" object is loaded, and the water's
 * textures are added to in-memory files. Init binds the tuning values, takes the object out of the
 * scene, and builds the FFT surface and the effect. Spectrum edits only mark a rebuild that the
 * next Update or frame performs, while shape edits reach the current surface at once. Effect
 * parameters are read back by semantic to check camera, fog and bump scrolling, and the back
 * buffer pixel at 128, 128 shows what was drawn.
 */
#include "Ocean/UnderwaterOceanWater.h"

#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Graphics/TestImages.h"
#include "Ocean/FFTWater.h"
#include "Ocean/FFTWaterSpectrum.h"
#include "Ocean/WaterDeviceFixture.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "TestSupport/TempFolder.h"
#include "Text/DebugInfo.h"
#include "Tuning/TuningControl.h"

#include "OceanTestScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
// Only the low 24 bits of this colour are compared, since NearColor and the empty-frame check
// leave out the alpha byte.
const D3DCOLOR kClearColor = 0xFF000000;

class UnderwaterOceanWaterTest : public WaterDeviceFixture
{
protected:
    void SetUp() override
    {
        // The fixture's own setup runs first, before the files are added to m_Files.
        WaterDeviceFixture::SetUp();
        // The water's own textures, told apart by their sizes.
        const uint32_t faces[6] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
        m_Files.Add("Environment.dds", TestImages::CubeDds(4, faces));
        // The two cubes differ only in edge length, 4 and 8, which lets CubeEdge tell the
        // environment and specular textures apart.
        m_Files.Add("Specular.dds", TestImages::CubeDds(8, faces));
        m_Files.Add("Bump.dds", TestImages::Dxt1(16, 1, {0x841F}));
        AddTextureImage(m_File, "Water.tga", TestImages::Tga(4, 4, 0xFF102030));
        AddMaterial(m_File, "Water", "Water.tga");
        // The camera looks down at the middle of the ocean in the plane z = 0.
        AddCamera(m_File, "Camera01", nullptr, Translation(100, 100, 100), 1.0f, 1.0f);
        // A fresh water object per test means no surface or pending rebuild carries over. TearDown
        // frees it before the scene and detaches the device before the base teardown.
        m_pWater = std::make_unique<UnderwaterOceanWater>();
    }
    void TearDown() override
    {
        m_pWater.reset();
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
        WaterDeviceFixture::TearDown();
    }

    // "Ocean01" with a quad of one cell, and a second mesh when asked.
    void AddOcean(bool bTwoMeshes = false)
    {
        ScenePack::MeshFrame* pFrame = AddGeomObject(m_File, "Ocean01", nullptr, Translation(0, 0, 0));
        // The quad spans 0 to 200 in x and y. A second mesh makes Init log its warning and keep
        // only the first.
        AddQuadMesh(pFrame, 0, 0, 200, 200, 0, "Water");
        if (bTwoMeshes)
            AddQuadMesh(pFrame, 300, 300, 400, 400, 0, "Water");
    }

    Scene& Load()
    {
        m_pScene = LoadOceanTestScene(m_Folder, m_File, m_Device.Get());
        return *m_pScene;
    }

    // This passes the loaded scene, so it must follow Load.
    bool Init() { return m_pWater->Init(&m_Tuning, m_pScene.get()); }

    void Set(const std::string& name, float value) { EditTuningValue(m_Tuning, name, value); }
    float Value(const std::string& name) { return *m_Tuning.GetValuePtr(name); }

    ID3DXEffect* Effect() { return m_pWater->GetMaterial().GetEffect(); }
    D3DXHANDLE Parameter(const char* semantic) { return Effect()->GetParameterBySemantic(nullptr, semantic); }
    D3DXVECTOR4 Vector(const char* semantic)
    {
        D3DXVECTOR4 v(0, 0, 0, 0);
        Effect()->GetVector(Parameter(semantic), &v);
        return v;
    }
    float Float(const char* semantic)
    {
        float f = 0.0f;
        Effect()->GetFloat(Parameter(semantic), &f);
        return f;
    }
    IDirect3DBaseTexture9* Texture(const char* semantic)
    {
        IDirect3DBaseTexture9* pTexture = nullptr;
        // D3DX's GetTexture adds a reference. It is released at once, so the caller gets a pointer
        // the effect still holds, and no reference leaks in repeated checks.
        Effect()->GetTexture(Parameter(semantic), &pTexture);
        if (pTexture)
            pTexture->Release();
        return pTexture;
    }
    UINT CubeEdge(const char* semantic)
    {
        D3DSURFACE_DESC desc = {};
        // This is only for semantics bound to cube textures, because the cast trusts that.
        static_cast<IDirect3DCubeTexture9*>(Texture(semantic))->GetLevelDesc(0, &desc);
        return desc.Width;
    }
    std::string TechniqueName()
    {
        D3DXTECHNIQUE_DESC desc = {};
        Effect()->GetTechniqueDesc(Effect()->GetCurrentTechnique(), &desc);
        // The name can be null, so it falls back to an empty string.
        return desc.Name ? desc.Name : "";
    }

    // One frame of the water alone; returns the centre pixel.
    D3DCOLOR DrawFrame()
    {
        // Clearing colour and depth each frame keeps a previous frame from showing through when
        // nothing draws.
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
        m_Device->BeginScene();
        m_pWater->Render();
        m_Device->EndScene();
        return ReadBackBufferPixel(m_Device.Get(), 128, 128);
    }

    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
    TuningControl m_Tuning;
    std::unique_ptr<UnderwaterOceanWater> m_pWater;
};

// Blue, green and red are compared byte by byte within 6, and alpha is skipped. For example,
// 0x356090 passes against 0x306090, since 0x35 - 0x30 = 5.
bool NearColor(D3DCOLOR actual, D3DCOLOR expected)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int a = (actual >> shift) & 0xFF;
        const int e = (expected >> shift) & 0xFF;
        if (a < e - 6 || a > e + 6)
            return false;
    }
    return true;
}
} // namespace

TEST_F(UnderwaterOceanWaterTest, InitTakesTheOceanObjectAndBuildsTheWaterFromTheTuningValues)
{
    AddOcean(true);
    Scene& scene = Load();
    GeomObject* pOcean = scene.GetGeomObject("Ocean01");
    Mesh* pFirstMesh = pOcean->GetMesh(0);
    // Values of the tuning file win over the defaults.
    *m_Tuning.GetValuePtrWithDefault("Water.Geom.WaterSize", 8.0f) = 8.0f;
    *m_Tuning.GetValuePtrWithDefault("Water.Geom.WaterHeight", 0.01f) = 0.01f;
    *m_Tuning.GetValuePtrWithDefault("Water.UseTechnique", 1.0f) = 1.0f;
    LogCapture log;

    ASSERT_TRUE(Init());
    EXPECT_TRUE(log.Contains("WARNING: Object Ocean01 have more than one meshes\n"));
    // Init removes the ocean object from the scene but keeps its first mesh.
    EXPECT_EQ(scene.GetGeomObject("Ocean01"), nullptr);
    EXPECT_EQ(m_pWater->GetOceanMesh(), pFirstMesh);

    const struct
    {
        const char* m_szKey;
        float m_fValue;
    } values[] = {
        {"Water.Geom.WaterSize", 8.0f},          {"Water.Geom.WaterHeight", 0.01f},
        {"Water.Geom.MinStabRadius", 2000.0f},   {"Water.Geom.MaxStabRadius", 5000.0f},
        {"Water.Geom.Chopping", 0.00015f},       {"Water.Geom.WaterSpeed", 2.0f},
        {"Water.Geom.WaterAmplitude", 0.0025f},  {"Water.Geom.WaterWindVector.x", 5.0f},
        {"Water.Geom.WaterWindVector.y", 1.0f},  {"Water.Geom.WaterFrequency", 120.0f},
        {"Water.Geom.SaveSpectrumFile", 0.0f},   {"Water.Material.Bump.Tile", 3.0f},
        {"Water.Material.Bump.Displ1.x", 0.01f}, {"Water.Material.Bump.Displ2.x", -0.01f},
        {"Water.Material.Bump.Displ3.y", 0.01f}, {"Water.Material.Bump.Level", 0.2f},
        {"Water.Material.SpecularLevel", 2.0f},  {"Water.Material.RefractionFactor", 0.97f},
    };
    // The keys not preset come back as Init's defaults.
    for (const auto& v : values)
        EXPECT_FLOAT_EQ(Value(v.m_szKey), v.m_fValue) << v.m_szKey;

    // The surface was built from the values stored during registration.
    const std::shared_ptr<CFFTWater> pWater = m_pWater->GetWater();
    ASSERT_TRUE(pWater);
    EXPECT_EQ(pWater->GetSpectrum()->GetN(), 8);
    EXPECT_FLOAT_EQ(pWater->GetSpectrum()->GetPatchLength(), 120.0f);
    EXPECT_FLOAT_EQ(pWater->GetHeightScale(), 0.01f);
    EXPECT_FLOAT_EQ(pWater->GetSpectrum()->GetChoppiness(), 0.00015f);
    EXPECT_EQ(pWater->GetVertices().size(), 4u);

    // The effect with its values and textures.
    ASSERT_NE(Effect(), nullptr);
    // A UseTechnique value of 1 selects the technique named "simple".
    EXPECT_EQ(TechniqueName(), "simple");
    EXPECT_FLOAT_EQ(Float("BumpTexCoordTile"), 3.0f);
    EXPECT_FLOAT_EQ(Float("RefractionFactor"), 0.97f);
    EXPECT_EQ(Texture("TextureDiffuse"), pFirstMesh->GetMaterial()->GetDiffuseMap().GetTextureList().front());
    EXPECT_EQ(CubeEdge("TextureEnvironment"), 4u);
    EXPECT_EQ(CubeEdge("TextureSpecular"), 8u);
    ASSERT_NE(Texture("TextureBump"), nullptr);
    EXPECT_EQ(Texture("TextureBump")->GetType(), D3DRTYPE_TEXTURE);

    // The registrations left a rebuild pending: the first frame builds once more.
    EXPECT_TRUE(m_pWater->IsRebuildPending());
    m_pWater->Update();
    EXPECT_NE(m_pWater->GetWater(), pWater);
    EXPECT_FALSE(m_pWater->IsRebuildPending());
    const std::shared_ptr<CFFTWater> pSecond = m_pWater->GetWater();
    m_pWater->Update();
    EXPECT_EQ(m_pWater->GetWater(), pSecond);
}

TEST_F(UnderwaterOceanWaterTest, WithoutTheOceanObjectOnlyTheValuesAreBoundAndNothingDraws)
{
    Load();
    LogCapture log;
    // Init fails without the object, yet the tuning values are still registered with their
    // defaults.
    EXPECT_FALSE(Init());
    EXPECT_TRUE(log.Contains("FAILED to get geom object Ocean01 from scene\n"));
    EXPECT_FLOAT_EQ(Value("Water.Geom.WaterFrequency"), 120.0f);
    EXPECT_FALSE(m_pWater->GetWater());
    EXPECT_EQ(Effect(), nullptr);

    // Frames and edits go by without a surface.
    Set("Water.Geom.WaterAmplitude", 0.5f);
    Set("Water.Geom.WaterHeight", 0.5f);
    // The save switch is set too, with no surface to save.
    Set("Water.Geom.SaveSpectrumFile", 1.0f);
    // With no surface, the frame shows only the clear colour.
    EXPECT_EQ(DrawFrame(), kClearColor & 0xFFFFFF);
    m_pWater->RenderSpecular();
    EXPECT_FALSE(m_pWater->GetWater());
    EXPECT_EQ(Effect(), nullptr);
}

TEST_F(UnderwaterOceanWaterTest, SpectrumEditsRebuildOnceAtTheNextFrameShapeEditsApplyAtOnce)
{
    AddOcean();
    Load();
    ASSERT_TRUE(Init());
    m_pWater->Update();
    const std::shared_ptr<CFFTWater> pBefore = m_pWater->GetWater();

    const struct
    {
        const char* m_szKey;
        float m_fValue;
    } spectrumEdits[] = {
        {"Water.Geom.WaterSize", 16.0f},        {"Water.Geom.WaterAmplitude", 0.003f},
        {"Water.Geom.WaterWindVector.x", 2.0f}, {"Water.Geom.WaterFrequency", 40.0f},
        {"Water.Geom.WaterSize", 32.0f},        {"Water.Geom.WaterFrequency", 37.0f},
    };
    // None of these edits replaces the surface; each only leaves a rebuild pending. The next frame
    // builds once from the last values, N = 32 and a patch length of 37.
    for (const auto& edit : spectrumEdits)
    {
        Set(edit.m_szKey, edit.m_fValue);
        EXPECT_EQ(m_pWater->GetWater(), pBefore) << edit.m_szKey;
        EXPECT_TRUE(m_pWater->IsRebuildPending()) << edit.m_szKey;
    }
    DrawFrame();
    const std::shared_ptr<CFFTWater> pAfter = m_pWater->GetWater();
    EXPECT_NE(pAfter, pBefore);
    EXPECT_EQ(pAfter->GetSpectrum()->GetN(), 32);
    EXPECT_FLOAT_EQ(pAfter->GetSpectrum()->GetPatchLength(), 37.0f);
    DrawFrame();
    EXPECT_EQ(m_pWater->GetWater(), pAfter);

    // Shape values reach the surface at once, the others kept.
    Set("Water.Geom.WaterHeight", 0.5f);
    Set("Water.Geom.Chopping", 0.25f);
    Set("Water.Geom.WaterSpeed", 3.0f);
    Set("Water.Geom.MinStabRadius", 1.0f);
    EXPECT_FLOAT_EQ(pAfter->GetHeightScale(), 0.5f);
    EXPECT_FLOAT_EQ(pAfter->GetSpectrum()->GetChoppiness(), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(pAfter->GetSpectrum()->GetTimer().GetSpeed()), 3.0f);
    // With the radii 1 and 5000, the stab factor is 1 at distance 1 and 0 at 6000, beyond the
    // largest radius.
    EXPECT_FLOAT_EQ(pAfter->GetStabFactor(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(pAfter->GetStabFactor(6000, 0), 0.0f);
    EXPECT_FALSE(m_pWater->IsRebuildPending());

    // Called directly with the rebuild-now flag, a handler builds at once.
    m_pWater->SetWaterAmplitude(0.004f, true);
    EXPECT_NE(m_pWater->GetWater(), pAfter);
    EXPECT_FALSE(m_pWater->IsRebuildPending());
    EXPECT_FLOAT_EQ(m_pWater->GetWater()->GetHeightScale(), 0.5f);
}

TEST_F(UnderwaterOceanWaterTest, SaveSpectrumFileIsAOneShotSwitch)
{
    AddOcean();
    Load();
    ASSERT_TRUE(Init());
    CTempFolder folder;
    const std::string path = folder.PathOf("WaterGeomSpectrum.bin");
    const std::string key = "Water.Geom.SaveSpectrumFile";

    // At most 0.5 writes nothing; either way the value reads back as 0.
    m_pWater->SaveSpectrumFile(&m_Tuning, key, path, 0.5f);
    EXPECT_FALSE(std::ifstream(path).good());
    Set(key, 0.5f);
    EXPECT_EQ(Value(key), 0.0f);

    const size_t messages = GetDebugInfo()->GetMessages().size();
    *m_Tuning.GetValuePtr(key) = 1.0f;
    m_pWater->SaveSpectrumFile(&m_Tuning, key, path, 1.0f);
    EXPECT_EQ(Value(key), 0.0f);
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto& h0 = m_pWater->GetWater()->GetSpectrum()->GetH0();
    // The default surface is 64 by 64 cells, and each amplitude is a complex double of 16 bytes.
    ASSERT_EQ(bytes.size(), 64u * 64u * 16u);
    EXPECT_EQ(memcmp(bytes.data(), h0.data(), bytes.size()), 0);
    ASSERT_EQ(GetDebugInfo()->GetMessages().size(), messages + 1);
    EXPECT_EQ(GetDebugInfo()->GetMessages().back().text, "Spectrum file " + path + " saved");
    EXPECT_FLOAT_EQ(GetDebugInfo()->GetMessages().back().seconds, 5.0f);

    // A file that cannot be opened: logged, no message, the switch off again.
    LogCapture log;
    *m_Tuning.GetValuePtr(key) = 1.0f;
    // The folder is missing, so the file cannot be opened and the switch is still reset to 0.
    m_pWater->SaveSpectrumFile(&m_Tuning, key, folder.PathOf("missing\\x.bin"), 1.0f);
    EXPECT_TRUE(log.Contains("Error: Unable to save spectrum file\n"));
    EXPECT_EQ(GetDebugInfo()->GetMessages().size(), messages + 1);
    EXPECT_EQ(Value(key), 0.0f);
}

TEST_F(UnderwaterOceanWaterTest, TechniqueValueAndTheSpecularPass)
{
    AddOcean();
    Load();
    ASSERT_TRUE(Init());
    // These values trace the techniques as 0 "main", 1 "simple" and 2 "specular", with values cut
    // to whole numbers. An index past the list keeps the previous technique, which is why 3.0
    // stays "simple" after 1.9, and NaN selects 0.
    const struct
    {
        float m_fValue;
        const char* m_szTechnique;
    } choices[] = {{1.9f, "simple"},
                   {3.0f, "simple"},
                   {2.0f, "specular"},
                   // Indices past the list either way choose nothing, however large;
                   // NaN counts as 0.
                   {4294967296.0f, "specular"},
                   {-4294967296.0f, "specular"},
                   {-1.0f, "specular"},
                   {std::nanf(""), "main"},
                   {1.0f, "simple"},
                   {0.0f, "main"}};
    for (const auto& c : choices)
    {
        Set("Water.UseTechnique", c.m_fValue);
        EXPECT_EQ(TechniqueName(), c.m_szTechnique) << c.m_fValue;
    }

    // The specular pass draws with black fog and puts the technique back,
    // also when the chosen index is one the effect lacks.
    GetRenderDevice()->SetRenderState(D3DRS_FOGCOLOR, 0xFF336699);
    for (float choice : {1.0f, 5.0f})
    {
        // Setting 1 first makes "simple" current, so choice 5, which the effect lacks, leaves
        // "simple" in place while the material still records 5.
        Set("Water.UseTechnique", 1.0f);
        Set("Water.UseTechnique", choice);
        DrawFrame();
        EXPECT_NE(Vector("FogColor"), D3DXVECTOR4(0, 0, 0, 0));
        m_Device->BeginScene();
        m_pWater->RenderSpecular();
        m_Device->EndScene();
        EXPECT_EQ(Vector("FogColor"), D3DXVECTOR4(0, 0, 0, 0));
        EXPECT_EQ(TechniqueName(), "simple") << choice;
        EXPECT_EQ(m_pWater->GetMaterial().GetTechnique(), static_cast<unsigned>(choice));
    }
}

TEST_F(UnderwaterOceanWaterTest, FramesPassCameraFogAndBumpScrollingAndDrawTheWater)
{
    AddOcean();
    Scene& scene = Load();
    *m_Tuning.GetValuePtrWithDefault("Water.Geom.WaterSize", 8.0f) = 8.0f;
    *m_Tuning.GetValuePtrWithDefault("Water.UseTechnique", 1.0f) = 1.0f;
    ASSERT_TRUE(Init());
    Set("Water.Material.Bump.Displ1.x", -0.003f);
    Set("Water.Material.Bump.Displ1.y", 0.25f);
    Set("Water.Material.Bump.Displ3.x", 0.001f);
    // The effect receives this ARGB colour scaled to 0..1: red 0xFF gives 1, green 0x40 gives
    // 64/255, and alpha 0x80 goes to w as 128/255.
    GetRenderDevice()->SetRenderState(D3DRS_FOGCOLOR, 0x80FF4000);
    const float density = 0.001f;
    DWORD densityBits;
    // D3DRS_FOGDENSITY takes a float's bit pattern as a DWORD, so the bits are copied rather than
    // converted.
    memcpy(&densityBits, &density, sizeof(density));
    GetRenderDevice()->SetRenderState(D3DRS_FOGDENSITY, densityBits);
    // Bump offsets are speed times time. At t = 10, Displ1 (-0.003, 0.25) gives (-0.03, 2.5), and
    // the default Displ2 x of -0.01 gives -0.1.
    GetGlobalTimer()->Reset(10.0f);

    // Three layers of the diffuse texture, the fog too thin to show.
    EXPECT_TRUE(NearColor(DrawFrame(), 0x306090)) << std::hex << DrawFrame();
    Camera* pCamera = scene.GetCurrentCamera();
    EXPECT_EQ(Vector("EyePosition"), D3DXVECTOR4(100, 100, 100, 0));
    D3DXMATRIX wvp;
    Effect()->GetMatrix(Parameter("MatrixWorldViewProjection"), &wvp);
    const D3DXMATRIX expected = m_pWater->GetWorldMatrix() * pCamera->GetViewMatrix() * pCamera->GetProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(wvp.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-5f) << i;
    EXPECT_EQ(Vector("FogColor"), D3DXVECTOR4(1.0f, 64 * 0.003921569f, 0.0f, 128 * 0.003921569f));
    // The effect gets the density squared: 0.001 gives 1e-6.
    EXPECT_FLOAT_EQ(Float("FogDensity2"), density * density);
    EXPECT_EQ(Vector("BumpTexCoordDispl1"), D3DXVECTOR4(static_cast<float>(-0.003f * 10.0), 2.5f, 0, 0));
    EXPECT_EQ(Vector("BumpTexCoordDispl2"), D3DXVECTOR4(static_cast<float>(-0.01f * 10.0), 0, 0, 0));
    EXPECT_EQ(Vector("BumpTexCoordDispl3"),
              D3DXVECTOR4(static_cast<float>(0.001f * 10.0), static_cast<float>(0.01f * 10.0), 0, 0));

    // Dense fog colours the water in the shaded technique.
    Set("Water.UseTechnique", 0.0f);
    const float thick = 1.0f;
    memcpy(&densityBits, &thick, sizeof(thick));
    GetRenderDevice()->SetRenderState(D3DRS_FOGDENSITY, densityBits);
    EXPECT_TRUE(NearColor(DrawFrame(), 0xFF4000)) << std::hex << DrawFrame();

    // Without a current camera the last values stay and the water still draws.
    {
        // The camera is activated and then destroyed at the end of this block, so no current
        // camera is left.
        Camera passing("Passing");
        passing.Activate();
    }
    ASSERT_EQ(GetCurrentCamera(), nullptr);
    GetRenderDevice()->SetRenderState(D3DRS_FOGDENSITY, 0);
    // The density 0 and time 20 set here do not reach the effect without a camera. The values from
    // the last frame stay, with a density squared of 1 and a Displ1 y of 2.5.
    GetGlobalTimer()->Reset(20.0f);
    EXPECT_TRUE(NearColor(DrawFrame(), 0xFF4000));
    EXPECT_EQ(Vector("EyePosition"), D3DXVECTOR4(100, 100, 100, 0));
    EXPECT_FLOAT_EQ(Float("FogDensity2"), 1.0f);
    EXPECT_FLOAT_EQ(Vector("BumpTexCoordDispl1").y, 2.5f);
}
