/*
 * Tests for Material. They cover building a material from a scene message (colours, flags, map
 * slots and JSON metadata) and choosing an effect by the maps present and a name pattern. They
 * also check that automatic and map variables reach shader constants, render states and samplers,
 * along with per-light pass layouts and meta effects compiled with material values. The fixture
 * adds a fake scene and embedded images to the effect-storage fixture. Each test puts effect
 * documents into m_Storage, builds materials and calls BeginPass on the test device, then reads
 * the device state back.
 */
#include "Graphics/Material.h"
#include "NormalizationCubeMap.h"
#include "EffectStorageFixture.h"
#include "Effects/EffectManager.h"
#include "EffectDocuments.h"
#include "FakeScene.h"
#include "SceneFormat/Scene.pb.h"
#include "Storage/MainStorage.h"
#include "TestImages.h"
#include "TestSupport/LogCapture.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace
{
// A pass whose vertex shader reads a matrix and a vector of automatic
// variables, with the diffuse map on stage 0.
const char* const kShaderPass = R"~(<Pass>
  <VertexShaderConstant Type="Matrix" Value="Variable:WorldMatrix"/>
  <VertexShaderConstant Type="Float4" Value="Variable:FogLinearParameters"/>
  <VertexShaderConstant Type="Float4" Value="Variable:AmbientColor"/>
  <VertexShader><Declaration><Stream><Register Number="0" Type="Float3" Semantics="Position"/></Stream></Declaration>
    <Code><![CDATA[vs_2_0
dcl_position v0
m4x4 oPos, v0, c0
]]></Code></VertexShader>
  <RenderState State="TextureFactor" Value="Variable:TextureFactor"/>
  <Stage><Texture Value="Variable:Diffuse"/><SamplerState State="AddressU" Value="Variable:DiffuseAddressU"/></Stage>
</Pass>)~";

// Builds count passes whose AlphaRef is 10 plus the pass index, so reading D3DRS_ALPHAREF after
// BeginPass tells which pass ran; extra goes inside each pass.
std::string Passes(int count, const std::string& extra = "")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<Pass><RenderState State=\"AlphaRef\" Value=\"" + std::to_string(10 + i) + "\"/>" + extra + "</Pass>";
    return text;
}

class MaterialTest : public EffectStorageFixture
{
protected:
    ScenePack::Material Message(const std::string& name)
    {
        ScenePack::Material message;
        message.set_name(name);
        message.mutable_diffuse()->set_r(0.5f);
        // The empty colours are still created, so every colour field is present, with diffuse red
        // 0.5 and power 4 the only values set.
        message.mutable_ambient();
        message.mutable_specular();
        message.mutable_emissive();
        message.set_power(4.0f);
        return message;
    }

    void AddMap(ScenePack::Material& message, const std::string& type, const std::string& image, int modes = 0)
    {
        ScenePack::TextureMap* pEntry = message.add_texturemap();
        pEntry->set_typename_(type);
        pEntry->set_texcoordchannel(0);
        pEntry->set_addressmodes(modes);
        // An empty image gives an entry with no texture; each new image name is stored once as a
        // grey 4x4 TGA, and later uses share it.
        if (image.empty())
            return;
        pEntry->add_texture(image);
        if (!m_ImageStore.count(image))
        {
            ScenePack::TextureImage& stored = m_ImageStore[image];
            stored.set_name(image);
            stored.set_data(TestImages::Tga(4, 4, 0xFF808080));
            m_Images[image] = &stored;
        }
    }

    // m_Scene is built from m_Device.Get(); the base fixture is constructed before any of these
    // members.
    FakeScene m_Scene{m_Device.Get()};
    std::map<std::string, ScenePack::TextureImage> m_ImageStore;
    TextureImages m_Images;
};
}

