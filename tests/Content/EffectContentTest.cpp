#include "ContentFiles.h"
#include "Effects/EffectManager.h"
#include "Effects/LuaExpansion.h"
#include "Engine/Effect.h"
#include "Graphics/ISceneResources.h"
#include "Graphics/Material.h"
#include "Graphics/TextureCache.h"
#include "SceneFormat/Scene.pb.h"
#include "Storage/MainStorage.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr UINT kFrameSize = 128;
constexpr D3DCOLOR kBackground = 0xFF404040;
// Fog as the frame sets it (squared exponential), in a colour no material
// has; the quad lies 5 units from the eye: factor 0.99 thin, 0 thick.
constexpr D3DCOLOR kFogColour = 0xFF00FF00;
constexpr float kThinFog = 0.02f;
constexpr float kThickFog = 2.0f;

// The values our scenes and the material code give each variable a meta
// effect reads: texture sets 0 (every map of the scenes) and 1, the five mix
// modes and both mix layers.
std::vector<int32_t> ValuesOf(const std::string& name)
{
    if (name == "MatDiffMixType")
        return {1, 2, 3, 4, 5};
    if (name == "MatDiffMixIndex" || name.find("TexCoordIndex") != std::string::npos)
        return {0, 1};
    return {0};
}

// The scene the materials load into: its own texture cache and the device.
class ContentScene : public ISceneResources
{
public:
    explicit ContentScene(IDirect3DDevice9* pDevice) : m_pDevice(pDevice) {}
    TextureCache& GetTextureCache() override { return m_Cache; }
    IDirect3DDevice9* GetSceneDevice() override { return m_pDevice; }
    Material* GetMaterial(const std::string&) override { return nullptr; }
    bool MatchesAnyPattern(const std::string&) override { return false; }
    ISceneNode* FindSceneNode(const std::string&) override { return nullptr; }

private:
    TextureCache m_Cache;
    IDirect3DDevice9* m_pDevice;
};

struct TQuadVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// The tangent stream of the quad: tangent, 1, binormal, 0.
struct TTangentVertex
{
    float tx, ty, tz, tw;
    float bx, by, bz, bw;
};

class EffectContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        // The host's value: light passes lie just in front of the ambient pass.
        MaterialEffect::SetMultipassDepthBias(-0.00001f);
    }

    static EffectManager* Manager() { return GetEffectManager(GetMainStorage()); }

    static std::vector<std::string> EffectFiles()
    {
        std::vector<std::string> names;
        GetMainStorage()->Find(".*\\.xml", names);
        return names;
    }

    // Draws a lit quad facing the camera with every pass of the material,
    // the light on or off, in fog of the given density (none at 0); returns
    // the colours of a grid over the quad.
    std::vector<D3DCOLOR> DrawQuad(Material& material, bool bLight, float fFogDensity = 0.0f)
    {
        RenderDevice* rd = GetRenderDevice();
        D3DXMATRIX world, view, projection;
        D3DXMatrixIdentity(&world);
        const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 1.0f, 1.0f, 100.0f);
        rd->SetTransform(D3DTS_WORLD, &world);
        rd->SetTransform(D3DTS_VIEW, &view);
        rd->SetTransform(D3DTS_PROJECTION, &projection);

        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_POINT;
        light.Diffuse = D3DXCOLOR(1, 1, 1, 1);
        light.Specular = D3DXCOLOR(1, 1, 1, 1);
        light.Position = D3DXVECTOR3(0.5f, 0.5f, -3);
        light.Range = 100;
        light.Attenuation0 = 1;
        rd->SetLight(0, &light);
        rd->LightEnable(0, bLight);
        rd->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);

        const float s = 2.0f;
        const TQuadVertex quad[4] = {{-s, s, 0, 0, 0, -1, 0, 0},
                                     {s, s, 0, 0, 0, -1, 1, 0},
                                     {-s, -s, 0, 0, 0, -1, 0, 1},
                                     {s, -s, 0, 0, 0, -1, 1, 1}};
        const TTangentVertex tangents[4] = {
            {1, 0, 0, 1, 0, -1, 0, 0}, {1, 0, 0, 1, 0, -1, 0, 0}, {1, 0, 0, 1, 0, -1, 0, 0}, {1, 0, 0, 1, 0, -1, 0, 0}};
        IDirect3DVertexBuffer9* pVertices = nullptr;
        IDirect3DVertexBuffer9* pTangents = nullptr;
        m_Device->CreateVertexBuffer(sizeof(quad), 0, 0, D3DPOOL_MANAGED, &pVertices, nullptr);
        m_Device->CreateVertexBuffer(sizeof(tangents), 0, 0, D3DPOOL_MANAGED, &pTangents, nullptr);
        void* pData = nullptr;
        pVertices->Lock(0, 0, &pData, 0);
        memcpy(pData, quad, sizeof(quad));
        pVertices->Unlock();
        pTangents->Lock(0, 0, &pData, 0);
        memcpy(pData, tangents, sizeof(tangents));
        pTangents->Unlock();

        m_Device->BeginScene();
        rd->PushStates();
        rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        rd->SetRenderState(D3DRS_FOGENABLE, fFogDensity > 0.0f);
        rd->SetRenderState(D3DRS_FOGCOLOR, kFogColour);
        rd->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
        rd->SetRenderState(D3DRS_FOGDENSITY, *reinterpret_cast<const DWORD*>(&fFogDensity));
        m_Device->SetMaterial(&material.m_D3DMaterial);
        const int passes = material.GetPassCount();
        for (int pass = 0; pass < passes; ++pass)
        {
            // As a mesh does: its format unless the pass brings a declaration.
            m_Device->SetVertexShader(nullptr);
            m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
            material.BeginPass(m_Device.Get(), pass);
            m_Device->SetStreamSource(0, pVertices, 0, sizeof(TQuadVertex));
            m_Device->SetStreamSource(1, material.NeedsTangents() ? pTangents : nullptr, 0,
                                      material.NeedsTangents() ? sizeof(TTangentVertex) : 0);
            m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        rd->PopStates();
        m_Device->EndScene();
        m_Device->SetStreamSource(1, nullptr, 0, 0);
        m_Device->SetVertexShader(nullptr);
        m_Device->SetPixelShader(nullptr);
        pVertices->Release();
        pTangents->Release();

        std::vector<D3DCOLOR> grid;
        for (UINT y = 40; y <= 88; y += 8)
            for (UINT x = 40; x <= 88; x += 8)
                grid.push_back(ReadBackBufferPixel(m_Device.Get(), x, y));
        return grid;
    }

    D3DTestDevice m_Device{kFrameSize, kFrameSize};
};

// What the application writes into the effects it sets up: the shipped
// specular values of the velunars and the caustic projector.
void SetApplicationVariables(Material& material)
{
    Technique* pTechnique = material.GetTechnique();
    if (!pTechnique)
        return;
    const EffectVariableTable& used = pTechnique->GetVariables();
    const std::pair<const char*, float> specular[] = {
        {"SpecularPower", 5.0f}, {"SpecularLevel", 0.8f}, {"DiffuseLevel", 1.7f}, {"FresnelPower", 0.0f}};
    for (const auto& value : specular)
    {
        if (used.count(value.first))
            pTechnique->GetVariable(value.first)->SetVector(D3DXVECTOR4(value.second, 0, 0, 0));
    }
    if (used.count("CausticViewMatrix"))
    {
        D3DXMATRIX view;
        const D3DXVECTOR3 eye(0, 100, 0), at(0, 0, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixTranspose(&view, &view);
        pTechnique->GetVariable("CausticViewMatrix")->SetMatrix(view);
        pTechnique->GetVariable("CausticProjectionParameters")->SetVector(D3DXVECTOR4(1 / 35.0f, 1 / 35.0f, 0, 0));
        pTechnique->GetVariable("CausticBrightnessHeights")->SetVector(D3DXVECTOR4(-150, 1 / 130.0f, 0, 0));
    }
}

int Brightness(const std::vector<D3DCOLOR>& grid)
{
    int sum = 0;
    for (D3DCOLOR c : grid)
        sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    return sum;
}

// Leaves the bump and environment-alpha maps out of the materials loaded
// while it lives, as the product does below high quality.
class LowQualityMaps
{
public:
    explicit LowQualityMaps(bool bLow) { Enable(!bLow); }
    ~LowQualityMaps() { Enable(true); }

private:
    static void Enable(bool bEnabled)
    {
        for (int kind : {MAP_BUMP, MAP_ENV_ALPHA})
            Material::SetMapKindEnabled(kind, bEnabled);
    }
};

size_t FogColoured(const std::vector<D3DCOLOR>& grid)
{
    return std::count_if(grid.begin(), grid.end(), [](D3DCOLOR c) {
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r <= 6 && g >= 249 && b <= 6;
    });
}

size_t DistinctColours(const std::vector<D3DCOLOR>& grid)
{
    return std::set<D3DCOLOR>(grid.begin(), grid.end()).size();
}
}

