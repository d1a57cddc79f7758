/*
 * Checks CUnit's animation sets, speed-dependent animations, collision animation and Lua
 * coroutines. UnitAnimationTest gives a unit a root dummy of 31 matrix keys cut into A, B and C.
 * Its Frame helper steps the global debug timer by dt, then updates the body, then the set, and
 * PlayFrames notes each new start the AnimationController shows. UnitCoroutineTest builds a Lua
 * state with CUnit registered, a script object Diver, and AI functions in the Unit class table. It
 * drives the coroutines made from them through ResumeCoroutines.
 */
#include "Scripting/Unit.h"

#include "Platform/Timer.h"
#include "SceneGraph/AnimationController.h"
#include "SceneGraph/Object.h"
#include "Scripting/SceneLuaState.h"
#include "TestSupport/DebugTimer.h"
#include "TestSupport/LogCapture.h"

#include "UnitGlobal.h"
#include "LuaEval.h"
#include "SceneMessageBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A unit whose root dummy has a second of keys, cut into three animations
// of a third of a second: A, B and C.
class UnitAnimationTest : public DebugTimerTest
{
protected:
    void SetUp() override
    {
        DebugTimerTest::SetUp();
        // Keys 0 to 30 make up the second, so each of the three ranges of ten keys below is a
        // third of a second.
        m_pBody = std::make_unique<Object>(MatrixKeys("Body", 31));
        m_pUnit = std::make_unique<CUnit>();
        m_pUnit->SetName("Diver");
        m_pUnit->SetRootDummy(m_pBody.get());
        m_pUnit->AddMatrixAnimation("A", 0, 10);
        m_pUnit->AddMatrixAnimation("B", 10, 20);
        m_pUnit->AddMatrixAnimation("C", 20, 30);
    }
    void TearDown() override
    {
        m_pUnit.reset();
        DebugTimerTest::TearDown();
    }

    void UseSet(const std::vector<const char*>& names, bool bLoop)
    {
        for (const char* name : names)
            m_pUnit->AddAnimationToSet(name);
        m_pUnit->SetAnimationSetLoop(bLoop);
        m_pUnit->SetUseAnimationSet(true);
    }

    // One frame of dt seconds: the body plays on, then the set steps.
    void Frame(float dt)
    {
        // SetSpeed(dt) followed by Update moves the clock on by one frame of dt, which keeps the
        // start times below predictable.
        GetGlobalTimer()->SetSpeed(dt);
        GetGlobalTimer()->Update();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        m_pBody->Update(identity);
        m_pUnit->UpdateAnimationSet();
    }

    struct Start
    {
        std::string name;
        float time;
    };
    // The set animations started over the frames, with the controller's
    // start times (its clock minus the start offset).
    std::vector<Start> PlayFrames(int count, float dt)
    {
        std::vector<Start> starts;
        float lastStart = -1.0f;
        for (int i = 0; i < count; ++i)
        {
            Frame(dt);
            const AnimationController* pController = m_pUnit->GetAnimationController();
            // A changed start time marks a new start even when the same name starts again. The
            // initial -1 matches no real start.
            if (pController->GetCurrentAnimation() && pController->GetStartTime() != lastStart)
            {
                lastStart = pController->GetStartTime();
                starts.push_back({pController->GetCurrentAnimation()->name, lastStart});
            }
        }
        return starts;
    }

    std::unique_ptr<Object> m_pBody;
    std::unique_ptr<CUnit> m_pUnit;
};
} // namespace

TEST_F(UnitAnimationTest, LoopingSetCarriesTheTimeLeftOverIntoTheNext)
{
    UseSet({"A", "B", "C"}, true);
    const float dt = 0.12f;
    // 16 frames of 0.12 s cover 1.92 s. With starts about 1/3 - 0.12 = 0.213 s apart, that is room
    // for the seven starts asserted.
    const std::vector<Start> starts = PlayFrames(16, dt);
    std::vector<std::string> names;
    for (const Start& start : starts)
        names.push_back(start.name);
    ASSERT_GE(names.size(), 7u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], std::string(1, "ABC"[i % 3])) << i;
    EXPECT_NEAR(starts[0].time, dt, 1e-5f);
    // Each starts as far in as the frame that ended the one before reached
    // past its end: at that frame's time minus (dt - time left), so one
    // frame before the end of the one before.
    for (size_t i = 1; i < starts.size(); ++i)
    {
        const float length = m_pUnit->GetAnimationLength(starts[i - 1].name);
        // With dt 0.12, each gap is 0.3333 - 0.12, about 0.2133 s.
        EXPECT_NEAR(starts[i].time - starts[i - 1].time, length - dt, 1e-4f) << i;
    }
    // Looping keeps every entry, whereas the queued set in the next test empties.
    EXPECT_EQ(m_pUnit->GetNumAnimationsInSet(), 3);
}

