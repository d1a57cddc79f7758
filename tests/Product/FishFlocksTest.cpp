// The application's fish flocks on the generated units scene with the
// shipped tuning file: one flock per fish model, their numbers per quality,
// the tuning pushed into them, and their schooling over simulated seconds.

#include "Product/VelunarsApp.h"
#include "Platform/FormatString.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"
#include "TestSupport/LogCapture.h"

#include "Boid.h"
#include "BoidsFlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Flocks Fish01 to Fish09 exist in the units scene; the first missing name, Fish10, ends the loop
// that makes them.
constexpr int kModels = 9;
// Simulated frames of 1/30 s.
constexpr float kFrameTime = 1.0f / 30.0f;

// The application with its units scene loaded on a test device, its tuning
// tree from the program's file (or left empty) and the given quality.
class FishApp
{
public:
    // The debug timer and seed come first so timers and random draws repeat from run to run. The
    // render device is set before the scene is made on it. When no tuning file is asked for,
    // m_bTuningLoaded stays true, so IsReady then judges only the device and the scene.
    FishApp(int nQuality, bool bShippedTuning = true)
    {
        StartDebugTimer();
        srand(1);
        GetRenderDevice()->SetDevice(m_Device.Get());
        m_pApp = std::make_unique<CVelunarsApp>("");
        if (bShippedTuning)
            m_bTuningLoaded = m_pApp->m_Tuning.LoadFromResource();
        m_pApp->m_Settings.Get("GraphicsQuality") = NodeValue(nQuality);
        m_pApp->m_pUnitsScene = std::make_unique<Scene>(m_Device.Get());
        m_bSceneLoaded = m_pApp->m_pUnitsScene->LoadSceneFile("Units.SSS", nullptr);
    }

    // Tears down in the reverse order of the constructor: the application first, then the device,
    // then the timer.
    ~FishApp()
    {
        m_pApp.reset();
        GetRenderDevice()->SetDevice(nullptr);
        DeleteGlobalTimer();
    }

    // Tests assert this first, so a missing device, tuning file or scene stops them before any
    // flock is touched.
    bool IsReady() const { return m_Device && m_bTuningLoaded && m_bSceneLoaded; }

    // The speed is set once, and each Update then advances the global clock by one frame before
    // the flocks move.
    void RunFrames(int nFrames)
    {
        GetGlobalTimer()->SetSpeed(kFrameTime);
        for (int i = 0; i < nFrames; ++i)
        {
            GetGlobalTimer()->Update();
            m_pApp->UpdateFishFlocks();
        }
    }

    size_t CountFish() const
    {
        size_t count = 0;
        for (const auto& record : m_pApp->m_FishFlocks)
            count += record.first->GetBoidCount();
        return count;
    }

    // GetValuePtr is dereferenced without a check, so the key must already exist in the tree.
    float& Tuning(const std::string& name) { return *m_pApp->m_Tuning.GetValuePtr(name); }
    CVelunarsApp& App() { return *m_pApp; }
    // Index i holds the flock of model Fish(i + 1), in the order the flocks were added.
    CBoidsFlock& Flock(int i) { return *m_pApp->m_FishFlocks[i].first; }

private:
    D3DTestDevice m_Device;
    std::unique_ptr<CVelunarsApp> m_pApp;
    bool m_bTuningLoaded = true;
    bool m_bSceneLoaded = false;
};

