/*
 * Tests CMotionProfile, which plans a move to a target as a list of phases (accelerate, cruise,
 * decelerate), each with a duration and a direction of +1 or -1, and then advances position and
 * speed through Update. ExpectPhases checks the plan read through GetPhases against an expected
 * list. RunToRest steps the profile in 1 ms slices until it stops moving and returns the highest
 * speed seen. The cases cover planning from rest, a repeated target, reversing a moving body,
 * overshooting, one long frame, the setters and a profile with no maximum speed.
 */
#include "Product/MotionProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct TExpectedPhase
{
    int type;
    float duration;
    float direction;
};

void ExpectPhases(const CMotionProfile& profile, const std::vector<TExpectedPhase>& expected)
{
    const auto& phases = profile.GetPhases();
    ASSERT_EQ(phases.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(phases[i].m_Type, expected[i].type) << "phase " << i;
        EXPECT_NEAR(phases[i].m_Duration, expected[i].duration, 1e-4f) << "phase " << i;
        // The direction is only a sign, so it is compared exactly.
        EXPECT_EQ(phases[i].m_Direction, expected[i].direction) << "phase " << i;
    }
}

// Runs the profile in small steps until it rests; the highest speed seen.
float RunToRest(CMotionProfile& profile)
{
    float peak = 0.0f;
    // The cap of 100000 slices, or 100 s of motion, ends the loop even if the profile never comes
    // to rest.
    for (int i = 0; i < 100000 && profile.IsMoving(); ++i)
    {
        profile.Update(0.001f);
        peak = std::max(peak, profile.GetSpeed());
    }
    return peak;
}

// Short aliases keep each expected phase on one line of a case table.
const int A = TMotionPhase::ACCELERATE;
const int D = TMotionPhase::DECELERATE;
const int C = TMotionPhase::CRUISE;
} // namespace

TEST(MotionProfileTest, PlansTrianglesAndTrapezoidsFromRest)
{
    const struct
    {
        float maxSpeed, acceleration, deceleration, target;
        std::vector<TExpectedPhase> phases;
        float peak;
    } cases[] = {
        // Full speed would need 15: a triangle peaking at sqrt(150).
        {15, 15, 15, 10, {{A, 0.8165f, 1}, {D, 0.8165f, 1}}, 12.247f},
        {20, 10, 10, 100, {{A, 2, 1}, {C, 3, 1}, {D, 2, 1}}, 20.0f},
        {20, 10, 10, -100, {{A, 2, -1}, {C, 3, -1}, {D, 2, -1}}, 20.0f},
        // Exactly the full-speed distance: a triangle without cruise.
        {20, 10, 10, 40, {{A, 2, 1}, {D, 2, 1}}, 20.0f},
    };
    // Worked example for the target 100: accelerating at 10 to 20 takes 2 s and covers 20, and
    // braking covers another 20. The remaining 60 at speed 20 is a 3 s cruise. For the target 10,
    // each half covers 5, so 0.5*15*t^2 = 5 gives t = 0.8165.
    for (const auto& c : cases)
    {
        CMotionProfile profile(0.0f, c.maxSpeed, c.acceleration, c.deceleration);
        profile.SetTarget(c.target);
        ExpectPhases(profile, c.phases);
        // The tolerances allow for the error that the 1 ms slices build up.
        EXPECT_NEAR(RunToRest(profile), c.peak, 0.02f) << c.target;
        EXPECT_NEAR(profile.GetPosition(), c.target, 0.05f) << c.target;
        EXPECT_EQ(profile.GetTarget(), c.target);
    }
}

TEST(MotionProfileTest, IgnoresTheTargetItAlreadyHolds)
{
    CMotionProfile profile(0.0f, 20.0f, 10.0f, 10.0f);
    profile.SetTarget(100.0f);
    profile.Update(1.0f);
    // Repeating the current target mid-move keeps the running plan rather than replanning from the
    // present state.
    profile.SetTarget(100.0f);
    // Still the first plan, one second in: cruise and braking left.
    ExpectPhases(profile, {{A, 2, 1}, {C, 3, 1}, {D, 2, 1}});
    profile.Update(10.0f);
    const float drifted = profile.GetPosition();
    // By now 11 s have passed against a 7 s plan, so the profile is at rest. Setting the same
    // target again neither starts a move nor snaps the position.
    profile.SetTarget(100.0f);
    EXPECT_FALSE(profile.IsMoving());
    EXPECT_EQ(profile.GetPosition(), drifted);
}