TEST_F(UnitAnimationTest, QueuedSetPlaysEachOnceAndKeepsTheLastSpeed)
{
    UseSet({"A", "B", "C"}, false);
    m_pUnit->SetSetAnimationParameters("C", 5.0f, 5.0f);
    // 14 frames of 0.12 s are 1.68 s, well past A, B and C played once each.
    const std::vector<Start> starts = PlayFrames(14, 0.12f);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].name + starts[1].name + starts[2].name, "ABC");
    EXPECT_EQ(m_pUnit->GetNumAnimationsInSet(), 0);
    EXPECT_EQ(m_pUnit->GetCurrentSetAnimationName(), "");
    // The end speed of C stays with the unit once the set has run out.
    EXPECT_FLOAT_EQ(m_pUnit->GetSpeed(), 5.0f);
}

TEST_F(UnitAnimationTest, SetAnimationSpeedFollowsItsProgress)
{
    UseSet({"A", "B"}, false);
    m_pUnit->SetSetAnimationParameters("A", 2.0f, 6.0f);
    // Half of A three frames after its start.
    const float dt = m_pUnit->GetAnimationLength("A") / 6.0f;
    Frame(dt);
    EXPECT_FLOAT_EQ(m_pUnit->GetSpeed(), 2.0f);
    for (int i = 0; i < 3; ++i)
        Frame(dt);
    // Halfway through A, the speed runs from 2 to 6: 2 + (6 - 2) * 0.5 = 4.
    EXPECT_NEAR(m_pUnit->GetSpeed(), 4.0f, 1e-3f);
    // B has no parameters: {0, 0} while it plays.
    for (int i = 0; i < 3 && m_pUnit->GetCurrentSetAnimationName() != "B"; ++i)
        Frame(dt);
    ASSERT_EQ(m_pUnit->GetCurrentSetAnimationName(), "B");
    Frame(dt);
    EXPECT_EQ(m_pUnit->GetSpeed(), 0.0f);
    EXPECT_EQ(m_pUnit->GetSetAnimationParameters("B").fEnd, 0.0f);
}

TEST_F(UnitAnimationTest, SetEntriesAreCheckedAndCounted)
{
    LogCapture log;
    // Naming A twice keeps both entries. Zz was never added to the controller, so it is refused
    // with two logged lines and not counted.
    UseSet({"A", "A", "Zz", "B"}, false);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Error at CUnit::AddAnimationToSet failed to add animation Zz to set,",
                                        " animation with given name was not added to controller"}));
    EXPECT_EQ(m_pUnit->GetNumAnimationsInSet(), 3);
    EXPECT_EQ(m_pUnit->CountCurrentSetAnimation("A"), 2);
    // CountCurrentSetAnimation gives 2 for A, which is held twice, and 0 for B, although B is
    // held.
    EXPECT_EQ(m_pUnit->CountCurrentSetAnimation("B"), 0);
    m_pUnit->ClearAnimationSet();
    EXPECT_EQ(m_pUnit->GetNumAnimationsInSet(), 0);
    EXPECT_EQ(m_pUnit->GetCurrentSetAnimationName(), "");
}