TEST(FishFlocks, EachQualityShowsItsNumberOfFish)
{
    struct Case
    {
        int nQuality;
        size_t nFish;
    };
    // Qualities 0, 5 and -1 give no fish, and 3 and 4 give the same count.
    const Case cases[] = {{0, 0}, {1, 31}, {2, 38}, {3, 47}, {4, 47}, {5, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        FishApp fish(c.nQuality);
        ASSERT_TRUE(fish.IsReady());
        // The capture is made before InitFishFlocks so it collects that call's log lines.
        LogCapture log;
        fish.App().InitFishFlocks();
        SCOPED_TRACE(testing::Message() << "quality " << c.nQuality);
        // All nine flocks are made even when the quality gives them no fish.
        ASSERT_EQ(fish.App().m_FishFlocks.size(), static_cast<size_t>(kModels));
        EXPECT_EQ(fish.CountFish(), c.nFish);

        // The loop ends at the first missing model, with one line about it.
        const std::string missing = "Error while generating boids. no instance with name 'Fish10'.";
        const std::string text = log.Text();
        ASSERT_NE(text.find(missing), std::string::npos);
        // The first and last occurrence coincide, so the line is logged exactly once.
        EXPECT_EQ(text.find(missing), text.rfind(missing));
        EXPECT_EQ(text.find("Fish11"), std::string::npos);

        for (int i = 0; i < kModels; ++i)
        {
            const std::string model = FormatString("Fish%02d", i + 1);
            EXPECT_EQ(fish.App().m_FishFlocks[i].second, model);
            // The model itself is hidden; its clones swim, named after it.
            EXPECT_FALSE(fish.App().m_pUnitsScene->GetGeomObject(model)->IsVisible()) << model;
            for (size_t k = 0; k < fish.Flock(i).GetBoidCount(); ++k)
            {
                const CBoid& boid = *fish.Flock(i).GetBoid(k);
                // Clone numbering starts at 02, so the first clone of Fish01 is Fish01Boid_02.
                EXPECT_EQ(boid.GetDummy()->GetName(),
                          FormatString("Fish%02dBoid_%02d", i + 1, static_cast<int>(k) + 2));
                EXPECT_TRUE(boid.GetMesh()->IsVisible());
            }
        }
    }
}

TEST(FishFlocks, TheShippedValuesReachEveryFish)
{
    FishApp fish(4);
    ASSERT_TRUE(fish.IsReady());
    // Adds Fish01, Fish02 and so on until AddFishFlock returns false at the first missing model.
    for (int n = 1; fish.App().AddFishFlock(FormatString("Fish%02i", n)); ++n)
    {
    }
    fish.App().ApplyFishFlockTuning();
    struct Case
    {
        int nModel;
        D3DXVECTOR3 position, dimension;
        float fSpeed, fScaleMin, fScaleMax;
    };
    const Case cases[] = {
        {1, D3DXVECTOR3(130, -30, -175), D3DXVECTOR3(110, 110, 30), 15, 3, 4.5f},
        {4, D3DXVECTOR3(-30, 200, -176), D3DXVECTOR3(130, 130, 30), 15, 3.000001f, 4.5f},
        {9, D3DXVECTOR3(90, 70, -179), D3DXVECTOR3(130, 130, 30), 12, 5.7f, 7.299999f},
    };
    for (const Case& c : cases)
    {
        const CBoidsFlock& flock = fish.Flock(c.nModel - 1);
        EXPECT_EQ(flock.GetAreaPosition(), c.position) << c.nModel;
        EXPECT_EQ(flock.GetAreaDimension(), c.dimension) << c.nModel;
        // The shipped file leaves the frames whole.
        EXPECT_EQ(flock.SplitFrame(0.5f).size(), 1u);
        for (size_t k = 0; k < flock.GetBoidCount(); ++k)
        {
            const CBoid& boid = *flock.GetBoid(k);
            EXPECT_FLOAT_EQ(boid.GetSpeed(), c.fSpeed) << c.nModel;
            EXPECT_GE(boid.GetScale(), c.fScaleMin) << c.nModel;
            EXPECT_LE(boid.GetScale(), c.fScaleMax) << c.nModel;
            EXPECT_TRUE(flock.IsInsideArea(boid.GetPosition())) << c.nModel;
        }
    }

    // A value the editor changed reaches that model's fish when applied again.
    fish.Tuning("Boids.Fish02.SetToAll.Speed") = 3.0f;
    fish.Tuning("Boids.Fish02.SetToAll.ScaleMin") = 9.0f;
    fish.Tuning("Boids.Fish02.SetToAll.ScaleMax") = 9.0f;
    // A negative MaxUpdates comes back as 1, as the check below shows.
    fish.Tuning("Boids.Fish02.MaxUpdates") = -4.0f;
    fish.App().ApplyFishFlockTuning();
    for (size_t k = 0; k < fish.Flock(1).GetBoidCount(); ++k)
    {
        EXPECT_FLOAT_EQ(fish.Flock(1).GetBoid(k)->GetSpeed(), 3.0f);
        EXPECT_FLOAT_EQ(fish.Flock(1).GetBoid(k)->GetScale(), 9.0f);
    }
    EXPECT_EQ(fish.Flock(1).GetMaxUpdates(), 1);
    // The edit targets only Fish02, so Fish01's first fish keeps its shipped 15.
    EXPECT_FLOAT_EQ(fish.Flock(0).GetBoid(0)->GetSpeed(), 15.0f);
}

TEST(FishFlocks, WithoutATuningFileEveryFlockTakesTheDefaults)
{
    FishApp fish(2, false);
    ASSERT_TRUE(fish.IsReady());
    fish.App().InitFishFlocks();
    ASSERT_EQ(fish.App().m_FishFlocks.size(), static_cast<size_t>(kModels));
    for (int i = 0; i < kModels; ++i)
    {
        const CBoidsFlock& flock = fish.Flock(i);
        EXPECT_EQ(flock.GetBoidCount(), 10u);
        EXPECT_EQ(flock.GetAreaPosition(), D3DXVECTOR3(0, 0, 100));
        EXPECT_EQ(flock.GetAreaDimension(), D3DXVECTOR3(200, 200, 100));
        for (size_t k = 0; k < flock.GetBoidCount(); ++k)
        {
            EXPECT_GE(flock.GetBoid(k)->GetScale(), 3.0f);
            EXPECT_LE(flock.GetBoid(k)->GetScale(), 5.0f);
        }
    }
    // The values without a default are there, holding 0.
    EXPECT_TRUE(fish.App().m_Tuning.HasValue("Boids.Fish05.MaxUpdateDelta"));
    EXPECT_FLOAT_EQ(fish.Tuning("Boids.Fish05.MaxUpdateDelta"), 0.0f);
    EXPECT_FLOAT_EQ(fish.Tuning("Boids.Fish05.Noise.Scale.y"), 0.0f);
    EXPECT_FLOAT_EQ(fish.Tuning("Boids.Fish05.WingWaveSpeed.Max"), 1.0f);
}

TEST(FishFlocks, WingWaveSpeedsStayInTheirRange)
{
    struct Case
    {
        float fMin, fMax;
        float fSeconds;    // simulated
        float fLow, fHigh; // progress through the one-second wave
    };
    // Progress is wave speed times elapsed seconds: speed 1 for 0.25 s gives 0.25, and speeds from
    // 0.5 to 2 for 0.25 s give 0.125 to 0.5.
    const Case cases[] = {
        {-1.0f, -2.0f, 1.0f, 0.0f, 0.01f}, // no negative speed; the maximum a little above the minimum
        {1.0f, 1.0f, 0.25f, 0.25f, 0.25f},
        {0.5f, 2.0f, 0.25f, 0.125f, 0.5f},
    };
    for (const Case& c : cases)
    {
        FishApp fish(4);
        ASSERT_TRUE(fish.IsReady());
        fish.Tuning("Boids.Fish06.WingWaveSpeed.Min") = c.fMin;
        fish.Tuning("Boids.Fish06.WingWaveSpeed.Max") = c.fMax;
        // The speeds are set before AddFishFlock and take effect without ApplyFishFlockTuning, so
        // they are read when the flock is made.
        ASSERT_TRUE(fish.App().AddFishFlock("Fish06"));
        // Sets the global clock to the simulated seconds, which the meshes' wave progress is read
        // against.
        GetGlobalTimer()->Reset(c.fSeconds);
        const CBoidsFlock& flock = fish.Flock(0);
        // Fish06 has seven fish at quality 4.
        ASSERT_EQ(flock.GetBoidCount(), 7u);
        for (size_t k = 0; k < flock.GetBoidCount(); ++k)
        {
            const float progress = flock.GetBoid(k)->GetMesh()->GetMeshAnimationProgress();
            EXPECT_GE(progress, c.fLow - 1e-4f) << c.fMin << ", " << c.fMax;
            EXPECT_LE(progress, c.fHigh + 1e-4f) << c.fMin << ", " << c.fMax;
        }
    }
}

TEST(FishFlocks, SmoothingWithAZeroLargestStepKeepsTheFishFinite)
{
    FishApp fish(4);
    ASSERT_TRUE(fish.IsReady());
    for (int i = 1; i <= kModels; ++i)
        fish.Tuning(FormatString("Boids.Fish%02d.SetUsageSmoothedUpdate", i)) = 1.0f;
    fish.App().InitFishFlocks();
    // Frames the clock measured as 0 and frames of 1/30 s.
    for (float step : {0.0f, kFrameTime, 0.0f, kFrameTime})
    {
        GetGlobalTimer()->SetSpeed(step);
        GetGlobalTimer()->Update();
        fish.App().UpdateFishFlocks();
    }
    for (int i = 0; i < kModels; ++i)
        for (size_t k = 0; k < fish.Flock(i).GetBoidCount(); ++k)
        {
            const D3DXVECTOR3 p = fish.Flock(i).GetBoid(k)->GetPosition();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
}

TEST(FishFlocks, CountsBeyondReasonStayBounded)
{
    FishApp fish(4);
    ASSERT_TRUE(fish.IsReady());
    // A NaN and a huge negative fish count must both yield empty flocks.
    fish.Tuning("Boids.Fish01.NumBoids_5") = std::nanf("");
    fish.Tuning("Boids.Fish02.NumBoids_5") = -1e20f;
    fish.Tuning("Boids.Fish03.SetUsageSmoothedUpdate") = 1.0f;
    // Without a bound, 1e9 allowed updates with a tiny step would split one frame into an enormous
    // number of steps.
    fish.Tuning("Boids.Fish03.MaxUpdates") = 1e9f;
    fish.Tuning("Boids.Fish03.MaxUpdateDelta") = 1e-30f;
    fish.App().InitFishFlocks();
    EXPECT_EQ(fish.Flock(0).GetBoidCount(), 0u);
    EXPECT_EQ(fish.Flock(1).GetBoidCount(), 0u);
    // A frame of tiny steps is cut to a bounded number of them.
    ASSERT_LE(fish.Flock(2).GetMaxUpdates(), 1000);
    // The split size equals the bounded maximum, so the bound is what limits the steps.
    EXPECT_EQ(fish.Flock(2).SplitFrame(0.05f).size(), static_cast<size_t>(fish.Flock(2).GetMaxUpdates()));
}

// Mean distance between the members of a flock.
float Spread(const CBoidsFlock& flock)
{
    // Averages over all n(n-1)/2 pairs; with fewer than two fish there are no pairs and the result
    // is 0, with no division by zero.
    float sum = 0.0f;
    int pairs = 0;
    for (size_t a = 0; a < flock.GetBoidCount(); ++a)
        for (size_t b = a + 1; b < flock.GetBoidCount(); ++b)
        {
            const D3DXVECTOR3 d = flock.GetBoid(a)->GetPosition() - flock.GetBoid(b)->GetPosition();
            sum += D3DXVec3Length(&d);
            ++pairs;
        }
    return pairs ? sum / pairs : 0.0f;
}

// How far a point lies outside the box, on the farthest axis; 0 inside.
float DistanceOutside(const CBoidsFlock& flock, const D3DXVECTOR3& p)
{
    // Per axis, the distance from the box centre minus half the size; e.g. centre x 130, size 110
    // and p.x 200 give 70 - 55 = 15 outside. The maximum over all axes, starting from 0, gives 0
    // for a point inside.
    float outside = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float half = flock.GetAreaDimension()[axis] / 2.0f;
        outside = std::max(outside, std::fabs(p[axis] - flock.GetAreaPosition()[axis]) - half);
    }
    return outside;
}

TEST(FishFlocks, FishSchoolInsideTheirAreaWithoutCollapsing)
{
    FishApp fish(4);
    ASSERT_TRUE(fish.IsReady());
    fish.App().InitFishFlocks();
    // One school starts far out of its area and has to come back.
    CBoidsFlock& stray = fish.Flock(5);
    for (size_t k = 0; k < stray.GetBoidCount(); ++k)
        stray.GetBoid(k)->SetPosition(stray.GetBoid(k)->GetPosition() + D3DXVECTOR3(150, 0, 0));
    // 20 simulated seconds let the stray school return before anything is measured.
    fish.RunFrames(20 * 30);

    // Then ten seconds watched: fish turn back at the walls (overshooting
    // a little at the corners) and keep their distance.
    float worst[kModels] = {}, smallestSpread[kModels], inside[kModels] = {};
    std::fill(smallestSpread, smallestSpread + kModels, 1e9f);
    const int frames = 10 * 30;
    for (int frame = 0; frame < frames; ++frame)
    {
        fish.RunFrames(1);
        for (int i = 0; i < kModels; ++i)
        {
            const CBoidsFlock& flock = fish.Flock(i);
            for (size_t k = 0; k < flock.GetBoidCount(); ++k)
            {
                const D3DXVECTOR3& p = flock.GetBoid(k)->GetPosition();
                worst[i] = std::max(worst[i], DistanceOutside(flock, p));
                // Each fish-frame adds 1 / (frames * count), so inside ends as a fraction from 0
                // to 1; the inner loop runs only when count is nonzero.
                inside[i] += flock.IsInsideArea(p) ? 1.0f / (frames * flock.GetBoidCount()) : 0.0f;
            }
            smallestSpread[i] = std::min(smallestSpread[i], Spread(flock));
        }
    }
    for (int i = 0; i < kModels; ++i)
    {
        const CBoidsFlock& flock = fish.Flock(i);
        SCOPED_TRACE(fish.App().m_FishFlocks[i].second);
        // At least 70% of samples must lie inside, no overshoot may reach half the box's x size,
        // and the mean spacing must never fall to 5 units or less.
        EXPECT_GT(inside[i], 0.7f);
        EXPECT_LT(worst[i], flock.GetAreaDimension().x / 2.0f);
        EXPECT_GT(smallestSpread[i], 5.0f);
    }
}
}
