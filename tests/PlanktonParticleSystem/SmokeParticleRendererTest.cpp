/*
 * Tests for CSmokeParticleRenderer on a real device. They cover the fast sine and cosine tables,
 * the quads built from particles (position, alpha from opacity, rotated corner offsets, UVs),
 * buffer sizes and the index pattern, and the capacity limit. They also render the particles, read
 * back pixels and check the device state left behind, check that a failing shader is logged once,
 * and check that the system's FrameMove draws and erases. The renderer holds pointers to the
 * particles given to AddParticle and skips dead ones each time it fills its buffer.
 */
#include "PlanktonParticleSystem/SmokeParticleRenderer.h"
#include "PlanktonFixture.h"

#include "Effects/MemoryStorage.h"
#include "Graphics/BufferManager.h"
#include "PlanktonParticleSystem/ParticleOptions.h"
#include "PlanktonParticleSystem/PlanktonParticleSystem.h"
#include "Render/RenderDevice.h"
#include "Storage/MainStorage.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The tests read the vertex buffer through this 32-byte layout, so it has to match the renderer's
// vertex: 12 bytes of position, 4 of colour and four floats.
struct TVertex
{
    D3DXVECTOR3 Position;
    D3DCOLOR Color;
    float OffsetX, OffsetY, U, V;
};

TParticle ShownParticle(const D3DXVECTOR3& position, float size, float angle, float opacity)
{
    // Value-initialising clears every field that is not set below, including m_bDead.
    TParticle particle = {};
    particle.m_DisplayedPosition = position;
    particle.m_fSize = size;
    particle.m_fAngle = angle;
    particle.m_fOpacity = opacity;
    return particle;
}
}

TEST(FastTrig, TablesTurnAtNineHundredNinetyNineThousandths)
{
    // Entry i holds the sine and cosine of 0.001 added up i times in floats.
    auto entry = [](int i) {
        float x = 0.0f;
        for (int k = 0; k < i; ++k)
            x += 0.001f;
        return static_cast<double>(x);
    };
    const struct
    {
        float angle;
        int entry;
    } cases[] = {
        {0.0f, 0},     {1.0f, 999},         {-0.0005f, 0},         {6.2857f, 6279},
        {-6.2863f, 0}, {-1.0f, 6280 - 999}, {20.0f, 19980 % 6280},
    };
    for (const auto& c : cases)
    {
        // Exact equality holds because the expected value takes the same float sum and the same
        // rounding to float as a table entry.
        EXPECT_EQ(FastSin(c.angle), static_cast<float>(std::sin(entry(c.entry)))) << c.angle;
        EXPECT_EQ(FastCos(c.angle), static_cast<float>(std::cos(entry(c.entry)))) << c.angle;
    }
}

class SmokeRenderer : public PlanktonFixture
{
protected:
    void SetUp() override
    {
        PlanktonFixture::SetUp();
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        CVertexBufferManager::DestroyInstance();
        // Destroying the buffer managers here and in TearDown keeps buffers from one test from
        // reaching the next.
        CIndexBufferManager::DestroyInstance();
    }
    void TearDown() override
    {
        // This texture comes from WhiteTexture, and the fixture owns it.
        if (m_pTexture)
            m_pTexture->Release();
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        PlanktonFixture::TearDown();
    }

    // A white, fully opaque 4 x 4 texture.
    IDirect3DTexture9* WhiteTexture()
    {
        m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pTexture, nullptr);
        D3DLOCKED_RECT locked;
        m_pTexture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0xFFFFFFFF;
        m_pTexture->UnlockRect(0);
        return m_pTexture;
    }

    const TVertex* Vertices(CSmokeParticleRenderer& renderer)
    {
        // The tests read the vertices back through the buffer's own data copy rather than by
        // locking the device buffer.
        return reinterpret_cast<const TVertex*>(renderer.GetVertexBuffer()->GetData());
    }

    D3DTestDevice m_Device;
    IDirect3DTexture9* m_pTexture = nullptr;
};