TEST_F(UnitAnimationTest, SpeedDependentAnimationsFollowTheUnitsSpeedAndScale)
{
    const struct
    {
        const char* name;
        float referenceSpeed;
        const char* message;
    } refused[] = {
        {"A", 0.0f, "Failed to add speed dependent animation, unit speed must be > 0.\n"},
        {"A", -1.0f, "Failed to add speed dependent animation, unit speed must be > 0.\n"},
        {"Zz", 1.0f, "Failed to add speed dependent animation, no animation with name Zz at unit Diver.\n"},
    };
    for (const auto& c : refused)
    {
        LogCapture log;
        m_pUnit->AddSpeedDependentAnimation(c.name, c.referenceSpeed);
        EXPECT_TRUE(log.Contains(c.message)) << c.name << " " << c.referenceSpeed;
    }
    EXPECT_TRUE(m_pUnit->GetSpeedDependentAnimations().empty());

    m_pUnit->AddSpeedDependentAnimation("A", 10.0f);
    m_pUnit->AddSpeedDependentAnimation("A", 5.0f);
    m_pUnit->AddSpeedDependentAnimation("B", 1e-6f);
    // A second entry for A replaces the first, and a reference speed as small as 1e-6 is raised to
    // 0.001.
    ASSERT_EQ(m_pUnit->GetSpeedDependentAnimations().size(), 2u);
    EXPECT_EQ(m_pUnit->GetSpeedDependentAnimations()[0].fReferenceSpeed, 5.0f);
    EXPECT_EQ(m_pUnit->GetSpeedDependentAnimations()[1].fReferenceSpeed, 0.001f);

    m_pUnit->SetSpeed(20.0f);
    m_pUnit->SetScale(2.0f);
    m_pUnit->UpdateSpeedDependentAnimations();
    // The speed is the unit's speed over the reference speed times the scale: 20 / (5 * 2) = 2.
    EXPECT_FLOAT_EQ(m_pUnit->GetAnimationSpeed("A"), 2.0f);
    m_pUnit->SetScale(0.0f);
    m_pUnit->UpdateSpeedDependentAnimations();
    // A scale of 0 counts as 1 here, giving 20 / 5 = 4. An unknown name gives speed 0.
    EXPECT_FLOAT_EQ(m_pUnit->GetAnimationSpeed("A"), 4.0f);
    EXPECT_EQ(m_pUnit->GetAnimationSpeed("Zz"), 0.0f);
}

TEST_F(UnitAnimationTest, InterruptedAnimationIsGivenBackOnlyWhileTheCollisionAnimationIsOn)
{
    AnimationController* pController = m_pUnit->GetAnimationController();
    {
        LogCapture log;
        EXPECT_FALSE(m_pUnit->StartUnblockedAnimation("Zz", -1, false, false));
        EXPECT_TRUE(log.Contains("\tFailed to start animation \"Zz\" for unit \"Diver\"\n"));
    }
    ASSERT_TRUE(m_pUnit->StartUnblockedAnimation("B", -1, false, false));
    // StartUnblockedAnimation makes B the animation to give back. Starting A straight on the
    // controller does not replace it.
    m_pUnit->SetCollisionAnimation("C", -1, 0.0f, false, false);
    const struct
    {
        const char* label;
        void (*prepare)(CUnit&);
        const char* expected;
    } cases[] = {
        {"enabled", [](CUnit&) {}, "B"},
        {"disabled", [](CUnit& unit) { unit.EnableCollisionAnimation(false); }, "A"},
        {"set in use", [](CUnit& unit) { unit.SetUseAnimationSet(true); }, "A"},
    };
    for (const auto& c : cases)
    {
        // Each case starts with the collision animation on and the set off, then changes at most
        // one of them.
        m_pUnit->EnableCollisionAnimation(true);
        m_pUnit->SetUseAnimationSet(false);
        c.prepare(*m_pUnit);
        ASSERT_TRUE(pController->Start(0.0f, "A", -1, false, false));
        // With the resume flag raised, UpdateCollisionAnimation puts B back only while the
        // collision animation is enabled and the set is unused. Otherwise A plays on.
        m_pUnit->SetResumeAnimation(true);
        m_pUnit->UpdateCollisionAnimation();
        EXPECT_EQ(pController->GetCurrentAnimation()->name, c.expected) << c.label;
    }
}

namespace
{
// A unit held by the script object "Diver", with AI functions in the
// class table.
class UnitCoroutineTest : public DebugTimerTest
{
protected:
    void SetUp() override
    {
        DebugTimerTest::SetUp();
        L = InitLuaState();
        ASSERT_NE(L, nullptr);
        LuaClass<CUnit>::Register(L);
        // Count loops forever, bumping steps and keeping self in seen. Twice yields twice and then
        // ends. Fail raises at once.
        ASSERT_TRUE(LuaRunScript(L,
                                 "Diver = Unit()\n"
                                 "function Unit.Count(self) while true do steps = (steps or 0) + 1; seen = self;"
                                 " coroutine.yield() end end\n"
                                 "function Unit.Twice(self) coroutine.yield(); coroutine.yield() end\n"
                                 "function Unit.Fail(self) error('fin caught') end\n",
                                 "test"));
        // UnitGlobal gives the CUnit behind the script object Diver. Its name is what the
        // coroutine names are built from.
        m_pUnit = UnitGlobal(L, "Diver");
        ASSERT_NE(m_pUnit, nullptr);
        m_pUnit->SetName("Diver");
    }
    void TearDown() override
    {
        lua_close(L);
        DebugTimerTest::TearDown();
    }