TEST_F(EffectContentTest, EveryDocumentLoadsAndEveryMetaEffectExpandsWithoutMessages)
{
    const std::vector<std::string> files = EffectFiles();
    ASSERT_GE(files.size(), 15u);
    std::set<std::string> names;
    for (const std::string& file : files)
    {
        LogCapture log;
        std::shared_ptr<Effect> pEffect = Manager()->LoadEffectFile(file);
        ASSERT_TRUE(pEffect) << file;
        names.insert(pEffect->GetName());
        if (!pEffect->IsMeta())
        {
            EXPECT_GT(pEffect->GetTechniqueCount(), 0) << file;
            EXPECT_EQ(log.Text(), "") << file;
            continue;
        }

        // First find the names the Lua code reads, then expand and parse
        // every combination of their values.
        Effect expanded = *pEffect;
        expanded.GetMetaText().Parse();
        SetLuaCurrentFileName(file);
        const std::set<std::string> read = expanded.GetMetaText().Update(LuaVariableMap());
        const std::vector<std::string> variables(read.begin(), read.end());
        std::vector<int32_t> values(variables.size());
        std::vector<size_t> choice(variables.size(), 0);
        int combinations = 0;
        for (bool bMore = true; bMore; ++combinations)
        {
            LuaVariableMap map;
            for (size_t i = 0; i < variables.size(); ++i)
            {
                values[i] = ValuesOf(variables[i])[choice[i]];
                map[variables[i]] = &values[i];
            }
            expanded.GetMetaText().ClearResult();
            EXPECT_TRUE(expanded.GetMetaText().Update(map).empty()) << file;
            expanded.ClearParsed();
            expanded.Parse();
            ASSERT_GT(expanded.GetTechniqueCount(), 0) << file << "\n" << expanded.GetMetaText().GetResult();
            for (int t = 0; t < expanded.GetTechniqueCount(); ++t)
                EXPECT_GT(expanded.GetTechnique(t).GetPassCount(), 0) << file;

            bMore = false;
            for (size_t i = 0; i < choice.size() && !bMore; ++i)
            {
                if (++choice[i] < ValuesOf(variables[i]).size())
                    bMore = true;
                else
                    choice[i] = 0;
            }
        }
        EXPECT_GE(combinations, 1);
        EXPECT_EQ(log.Text(), "") << file;
    }
    for (const char* name : {"BasicColor", "BasicDiffuse", "BasicDiffuseAlpha", "BasicDiffuseBumpOmni", "BasicCaustic",
                             "Caustic", "MatDiffMixDiffuse", "BasicDiffuseBumpEnvironment2.0"})
        EXPECT_TRUE(names.count(name)) << name;
}