TEST(MotionProfileTest, ATargetBehindAMovingBodyBrakesFirst)
{
    CMotionProfile profile(0.0f, 20.0f, 10.0f, 10.0f);
    profile.SetTarget(100.0f);
    // At full speed 20; the slice moved at its end speed, to 40.
    profile.Update(2.0f);
    ASSERT_NEAR(profile.GetSpeed(), 20.0f, 1e-4f);
    ASSERT_NEAR(profile.GetPosition(), 40.0f, 1e-4f);
    profile.SetTarget(0.0f);
    // Braking 2 s to the stop point at 60, then 60 back from rest.
    ExpectPhases(profile, {{D, 2, 1}, {A, 2, -1}, {C, 1, -1}, {D, 2, -1}});
    RunToRest(profile);
    EXPECT_NEAR(profile.GetPosition(), 0.0f, 0.1f);
}

TEST(MotionProfileTest, ATargetInsideTheBrakingDistanceOvershootsAndReturns)
{
    CMotionProfile profile(0.0f, 20.0f, 10.0f, 10.0f);
    profile.SetTarget(100.0f);
    profile.Update(2.0f);
    profile.SetTarget(50.0f); // ahead, but the stop point is 60
    // The stop point is 60, 10 past the target. The 10 back is covered as a triangle of 5 each
    // way: 0.5*10*t^2 = 5 gives 1 s per half.
    ExpectPhases(profile, {{D, 2, 1}, {A, 1, -1}, {D, 1, -1}});
}

TEST(MotionProfileTest, ALongFrameConsumesEveryPhaseWithoutSnapping)
{
    CMotionProfile profile(0.0f, 15.0f, 15.0f, 15.0f);
    profile.SetTarget(10.0f);
    // The single 5 s update runs through both phases of the 1.633 s plan and ends at rest on the
    // target.
    profile.Update(5.0f);
    EXPECT_FALSE(profile.IsMoving());
    EXPECT_EQ(profile.GetSpeed(), 0.0f);
    EXPECT_NEAR(profile.GetPosition(), 10.0f, 1e-3f);
    // The rest of the frame is dropped: a new move starts from rest.
    profile.SetTarget(20.0f);
    // The new move is again 10 long from rest, so it gets the same triangle as the first.
    ExpectPhases(profile, {{A, 0.8165f, 1}, {D, 0.8165f, 1}});
}

TEST(MotionProfileTest, SettersEndTheMoveAndIgnoreNonPositiveRates)
{
    CMotionProfile profile(0.0f, 20.0f, 10.0f, 10.0f);
    profile.SetTarget(100.0f);
    profile.Update(1.0f);
    // At this point the body is one second into its acceleration at speed 10. Rates of zero or
    // below leave both the plan and the motion as they were.
    profile.SetAcceleration(0.0f);
    profile.SetDeceleration(-1.0f);
    EXPECT_TRUE(profile.IsMoving());
    ExpectPhases(profile, {{A, 2, 1}, {C, 3, 1}, {D, 2, 1}});

    // A valid rate ends the move where it is: the target becomes the current position and the
    // speed of 10 is kept.
    profile.SetDeceleration(5.0f);
    EXPECT_FALSE(profile.IsMoving());
    EXPECT_EQ(profile.GetTarget(), profile.GetPosition());
    EXPECT_NEAR(profile.GetSpeed(), 10.0f, 1e-4f);

    profile.SetPosition(-3.0f);
    EXPECT_EQ(profile.GetPosition(), -3.0f);
    EXPECT_EQ(profile.GetTarget(), -3.0f);
}

TEST(MotionProfileTest, NoMaximumSpeedPlansNoEndlessCruise)
{
    // A default profile given a target stays put and plans no phase of infinite length.
    CMotionProfile profile;
    profile.SetTarget(10.0f);
    EXPECT_FALSE(profile.IsMoving());
    for (const TMotionPhase& phase : profile.GetPhases())
        EXPECT_TRUE(std::isfinite(phase.m_Duration));
    profile.Update(1.0f);
    EXPECT_EQ(profile.GetPosition(), 0.0f);
}
