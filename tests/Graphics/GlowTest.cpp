/*
 * Tests the glow effect: how it picks the screen area to draw, maps that area into its target,
 * reads tuning values, bounds extreme counts, and composites blurred sources onto a frame on a
 * real test device. The fixture binds the render device to a 128-by-128 test device with identity
 * transforms, draws the source as a white clip-space square and reads back single pixels, mostly
 * checking the red channel. Fake glow objects stand in for scene objects: they report a fixed
 * screen rectangle and record every mesh draw together with their visibility at that moment.
 */
#include "Graphics/Glow.h"
#include "Graphics/IGlowObject.h"
#include "Graphics/Material.h"
#include "RandomBlur.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "Render/RenderDevice.h"
#include "Tuning/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A scene object with a fixed screen rectangle (or none) that records what
// the glow draws of it.
class FakeGlowObject : public IGlowObject
{
public:
    struct TMesh
    {
        Material* pMaterial;
        bool bSkinned;
    };
    // One recorded RenderMesh call: the mesh index, the material handed in, which can differ from
    // the mesh's own, and the object's visibility while it was drawn.
    struct TDraw
    {
        size_t mesh;
        Material* pMaterial;
        bool bVisible;
    };

    // Returns false and leaves the outputs untouched when the object has no rectangle; otherwise
    // copies m_Rect as left, top, right, bottom.
    bool GetScreenRect(float* pLeft, float* pTop, float* pRight, float* pBottom) override
    {
        if (!m_bHasRect)
            return false;
        *pLeft = m_Rect[0];
        *pTop = m_Rect[1];
        *pRight = m_Rect[2];
        *pBottom = m_Rect[3];
        return true;
    }
    bool IsVisible() const override { return m_bVisible; }
    // The second argument is ignored; only the visibility flag is kept.
    void SetVisible(bool bVisible, bool) override { m_bVisible = bVisible; }
    size_t GetMeshCount() const override { return m_Meshes.size(); }
    // Indexes m_Meshes directly, so mesh must be below GetMeshCount().
    bool IsMeshSkinned(size_t mesh) const override { return m_Meshes[mesh].bSkinned; }
    Material* GetMeshMaterial(size_t mesh) override { return m_Meshes[mesh].pMaterial; }
    void RenderMesh(IDirect3DDevice9*, size_t mesh, Material* pMaterial) override
    {
        // Visibility is captured at draw time, so a test can see whether the glow made a hidden
        // object visible just for its draw.
        m_Draws.push_back({mesh, pMaterial, m_bVisible});
    }

    bool m_bHasRect = true;
    // Pixels in left, top, right, bottom order; the default is an empty rectangle at the origin.
    float m_Rect[4] = {0, 0, 0, 0};
    bool m_bVisible = true;
    std::vector<TMesh> m_Meshes;
    std::vector<TDraw> m_Draws;
};

struct TColorVertex
{
    float x, y, z;
    D3DCOLOR color;
};

// Takes bits 16 to 23 of an A8R8G8B8 colour. For example, 0xFF204060 gives 0x20, which is 32.
int Red(D3DCOLOR color)
{
    return static_cast<int>((color >> 16) & 0xFF);
}

class GlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The identity world, view and projection set below make vertex positions pass through
        // unchanged as clip space.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (D3DTRANSFORMSTATETYPE type : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            GetRenderDevice()->SetTransform(type, &identity);
    }

    // A white square over the middle fifth of the screen, in clip space.
    void DrawSquare()
    {
        // A half-size of 0.2 spans clip -0.2 to 0.2, which is screen fraction 0.4 to 0.6. On the
        // 128-pixel target that is about pixels 51 to 77, centred on 64.
        const float s = 0.2f;
        const TColorVertex vertices[4] = {
            {-s, s, 0.5f, 0xFFFFFFFF}, {s, s, 0.5f, 0xFFFFFFFF}, {-s, -s, 0.5f, 0xFFFFFFFF}, {s, -s, 0.5f, 0xFFFFFFFF}};
        RenderDevice* rd = GetRenderDevice();
        // Lighting, alpha test and depth test are off, and stage 0 selects the vertex colour, so
        // the square comes out pure white whatever state earlier draws left behind.
        rd->SetRenderState(D3DRS_LIGHTING, FALSE);
        rd->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        rd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        // These calls go to the device directly rather than through the render device.
        m_Device->SetTexture(0, nullptr);
        m_Device->SetVertexShader(nullptr);
        m_Device->SetPixelShader(nullptr);
        m_Device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // The four corners are in top-left, top-right, bottom-left, bottom-right order, so the
        // strip forms two triangles.
        m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(TColorVertex));
        // Counts the calls, so tests can check how often the glow ran its source callback.
        ++m_nSquares;
    }

    // Renders one frame of the glow over a black back buffer.
    void RenderFrame(Glow& glow)
    {
        // The black clear means any non-zero pixel read afterwards was written by the glow.
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_Device->BeginScene();
        glow.Render();
        m_Device->EndScene();
    }

    D3DCOLOR Pixel(UINT x, UINT y) { return ReadBackBufferPixel(m_Device.Get(), x, y); }

    D3DTestDevice m_Device{128, 128};
    int m_nSquares = 0;
};
}

