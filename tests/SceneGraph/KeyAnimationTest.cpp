#include "SceneGraph/Object.h"

#include "Platform/Timer.h"
#include "SceneFormat/Scene.pb.h"

#include "SceneMessageBuilders.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// Keys at the given times (ms), key i translated to x = 10 i.
ScenePack::ObjectProperties KeyMessage(const std::vector<int>& times, unsigned endMs)
{
    ScenePack::ObjectProperties message;
    message.set_name("Fin");
    message.set_animtimeend(endMs);
    for (size_t i = 0; i < times.size(); ++i)
    {
        ScenePack::MatrixFrame* pFrame = message.add_matrixframe();
        pFrame->set_time(times[i]);
        SetMatrix(pFrame->mutable_matrix(), Translation(10.0f * static_cast<float>(i), 0, 0));
    }
    return message;
}

// The global timer is a debug timer set to exact times by each test.
class KeyAnimation : public DebugTimerTest
{
protected:
    // The object's position after a frame at global time t.
    static float XAt(Object& object, float t)
    {
        GetGlobalTimer()->Reset(t);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        object.Update(identity);
        return object.GetLocalMatrix()._41;
    }
};
}

TEST_F(KeyAnimation, KeysAreResampledOntoATickGrid)
{
    struct Case
    {
        const char* what;
        std::vector<int> times;
        unsigned end;
        float tick;
        std::vector<int> table;
        std::vector<float> keyTimes;
    };
    const Case cases[] = {
        {"30 a second", {0, 33, 66, 100}, 100, 33.333332f, {0, 1, 2, 3}, {0, 0.033f, 0.067f, 0.1f}},
        {"a missing frame", {0, 66, 99}, 99, 33.333332f, {0, 0, 1, 2}, {0, 0.067f, 0.1f}},
        {"40 ms step", {0, 40, 80}, 80, 40.0f, {0, 1, 2}, {0, 0.04f, 0.08f}},
        // Near 33 the grid step stays, but the tick length comes from the end.
        {"34 ms apart", {0, 34, 68}, 68, 34.0f, {0, 1, 2}, {0, 0.034f, 0.068f}},
        // File times count only through their differences.
        {"late start", {500, 533, 566}, 66, 33.333332f, {0, 1, 2}, {0, 0.033f, 0.067f}},
        // Times that do not increase get one tick each: no division by a
        // zero step, no table entry past the end.
        {"repeated time", {0, 0, 33}, 66, 33.333332f, {0, 1, 2}, {0, 0.033f, 0.067f}},
        {"falling times", {10, 5}, 33, 33.333332f, {0, 1}, {0, 0.033f}},
    };
    for (const Case& c : cases)
    {
        Object object(KeyMessage(c.times, c.end));
        EXPECT_FLOAT_EQ(object.GetTickDuration(), c.tick) << c.what;
        EXPECT_EQ(object.GetTickTable(), c.table) << c.what;
        ASSERT_EQ(object.GetKeyTimes().size(), c.keyTimes.size()) << c.what;
        for (size_t i = 0; i < c.keyTimes.size(); ++i)
            EXPECT_NEAR(object.GetKeyTimes()[i], c.keyTimes[i], 1e-6f) << c.what << " key " << i;
    }
}

TEST_F(KeyAnimation, PlaysTheRangeAtExactTimes)
{
    Object object(KeyMessage({0, 33, 66, 100}, 100));
    object.StartAnimation(0.0f, 0, 100, 1.0f, -1, false, false);
    EXPECT_TRUE(object.IsAnimationStarted(false));
    // Between keys the matrices blend element by element.
    const std::pair<float, float> frames[] = {
        {0.025f, 10.0f * 0.025f / 0.033f},
        {0.05f, 15.0f},
        {0.09f, 20.0f + 10.0f * (0.09f - 0.067f) / 0.033f},
        {0.125f, 10.0f * 0.025f / 0.033f}, // the second pass
    };
    for (const auto& frame : frames)
        EXPECT_NEAR(XAt(object, frame.first), frame.second, 1e-3f) << frame.first;
    EXPECT_NEAR(object.GetAnimationTime(), 25.0f, 1e-3f);
    EXPECT_NEAR(object.GetAnimationProgress(), 0.25f, 1e-4f);

    // Half speed: the timer runs on from here at half the rate.
    object.SetAnimationSpeed(0.5f);
    EXPECT_FLOAT_EQ(object.GetAnimationSpeed(), 0.5f);
    EXPECT_NEAR(XAt(object, 0.175f), 15.0f, 1e-3f);
}