TEST_F(SmokeRenderer, QuadsCarryPositionOpacityAndRotatedCorners)
{
    CSmokeParticleRenderer renderer;
    TParticle half = ShownParticle(D3DXVECTOR3(1, 2, 3), 2.0f, 0.0f, 0.5f);
    TParticle dead = ShownParticle(D3DXVECTOR3(0, 0, 0), 1.0f, 0.0f, 1.0f);
    dead.m_bDead = true;
    TParticle full = ShownParticle(D3DXVECTOR3(4, 5, 6), 1.0f, 1.0f, 1.0f);
    renderer.AddParticle(&half);
    renderer.AddParticle(&dead);
    renderer.AddParticle(&full);
    renderer.RestoreDeviceObjects();
    // The dead particle is skipped, so the two live ones fill quads 0 and 4 with no gap between
    // them.
    EXPECT_EQ(renderer.GetParticleCount(), 2);

    const TVertex* v = Vertices(renderer);
    const float u[4] = {0, 1, 1, 0}, w[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(v[k].Position, D3DXVECTOR3(1, 2, 3));
        // Opacity 0.5 becomes alpha 0x7F (0.5 × 255 = 127.5, cut to 127) on white.
        EXPECT_EQ(v[k].Color, 0x7FFFFFFFu);
        EXPECT_EQ(v[4 + k].Color, 0xFFFFFFFFu);
        EXPECT_EQ(v[4 + k].Position, D3DXVECTOR3(4, 5, 6));
        EXPECT_EQ(v[k].U, u[k]);
        EXPECT_EQ(v[k].V, w[k]);
        // Corner k sits at angle plus k quarter turns, its offset scaled by the particle size.
        // That scale is 1 here, so the offsets are the bare table values.
        const float a = 1.0f + k * 1.5707964f;
        EXPECT_EQ(v[4 + k].OffsetX, FastCos(a));
        EXPECT_EQ(v[4 + k].OffsetY, FastSin(a));
    }
    EXPECT_FLOAT_EQ(v[0].OffsetX, 2.0f);
    EXPECT_FLOAT_EQ(v[0].OffsetY, 0.0f);
    // The quarter turn cuts to table entry 1569 (1.5707964 × 999 ≈ 1569.2), whose cosine is about
    // 0.0018; doubled by size 2 it is about 0.004, so the check allows 0.01.
    EXPECT_NEAR(v[1].OffsetX, 0.0f, 0.01f);
    EXPECT_NEAR(v[1].OffsetY, 2.0f, 1e-4f);

    // The renderer reads m_bDead through its pointers on every fill, so particles killed after
    // AddParticle are dropped and the count falls to 0.
    half.m_bDead = full.m_bDead = true;
    EXPECT_EQ(renderer.FillVertexBuffer(), 0);
    EXPECT_EQ(renderer.GetParticleCount(), 0);
}

// The buffers hold exactly kMaxParticles quads: a full list fills them to
// the last quad, and a particle more waits for room.
TEST_F(SmokeRenderer, TheBuffersFillToExactlyTheirQuadsAndNoMore)
{
    const int max = CSmokeParticleRenderer::kMaxParticles;
    std::vector<TParticle> particles(max + 1, ShownParticle(D3DXVECTOR3(1, 2, 3), 1.0f, 0.0f, 1.0f));
    particles[max - 1].m_DisplayedPosition = D3DXVECTOR3(7, 8, 9);
    CSmokeParticleRenderer renderer;
    for (int i = 0; i < max; ++i)
        renderer.AddParticle(&particles[i]);
    renderer.RestoreDeviceObjects();
    // With 10000 quads that is 10000 × 4 × 32 = 1280000 bytes.
    EXPECT_EQ(renderer.GetVertexBuffer()->GetSize(), static_cast<uint32_t>(max * 4 * sizeof(TVertex)));
    EXPECT_EQ(renderer.FillVertexBuffer(), max);
    // The last vertex of the last quad comes from the last particle, so the buffer is full with no
    // room left over.
    EXPECT_EQ(Vertices(renderer)[4 * max - 1].Position, D3DXVECTOR3(7, 8, 9));

    renderer.AddParticle(&particles[max]);
    // The extra particle is counted but not written, and the last quad still holds particle max −
    // 1.
    EXPECT_EQ(renderer.FillVertexBuffer(), max);
    EXPECT_EQ(renderer.GetParticleCount(), max + 1);
    EXPECT_EQ(Vertices(renderer)[4 * max - 1].Position, D3DXVECTOR3(7, 8, 9));
}

