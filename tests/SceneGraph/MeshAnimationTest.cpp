#include "SceneGraph/MeshAnimation.h"

#include "Platform/Timer.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
MeshAnimation WithFrames(const std::vector<float>& times)
{
    MeshAnimation animation;
    for (float t : times)
        animation.AddFrameTime(t);
    return animation;
}

struct Lookup
{
    int frame;
    float weight;
    float time;
};

Lookup LookupAt(MeshAnimation& animation, float fGlobalTime)
{
    GetGlobalTimer()->Reset(fGlobalTime);
    Lookup result = {-1, -1.0f, -1.0f};
    animation.GetCurrentFrame(&result.frame, &result.weight, &result.time);
    return result;
}

class MeshAnimationClock : public DebugTimerTest
{
};
}

TEST_F(MeshAnimationClock, FindsTheFramesAroundTheTime)
{
    struct Case
    {
        std::vector<float> frames;
        float time;
        int frame;
        float weight;
    };
    const Case cases[] = {
        {{0, 0.5f, 1, 2}, 0.25f, 0, 0.5f},
        {{0, 0.5f, 1, 2}, 0.75f, 1, 0.5f},
        {{0, 0.5f, 1, 2}, 1.5f, 2, 0.5f},
        // The guess lands too early: walk forward.
        {{0, 0.5f, 1, 2}, 1.2f, 2, 0.2f},
        // The guess lands too late: walk back.
        {{0, 1.5f, 1.8f, 2}, 0.9f, 0, 0.6f},
        // Before the first frame: frame 0 with weight 0.
        {{0.5f, 1, 2}, 0.25f, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        MeshAnimation animation = WithFrames(c.frames);
        GetGlobalTimer()->Reset(0.0f);
        animation.Start(0.0f, 2.0f, 0.0f, 1.0f, -1, false);
        ASSERT_TRUE(animation.IsActive());
        const Lookup found = LookupAt(animation, c.time);
        EXPECT_EQ(found.frame, c.frame) << c.time;
        EXPECT_NEAR(found.weight, c.weight, 1e-5f) << c.time;
        EXPECT_FLOAT_EQ(found.time, c.time);
    }
}

TEST_F(MeshAnimationClock, LoopsEndOnTheRangeEndOrRewind)
{
    for (bool bRewind : {false, true})
    {
        GetGlobalTimer()->Reset(0.0f);
        MeshAnimation animation = WithFrames({0, 0.5f, 1, 2});
        animation.Start(0.0f, 2.0f, 0.0f, 1.0f, 2, bRewind);
        EXPECT_TRUE(animation.IsActive());
        EXPECT_EQ(LookupAt(animation, 2.5f).frame, 0);
        EXPECT_TRUE(animation.IsActive());
        const Lookup last = LookupAt(animation, 4.0f);
        EXPECT_FALSE(animation.IsActive());
        // Exactly on the last frame time: the last pair at full weight.
        EXPECT_EQ(last.frame, bRewind ? 0 : 2);
        EXPECT_FLOAT_EQ(last.weight, bRewind ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(last.time, bRewind ? 0.0f : 2.0f);
        // Inactive: every output is written, the time too.
        EXPECT_EQ(LookupAt(animation, 5.0f).time, 0.0f);
    }

    // No passes at all: over at the first lookup.
    GetGlobalTimer()->Reset(0.0f);
    MeshAnimation none = WithFrames({0, 1});
    none.Start(0.0f, 1.0f, 0.0f, 1.0f, 0, false);
    LookupAt(none, 0.1f);
    EXPECT_FALSE(none.IsActive());

    // A start at 2.5 s into a 1 s range has made two passes already.
    GetGlobalTimer()->Reset(0.0f);
    MeshAnimation late = WithFrames({0, 1});
    late.Start(0.0f, 1.0f, 2.5f, 1.0f, 3, false);
    EXPECT_NEAR(LookupAt(late, 0.25f).weight, 0.75f, 1e-5f);
    EXPECT_TRUE(late.IsActive());
    LookupAt(late, 0.5f);
    EXPECT_FALSE(late.IsActive());
}

TEST_F(MeshAnimationClock, StartsThatCannotRunAreIgnored)
{
    MeshAnimation single = WithFrames({0});
    single.Start(0.0f, 1.0f, 0.0f, 1.0f, -1, false);
    EXPECT_FALSE(single.IsActive());

    MeshAnimation animation = WithFrames({0, 1});
    animation.Start(0.5f, 0.5f, 0.0f, 1.0f, -1, false);
    EXPECT_FALSE(animation.IsActive());
    // Start above end is accepted, with a negative range.
    animation.Start(1.0f, 0.0f, 0.0f, 1.0f, -1, false);
    EXPECT_TRUE(animation.IsActive());
    EXPECT_FLOAT_EQ(animation.GetRange(), -1.0f);
    animation.Stop();
    EXPECT_FALSE(animation.IsActive());
}

TEST_F(MeshAnimationClock, SpeedAndCopies)
{
    MeshAnimation animation = WithFrames({0, 1, 2, 3});
    animation.Start(1.0f, 3.0f, 0.0f, 2.0f, -1, false);
    EXPECT_FLOAT_EQ(animation.GetStart(), 1.0f);
    EXPECT_FLOAT_EQ(LookupAt(animation, 0.25f).time, 1.5f);
    MeshAnimation copy = animation;
    animation.SetSpeed(1.0f);
    EXPECT_FLOAT_EQ(LookupAt(animation, 0.75f).time, 2.0f);
    // The copy kept the timer it had, at speed 2.
    EXPECT_FLOAT_EQ(LookupAt(copy, 0.75f).time, 2.5f);
}
