/*
 * Tests that OceanMaterial compiles its underwater effect with every expected parameter and three
 * techniques, draws a full-target quad through each technique, and keeps working across device
 * resets. They also check how it handles an effect file that fails to compile or is empty. Before
 * each test the fixture binds a 64x64 test device to the render device, and afterwards it unbinds
 * it and removes any in-memory storage that overrode the effect file. DrawQuad drives the material
 * through Begin, BeginPass, EndPass and End for each pass and reads back the centre pixel. Each
 * case compares that pixel with a small tolerance.
 */
#include "Ocean/OceanMaterial.h"

#include "Effects/MemoryStorage.h"
#include "Render/RenderDevice.h"
#include "Storage/MainStorage.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "TestSupport/SolidTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The water grid's vertex: position, normal, texture coordinate 0 (4 floats),
// tangent and binormal as texture coordinates 1 and 2.
struct WaterVertex
{
    float m_Position[3];
    float m_Normal[3];
    float m_TexCoord[4];
    float m_Tangent[3];
    float m_Binormal[3];
};
// The FVF must match WaterVertex exactly: three texture coordinate sets, the first of 4 floats and
// the other two of 3, giving 16 floats or a 64-byte stride.
const DWORD kWaterFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE3(1) |
                        D3DFVF_TEXCOORDSIZE3(2);

// Semantics the first test requires the compiled effect to expose as parameters.
const char* const kSemantics[] = {
    "TextureDiffuse",     "TextureEnvironment", "TextureSpecular",
    "EyePosition",        "MatrixWorld",        "MatrixWorldViewProjection",
    "FogColor",           "FogDensity2",        "TextureBump",
    "BumpTexCoordTile",   "BumpTexCoordDispl1", "BumpTexCoordDispl2",
    "BumpTexCoordDispl3", "BumpLevel",          "SpecularLevel",
    "RefractionFactor",
};

// One colour on the +Y face, another on the other five.
IDirect3DCubeTexture9* CubeTexture(IDirect3DDevice9* pDevice, D3DCOLOR positiveY, D3DCOLOR others)
{
    IDirect3DCubeTexture9* pTexture = nullptr;
    // A 4x4 texture with one level in the managed pool, so it survives a device reset without
    // being recreated.
    if (FAILED(pDevice->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr)))
        return nullptr;
    for (int face = 0; face < 6; ++face)
    {
        const D3DCOLOR color = face == D3DCUBEMAP_FACE_POSITIVE_Y ? positiveY : others;
        D3DLOCKED_RECT locked;
        // Pitch is in bytes per row, so row y starts at pBits + y * Pitch, and each texel there is
        // one 32-bit A8R8G8B8 value.
        pTexture->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0);
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = color;
        }
        pTexture->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    return pTexture;
}

// Compares only the blue, green and red bytes (shifts 0, 8 and 16) and ignores alpha; each may
// differ by up to 4. For example, 0x42506B against 0x405068 differs by 3, 0 and 2, so it passes.
bool NearColor(D3DCOLOR actual, D3DCOLOR expected)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 4)
            return false;
    }
    return true;
}

class OceanMaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test at once when no usable test device exists, before the render device is
        // given it.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
    }

    void TearDown() override
    {
        // Removed only when OverrideEffectFile added it, so later tests read the program's own
        // effect file.
        if (m_bStorageAdded)
            GetMainStorage()->RemoveStorage(&m_Storage);
        // Unbinds the device so the next test starts from a fresh binding.
        GetRenderDevice()->SetDevice(nullptr);
    }

    // Puts a file of this name in front of the program's own data.
    void OverrideEffectFile(const std::string& text)
    {
        m_Storage.Add("Underwater.fx", text);
        GetMainStorage()->AddStorage(&m_Storage, true);
        m_bStorageAdded = true;
    }

    std::string CurrentTechniqueName(OceanMaterial& material)
    {
        D3DXTECHNIQUE_DESC desc = {};
        material.GetEffect()->GetTechniqueDesc(material.GetEffect()->GetCurrentTechnique(), &desc);
        // The technique description may carry a null name, which is returned as an empty string.
        return desc.Name ? desc.Name : "";
    }

    // A quad over the whole target at depth 0.5 in front of an eye at z = -1,
    // the flat grid's normal, tangent and binormal; returns the centre pixel.
    D3DCOLOR DrawQuad(OceanMaterial& material)
    {
        const WaterVertex quad[4] = {
            {{-1, -1, 0.5f}, {0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
            {{-1, 1, 0.5f}, {0, 0, 1}, {0, 1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
            {{1, -1, 0.5f}, {0, 0, 1}, {1, 0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
            {{1, 1, 0.5f}, {0, 0, 1}, {1, 1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        };
        // Clears colour to 0 and depth to 1.0, so a pixel the quad never reached reads back as
        // black.
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        m_Device->BeginScene();
        const UINT passes = material.Begin();
        for (UINT i = 0; i < passes; ++i)
        {
            // Set before BeginPass, so the water vertex layout is in place and any shader the pass
            // sets replaces the null one.
            m_Device->SetFVF(kWaterFVF);
            m_Device->SetVertexShader(nullptr);
            material.BeginPass(i);
            m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(WaterVertex));
            material.EndPass();
        }
        material.End();
        m_Device->EndScene();
        // The centre of the 64x64 target.
        return ReadBackBufferPixel(m_Device.Get(), 32, 32);
    }

    D3DTestDevice m_Device{64, 64};
    MemoryStorage m_Storage;
    bool m_bStorageAdded = false;
};

TEST_F(OceanMaterialTest, ProgramEffectHasEverySemanticAndTheThreeTechniquesInOrder)
{
    OceanMaterial material;
    material.LoadEffect();
    ID3DXEffect* pEffect = material.GetEffect();
    // On failure, the compile error is streamed into the assertion message.
    ASSERT_NE(pEffect, nullptr) << material.GetCompileError();
    for (const char* semantic : kSemantics)
        EXPECT_NE(pEffect->GetParameterBySemantic(nullptr, semantic), nullptr) << semantic;

    const char* const expected[] = {"main", "simple", "specular"};
    ASSERT_EQ(material.GetTechniqueCount(), 3u);
    for (UINT i = 0; i < 3; ++i)
    {
        D3DXTECHNIQUE_DESC desc = {};
        ASSERT_EQ(pEffect->GetTechniqueDesc(pEffect->GetTechnique(i), &desc), D3D_OK);
        EXPECT_STREQ(desc.Name, expected[i]);
        EXPECT_EQ(desc.Passes, 1u);
    }
    // Confirms that no fourth technique exists beyond the three that were counted.
    EXPECT_EQ(pEffect->GetTechnique(3), nullptr);
}

// Flat bumps seen head-on refract straight through the surface: the cubes are
// looked up on their +Y face. The fog factor 1 / exp(d^2 * FogDensity2) is
// 1 at density 0 and 0 at a large one.
TEST_F(OceanMaterialTest, TechniquesDrawTheWater)
{
    IDirect3DTexture9* pDiffuse = SolidTexture(m_Device.Get(), 0xFF102030);
    // 0x80 in red and green with 0xFF in blue encodes a normal of about (0, 0, 1), which is the
    // flat bump the comment above relies on.
    IDirect3DTexture9* pBump = SolidTexture(m_Device.Get(), 0xFF8080FF);
    IDirect3DCubeTexture9* pEnvironment = CubeTexture(m_Device.Get(), 0xFF204060, 0xFF000000);
    IDirect3DCubeTexture9* pSpecular = CubeTexture(m_Device.Get(), 0xFF402010, 0xFFFFFFFF);
    ASSERT_TRUE(pDiffuse && pBump && pEnvironment && pSpecular);

    OceanMaterial material;
    material.SetDiffuseTexture(pDiffuse);
    material.SetBumpTexture(pBump);
    material.SetEnvironmentTexture(pEnvironment);
    material.SetSpecularTexture(pSpecular);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    material.SetWorldMatrix(identity);
    material.SetWorldViewProjectionMatrix(identity);
    material.SetEyePosition(0.0f, 0.0f, -1.0f);
    material.SetFogColor(1.0f, 0.0f, 0.0f, 1.0f);
    material.SetBumpTexCoordTile(1.0f);
    material.SetBumpLevel(1.0f);
    material.SetSpecularLevel(0.5f);
    material.SetRefractionFactor(0.97f);

    // Expected colours follow from the textures' +Y faces. For case 0, half the specular 0x402010
    // is 0x201008, and adding the environment 0x204060 gives 0x405068. For case 1, three times the
    // diffuse 0x102030 gives 0x306090. Full fog gives the fog colour, red 0xFF0000.
    const struct
    {
        const char* m_szName;
        unsigned m_nTechnique;
        float m_fFogDensity2;
        D3DCOLOR m_Expected;
    } cases[] = {
        {"environment plus half the specular light", 0, 0.0f, 0x405068},
        {"three layers of the diffuse texture", 1, 0.0f, 0x306090},
        {"half the specular light alone", 2, 0.0f, 0x201008},
        {"all fog", 0, 1000.0f, 0xFF0000},
    };
    for (const auto& c : cases)
    {
        // The same material is redrawn with only the technique and fog density changed between
        // cases.
        material.SetTechnique(c.m_nTechnique);
        material.SetFogDensity2(c.m_fFogDensity2);
        const D3DCOLOR pixel = DrawQuad(material);
        EXPECT_TRUE(NearColor(pixel, c.m_Expected)) << c.m_szName << ": " << std::hex << pixel;
    }

    // A device reset keeps the effect drawing.
    material.SetTechnique(2);
    material.SetFogDensity2(0.0f);
    // Resets with the device's own parameters, then redraws with the specular technique, whose
    // expected colour is known from above.
    ASSERT_TRUE(GetRenderDevice()->ResetDevice(&m_Device.GetParams()));
    EXPECT_TRUE(NearColor(DrawQuad(material), 0x201008));

    // Releases the test's own references to the textures after the material has finished using
    // them.
    pDiffuse->Release();
    pBump->Release();
    pEnvironment->Release();
    pSpecular->Release();
}

namespace
{
// A render-target texture, let go of for a reset as its owner does.
class CDefaultPoolTarget : public CDeviceObject
{
public:
    explicit CDefaultPoolTarget(IDirect3DDevice9* pDevice)
    {
        // The creation result is not checked here; the test asserts on Get() instead.
        pDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &m_pTexture,
                               nullptr);
    }
    // The destructor reuses OnLostDevice, so the texture is released once whichever runs first.
    ~CDefaultPoolTarget() override { OnLostDevice(); }
    void OnLostDevice() override
    {
        // Default-pool resources must all be released before IDirect3DDevice9::Reset can succeed,
        // which is why this releases and nulls the texture.
        if (m_pTexture)
            m_pTexture->Release();
        m_pTexture = nullptr;
    }
    IDirect3DTexture9* Get() const { return m_pTexture; }

private:
    IDirect3DTexture9* m_pTexture = nullptr;
};
}

// The effect keeps the device state it changes, with the textures bound when
// the water was drawn (in the program, the splash drawn last over the frame
// before), to put it back after. Those of the default pool must not outlive
// their owner's release for a reset, or the reset fails; the water draws
// again after it.
TEST_F(OceanMaterialTest, TexturesBoundWhenTheWaterWasDrawnDoNotHoldAResetBack)
{
    OceanMaterial material;
    material.SetTechnique(2);
    CDefaultPoolTarget target(m_Device.Get());
    ASSERT_NE(target.Get(), nullptr);
    // Binds the default-pool target on all 8 stages, so those are the textures bound while the
    // effect draws.
    for (DWORD stage = 0; stage < 8; ++stage)
        m_Device->SetTexture(stage, target.Get());
    DrawQuad(material);
    ASSERT_NE(material.GetEffect(), nullptr);

    EXPECT_TRUE(GetRenderDevice()->ResetDevice(&m_Device.GetParams()));
    // D3D_OK here shows the device is usable again after the reset.
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3D_OK);
    // One pass shows the effect is still valid after the reset, and the technique name below shows
    // technique 2 was kept.
    EXPECT_EQ(material.Begin(), 1u);
    material.End();
    EXPECT_EQ(CurrentTechniqueName(material), "specular");
}

TEST_F(OceanMaterialTest, ValuesSetBeforeCompilingReachTheEffect)
{
    OceanMaterial material;
    material.SetBumpLevel(0.31f);
    material.SetEyePosition(1.0f, 2.0f, 3.0f);
    material.SetTechnique(2);
    // Nothing has compiled yet, so the setters above had no effect to write into and must keep
    // their values.
    EXPECT_EQ(material.GetEffect(), nullptr);

    // Begin compiles on first use and then applies the stored values and technique.
    ASSERT_EQ(material.Begin(), 1u);
    material.End();
    ID3DXEffect* pEffect = material.GetEffect();
    ASSERT_NE(pEffect, nullptr);
    float level = 0.0f;
    pEffect->GetFloat(pEffect->GetParameterBySemantic(nullptr, "BumpLevel"), &level);
    EXPECT_FLOAT_EQ(level, 0.31f);
    D3DXVECTOR4 eye;
    pEffect->GetVector(pEffect->GetParameterBySemantic(nullptr, "EyePosition"), &eye);
    // Only three coordinates were given, and the fourth reads back as 0.
    EXPECT_EQ(eye, D3DXVECTOR4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(CurrentTechniqueName(material), "specular");
}

TEST_F(OceanMaterialTest, TechniqueBeyondTheListIsStoredButNotApplied)
{
    OceanMaterial material;
    material.LoadEffect();
    material.SetTechnique(2);
    // Index 3 is past the three techniques. It is kept as the requested technique, while the
    // applied one stays at 2.
    material.SetTechnique(3);
    EXPECT_EQ(material.GetTechnique(), 3u);
    EXPECT_EQ(material.GetAppliedTechnique(), 2u);
    EXPECT_EQ(CurrentTechniqueName(material), "specular");

    // A reload lists the techniques once and falls back to the default one.
    material.LoadEffect();
    // Still 3 after a second load, not 6.
    EXPECT_EQ(material.GetTechniqueCount(), 3u);
    EXPECT_EQ(CurrentTechniqueName(material), "main");
    EXPECT_EQ(material.GetAppliedTechnique(), 0u);
}

TEST_F(OceanMaterialTest, FailedCompilationIsLoggedOnceUntilTheReload)
{
    // CullMode has no value, so the effect text fails to compile.
    OverrideEffectFile("technique main { pass P0 { CullMode = ; } }");
    LogCapture log;
    OceanMaterial material;
    // Three Begin calls stand in for three frames; each returns 0 passes because no effect exists.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(material.Begin(), 0u);
    material.End();
    EXPECT_EQ(material.GetEffect(), nullptr);

    auto failures = [&log] {
        int count = 0;
        for (const std::string& line : log.Lines())
            count += line.rfind("FAILED to compile effect Underwater.fx (", 0) == 0;
        return count;
    };
    // Three failed Begin calls produced a single log line.
    EXPECT_EQ(failures(), 1);
    EXPECT_FALSE(material.GetCompileError().empty());

    material.LoadEffect();
    // An explicit reload compiles again and logs a second failure.
    EXPECT_EQ(failures(), 2);
}

TEST_F(OceanMaterialTest, EmptyEffectFileNeverReachesTheCompiler)
{
    OverrideEffectFile("");
    LogCapture log;
    OceanMaterial material;
    EXPECT_EQ(material.Begin(), 0u);
    // An empty file is reported as a read failure, and no compile is attempted.
    EXPECT_TRUE(log.Contains("FAILED to read effect Underwater.fx\n"));
    EXPECT_FALSE(log.Contains("FAILED to compile effect"));
}

TEST_F(OceanMaterialTest, DestructorReleasesTheEffect)
{
    ID3DXEffect* pEffect = nullptr;
    {
        OceanMaterial material;
        material.LoadEffect();
        pEffect = material.GetEffect();
        ASSERT_NE(pEffect, nullptr);
        // The extra reference keeps the effect alive after the material is destroyed.
        pEffect->AddRef();
    }
    // A count of 0 here means the material released its own reference when it was destroyed.
    EXPECT_EQ(pEffect->Release(), 0u);
}
}