TEST_F(KeyAnimation, FiniteLoopsRestOnTheRangeEndOrStart)
{
    for (bool bStopAtStart : {false, true})
    {
        GetGlobalTimer()->Reset(0.0f);
        Object object(KeyMessage({0, 33, 66, 100}, 100));
        object.StartAnimation(0.0f, 0, 100, 1.0f, 2, false, bStopAtStart);
        EXPECT_NEAR(XAt(object, 0.15f), 15.0f, 1e-3f);
        EXPECT_TRUE(object.IsAnimationStarted(false));
        EXPECT_FLOAT_EQ(XAt(object, 0.25f), bStopAtStart ? 0.0f : 30.0f);
        EXPECT_FALSE(object.IsAnimationStarted(false));
        EXPECT_EQ(object.GetAnimationTime(), 0.0f);
        // Stopped: the pose stays.
        EXPECT_FLOAT_EQ(XAt(object, 0.3f), bStopAtStart ? 0.0f : 30.0f);
    }
}

TEST_F(KeyAnimation, RangesAndTheEndTime)
{
    // From 66 to 33: the range runs on past the last key for 0.1 - 0.033 s,
    // and times at or past the end time show the last key.
    Object backwards(KeyMessage({0, 33, 66, 100}, 100));
    backwards.StartAnimation(0.0f, 66, 33, 1.0f, -1, false, false);
    EXPECT_NEAR(backwards.GetAnimationRangeLength(), 0.067f, 1e-6f);
    EXPECT_NEAR(XAt(backwards, 0.02f), 20.0f + 10.0f * (0.086f - 0.067f) / 0.033f, 1e-3f);
    EXPECT_FLOAT_EQ(XAt(backwards, 0.04f), 30.0f);

    // An end time far beyond the keys: the tick index stops at the table's end.
    GetGlobalTimer()->Reset(0.0f);
    Object longEnd(KeyMessage({0, 33, 66}, 1000));
    longEnd.StartAnimation(0.0f, 0, 1000, 1.0f, -1, false, false);
    EXPECT_FLOAT_EQ(XAt(longEnd, 0.5f), 20.0f);

    // One key, or an empty range: nothing starts.
    Object still(KeyMessage({0}, 0));
    still.StartAnimation(0.0f, 0, 100, 1.0f, -1, false, false);
    EXPECT_FALSE(still.IsAnimationStarted(false));
    Object empty(KeyMessage({0, 33}, 33));
    empty.StartAnimation(0.0f, 33, 33, 1.0f, -1, false, false);
    EXPECT_FALSE(empty.IsAnimationStarted(false));
    EXPECT_FLOAT_EQ(XAt(empty, 0.7f), 0.0f);
}

TEST_F(KeyAnimation, BlendsInFromThePoseItHad)
{
    Object object(KeyMessage({0, 33, 66, 100}, 100));
    object.SetLocalMatrix(Translation(100, 0, 0));
    object.StartAnimationWithBlend(0.0f, 0, 100, 1.0f, 0.5f, -1, false, false);
    // Half way through the blend: half way from the old pose to key 1.
    EXPECT_NEAR(XAt(object, 0.25f), 55.0f, 1e-3f);
    // After the blend the range plays from its start.
    EXPECT_NEAR(XAt(object, 0.55f), 15.0f, 1e-3f);

    // Below 0.005 s it is a plain start.
    GetGlobalTimer()->Reset(0.0f);
    Object plain(KeyMessage({0, 33, 66, 100}, 100));
    plain.SetLocalMatrix(Translation(100, 0, 0));
    plain.StartAnimationWithBlend(0.0f, 0, 100, 1.0f, 0.004f, -1, false, false);
    EXPECT_NEAR(XAt(plain, 0.05f), 15.0f, 1e-3f);
}

TEST_F(KeyAnimation, EventsFireWhenTheTimeCrossesThem)
{
    Object object(KeyMessage({0, 33, 66, 100}, 100));
    std::vector<std::pair<int, float>> fired;
    auto record = [&](int nValue, Object* pObject, float fTime) {
        EXPECT_EQ(pObject, &object);
        fired.emplace_back(nValue, fTime);
    };
    object.AddAnimationEvent(0.0f, record, 7);
    object.AddAnimationEvent(0.05f, record, 5);
    object.AddAnimationEvent(0.2f, record, 9); // outside the range: never
    object.StartAnimation(0.0f, 0, 100, 1.0f, -1, false, false);
    for (float t : {0.02f, 0.04f, 0.06f, 0.08f, 0.11f})
        XAt(object, t);
    // The range start fires once, when the time wraps past it.
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, 5);
    EXPECT_NEAR(fired[0].second, 0.06f, 1e-5f);
    EXPECT_EQ(fired[1].first, 7);
    EXPECT_NEAR(fired[1].second, 0.01f, 1e-5f);

    object.ClearAnimationEvents();
    object.AddAnimationEvent(0.03f, Object::AnimationCallback(), 1);
    EXPECT_THROW(XAt(object, 0.14f), std::bad_function_call);
}

namespace
{
// What the key callbacks, plain functions, were called for.
std::vector<int> g_KeyCalls;
}