TEST_F(MaterialTest, SceneMessagesFillColoursFlagsAndSlots)
{
    ScenePack::Material message = Message("Rock");
    AddMap(message, "Diffuse", "rock.tga", 2);
    AddMap(message, "Alpha", "mask.bmp");
    AddMap(message, "diffuse", "rock.tga");
    AddMap(message, "Projection", "rock.tga");
    AddMap(message, "Environment", "");
    message.set_metadata("{not json");
    LogCapture log;
    Material material(message, m_Images, &m_Scene);
    EXPECT_EQ(material.GetName(), "Rock");
    EXPECT_FLOAT_EQ(material.m_D3DMaterial.Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(material.m_D3DMaterial.Power, 4.0f);
    EXPECT_EQ(material.GetAlphaRef(), 0);
    // With no alpha reference or two-sided flag in the message, both stay at their defaults.
    EXPECT_FALSE(material.IsTwoSided());
    // The alpha image was merged into the diffuse one.
    EXPECT_FALSE(material.IsMapPresent(MAP_DIFFUSE));
    EXPECT_TRUE(material.IsMapPresent(MAP_DIFFUSE_ALPHA));
    EXPECT_FALSE(material.IsMapPresent(MAP_ALPHA));
    EXPECT_FALSE(material.IsMapPresent(MAP_ENVIRONMENT));
    // HasAlphaMap is true through the combined diffuse-alpha map, although the alpha slot itself
    // is empty.
    EXPECT_TRUE(material.HasAlphaMap());
    // Only the diffuse-alpha bit is set: the Environment entry had no image and the kinds logged
    // below were dropped.
    EXPECT_EQ(material.GetPresentMapsMask(), 1u << MAP_DIFFUSE_ALPHA);
    // Kind names are case-sensitive: "diffuse" is reported just like "Projection".
    EXPECT_TRUE(log.Contains("ERROR: material Rock, unknown map id diffuse\n"));
    EXPECT_TRUE(log.Contains("ERROR: material Rock, unknown map id Projection\n"));
    // Metadata that fails to parse is logged and left null.
    EXPECT_TRUE(log.Contains("not valid JSON"));
    EXPECT_TRUE(material.GetMetadata().is_null());

    // The other order loads a separate alpha map.
    ScenePack::Material reversed = Message("Reversed");
    AddMap(reversed, "Alpha", "mask.bmp");
    AddMap(reversed, "Diffuse", "rock.tga", 2);
    reversed.set_alpharef(7);
    reversed.set_twosided(true);
    Material other(reversed, m_Images, &m_Scene);
    EXPECT_TRUE(other.IsMapPresent(MAP_DIFFUSE));
    EXPECT_TRUE(other.IsMapPresent(MAP_ALPHA));
    EXPECT_EQ(other.GetAlphaRef(), 7);
    EXPECT_TRUE(other.IsTwoSided());

    // SetMapKindEnabled is static, so the bump kind is enabled again before the test ends; while
    // it is off a Bump entry gives no map.
    Material::SetMapKindEnabled(MAP_BUMP, false);
    ScenePack::Material bumpy = Message("Bumpy");
    AddMap(bumpy, "Bump", "rock.tga");
    EXPECT_FALSE(Material(bumpy, m_Images, &m_Scene).IsMapPresent(MAP_BUMP));
    Material::SetMapKindEnabled(MAP_BUMP, true);
    EXPECT_TRUE(Material(bumpy, m_Images, &m_Scene).IsMapPresent(MAP_BUMP));
    EXPECT_EQ(MapKindFromName("Specular"), MAP_SPECULAR);
    EXPECT_EQ(MapKindFromName("specular"), MAP_UNKNOWN);
}

TEST_F(MaterialTest, EffectsAreChosenByPresentMapsAndPattern)
{
    m_Storage.Add("Diffuse.xml", Document("BasicDiffuse", {"Diffuse"}, "<Technique>" + Passes(1) + "</Technique>"));
    m_Storage.Add("Bump.xml",
                  Document("BasicDiffuseBump", {"Diffuse", "Bump"}, "<Technique>" + Passes(2) + "</Technique>"));
    ScenePack::Material message = Message("Stone");
    AddMap(message, "Diffuse", "rock.tga");
    AddMap(message, "Bump", "rock.tga");
    Material material(message, m_Images, &m_Scene);
    EXPECT_FALSE(material.NeedsTangents());
    // The document that lists both Diffuse and Bump is chosen over the Diffuse-only one, giving
    // its two passes.
    EXPECT_EQ(material.GetPassCount(), 2);
    EXPECT_EQ(material.GetMaterialEffect().GetEffect().GetName(), "BasicDiffuseBump");

    // No effect for the maps: logged, nothing drawn.
    ScenePack::Material lonely = Message("Lonely");
    AddMap(lonely, "Light", "rock.tga");
    LogCapture log;
    Material unmatched(lonely, m_Images, &m_Scene);
    EXPECT_EQ(unmatched.GetPassCount(), 0);
    EXPECT_EQ(unmatched.BeginPass(m_Device.Get(), 0), E_FAIL);
    // The log names the pattern tried and the maps present.
    EXPECT_TRUE(log.Contains("Lonely: FAILED to find suitable effect \"Basic.*\" with maps: Light\n"));

    // The default material draws two-sided.
    Material plain;
    plain.SetMapPresent(MAP_DIFFUSE, true);
    ASSERT_EQ(plain.GetPassCount(), 1);
    // A default material with only a diffuse map gets the one-pass BasicDiffuse document, so
    // AlphaRef reads 10.
    EXPECT_EQ(plain.BeginPass(m_Device.Get(), 0), S_OK);
    EXPECT_EQ(GetRenderDevice()->GetRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(GetRenderDevice()->GetRenderState(D3DRS_ALPHAREF), 10u);
}

TEST_F(MaterialTest, AutomaticAndMapVariablesReachTheDevice)
{
    m_Storage.Add("Shader.xml", Document("BasicDiffuse", {"Diffuse"}, std::string("<Technique>") + kShaderPass +
                                                                          "</Technique>"));
    ScenePack::Material message = Message("Lit");
    // Value 2 in the field at bit 2 of the address modes, read back below as D3DTADDRESS_CLAMP for
    // U.
    AddMap(message, "Diffuse", "rock.tga", (2 << 2));
    Material material(message, m_Images, &m_Scene);
    material.GetDiffuseMap().SetAlphaFactor(128);

    RenderDevice* rd = GetRenderDevice();
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1.0f, 2.0f, 3.0f);
    rd->SetTransform(D3DTS_WORLD, &world);
    float start = 10.0f, end = 50.0f;
    DWORD bits;
    std::memcpy(&bits, &start, 4);
    rd->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    rd->SetRenderState(D3DRS_FOGEND, bits);
    rd->SetRenderState(D3DRS_AMBIENT, 0xFF336699);

    ASSERT_EQ(material.GetPassCount(), 1);
    ASSERT_EQ(material.BeginPass(m_Device.Get(), 0), S_OK);
    // The world translation (1, 2, 3) arrives transposed: constant 0 is (1, 0, 0, 1) and constant
    // 2 is (0, 0, 1, 3), with the translation in the last column.
    EXPECT_EQ(VertexConstant(0), D3DXVECTOR4(1, 0, 0, 1));
    EXPECT_EQ(VertexConstant(2), D3DXVECTOR4(0, 0, 1, 3));
    // Fog start 10 and end 50 give 1 / (50 - 10) = 0.025 in x and the end, 50, in y.
    EXPECT_NEAR(VertexConstant(4).x, 0.025f, 1e-6f);
    EXPECT_EQ(VertexConstant(4).y, 50.0f);
    // The ambient colour 0xFF336699 arrives as floats: red 0x33 / 255 in x and alpha 1 in w.
    EXPECT_NEAR(VertexConstant(5).x, 0x33 / 255.0f, 1e-6f);
    EXPECT_NEAR(VertexConstant(5).w, 1.0f, 1e-6f);
    // The alpha factor 128 set on the diffuse map becomes the top byte of the texture factor,
    // 0x80000000.
    EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x80000000u);
    EXPECT_EQ(BoundTexture(0), material.GetDiffuseMap().GetTexture());
    EXPECT_EQ(SamplerState(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    // A one-sided material culls counter-clockwise faces.
    EXPECT_EQ(rd->GetRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));

    // A singular world matrix puts no infinities into the constants.
    D3DXMATRIX zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rd->SetTransform(D3DTS_WORLD, &zero);
    std::memcpy(&bits, &start, 4);
    // Fog end equal to fog start makes the range zero, and x comes out 0 rather than the result of
    // dividing by zero.
    rd->SetRenderState(D3DRS_FOGEND, bits);
    material.BeginPass(m_Device.Get(), 0);
    EXPECT_EQ(VertexConstant(4).x, 0.0f);
}

TEST_F(MaterialTest, PerLightTechniquesDrawAmbientThenEachLight)
{
    m_Storage.Add("Omni.xml", Document("BasicDiffuseOmni", {"Diffuse"},
                                       "<Technique><Name>OmniPass</Name>" + Passes(2) + "</Technique>"));
    m_Storage.Add("Ambient.xml", Document("AmbientDiffuse", {"Diffuse"}, "<Technique>" + Passes(1) + "</Technique>"));
    RenderDevice* rd = GetRenderDevice();
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Attenuation1 = 0.5f;
    light.Range = 100.0f;
    // Lights 1 and 4 are enabled, so the two-pass technique runs once for each: one ambient pass
    // plus 2 x 2 light passes gives 5.
    rd->SetLight(1, &light);
    rd->LightEnable(1, TRUE);
    rd->SetLight(4, &light);
    rd->LightEnable(4, TRUE);

    Material material;
    material.SetMapPresent(MAP_DIFFUSE, true);
    material.SetEffectNamePattern("BasicDiffuseOmni");
    material.SetAmbientEffectNamePattern("Ambient.*");
    ASSERT_EQ(material.GetPassCount(), 5);
    EXPECT_TRUE(material.IsPerLight());
    MaterialEffect& effect = material.GetMaterialEffect();
    // Pass 0 is the ambient pass; passes 1 and 2 are technique passes 0 and 1 for light 1, and
    // passes 3 and 4 the same for light 4.
    const int lights[5] = {1, 1, 1, 4, 4};
    const int passes[5] = {0, 0, 1, 0, 1};
    for (int p = 0; p < 5; ++p)
    {
        EXPECT_EQ(effect.LightIndexForPass(p), lights[p]) << p;
        EXPECT_EQ(effect.PassIndexInTechnique(p), passes[p]) << p;
        ASSERT_EQ(material.BeginPass(m_Device.Get(), p), S_OK);
        // Only the ambient pass writes depth; the light passes draw over it with a depth bias of
        // 0.001 and no depth writes.
        EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), p == 0 ? 1u : 0u) << p;
        float bias;
        DWORD bits = RenderState(D3DRS_DEPTHBIAS);
        std::memcpy(&bias, &bits, 4);
        EXPECT_FLOAT_EQ(bias, p == 0 ? 0.0f : 0.001f) << p;
        // The ambient pass is the ambient technique's (AlphaRef 10); light
        // passes are the technique's own (10 and 11).
        EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 10u + passes[p]) << p;
    }
    rd->LightEnable(1, FALSE);
    rd->LightEnable(4, FALSE);
    // With no lights enabled only the ambient pass remains.
    EXPECT_EQ(material.GetPassCount(), 1);
}