TEST_F(EffectContentTest, EveryMaterialOfTheScenesFindsItsEffectAndDrawsLitAndTextured)
{
    struct SceneCase
    {
        const char* file;
        bool bHighQuality;
    };
    // The units scene as the product sets it up with and without its
    // high-quality effects; the others do not depend on it.
    const SceneCase scenes[] = {
        {"Ocean.SSS", true}, {"Ocean_floor.SSS", true}, {"Units.SSS", true}, {"Units.SSS", false}};
    // The ray frames belong to the ocean scene's textures, which the units
    // scene borrows.
    std::vector<std::unique_ptr<ContentScene>> loaded;
    std::vector<IDirect3DTexture9*> rayFrames;
    int materials = 0;
    for (const SceneCase& sceneCase : scenes)
    {
        // Below high quality the product loads its materials without bump
        // and environment-alpha maps.
        LowQualityMaps lowQuality(!sceneCase.bHighQuality);
        ScenePack::Scene scene;
        ASSERT_TRUE(LoadScene(sceneCase.file, scene)) << sceneCase.file;
        loaded.emplace_back(new ContentScene(m_Device.Get()));
        ContentScene& resources = *loaded.back();
        TextureImages images;
        for (const ScenePack::TextureImage& image : scene.textureimage())
            images[image.name()] = &image;

        for (const ScenePack::Material& message : scene.material())
        {
            const std::string what = std::string(sceneCase.file) + ": " + message.name();
            LogCapture log;
            std::vector<std::unique_ptr<Material>> forms;
            forms.emplace_back(new Material(message, images, &resources));
            Material& material = *forms.front();
            // The sun-ray material draws as the scene gives it and, once the
            // sun rays take it over, as the caustic of the rays.
            if (message.name() == "Ray 01")
            {
                rayFrames = material.GetDiffuseMap().GetTextureList();
                forms.emplace_back(new Material(material, "Ray 01"));
                Material& caustic = *forms.back();
                caustic.SetMapPresent(MAP_DIFFUSE, false);
                for (IDirect3DTexture9* pFrame : rayFrames)
                    caustic.GetProjectionMap().AddTexture(pFrame);
                caustic.SetMapPresent(MAP_PROJECTION, true);
                caustic.SetEffectNamePattern("Caustic");
            }
            // The velunars get the caustic projection and, with high-quality
            // effects, the specular bump effects.
            if (std::regex_match(message.name(), std::regex("Velunar.*")))
            {
                if (sceneCase.bHighQuality && material.IsMapPresent(MAP_BUMP))
                    material.SetEffectNamePattern("Basic.*2\\.0");
                if (!material.IsMapPresent(MAP_BUMP))
                    material.SetEffectNamePattern("BasicCaustic");
                ASSERT_FALSE(rayFrames.empty()) << "the ocean scene comes first";
                for (IDirect3DTexture9* pFrame : rayFrames)
                    material.GetProjectionMap().AddTexture(pFrame);
                material.SetMapPresent(MAP_PROJECTION, true);
            }

            for (std::unique_ptr<Material>& pForm : forms)
            {
                Material& form = *pForm;
                form.UpdateEffect();
                ASSERT_NE(form.GetTechnique(), nullptr) << what;
                SetApplicationVariables(form);
                const std::vector<D3DCOLOR> dark = DrawQuad(form, false);
                const std::vector<D3DCOLOR> lit = DrawQuad(form, true);
                EXPECT_GT(DistinctColours(lit), 4u) << what << " is not textured: " << std::hex << lit.front();
                if (form.GetTechnique() && form.GetTechnique()->GetEffectName() != "Caustic")
                {
                    EXPECT_GT(Brightness(lit), Brightness(dark) + 200) << what << " is not lit";
                }
                // The fixed-function caustic effects brighten the lit texture
                // in proportion; added at full strength the environment and
                // the caustic wash it out to white.
                if (form.GetTechnique()->GetEffectName() == "BasicCaustic")
                {
                    EXPECT_LT(Brightness(lit), static_cast<int>(lit.size()) * 680) << what << " is washed out";
                }
                // A shader that gives no fog factor vanishes into the fog; a
                // light pass that adds its light unfogged shows through it.
                EXPECT_LT(FogColoured(DrawQuad(form, true, kThinFog)), lit.size() / 4)
                    << what << " is lost in thin fog";
                if (!form.HasAlphaMap() && form.GetTechnique()->GetEffectName() != "Caustic")
                {
                    EXPECT_EQ(FogColoured(DrawQuad(form, true, kThickFog)), lit.size())
                        << what << " shows through thick fog";
                }
                ++materials;
            }
            EXPECT_FALSE(log.Contains("FAILED")) << what << "\n" << log.Text();
            EXPECT_FALSE(log.Contains("Messages on load")) << what << "\n" << log.Text();
            EXPECT_FALSE(log.Contains("Error")) << what << "\n" << log.Text();
        }
    }
    EXPECT_GT(materials, 10);
}