// Each case builds a fresh glow with the given sources and extents, then compares its area, in
// viewport fractions, for a 200-by-100 viewport.
TEST(GlowArea, CoversTheSourcesPlusExtentsOrTheWholeViewport)
{
    struct Case
    {
        const char* what;
        bool bOptimize;
        std::vector<std::vector<float>> rects; // a rect of fewer than four values has none
        float extent;
        bool bDrawn;
        Glow::TArea area;
    };
    // Worked examples. The two sources unite to pixels (20,10)-(100,80), which become 0.1, 0.1,
    // 0.5 and 0.8 on 200 by 100. The off-screen source gives -60/200 = -0.3 and -40/100 = -0.4.
    // With no sources, the whole viewport 0..1 grows by the 0.1 extents on each side.
    const Case cases[] = {
        {"no sources, default extents", true, {}, 0.1f, true, {-0.1f, -0.1f, 1.1f, 1.1f}},
        {"optimization off ignores extents", false, {{10, 10, 20, 20}}, 0.1f, true, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"two sources", true, {{20, 10, 60, 50}, {40, 30, 100, 80}}, 0.0f, true, {0.1f, 0.1f, 0.5f, 0.8f}},
        {"a source left of and above the screen",
         true,
         {{-60, -40, -20, -10}},
         0.0f,
         true,
         {-0.3f, -0.4f, -0.1f, -0.1f}},
        {"no source on screen", true, {{}, {}}, 0.1f, false, {}},
        {"a source of no width, even with margins", true, {{50, 10, 50, 30}}, 0.1f, false, {}},
    };
    for (const Case& c : cases)
    {
        Glow glow;
        glow.SetUseTextureSpaceOptimization(c.bOptimize ? 1.0f : 0.0f);
        glow.SetViewportExtents(c.extent, c.extent, c.extent, c.extent);
        // Sized up front so the addresses handed to AddSource stay valid; growing the vector later
        // would move the objects.
        std::vector<FakeGlowObject> sources(c.rects.size());
        for (size_t i = 0; i < c.rects.size(); ++i)
        {
            // An empty inner list makes the fake report no rectangle.
            sources[i].m_bHasRect = c.rects[i].size() == 4;
            for (size_t k = 0; k < c.rects[i].size(); ++k)
                sources[i].m_Rect[k] = c.rects[i][k];
            glow.AddSource(&sources[i]);
        }
        Glow::TArea area = {};
        ASSERT_EQ(glow.ComputeArea(200.0f, 100.0f, &area), c.bDrawn) << c.what;
        if (!c.bDrawn)
            continue;
        EXPECT_NEAR(area.left, c.area.left, 1e-5f) << c.what;
        EXPECT_NEAR(area.top, c.area.top, 1e-5f) << c.what;
        EXPECT_NEAR(area.right, c.area.right, 1e-5f) << c.what;
        EXPECT_NEAR(area.bottom, c.area.bottom, 1e-5f) << c.what;
    }
    // A glow with no sources and a zero-size viewport has nothing to draw.
    Glow glow;
    Glow::TArea area;
    EXPECT_FALSE(glow.ComputeArea(0.0f, 0.0f, &area));
}

