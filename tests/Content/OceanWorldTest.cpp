// The shipped ocean scene with the shipped tuning file, as the product frame
// draws it: the water surface, the scene, the sun rays and the plankton on
// one device under Wine.

#include "Ocean/OceanSunRaySystem.h"
#include "Ocean/UnderwaterOceanWater.h"
#include "PlanktonParticleSystem/PlanktonParticleSystem.h"
#include "Platform/Timer.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "Tuning/TuningControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Grey, so that the rays' modulation shows against it.
const D3DCOLOR kClearColor = 0xFF808080;

class OceanWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        UseDebugTimer();
        GetGlobalTimer()->Reset(0.0f);
        srand(7);
        ASSERT_TRUE(m_Tuning.LoadFromResource());
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Ocean.SSS", nullptr));
        m_pCamera = m_pScene->GetCurrentCamera();
        ASSERT_NE(m_pCamera, nullptr);
        m_pCamera->Activate();
        // The velunars' obstacles are never drawn.
        for (const char* name : {"Camera_Cylinder01", "Camera_Cylinder02"})
            m_pScene->GetGeomObject(name)->SetVisible(false, true);
    }
    void TearDown() override
    {
        SetParticleCamera(nullptr);
        m_Rays.Clear();
        m_pPlankton.reset();
        if (m_pPlanktonTexture)
            m_pPlanktonTexture->Release();
        m_pWater.reset();
        m_pScene.reset();
        DeleteGlobalTimer();
        GetRenderDevice()->SetDevice(nullptr);
    }

    // The scene load's order: water, sun rays, then the plankton, advanced
    // for 20 s.
    void SetUpTheWorld()
    {
        m_pWater = std::make_unique<UnderwaterOceanWater>();
        ASSERT_TRUE(m_pWater->Init(&m_Tuning, m_pScene.get()));
        m_Rays.Init(m_pScene.get(), nullptr, &m_Tuning, "Caustic");
        m_pPlankton = std::make_unique<PlanktonParticleSystem>();
        m_pPlanktonTexture = DXUtil::CreateTextureFromStorage("Plankton01.tga");
        ASSERT_NE(m_pPlanktonTexture, nullptr);
        m_pPlankton->GetRenderer().SetTexture(m_pPlanktonTexture);
        m_pPlankton->GetEmitter().SetSourceObject(m_pScene->GetObject("bb_Ray01", Object::OBJECT_PLAIN));
        m_pPlankton->GetEmitter().SetDirection(0.0f, 0.0f, -1.0f);
        m_pPlankton->RegisterTuning("Plankton", &m_Tuning);
        m_pPlankton->GetRenderer().SetCamera(m_pCamera);
        SetParticleCamera(m_pCamera);
        for (int i = 0; i < 20; ++i)
            m_pPlankton->Update(1.0f);
    }

    // The frame's simulation at time t.
    void Step(float t, float dt)
    {
        GetGlobalTimer()->Reset(t);
        m_Rays.Update(m_pCamera);
        m_pPlankton->Update(dt);
    }

    // One frame with the chosen parts, in the product frame's order.
    std::vector<D3DCOLOR> Draw(bool bWater, bool bRays, bool bPlankton)
    {
        RenderDevice* pRenderDevice = GetRenderDevice();
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
        m_Device->BeginScene();
        const float density = 0.0005f;
        DWORD densityBits;
        memcpy(&densityBits, &density, sizeof(density));
        pRenderDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFF103050);
        pRenderDevice->SetRenderState(D3DRS_FOGDENSITY, densityBits);
        m_pCamera->Activate();
        if (bWater)
            m_pWater->Render();
        m_pScene->Render();
        if (bRays)
            m_Rays.Render();
        if (bPlankton)
        {
            m_pCamera->Activate();
            m_pPlankton->GetRenderer().Render();
        }
        m_Device->EndScene();
        return ReadBackBufferPixels(m_Device.Get());
    }

    static int Brightness(D3DCOLOR c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); }

    static size_t Differing(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += a[i] != b[i];
        return count;
    }

    D3DTestDevice m_Device{320, 240};
    TuningControl m_Tuning;
    std::unique_ptr<Scene> m_pScene;
    Camera* m_pCamera = nullptr;
    std::unique_ptr<UnderwaterOceanWater> m_pWater;
    OceanSunRaySystem m_Rays;
    std::unique_ptr<PlanktonParticleSystem> m_pPlankton;
    IDirect3DTexture9* m_pPlanktonTexture = nullptr;
};
} // namespace

TEST_F(OceanWorld, WaterRaysAndPlanktonDrawTogether)
{
    LogCapture log;
    SetUpTheWorld();
    // Half a second of frames: the rays have faded in.
    for (int frame = 1; frame <= 15; ++frame)
        Step(frame / 30.0f, 1.0f / 30.0f);
    EXPECT_EQ(m_Rays.GetActiveRays().size(), static_cast<size_t>(*m_Tuning.GetValuePtr("Caustic.SunRays.NumSunRays")));
    EXPECT_FALSE(m_pPlankton->GetParticles().empty());

    const std::vector<D3DCOLOR> all = Draw(true, true, true);
    const struct
    {
        const char* m_szLeftOut;
        bool m_bWater, m_bRays, m_bPlankton;
        size_t m_nMinimum;
    } cases[] = {
        {"water", false, true, true, 320 * 40},
        {"sun rays", true, false, true, 320 * 40},
        // Specks of half a unit, most of them under a pixel.
        {"plankton", true, true, false, 5},
    };
    for (const auto& c : cases)
        EXPECT_GE(Differing(all, Draw(c.m_bWater, c.m_bRays, c.m_bPlankton)), c.m_nMinimum) << c.m_szLeftOut;

    // Shafts of light: where a ray changes the picture it brightens it
    // (rounding in the doubling blend aside).
    const std::vector<D3DCOLOR> noRays = Draw(true, false, true);
    size_t brighter = 0, darker = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        const int change = Brightness(all[i]) - Brightness(noRays[i]);
        brighter += change > 12;
        darker += change < -12;
    }
    EXPECT_GT(brighter, 320u * 20u);
    EXPECT_LT(darker, brighter / 20);

    // The surface fills the top of the view, seen from below.
    const std::vector<D3DCOLOR> waterOnly = Draw(true, false, false);
    const std::vector<D3DCOLOR> nothing = Draw(false, false, false);
    size_t topChanged = 0;
    for (size_t i = 0; i < 320u * 20u; ++i)
        topChanged += waterOnly[i] != nothing[i];
    EXPECT_GT(topChanged, 320u * 20u * 9 / 10);
    EXPECT_FALSE(log.Contains("FAILED")) << log.Text();
}
