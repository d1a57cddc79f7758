/*
 * Checks CCameraController by feeding it cameras, targets and tuning values and then stepping
 * Update(dt) under a debug timer with seeded random draws. The fixture writes the shipped values
 * into a TuningControl. Each test then gives the controller a static or moving camera before
 * calling LoadParameters, so any value a test changes must be set before that call. The
 * interactive camera is the StaticControlledCamera singleton, installed in SetUp and cleared in
 * TearDown. The tests cover the fade and swap timeline, pose hand-over on a swap, aim turn speed,
 * zoom phases, target picking by range and cone, and the easing of the look point.
 */
#include "Product/CameraController.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/StaticControlledCamera.h"
#include "TestSupport/DebugTimer.h"
#include "Tuning/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Radians per degree, used to build test angles and to turn measured radians back into degrees.
constexpr float kDegree = 3.1415927f / 180.0f;

// Returns the angle in radians, from 0 to pi, between two vectors of any length, as atan2 of the
// sine and cosine of the normalized pair; this keeps small angles accurate where acos of the dot
// product would not.
float AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 na, nb, cross;
    D3DXVec3Normalize(&na, &a);
    D3DXVec3Normalize(&nb, &b);
    D3DXVec3Cross(&cross, &na, &nb);
    return atan2f(D3DXVec3Length(&cross), D3DXVec3Dot(&na, &nb));
}

// A scene camera's world matrix from its local one, as the scene's walk makes it.
void PlaceCamera(Camera& camera, const D3DXMATRIX& local)
{
    // The parent is the identity, so the world matrix comes out equal to the local one.
    D3DXMATRIX identity;
    camera.SetLocalMatrix(local);
    camera.Update(*D3DXMatrixIdentity(&identity));
}

// Scene cameras at the origin of a z-up scene, a fresh interactive camera,
// and the shipped camera values (the zoom and tracking ranges, a black time
// of 1.5 s) unless a test changes them; draws are seeded.
class CameraControllerTest : public DebugTimerTest
{
protected:
    void SetUp() override
    {
        DebugTimerTest::SetUp();
        // Zoom and tracking times are drawn at random, so a fixed seed makes every run see the
        // same durations.
        srand(1234);
        StaticControlledCamera::SetInstance(new StaticControlledCamera());
        const std::pair<const char*, float> shipped[] = {
            {"Camera.Parameters.Zoom.ZoomedTimeMax", 5.0f},
            {"Camera.Parameters.Zoom.ZoomedTimeMin", 2.0f},
            {"Camera.Parameters.Zoom.UnzoomedTimeMax", 9.0f},
            {"Camera.Parameters.Zoom.UnzoomedTimeMin", 7.0f},
            {"Camera.Parameters.Zoom.ZoomFOVMax", 0.6f},
            {"Camera.Parameters.Zoom.ZoomFOVMin", 0.3f},
            {"Camera.Parameters.Zoom.ZoomTimeMax", 5.0f},
            {"Camera.Parameters.Zoom.ZoomTimeMin", 3.0f},
            {"Camera.Tracking.TrackTimeMin", 5.0f},
            {"Camera.Tracking.TrackTimeMax", 11.0f},
            {"Camera.Tracking.ChangeTargetTimeMin", 2.5f},
            {"Camera.Tracking.ChangeTargetTimeMax", 3.499999f},
            {"Camera.Tracking.MaxAngleSpeed", 37.0f},
            {"Camera.Tracking.StartSlowDownAngle", 6.0f},
            {"Camera.Tracking.NextTrackingVelunareAngle", 20.0f},
            {"Camera.Tracking.NextTrackingVelunareMinDistance", 150.0f},
            {"Camera.Tracking.NextTrackingVelunareMaxDistance", 390.0f},
            {"Camera.ControlledCamera.TimeToSwap", 0.25f},
            {"Camera.BlackTime", 1.5f},
        };
        for (const auto& value : shipped)
            Set(value.first, value.second);
        // The two cameras get different fields of view so a test can tell whose value was touched;
        // the zoom checks work in fractions of the moving camera's 0.8.
        m_Moving.SetFOV(0.8f);
        m_Static.SetFOV(0.9f);
    }
    void TearDown() override
    {
        StaticControlledCamera::SetInstance(nullptr);
        DebugTimerTest::TearDown();
    }