TEST(GlowArea, TheProjectionFillsTheTargetWithTheAreaAndTheRectangleCoversIt)
{
    const Glow::TArea area = {0.25f, 0.5f, 0.75f, 1.0f};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // With an identity base, the projection should stretch the chosen area of the screen over the
    // whole target.
    const D3DXMATRIX projection = Glow::AreaProjection(identity, area);
    struct Case
    {
        D3DXVECTOR3 screen; // clip-space point of the whole screen
        D3DXVECTOR3 target; // where it lands in the target
    };
    // Screen fractions (0.25, 0.5) and (0.75, 1.0) are clip (-0.5, 0) and (0.5, -1).
    const Case cases[] = {{{-0.5f, 0.0f, 0.3f}, {-1.0f, 1.0f, 0.3f}},
                          {{0.5f, -1.0f, 0.3f}, {1.0f, -1.0f, 0.3f}},
                          {{0.0f, -0.5f, 0.3f}, {0.0f, 0.0f, 0.3f}}};
    // The third point, the middle of the area, must land at the target centre; depth passes
    // through unchanged in every case.
    for (const Case& c : cases)
    {
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &c.screen, &projection);
        EXPECT_NEAR(out.x, c.target.x, 1e-5f);
        EXPECT_NEAR(out.y, c.target.y, 1e-5f);
        EXPECT_NEAR(out.z, c.target.z, 1e-5f);
    }

    // Viewport at (10,20), 200 by 100. Area -0.1..1.1 maps x to 10 + 200 * -0.1 = -10 and 10 + 200
    // * 1.1 = 230, and y to 20 - 10 = 10 and 20 + 110 = 130, so the rectangle can reach past the
    // viewport.
    const D3DVIEWPORT9 viewport = {10, 20, 200, 100, 0.0f, 1.0f};
    const RECT rect = Glow::AreaRect(viewport, {-0.1f, -0.1f, 1.1f, 1.1f});
    EXPECT_EQ(rect.left, -10);
    EXPECT_EQ(rect.top, 10);
    EXPECT_EQ(rect.right, 230);
    EXPECT_EQ(rect.bottom, 130);
}

TEST(GlowTuning, MissingKeysGetTheirDefaultsAndHandlersReachTheBlur)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    Glow glow;
    ASSERT_EQ(glow.Init(device.Get(), 64, 64, 64), S_OK);
    TuningControl tuning;
    *tuning.GetValuePtrWithDefault("Glow.NumAdds", 2.0f) = 2.0f;
    *tuning.GetValuePtrWithDefault("Glow.ModulateFactor", 0.5f) = 0.5f;
    // NumAdds and ModulateFactor already exist and keep their values; every other key registered
    // under the Glow prefix is created with its default.
    glow.RegisterTuningValues(&tuning, "Glow");

    struct Case
    {
        const char* name;
        float value;
    };
    const Case cases[] = {{"Glow.TotalBlur", 10.0f},
                          {"Glow.NumAdds", 2.0f},
                          {"Glow.ViewportExtents.Left", 0.1f},
                          {"Glow.ViewportExtents.Bottom", 0.1f},
                          {"Glow.UseTextureSpaceOptimization", 1.0f},
                          {"Glow.DrawSource", 0.0f},
                          {"Glow.ModulateFactor", 0.5f}};
    for (const Case& c : cases)
    {
        const float* pValue = tuning.GetValuePtr(c.name);
        ASSERT_NE(pValue, nullptr) << c.name;
        EXPECT_FLOAT_EQ(*pValue, c.value) << c.name;
    }
    // These keys only need to exist; their default values are not checked here.
    for (const char* name : {"Glow.UseAdvancedSettings", "Glow.Disp", "Glow.IterNum", "Glow.StepNum"})
        EXPECT_TRUE(tuning.HasValue(name)) << name;
    // The preset modulate factor has reached the blur through registration alone.
    EXPECT_FLOAT_EQ(glow.GetBlur()->GetModulateFactor(), 0.5f);
}