TEST_F(SmokeRenderer, AllLiveParticlesInOneDrawFacingTheViewer)
{
    CSmokeParticleRenderer renderer;
    renderer.SetTexture(WhiteTexture());
    // SetCamera also sets the global particle camera, which the next check reads back.
    renderer.SetCamera(&m_Camera);
    EXPECT_EQ(GetParticleCamera(), &m_Camera);
    // Looking along +z from the origin; 20 units across the frame.
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    D3DXMatrixOrthoLH(&projection, 20.0f, 20.0f, 0.0f, 100.0f);
    GetRenderDevice()->SetTransform(D3DTS_VIEW, &view);
    GetRenderDevice()->SetTransform(D3DTS_PROJECTION, &projection);

    std::vector<TParticle> particles = {
        ShownParticle({-5, -5, 10}, 1.5f, 0.3f, 1.0f), ShownParticle({5, -5, 20}, 1.5f, 1.2f, 1.0f),
        ShownParticle({5, 5, 30}, 1.5f, 2.0f, 1.0f), ShownParticle({-5, 5, 40}, 1.5f, 0.0f, 1.0f)};
    particles[3].m_bDead = true;
    for (TParticle& particle : particles)
        renderer.AddParticle(&particle);

    IDirect3DDevice9* pDevice = m_Device.Get();
    // Clearing to black lets each pixel read below tell whether a quad covered it.
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_TRUE(SUCCEEDED(pDevice->BeginScene()));
    renderer.Render();
    pDevice->EndScene();
    ASSERT_NE(renderer.GetVertexShader(), nullptr);

    // Screen centre of (x, y): ((x + 10) / 20 * 256, (10 - y) / 20 * 256).
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 64, 192), 0xFFFFFFu);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 192, 192), 0xFFFFFFu);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 192, 64), 0xFFFFFFu);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 64, 64), 0x000000u);
    // The screen centre is 5 units from each quad, and each quad reaches at most about 1.5 × √2
    // from its particle, so the centre stays black.
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 128, 128), 0x000000u);
    EXPECT_EQ(renderer.GetParticleCount(), 3);

    // Nothing of the particles' own stays bound.
    IDirect3DVertexShader9* pShader = nullptr;
    IDirect3DVertexDeclaration9* pDeclaration = nullptr;
    IDirect3DBaseTexture9* pTexture = nullptr;
    pDevice->GetVertexShader(&pShader);
    pDevice->GetVertexDeclaration(&pDeclaration);
    pDevice->GetTexture(0, &pTexture);
    EXPECT_EQ(pShader, nullptr);
    EXPECT_EQ(pDeclaration, nullptr);
    EXPECT_EQ(pTexture, nullptr);
    EXPECT_EQ(GetRenderDevice()->GetRenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(GetRenderDevice()->GetRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
}

TEST_F(SmokeRenderer, AShaderThatFailsIsLoggedOnceAndDrawingGoesOn)
{
    MemoryStorage files;
    // The shader text here does not assemble, so creating the vertex shader fails.
    files.Add("particle.vsh", "vs_1_1\nnot an instruction\n");
    GetMainStorage()->AddStorage(&files, true);
    CSmokeParticleRenderer renderer;
    TParticle particle = ShownParticle({0, 0, 10}, 1.0f, 0.0f, 1.0f);
    renderer.AddParticle(&particle);
    LogCapture log;
    m_Device->BeginScene();
    renderer.Render();
    renderer.Render();
    m_Device->EndScene();
    // Removing the storage keeps this broken shader away from later tests.
    GetMainStorage()->RemoveStorage(&files);
    const std::string text = log.Text();
    const std::string prefix =
        "CSmokeParticleRenderer::CreateVertexShader (src/PlanktonParticleSystem/ParticleSmoke): ";
    ASSERT_NE(text.find(prefix), std::string::npos);
    // The first and last matches fall at the same place, so the failure was logged only once over
    // the two renders.
    EXPECT_EQ(text.find(prefix), text.rfind(prefix));
    EXPECT_EQ(renderer.GetVertexShader(), nullptr);
    EXPECT_EQ(renderer.GetParticleCount(), 1);
}

TEST_F(SmokeRenderer, AnEmptyListDrawsAndCreatesNothing)
{
    CSmokeParticleRenderer renderer;
    LogCapture log;
    renderer.Render();
    // An empty list creates no buffers and logs nothing.
    EXPECT_FALSE(renderer.GetVertexBuffer());
    EXPECT_EQ(log.Text(), "");
}

TEST_F(SmokeRenderer, BuffersAndTheIndexPatternOnTheirOwn)
{
    CSmokeParticleRenderer renderer;
    renderer.CreateBuffers();
    const auto pVertices = renderer.GetVertexBuffer();
    const auto pIndices = renderer.GetIndexBuffer();
    ASSERT_TRUE(pVertices);
    ASSERT_TRUE(pIndices);
    // 10000 quads × 4 vertices × 32 bytes = 1280000, and 10000 × 6 indices × 2 bytes = 120000.
    EXPECT_EQ(pVertices->GetSize(), 1280000u);
    EXPECT_EQ(pIndices->GetSize(), 120000u);
    EXPECT_EQ(pVertices->GetName(), "Particles");
    EXPECT_EQ(pIndices->GetName(), "Particles");
    EXPECT_EQ(pVertices->GetUsage(), static_cast<DWORD>(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));

    EXPECT_TRUE(renderer.FillIndexBuffer());
    const WORD* pPattern = reinterpret_cast<const WORD*>(pIndices->GetData());
    for (int quad : {0, 1, 4711, CSmokeParticleRenderer::kMaxParticles - 1})
    {
        const WORD b = static_cast<WORD>(4 * quad);
        // Each quad is two triangles, (0, 1, 3) and (1, 2, 3), offset by 4 × quad. The last quad
        // starts at 39996, which still fits in a 16-bit WORD.
        const std::vector<WORD> expected = {b, WORD(b + 1), WORD(b + 3), WORD(b + 1), WORD(b + 2), WORD(b + 3)};
        EXPECT_EQ(std::vector<WORD>(pPattern + 6 * quad, pPattern + 6 * quad + 6), expected) << quad;
    }

    // A draw keeps the buffers there are.
    TParticle particle = ShownParticle(D3DXVECTOR3(1, 2, 3), 1.0f, 0.0f, 1.0f);
    renderer.AddParticle(&particle);
    renderer.RestoreDeviceObjects();
    // RestoreDeviceObjects reuses the buffers CreateBuffers made instead of making new ones.
    EXPECT_EQ(renderer.GetVertexBuffer(), pVertices);
    EXPECT_EQ(renderer.GetIndexBuffer(), pIndices);
}

TEST_F(SmokeRenderer, TheIndexPatternWithoutBuffersIsRefused)
{
    CSmokeParticleRenderer renderer;
    LogCapture log;
    EXPECT_FALSE(renderer.FillIndexBuffer());
    // Without buffers, FillIndexBuffer logs the error, returns false and does not create an index
    // buffer.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Error: CSmokeParticleRenderer::FillIndexBuffer without buffers"});
    EXPECT_FALSE(renderer.GetIndexBuffer());
}

TEST_F(SmokeRenderer, FrameMoveAdvancesByTheFrameDrawsAndErasesTheDead)
{
    PlanktonParticleSystem system;
    TParticleOptions& options = system.GetOptions();
    options.m_fLifeTimeFrom = options.m_fLifeTimeTo = 1.0f;
    options.m_fStartTransparenceTime = options.m_fEndTransparenceTime = 0.1f;
    options.m_fMaxTransparence = 1.0f;
    // One start at once, the next only after ten seconds.
    options.m_fAppearTimeFrom = options.m_fAppearTimeTo = 10.0f;
    options.m_fWindowWidth = 100.0f;
    system.GetEmitter().SetSourceObject(&m_Source);
    system.GetRenderer().SetTexture(WhiteTexture());
    GetGlobalTimer()->SetSpeed(0.25f); // the debug timer's frame step

    for (int frame = 1; frame <= 5; ++frame)
    {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(SUCCEEDED(m_Device->BeginScene()));
        system.FrameMove();
        m_Device->EndScene();
        // By frame 5 the particle has died, so the checks after the loop take over.
        if (frame == 5)
            break;
        ASSERT_EQ(system.GetParticles().size(), 1u);
        EXPECT_EQ(system.GetRenderer().GetParticleCount(), 1);
        const TParticle& particle = system.GetParticles().front();
        // The debug timer gives 0.25 s per frame. At frame 4 the age equals the 1 s lifetime,
        // which is not yet beyond it, so the particle lives until frame 5.
        EXPECT_FLOAT_EQ(particle.m_fAge, 0.25f * frame);
        // The first vertex matches the displayed position after this frame's update, so FrameMove
        // updates the particles before it fills the buffer.
        EXPECT_EQ(Vertices(system.GetRenderer())->Position, particle.m_DisplayedPosition);
    }
    // Past its second of life it died, was dropped from the draw and erased.
    EXPECT_TRUE(system.GetParticles().empty());
    EXPECT_EQ(system.GetRenderer().GetParticleCount(), 0);
}