TEST_F(MaterialTest, TechniquesWithoutPassesDrawNothing)
{
    m_Storage.Add("Empty.xml", Document("BasicDiffuseOmni", {"Diffuse"},
                                        "<Technique><Name>OmniPass</Name><Pass><Disabled/></Pass></Technique>"));
    Material material;
    material.SetMapPresent(MAP_DIFFUSE, true);
    // The only pass is disabled, so nothing is drawn and queries for pass 3 give -1; BeginPass
    // still succeeds, unlike the E_FAIL of a material with no effect.
    EXPECT_EQ(material.GetPassCount(), 0);
    EXPECT_EQ(material.GetMaterialEffect().LightIndexForPass(3), -1);
    EXPECT_EQ(material.GetMaterialEffect().PassIndexInTechnique(3), -1);
    EXPECT_EQ(material.BeginPass(m_Device.Get(), 0), S_OK);
}

TEST_F(MaterialTest, MetaEffectsCompileWithMaterialValuesThroughTheCache)
{
    m_Storage.Add("Mix.xml", Document("MatDiffMixBasic", {"Diffuse"}, R"~(<Technique><Pass>
<RenderState State="AlphaRef" Value="<lua>print(Variable.MatDiffMixType * 10 + Variable.MatDiffMixIndex)</lua>"/>
<RenderState State="StencilRef" Value="<lua>print(Variable.DiffuseTexCoordIndex + 1)</lua>"/>
</Pass></Technique>)~"));
    ScenePack::Material message = Message("Mixed");
    AddMap(message, "Diffuse", "rock.tga");
    // SCREEN and 2.9 become MatDiffMixType 5 and MatDiffMixIndex 2 (truncated), and the pattern
    // switches to "MatDiffMix.*".
    message.set_metadata(R"({"diffuseMixMode": "SCREEN", "diffuseMixIndex": 2.9})");
    Material material(message, m_Images, &m_Scene);
    ASSERT_EQ(material.GetPassCount(), 1);
    EXPECT_EQ(material.GetMaterialEffect().GetEffectNamePattern(), "MatDiffMix.*");
    EXPECT_EQ(material.GetMaterialValues().at("MatDiffMixType").value, 5);
    EXPECT_EQ(material.GetMaterialValues().at("MatDiffMixIndex").value, 2);
    material.BeginPass(m_Device.Get(), 0);
    // The scripts print 5 * 10 + 2 = 52 for AlphaRef and DiffuseTexCoordIndex 0 + 1 = 1 for
    // StencilRef.
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 52u);
    EXPECT_EQ(RenderState(D3DRS_STENCILREF), 1u);
    EffectManager* pManager = GetEffectManager(GetMainStorage());
    // The compiled effect is kept under the file name and the full set of values it was compiled
    // with, DiffuseTexCoordIndex included.
    EXPECT_TRUE(pManager->FindCompiledEffect(
        "Mix.xml", {{"DiffuseTexCoordIndex", 0}, {"MatDiffMixIndex", 2}, {"MatDiffMixType", 5}}));

    // A wrong mode or type is logged and falls back.
    LogCapture log;
    // "screen" differs from "SCREEN" by case and "two" is not a number; with these the pass gives
    // AlphaRef 10 instead of 52.
    message.set_metadata(R"({"diffuseMixMode": "screen", "diffuseMixIndex": "two"})");
    Material fallback(message, m_Images, &m_Scene);
    ASSERT_EQ(fallback.GetPassCount(), 1);
    fallback.BeginPass(m_Device.Get(), 0);
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 10u);
    EXPECT_TRUE(log.Contains("Error: Unknown color mix mode: screen in material Mixed.\n"));

    // A copy under a new name has its own maps and compiles on its own.
    Material copy(material, "Copy");
    copy.GetProjectionMap().SetProjectionSize(1.0f, 2.0f);
    copy.GetDiffuseMap().SetAlphaFactor(3);
    // The copy's alpha factor leaves the first material's at 255, so the maps are not shared.
    EXPECT_EQ(material.GetDiffuseMap().GetAlphaFactor(), 255);
    EXPECT_EQ(copy.GetName(), "Copy");
    ASSERT_EQ(copy.GetPassCount(), 1);
    copy.BeginPass(m_Device.Get(), 0);
    // The copy keeps the material values, so its pass again gives 52.
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 52u);
}

TEST_F(MaterialTest, NormalizationCubeMapPointsAtEachTexel)
{
    CreateNormalizationCubeMap();
    IDirect3DCubeTexture9* pCube = GetNormalizationCubeMap();
    ASSERT_TRUE(pCube);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(pCube->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
    // Row 128, column 128 is the centre of the +X face; each direction component is stored as a
    // byte with 0 at 0x80 and 1 at 0xFF, so the +x direction reads 0xFF in red and 0x80 in green
    // and blue.
    DWORD centre = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + 128 * locked.Pitch)[128];
    pCube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0);
    EXPECT_EQ(centre, 0x00FF8080u);
}