TEST_F(GlowTest, SourcesAreBlurredAndAddedOntoTheFrame)
{
    Glow glow;
    ASSERT_EQ(glow.Init(m_Device.Get(), 128, 128, 128), S_OK);
    glow.SetViewportExtents(0.0f, 0.0f, 0.0f, 0.0f);
    glow.SetUseAdvancedSettings(1.0f);
    glow.SetAdvancedBlur(0.03f, 2.0f, 8.0f);
    glow.SetNumAdds(1.0f);
    // Each rendered frame should run this callback once, drawing the white square.
    glow.AddSourceCallback([this] { DrawSquare(); });
    IDirect3DSurface9* pBackBuffer = nullptr;
    // Only the address is kept for the comparison at the end; the reference is dropped at once.
    m_Device->GetRenderTarget(0, &pBackBuffer);
    pBackBuffer->Release();

    RenderFrame(glow);
    EXPECT_EQ(m_nSquares, 1);
    ASSERT_NE(glow.GetGlowTexture(), nullptr);
    // With a non-zero blur, the glow texture is a different texture from the target's own.
    EXPECT_NE(glow.GetGlowTexture(), glow.GetRenderTarget().GetTexture());
    // Pixel 78 lies just outside the square, which ends near 77, but inside the blur, so it is lit
    // yet dimmer than the centre; the corner stays black.
    const int centre = Red(Pixel(64, 64));
    const int halo = Red(Pixel(64 + 14, 64));
    EXPECT_GT(centre, 200);
    EXPECT_GT(halo, 5);
    EXPECT_LT(halo, centre);
    EXPECT_EQ(Pixel(2, 2), 0u);
    IDirect3DSurface9* pTarget = nullptr;
    // Render must leave the back buffer bound as render target 0 when it returns.
    m_Device->GetRenderTarget(0, &pTarget);
    pTarget->Release();
    EXPECT_EQ(pTarget, pBackBuffer);

    // Two adds are brighter in the halo; no adds and no source add nothing.
    glow.SetNumAdds(2.0f);
    RenderFrame(glow);
    // A second add lays the blurred glow on again, so the halo gets brighter.
    EXPECT_GT(Red(Pixel(64 + 14, 64)), halo);
    glow.SetNumAdds(0.0f);
    RenderFrame(glow);
    // With zero adds and the source not drawn, nothing reaches the frame.
    EXPECT_EQ(Pixel(64, 64), 0u);
    // Draw source alone adds the sharp square.
    glow.SetDrawSource(1.0f);
    RenderFrame(glow);
    // Only the sharp square is added: the centre is near full white and the halo pixel stays
    // black.
    EXPECT_GT(Red(Pixel(64, 64)), 250);
    EXPECT_EQ(Pixel(64 + 14, 64), 0u);

    // Total blur 0 leaves the target unblurred.
    glow.SetDrawSource(0.0f);
    glow.SetUseAdvancedSettings(0.0f);
    glow.SetTotalBlur(0.0f);
    RenderFrame(glow);
    // With no blur, the glow texture is the render target's own texture.
    EXPECT_EQ(glow.GetGlowTexture(), glow.GetRenderTarget().GetTexture());

    // After a device reset the glow draws as before.
    glow.SetUseAdvancedSettings(1.0f);
    glow.SetNumAdds(1.0f);
    // The device loss is announced before the reset, and the device is bound again after it,
    // before the next frame is drawn.
    GetRenderDevice()->NotifyDeviceLost();
    ASSERT_EQ(m_Device.Reset(), D3D_OK);
    GetRenderDevice()->SetDevice(m_Device.Get());
    RenderFrame(glow);
    EXPECT_GT(Red(Pixel(64, 64)), 200);
}