    // GetValuePtrWithDefault creates the key with the value if it is missing, and the assignment
    // overwrites a key that already exists, so Set works either way.
    void Set(const std::string& name, float value) { *m_Tuning.GetValuePtrWithDefault(name, value) = value; }
    // The camera is handed over before LoadParameters, matching the order the other tests use.
    void UseMovingCamera()
    {
        m_Controller.SetMovingCamera(&m_Moving);
        m_Controller.LoadParameters(m_Tuning);
    }
    void Run(float seconds, float dt)
    {
        // The step count rounds to the nearest whole number, e.g. 0.25 / 0.0625 gives 4 steps; the
        // +0.5 keeps a quotient such as 39.9999 from truncating to 39.
        for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i)
            m_Controller.Update(dt);
    }

    TuningControl m_Tuning;
    Camera m_Moving{"Camera01"};
    Camera m_Static{"Camera02"};
    CCameraController m_Controller;
};
}

// The expected values fit a cosine ease, (1 - cos(pi * t / T)) / 2, scaled from start to end: t =
// 0.5 of T = 2 gives 0.1464466, halfway gives 0.5, and 0.02 s in gives only about 0.00025, a flat
// start. An elapsed time at or past the duration, or a duration of 0, returns the end value.
TEST(CameraControllerEase, StartsAndEndsFlatAndArrivesExactly)
{
    const struct
    {
        float start, end, elapsed, duration, expected;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, 2.0f, 0.0f},          {0.0f, 1.0f, 1.0f, 2.0f, 0.5f},
        {0.0f, 1.0f, 0.5f, 2.0f, 0.1464466f},    {1.0f, 0.3f, 1.5f, 2.0f, 0.3f + 0.7f * 0.1464466f},
        {0.0f, 1.0f, 0.02f, 2.0f, 0.000246719f}, {0.8f, 0.4f, 2.0f, 2.0f, 0.4f},
        {0.8f, 0.4f, 3.0f, 2.0f, 0.4f},          {0.8f, 0.4f, 0.0f, 0.0f, 0.4f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CCameraController::Ease(c.start, c.end, c.elapsed, c.duration), c.expected, 1e-6f)
            << c.start << " to " << c.end << " after " << c.elapsed << " of " << c.duration;
    // The exact comparison proves the end value is returned as is, not just within the tolerance
    // used above.
    EXPECT_EQ(CCameraController::Ease(0.8f, 0.4f, 2.0f, 2.0f), 0.4f);
}

// With a black time of 1.5 s the fade climbs 0.5 every 0.75 s. TimeToSwap of 0.25 s splits into
// 0.125 s fading out and 0.125 s fading back in, with the camera switched at fade 0. An Enter made
// while any fade is running leaves the state unchanged.
TEST_F(CameraControllerTest, FadesInAtStartAndThroughEachSwapIgnoringEnterWhileFading)
{
    m_Controller.SetStaticCamera(&m_Static);
    m_Controller.LoadParameters(m_Tuning);
    enum
    {
        kEnter,
        kStep
    };
    const struct
    {
        int action;
        float dt;
        float fade;
        bool bInteractive;
    } timeline[] = {
        {kEnter, 0.0f, 0.0f, false},  // during the black time: ignored
        {kStep, 0.75f, 0.5f, false},  // fading in from black
        {kEnter, 0.0f, 0.5f, false},  // still ignored
        {kStep, 0.75f, 1.0f, false},  // the black time is over
        {kEnter, 0.0f, 1.0f, false},  // the swap starts
        {kStep, 0.125f, 0.5f, false}, // fading out
        {kEnter, 0.0f, 0.5f, false},  // a second Enter within the swap: ignored
        {kStep, 0.125f, 0.0f, true},  // switched at the bottom of the fade
        {kEnter, 0.0f, 0.0f, true},   // ignored while fading back in
        {kStep, 0.125f, 0.5f, true},  // fading in
        {kStep, 0.125f, 1.0f, true},  // at rest
        {kStep, 1.0f, 1.0f, true},    // stays at rest
        {kEnter, 0.0f, 1.0f, true},   // the swap back starts
        {kStep, 0.25f, 0.0f, false},  // and switches
        {kStep, 0.25f, 1.0f, false},
    };
    int line = 0;
    for (const auto& step : timeline)
    {
        if (step.action == kEnter)
            m_Controller.ToggleInteractive();
        else
            m_Controller.Update(step.dt);
        EXPECT_FLOAT_EQ(m_Controller.GetFade(), step.fade) << "line " << line;
        EXPECT_EQ(m_Controller.IsInteractive(), step.bInteractive) << "line " << line;
        // When interactive, the active camera must be the singleton; otherwise it is the static
        // scene camera.
        EXPECT_EQ(m_Controller.GetActiveCamera(),
                  step.bInteractive ? static_cast<Camera*>(StaticControlledCamera::GetInstance()) : &m_Static)
            << "line " << line;
        ++line;
    }
}