TEST_F(KeyAnimation, KeyCallbacksRunOnEveryEvaluationInTheirKeysSpan)
{
    g_KeyCalls.clear();
    Object object(KeyMessage({0, 33, 66, 100}, 100));
    object.AddKeyCallback(1, [] { g_KeyCalls.push_back(1); });
    object.AddKeyCallback(3, [] { g_KeyCalls.push_back(3); });
    object.AddKeyCallback(1, [] { g_KeyCalls.push_back(10); });
    object.AddKeyCallback(2, nullptr); // nothing to call: not kept
    ASSERT_EQ(object.GetKeyCallbacks().size(), 3u);
    object.StartAnimation(0.0f, 0, 100, 1.0f, 1, false, false);
    // Ticks of 33.3 ms: 0.04 and 0.05 s lie in key 1's span, 0.07 in key 2's.
    for (float t : {0.01f, 0.04f, 0.05f, 0.07f})
        XAt(object, t);
    EXPECT_EQ(g_KeyCalls, (std::vector<int>{1, 10, 1, 10}));
    // The single pass ends on the range end, the end time: the last key's
    // pose, and no callback.
    EXPECT_FLOAT_EQ(XAt(object, 0.15f), 30.0f);
    EXPECT_EQ(g_KeyCalls.size(), 4u);

    // Copies keep them.
    Object copy(object, "Fin02");
    EXPECT_EQ(copy.GetKeyCallbacks().size(), 3u);
}

TEST_F(KeyAnimation, ChildrenFollowTheirParentsStarts)
{
    Object parent(KeyMessage({0, 33}, 33));
    Object follower(KeyMessage({0, 33}, 33));
    Object loner(KeyMessage({0, 33}, 33));
    Object grandchild(KeyMessage({0, 33}, 33));
    parent.AttachChild(&follower);
    parent.AttachChild(&loner);
    follower.AttachChild(&grandchild);
    loner.SetStartAnimationFromParent(false, false);
    follower.SetStatic(true);

    parent.StartAnimation(0.0f, 0, 33, 1.0f, -1, true, false);
    EXPECT_TRUE(follower.IsAnimationStarted(false));
    EXPECT_TRUE(grandchild.IsAnimationStarted(false));
    EXPECT_FALSE(loner.IsAnimationStarted(false));
    EXPECT_FALSE(follower.IsStatic());

    parent.SetAnimationSpeed(2.0f);
    EXPECT_FLOAT_EQ(loner.GetAnimationSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(grandchild.GetAnimationSpeed(), 2.0f);

    parent.StopAnimation(false, false);
    EXPECT_FALSE(parent.IsAnimationStarted(false));
    EXPECT_TRUE(parent.IsAnimationStarted(true));
    parent.StopAnimation(true, true);
    EXPECT_FALSE(parent.IsAnimationStarted(true));
}

TEST_F(KeyAnimation, StopCanResetToTheFirstKey)
{
    Object object(KeyMessage({0, 33, 66, 100}, 100));
    object.StartAnimation(0.0f, 0, 100, 1.0f, -1, false, false);
    EXPECT_NEAR(XAt(object, 0.05f), 15.0f, 1e-3f);
    object.StopAnimation(false, false);
    EXPECT_NEAR(XAt(object, 0.07f), 15.0f, 1e-3f);
    object.StopAnimation(false, true);
    EXPECT_FLOAT_EQ(object.GetLocalMatrix()._41, 0.0f);
}

TEST_F(KeyAnimation, KeyEditingReversingAndSharing)
{
    Object object("Pivot");
    EXPECT_FLOAT_EQ(object.GetFirstMatrixFrame().matrix._41, 0.0f);
    EXPECT_FALSE(object.HasMatrixAnimation());
    for (unsigned ms : {0u, 1000u, 3000u})
        object.AddMatrixKey(ms, Translation(static_cast<float>(ms), 0, 0));
    EXPECT_EQ(object.GetMatrixKeyCount(), 3);
    EXPECT_TRUE(object.HasMatrixAnimation());

    Object copy(object, "Pivot02");
    object.SetAnimationReversed(true);
    EXPECT_TRUE(object.IsAnimationReversed());
    const std::vector<float> reversedTimes = {0.0f, 2.0f, 3.0f};
    for (size_t i = 0; i < reversedTimes.size(); ++i)
        EXPECT_NEAR(object.GetKeyTimes()[i], reversedTimes[i], 1e-6f) << i;
    EXPECT_FLOAT_EQ(object.GetKeyMatrices()[0]._41, 3000.0f);
    EXPECT_FLOAT_EQ(object.GetFirstMatrixFrame().matrix._41, 3000.0f);
    // The copy shares the keys until it makes them its own.
    EXPECT_FLOAT_EQ(copy.GetKeyMatrices()[0]._41, 3000.0f);
    copy.MakeAnimationDataUnique();
    object.SetAnimationReversed(false);
    EXPECT_FLOAT_EQ(object.GetKeyMatrices()[0]._41, 0.0f);
    EXPECT_FLOAT_EQ(copy.GetKeyMatrices()[0]._41, 3000.0f);

    object.ClearMatrixKeys();
    EXPECT_EQ(object.GetMatrixKeyCount(), 0);
    EXPECT_FALSE(object.IsAnimationReversed());
}