    void Resume(int times)
    {
        for (int i = 0; i < times; ++i)
            m_pUnit->ResumeCoroutines(L);
    }

    static int CountLines(const LogCapture& log, const std::string& line)
    {
        const std::vector<std::string> lines = log.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    lua_State* L = nullptr;
    CUnit* m_pUnit = nullptr;
};
} // namespace

TEST_F(UnitCoroutineTest, CoroutinesAreNamedAfterTheUnitAndResumedWithIt)
{
    m_pUnit->CreateCoroutine(L, "Count");
    // CreateCoroutine and AddCoroutine both add an entry. The first entry is named after the unit,
    // later ones get 2 and 3 appended, and each is kept as a Lua global of type thread.
    m_pUnit->AddCoroutine(L, "Count");
    m_pUnit->AddCoroutine(L, "Twice");
    ASSERT_EQ(m_pUnit->GetCoroutines().size(), 3u);
    EXPECT_EQ(m_pUnit->GetCoroutines()[0].name, "Diver_coroutine");
    EXPECT_EQ(m_pUnit->GetCoroutines()[1].name, "Diver_coroutine2");
    EXPECT_EQ(m_pUnit->GetCoroutines()[2].name, "Diver_coroutine3");
    EXPECT_EQ(LuaEval(L, "return type(Diver_coroutine) .. type(Diver_coroutine2) .. type(Diver_coroutine3)"),
              "threadthreadthread");

    LogCapture log;
    Resume(3);
    // Three resumes of two Count coroutines make 3 * 2 = 6 steps, and self is the Diver object.
    // Twice ends on its third resume without error.
    EXPECT_EQ(LuaEval(L, "return steps"), "6");
    EXPECT_EQ(LuaEval(L, "return seen == Diver"), "true");
    EXPECT_EQ(log.Text(), "");
    // A finished coroutine fails at every later resume.
    Resume(2);
    // Only Diver_coroutine3 is dead. Each resume logs its two lines while the Count coroutines run
    // on.
    EXPECT_EQ(CountLines(log, "Error while updating units (coroutine Diver_coroutine3)."), 2);
    EXPECT_EQ(CountLines(log, "LUA: cannot resume dead coroutine"), 2);
}

TEST_F(UnitCoroutineTest, ErrorsAreLoggedAndNeverRaised)
{
    const struct
    {
        const char* script;
        const char* function;
        const char* createLine;
        bool bResumeFails;
    } cases[] = {
        {"", "Fail", nullptr, true},
        {"", "Nowhere", "Error in CUnit::CreateCoroutine (unit: Diver, coroutine: Nowhere).", false},
        // The unit's global is not indexable: the lookup fails inside the
        // protected call.
        {"Kept = Diver; Diver = 5", "Count", "Error in CUnit::CreateCoroutine (unit: Diver, coroutine: Count).", false},
    };
    for (const auto& c : cases)
    {
        // A fresh Lua state and unit for each case.
        lua_close(L);
        SetUp();
        ASSERT_TRUE(LuaRunScript(L, c.script, "case"));
        LogCapture log;
        m_pUnit->CreateCoroutine(L, c.function);
        Resume(3);
        // Whether creation or resume fails, the Lua stack is left empty.
        EXPECT_EQ(lua_gettop(L), 0) << c.function;
        // One that was never made is logged once, not at every resume.
        EXPECT_EQ(c.createLine ? 1 : 0, CountLines(log, c.createLine ? c.createLine : "-")) << log.Text();
        EXPECT_EQ(c.bResumeFails ? 3 : 0, CountLines(log, "Error while updating units (coroutine Diver_coroutine)."))
            << log.Text();
        // An entry is kept even when its coroutine could not be made.
        EXPECT_EQ(m_pUnit->GetCoroutines().size(), 1u);
    }
}