TEST_F(CameraControllerTest, TheStaticCameraNeitherTracksNorZooms)
{
    m_Controller.SetStaticCamera(&m_Static);
    m_Controller.LoadParameters(m_Tuning);
    D3DXVECTOR3 velunar(200.0f, 0.0f, 0.0f);
    m_Controller.SetTargets({&velunar});
    // After 30 s with a target in view, the static camera's field of view and target position are
    // expected to be exactly what they were at the start.
    Run(30.0f, 0.05f);
    EXPECT_FLOAT_EQ(m_Static.GetFOV(), 0.9f);
    EXPECT_EQ(m_Static.GetTargetPosition(), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

TEST_F(CameraControllerTest, TheInteractiveCameraStartsFromThePoseOfTheCameraInUse)
{
    UseMovingCamera();
    // The moving camera stands away from the origin and looks down at a
    // velunar ahead and to the side.
    D3DXMATRIX local;
    PlaceCamera(m_Moving, *D3DXMatrixTranslation(&local, 10.0f, -20.0f, 30.0f));
    // The target lies below the camera, which stands at z = 30, so the settled view direction
    // points downward and is not a trivial pose.
    D3DXVECTOR3 velunar(200.0f, 80.0f, -40.0f);
    m_Controller.SetTargets({&velunar});
    // Long enough for the aim to settle on the one velunar.
    Run(20.0f, 0.05f);
    const D3DXVECTOR3 seen = m_Moving.GetViewDirection();
    const D3DXVECTOR3 up = m_Moving.GetUpVector();
    // The precondition guards the comparisons below: if the aim had not turned down, matching it
    // would prove little.
    ASSERT_LT(seen.z, -0.1f);

    m_Controller.ToggleInteractive();
    // Four steps of 0.0625 s add up to the full TimeToSwap of 0.25 s, so the switch has happened.
    Run(0.25f, 0.0625f);
    ASSERT_TRUE(m_Controller.IsInteractive());
    StaticControlledCamera* pLook = StaticControlledCamera::GetInstance();
    const D3DXVECTOR3 looked = pLook->GetViewDirection();
    EXPECT_LT(AngleBetween(looked, seen), 1e-3f);
    EXPECT_LT(AngleBetween(pLook->GetUpVector(), up), 1e-3f);
    // Elements _41 to _43 are the translation row of a D3DX matrix; the interactive eye must sit
    // where the moving camera was placed.
    const D3DXVECTOR3 eye = D3DXVECTOR3(&pLook->GetWorldMatrix()._41) - D3DXVECTOR3(10.0f, -20.0f, 30.0f);
    EXPECT_LT(D3DXVec3Length(&eye), 1e-3f);
}

// The zoom gives the moving camera its field of view again in the same
// step, except to a camera whose own is 0.
TEST_F(CameraControllerTest, TheSwapGivesTheMovingCameraTheInteractiveCamerasKeptFieldOfView)
{
    // With its own field of view at 0, the moving camera can only end up with a nonzero value if
    // the swap copies in the interactive camera's stored one.
    m_Moving.SetFOV(0.0f);
    UseMovingCamera();
    Run(2.0f, 0.05f);
    m_Controller.ToggleInteractive();
    Run(0.25f, 0.0625f);
    ASSERT_TRUE(m_Controller.IsInteractive());
    EXPECT_FLOAT_EQ(m_Moving.GetFOV(), StaticControlledCamera::GetInstance()->GetStoredFOV());
}

TEST_F(CameraControllerTest, TheInteractiveCameraTakesTheStaticCamerasMatrix)
{
    m_Controller.SetStaticCamera(&m_Static);
    m_Controller.LoadParameters(m_Tuning);
    D3DXMATRIX pose;
    D3DXMatrixRotationYawPitchRoll(&pose, 0.3f, 1.2f, 0.1f);
    pose._41 = 5.0f;
    pose._42 = 6.0f;
    pose._43 = 7.0f;
    PlaceCamera(m_Static, pose);
    // Angles set before the swap let the test see them reset to 0 when the static pose is handed
    // over.
    StaticControlledCamera::GetInstance()->SetRotationAngles(0.4f, -0.2f);
    Run(2.0f, 0.05f);
    m_Controller.ToggleInteractive();
    Run(0.25f, 0.0625f);
    ASSERT_TRUE(m_Controller.IsInteractive());
    StaticControlledCamera* pLook = StaticControlledCamera::GetInstance();
    EXPECT_EQ(pLook->GetBaseMatrix(), m_Static.GetWorldMatrix());
    // Both outputs start at 1, so the check fails if GetRotationAngles leaves them unwritten.
    float pitch = 1.0f, yaw = 1.0f;
    pLook->GetRotationAngles(&pitch, &yaw);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(yaw, 0.0f);
}

TEST_F(CameraControllerTest, TheAimTurnsAtMostTheTurnSpeedAndSlowsDownNearTheTarget)
{
    // The shipped 37 degrees per second, slowing down below 6 degrees.
    const struct
    {
        float errorDegrees;
        float expectedDegrees;
    } cases[] = {
        {1.0f, 1.0f / 6.0f * 37.0f * 0.02f}, // 0.1233 degrees
        {3.0f, 3.0f / 6.0f * 37.0f * 0.02f},
        {10.0f, 37.0f * 0.02f},
    };
    UseMovingCamera();
    for (const auto& c : cases)
    {
        // The target sits 200 units out, errorDegrees from +x in the xy plane, and each case
        // re-aims the camera at +x first.
        D3DXVECTOR3 velunar(200.0f * cosf(c.errorDegrees * kDegree), 200.0f * sinf(c.errorDegrees * kDegree), 0.0f);
        m_Controller.SetTargets({&velunar});
        m_Moving.SetTargetPoint(200.0f, 0.0f, 0.0f);
        m_Controller.Update(0.02f);
        // Measures how far the aim moved off +x, in degrees; the tolerance is 1% of the expected
        // turn.
        const float moved = AngleBetween(m_Moving.GetTargetPosition(), D3DXVECTOR3(1.0f, 0.0f, 0.0f)) / kDegree;
        EXPECT_NEAR(moved, c.expectedDegrees, c.expectedDegrees * 0.01f) << c.errorDegrees << " degrees off";
    }
}

TEST_F(CameraControllerTest, ZoomsThroughItsFourPhases)
{
    // A fresh controller for each seed starts the zoom cycle from the beginning with that seed's
    // draws.
    for (unsigned seed : {1u, 77u, 2024u})
    {
        srand(seed);
        CCameraController controller;
        m_Moving.SetFOV(0.8f);
        controller.SetMovingCamera(&m_Moving);
        controller.LoadParameters(m_Tuning);
        // Runs of equal, falling and rising fields of view, with their lengths.
        const float dt = 0.01f;
        std::vector<std::pair<int, float>> runs;
        float previous = m_Moving.GetFOV(), lowest = previous;
        // 4000 frames of 0.01 s make 40 s, longer than the longest first five phases: 9 + 5 + 5 +
        // 5 + 9 = 33 s.
        for (int frame = 0; frame < 4000; ++frame)
        {
            controller.Update(dt);
            const float fov = m_Moving.GetFOV();
            // Consecutive frames with the same trend (-1 falling, 1 rising, 0 equal) merge into
            // one run, whose length is summed in seconds.
            const int trend = fov < previous ? -1 : fov > previous ? 1 : 0;
            if (runs.empty() || runs.back().first != trend)
                runs.emplace_back(trend, 0.0f);
            runs.back().second += dt;
            lowest = std::min(lowest, fov);
            previous = fov;
        }
        ASSERT_GE(runs.size(), 5u) << "seed " << seed;
        // Unzoomed hold, zooming in, zoomed hold, zooming out, unzoomed hold.
        const struct
        {
            int trend;
            float minSeconds, maxSeconds;
        } phases[] = {{0, 7.0f, 9.0f}, {-1, 3.0f, 5.0f}, {0, 2.0f, 5.0f}, {1, 3.0f, 5.0f}, {0, 7.0f, 9.0f}};
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(runs[i].first, phases[i].trend) << "seed " << seed << ", phase " << i;
            EXPECT_GE(runs[i].second, phases[i].minSeconds - 3 * dt) << "seed " << seed << ", phase " << i;
            EXPECT_LE(runs[i].second, phases[i].maxSeconds + 3 * dt) << "seed " << seed << ", phase " << i;
        }
        // The zoomed field of view is a fraction of the camera's own 0.8, between ZoomFOVMin and
        // ZoomFOVMax, so it must fall from 0.24 to 0.48.
        EXPECT_GE(lowest, 0.8f * 0.3f - 1e-5f) << "seed " << seed;
        EXPECT_LE(lowest, 0.8f * 0.6f + 1e-5f) << "seed " << seed;
    }
}

TEST_F(CameraControllerTest, ZoomKeysLeftAtZeroNeverCloseTheView)
{
    for (const char* key : {"Camera.Parameters.Zoom.ZoomFOVMax", "Camera.Parameters.Zoom.ZoomFOVMin"})
        Set(key, 0.0f);
    UseMovingCamera();
    // 30 s covers a full zoom cycle with the shipped times, yet the field of view must hold at 0.8
    // on every frame.
    for (int frame = 0; frame < 3000; ++frame)
    {
        m_Controller.Update(0.01f);
        ASSERT_FLOAT_EQ(m_Moving.GetFOV(), 0.8f) << "frame " << frame;
    }
}

TEST_F(CameraControllerTest, ANewTargetMustLieInTheDistanceRangeAndViewCone)
{
    // Shipped: 150 to 390 units, within 20 degrees of the view.
    const struct
    {
        float distance, degrees;
        bool bPicked;
    } cases[] = {
        {200.0f, 0.0f, true},  {200.0f, 19.0f, true}, {200.0f, 21.0f, false}, {200.0f, 180.0f, false},
        {149.0f, 0.0f, false}, {151.0f, 5.0f, true},  {389.0f, -15.0f, true}, {391.0f, 0.0f, false},
    };
    UseMovingCamera();
    for (const auto& c : cases)
    {
        // Both start ahead; whichever is not the current target moves to the case's place.
        std::vector<D3DXVECTOR3> velunars(2, D3DXVECTOR3(300.0f, 0.0f, 0.0f));
        m_Controller.SetTargets({&velunars[0], &velunars[1]});
        D3DXVECTOR3& other = m_Controller.GetTarget() == &velunars[0] ? velunars[1] : velunars[0];
        // The candidate is placed at the case's distance and angle from +x, in the xz plane.
        other = D3DXVECTOR3(c.distance * cosf(c.degrees * kDegree), 0.0f, c.distance * sinf(c.degrees * kDegree));
        // The boundary cases (149 and 151, 389 and 391 units, 19 and 21 degrees) straddle each
        // edge of the tuned range and cone.
        EXPECT_EQ(m_Controller.PickNextTarget(), c.bPicked ? &other : nullptr)
            << c.distance << " units, " << c.degrees << " degrees";
    }
}

TEST_F(CameraControllerTest, WithoutACandidateTheCurrentTargetStaysAndThePickIsRetriedEachFrame)
{
    // With the tracking time fixed at 1 s, a new pick is due after the first second.
    Set("Camera.Tracking.TrackTimeMin", 1.0f);
    Set("Camera.Tracking.TrackTimeMax", 1.0f);
    UseMovingCamera();
    std::vector<D3DXVECTOR3> velunars(2, D3DXVECTOR3(300.0f, 0.0f, 0.0f));
    m_Controller.SetTargets({&velunars[0], &velunars[1]});
    const D3DXVECTOR3* pFirst = m_Controller.GetTarget();
    D3DXVECTOR3& other = pFirst == &velunars[0] ? velunars[1] : velunars[0];
    // 1000 units is beyond the 390 maximum, so no candidate qualifies.
    other = D3DXVECTOR3(1000.0f, 0.0f, 0.0f);
    Run(3.0f, 0.05f);
    EXPECT_EQ(m_Controller.GetTarget(), pFirst);

    // About 251 units out and roughly 4.6 degrees off +x, inside both limits, so the pick retried
    // on the very next frame succeeds.
    other = D3DXVECTOR3(250.0f, 20.0f, 0.0f);
    m_Controller.Update(0.05f);
    EXPECT_EQ(m_Controller.GetTarget(), &other);
    EXPECT_EQ(m_Controller.GetPreviousTarget(), pFirst);
}

TEST_F(CameraControllerTest, TheLookPointEasesFromThePreviousTargetToTheNext)
{
    // Tracking for 1 s, changing over exactly 2 s; the aim follows at once.
    const std::pair<const char*, float> values[] = {
        {"Camera.Tracking.TrackTimeMin", 1.0f},        {"Camera.Tracking.TrackTimeMax", 1.0f},
        {"Camera.Tracking.ChangeTargetTimeMin", 2.0f}, {"Camera.Tracking.ChangeTargetTimeMax", 2.0f},
        {"Camera.Tracking.MaxAngleSpeed", 1e7f},       {"Camera.Tracking.StartSlowDownAngle", 1e-6f},
    };
    for (const auto& value : values)
        Set(value.first, value.second);
    UseMovingCamera();
    std::vector<D3DXVECTOR3> velunars(2, D3DXVECTOR3(300.0f, 0.0f, 0.0f));
    m_Controller.SetTargets({&velunars[0], &velunars[1]});
    // A copy, because the reference is moved below.
    const D3DXVECTOR3 from = *m_Controller.GetTarget();
    D3DXVECTOR3& other = m_Controller.GetTarget() == &velunars[0] ? velunars[1] : velunars[0];
    other = D3DXVECTOR3(300.0f, 60.0f, 0.0f);
    // Eight 0.125 s steps reach the 1 s tracking time, so the change to the other target has
    // begun.
    Run(1.0f, 0.125f);
    ASSERT_EQ(m_Controller.GetTarget(), &other);
    const struct
    {
        float seconds, factor;
    } steps[] = {{0.5f, 0.1464466f}, {0.5f, 0.5f}, {0.5f, 0.8535534f}, {0.5f, 1.0f}, {0.5f, 1.0f}};
    for (const auto& step : steps)
    {
        Run(step.seconds, 0.125f);
        const D3DXVECTOR3 expected = from + (other - from) * step.factor;
        const D3DXVECTOR3 seen = m_Moving.GetTargetPosition();
        EXPECT_NEAR(seen.y, expected.y, 1e-2f) << "factor " << step.factor;
        EXPECT_NEAR(seen.x, expected.x, 1e-2f) << "factor " << step.factor;
    }
}

TEST_F(CameraControllerTest, AnEmptyPodLeavesNoTargetAndTheViewHolds)
{
    UseMovingCamera();
    m_Controller.SetTargets({});
    EXPECT_EQ(m_Controller.GetTarget(), nullptr);
    // The target point is set after SetTargets, and with no target it must survive 20 s unchanged.
    m_Moving.SetTargetPoint(50.0f, 60.0f, 70.0f);
    Run(20.0f, 0.05f);
    EXPECT_EQ(m_Moving.GetTargetPosition(), D3DXVECTOR3(50.0f, 60.0f, 70.0f));
    EXPECT_EQ(m_Controller.PickNextTarget(), nullptr);
}

TEST_F(CameraControllerTest, WithoutSceneCamerasTheSwapStillRuns)
{
    // Neither camera is set, so the swap runs only on the fade and the singleton.
    m_Controller.LoadParameters(m_Tuning);
    EXPECT_EQ(m_Controller.GetActiveCamera(), nullptr);
    // 2 s passes the 1.5 s black time, and 0.5 s then covers twice the 0.25 s TimeToSwap.
    Run(2.0f, 0.25f);
    m_Controller.ToggleInteractive();
    Run(0.5f, 0.25f);
    EXPECT_TRUE(m_Controller.IsInteractive());
    EXPECT_EQ(m_Controller.GetActiveCamera(), StaticControlledCamera::GetInstance());
}