TEST_F(GlowTest, DesignerCountsBeyondReasonGiveBoundedDraws)
{
    Glow glow;
    ASSERT_EQ(glow.Init(m_Device.Get(), 64, 64, 64), S_OK);
    glow.AddSourceCallback([this] { DrawSquare(); });
    TuningControl tuning;
    glow.RegisterTuningValues(&tuning, "Glow");
    // Writes a tuning value and then runs its change handlers, as an edit in the tuning UI would.
    const auto set = [&tuning](const char* pszName, float fValue) {
        *tuning.GetValuePtr(pszName) = fValue;
        tuning.CallChangeHandlers(pszName);
    };
    set("Glow.Disp", 0.03f);
    // Each value for the adds onto the frame, the blur's passes and its taps
    // a pass, and the total blur; the frame's blur draws what it was given.
    const struct
    {
        float fValue;
        int nAdds, nPasses, nTaps;
        float fMostDisplacement;
    } cases[] = {
        {2.7f, 2, 2, 2, 1e-5f},         {150.0f, 150, 100, 100, 0.015f}, {1e9f, 255, 100, 100, 1.0f},
        {std::nanf(""), 0, 0, 0, 0.0f}, {-5.0f, 0, 0, 0, 0.0f},
    };
    // Examples: 2.7 gives 2; 150 adds stay 150 while passes and taps stop at 100; 1e9 adds stop at
    // 255; NaN and negative values give 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fValue);
        // The same value goes to the adds, passes, taps and total blur in each case.
        for (const char* pszName : {"Glow.NumAdds", "Glow.IterNum", "Glow.StepNum", "Glow.TotalBlur"})
            set(pszName, c.fValue);
        set("Glow.UseAdvancedSettings", 1.0f);
        // Rendered with advanced settings on, so the pass and tap counts come straight from the
        // tuning values.
        RenderFrame(glow);
        EXPECT_EQ(glow.GetNumAdds(), c.nAdds);
        EXPECT_EQ(glow.GetBlur()->GetIterations(), c.nPasses);
        EXPECT_EQ(glow.GetBlur()->GetTaps(), c.nTaps);
        set("Glow.UseAdvancedSettings", 0.0f);
        // Rendered again with advanced settings off, so the displacement follows the total blur
        // alone.
        RenderFrame(glow);
        EXPECT_LE(glow.GetBlur()->GetDisplacement(), c.fMostDisplacement);
    }
}

TEST_F(GlowTest, NothingToDrawLeavesTheFrameAndViewportUnchanged)
{
    // An offset, non-square viewport, so any change made by the glow would show in X and Width.
    const D3DVIEWPORT9 viewport = {8, 4, 100, 90, 0.0f, 1.0f};
    struct Case
    {
        const char* what;
        bool bInit;
        bool bSourceOnScreen;
    };
    const Case cases[] = {{"not initialised", false, true}, {"no source on screen", true, false}};
    for (const Case& c : cases)
    {
        Glow glow;
        // The uninitialised case skips Init, so that glow has no targets to draw into.
        if (c.bInit)
        {
            ASSERT_EQ(glow.Init(m_Device.Get(), 64, 64, 64), S_OK) << c.what;
        }
        glow.SetTotalBlur(10.0f);
        glow.SetNumAdds(2.0f);
        glow.SetDrawSource(1.0f);
        FakeGlowObject source;
        source.m_bHasRect = c.bSourceOnScreen;
        // Only the right and bottom edges are set, giving the rectangle 0,0 to 100,100; it is
        // reported only when bSourceOnScreen is true.
        source.m_Rect[2] = source.m_Rect[3] = 100.0f;
        glow.AddSource(&source);
        glow.AddSourceCallback([this] { DrawSquare(); });

        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_Device->SetViewport(&viewport);
        m_Device->BeginScene();
        glow.Render();
        m_Device->EndScene();
        D3DVIEWPORT9 after;
        m_Device->GetViewport(&after);
        EXPECT_EQ(after.X, viewport.X) << c.what;
        EXPECT_EQ(after.Width, viewport.Width) << c.what;
        // Neither case produces a glow texture.
        EXPECT_EQ(glow.GetGlowTexture(), nullptr) << c.what;
        // In this viewport the square would cover about x 48 to 68 and y 40 to 58, so pixel
        // (50,50) would be lit if anything were drawn.
        for (UINT p : {20u, 50u, 60u})
            EXPECT_EQ(Pixel(p, p), 0u) << c.what;
    }
}

// A blur target that cannot be made leaves no glow texture: the adds have
// nothing to draw, the source is still composited.
TEST_F(GlowTest, WithTheBlurFailingOnlyTheSourceIsAdded)
{
    Glow glow;
    // Init still returns S_OK with this oversized third size; the failure only shows when the
    // frame is rendered.
    ASSERT_EQ(glow.Init(m_Device.Get(), 64, 64, 100000), S_OK);
    glow.SetViewportExtents(0.0f, 0.0f, 0.0f, 0.0f);
    glow.SetTotalBlur(10.0f);
    glow.SetNumAdds(2.0f);
    glow.SetDrawSource(1.0f);
    glow.AddSourceCallback([this] { DrawSquare(); });

    RenderFrame(glow);
    EXPECT_EQ(m_nSquares, 1);
    EXPECT_EQ(glow.GetGlowTexture(), nullptr);
    EXPECT_GT(Red(Pixel(64, 64)), 250);
    // Pixel 88 is well outside the square, so only a blur could light it.
    EXPECT_EQ(Pixel(64 + 24, 64), 0u);
    EXPECT_EQ(Pixel(2, 2), 0u);
}

TEST_F(GlowTest, OccludersDrawVisibleWithAPlainOrAlphaTestedMaterial)
{
    Glow glow;
    ASSERT_EQ(glow.Init(m_Device.Get(), 64, 64, 64), S_OK);
    IDirect3DTexture9* pAlpha = nullptr;
    // A 4-by-4 managed texture serves as the alpha map for both alpha-tested materials.
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pAlpha, nullptr), D3D_OK);

    Material plain;
    Material cutOut;
    // cutOut uses the diffuse-alpha map on texture channel 1 with reference 77. alphaOnly uses the
    // separate alpha map with reference 12.
    cutOut.GetDiffuseAlphaMap().AddTexture(pAlpha);
    cutOut.GetDiffuseAlphaMap().SetTexCoordChannel(1);
    cutOut.SetMapPresent(MAP_DIFFUSE_ALPHA, true);
    cutOut.SetAlphaRef(77);
    Material alphaOnly;
    alphaOnly.GetAlphaMap().AddTexture(pAlpha);
    alphaOnly.SetMapPresent(MAP_ALPHA, true);
    alphaOnly.SetAlphaRef(12);

    FakeGlowObject occluder;
    // The occluder starts hidden, to check that it is drawn visible and left hidden afterwards.
    occluder.m_bVisible = false;
    // Four meshes: plain, cut-out, skinned cut-out and alpha-only, in draw order.
    occluder.m_Meshes = {{&plain, false}, {&cutOut, false}, {&cutOut, true}, {&alphaOnly, false}};
    FakeGlowObject empty;
    glow.AddOccluder(&occluder);
    // An occluder with no meshes must produce no draws at all.
    glow.AddOccluder(&empty);
    std::vector<std::string> order;
    glow.AddOccluderCallback([&order] { order.push_back("occluder"); });
    glow.AddSourceCallback([&order] { order.push_back("source"); });

    RenderFrame(glow);
    // Occluder callbacks run before source callbacks.
    EXPECT_EQ(order, (std::vector<std::string>{"occluder", "source"}));
    EXPECT_TRUE(empty.m_Draws.empty());
    ASSERT_EQ(occluder.m_Draws.size(), 4u);
    for (const FakeGlowObject::TDraw& draw : occluder.m_Draws)
        EXPECT_TRUE(draw.bVisible) << draw.mesh;
    EXPECT_FALSE(occluder.m_bVisible);

    Material* pPlain = occluder.m_Draws[0].pMaterial;
    Material* pAlphaMaterial = occluder.m_Draws[1].pMaterial;
    ASSERT_NE(pPlain, nullptr);
    ASSERT_NE(pAlphaMaterial, nullptr);
    // The plain mesh is drawn with a material the glow supplies, with no alpha map and zero
    // diffuse red, not with the mesh's own.
    EXPECT_NE(pPlain, &plain);
    EXPECT_FALSE(pPlain->HasAlphaMap());
    EXPECT_EQ(pPlain->m_D3DMaterial.Diffuse.r, 0.0f);
    EXPECT_TRUE(pAlphaMaterial->IsMapPresent(MAP_DIFFUSE_ALPHA));
    // The skinned mesh keeps its own material.
    EXPECT_EQ(occluder.m_Draws[2].pMaterial, nullptr);
    // The alpha-only material is drawn last: the alpha material holds its
    // texture, channel and reference.
    EXPECT_EQ(occluder.m_Draws[3].pMaterial, pAlphaMaterial);
    // Reference 12 from alphaOnly has replaced cutOut's 77, and channel 0 has replaced cutOut's 1,
    // because the last draw set them.
    EXPECT_EQ(pAlphaMaterial->GetDiffuseAlphaMap().GetTextureList(), std::vector<IDirect3DTexture9*>{pAlpha});
    EXPECT_EQ(pAlphaMaterial->GetDiffuseAlphaMap().GetTexCoordIndex(), 0u);
    EXPECT_EQ(pAlphaMaterial->GetAlphaRef(), 12);
    // Drops the reference the test took when it created the texture.
    pAlpha->Release();
}
