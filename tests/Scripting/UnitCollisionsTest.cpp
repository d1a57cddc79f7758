/*
 * Checks how CUnit units meet one another on the UnitField fixture: when two collide, when one may
 * push another and where the pushed one goes, and what lies in a unit's field of view. It also
 * covers when a unit counts as head-on, how resolving around a partner runs, and the collision
 * animation while a unit is held up. Further tests check what removing a unit clears from the
 * units near it, and how escape paths behave. Units come from AddUnit and are driven by RunFor,
 * given a span of seconds and the step to repeat each frame.
 */
#include "Scripting/Unit.h"

#include "Scripting/UnitManager.h"

#include "UnitField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using UnitCollisionsTest = UnitField;

// Degrees to radians, pi / 180.
constexpr float kDegrees = 0.017453292f;

D3DXVECTOR3 AtAngle(const D3DXVECTOR3& from, float degrees, float distance)
{
    // The angle is counted anticlockwise from +x and z is kept: AtAngle((50, 50, 0), 46, 7) is
    // about (54.86, 55.04, 0).
    return from + distance * D3DXVECTOR3(cosf(degrees * kDegrees), sinf(degrees * kDegrees), 0.0f);
}

bool IsFinite(const D3DXVECTOR3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

TEST_F(UnitCollisionsTest, UnitsCollideOnlyCloserThanTheirSummedRadii)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(50, 50, 0));
    CUnit* pOther = AddUnit(D3DXVECTOR3(60, 50, 0));
    ASSERT_TRUE(pUnit && pOther);
    const struct
    {
        float radius, otherRadius, distance;
        bool bCollides;
    } cases[] = {
        {1, 1, 2, false},     {1, 1, 1.999f, true}, {2, 1, 3, false},
        {2, 1, 2.999f, true}, {1, 1, 0, true},      {1, 1, 3.9f, false},
    };
    // Contact needs a distance strictly below the summed radii. Radii 1 and 1 collide at 1.999 but
    // not at 2, and two units on one spot collide.
    for (const auto& c : cases)
    {
        pUnit->SetRadius(c.radius);
        pOther->SetRadius(c.otherRadius);
        pOther->ForceSetPosition(D3DXVECTOR3(50 + c.distance, 50, 0));
        EXPECT_EQ(pUnit->DetectCollisions(), c.bCollides) << c.radius << " + " << c.otherRadius << " at " << c.distance;
        // WasCollisionDetected reports the result of the last DetectCollisions.
        EXPECT_EQ(pUnit->WasCollisionDetected(), c.bCollides);
    }
}

TEST_F(UnitCollisionsTest, APushThatFindsThePlaceTakenStartsResolving)
{
    for (const bool bPlaceTaken : {false, true})
    {
        SCOPED_TRACE(bPlaceTaken ? "place taken" : "place free");
        // A new manager and unit count on each pass, so the two runs share no units.
        m_pManager = std::make_unique<UnitManager>();
        m_pManager->SetScene(m_pScene.get());
        m_pManager->SetSurface(&m_Surface);
        m_nUnits = 0;
        // The walker comes last, so its priority value lets it push.
        CUnit* pStanding = AddUnit(D3DXVECTOR3(43, 50.5f, 0));
        // The blocker sits where a free push sends the standing unit, above the walker's line at y
        // 50.
        CUnit* pBlocker = bPlaceTaken ? AddUnit(D3DXVECTOR3(43.5f, 51.7f, 0)) : nullptr;
        CUnit* pWalker = AddUnit(D3DXVECTOR3(38, 50, 0));
        ASSERT_TRUE(pStanding && pWalker && (pBlocker || !bPlaceTaken));
        pWalker->SetPushLowerPriorityFromPath(true);
        const D3DXVECTOR3 destination(60, 50, 0);
        D3DXVECTOR3 walkerBefore;
        for (int frame = 0; frame < 200 && pStanding->GetPosition() == D3DXVECTOR3(43, 50.5f, 0) &&
                            pWalker->GetStateName() == "Moving";
             ++frame)
        {
            // Kept to show that the walker still moved in the frame of the push.
            walkerBefore = pWalker->GetPosition();
            RunFor(kFrame, [&] { pWalker->MoveToPoint(destination); });
        }
        if (bPlaceTaken)
        {
            EXPECT_EQ(pWalker->GetStateName(), "Resolve");
            EXPECT_EQ(pWalker->GetResolvePartner(), pStanding);
            EXPECT_EQ(pStanding->GetPosition(), D3DXVECTOR3(43, 50.5f, 0));
            // Its step into the other unit taken back: it goes around from
            // where it stood.
            const D3DXVECTOR3 apart = pStanding->GetPosition() - pWalker->GetPosition();
            EXPECT_GE(hypotf(apart.x, apart.y), 2.0f);
        }
        else
        {
            EXPECT_EQ(pWalker->GetStateName(), "Moving");
            EXPECT_NE(pStanding->GetPosition(), D3DXVECTOR3(43, 50.5f, 0));
            // Beside the walker's line, just clear of it, on its own side.
            const D3DXVECTOR3 apart = pStanding->GetPosition() - pWalker->GetPosition();
            // Pushed to 2.02 from the walker, the same distance as in the same-spot push below.
            EXPECT_NEAR(hypotf(apart.x, apart.y), 2.02f, 1e-3f);
            // It stood 0.5 above the walker's line at y 50, and it stays on that side.
            EXPECT_GT(pStanding->GetPosition().y, 50.5f);
            EXPECT_FALSE(pStanding->HasTarget());
            EXPECT_NE(pWalker->GetPosition(), walkerBefore);
        }
    }
}

TEST_F(UnitCollisionsTest, PushingAUnitOnTheSameSpotSendsItToTheRight)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(50, 50, 0));
    CUnit* pPusher = AddUnit(D3DXVECTOR3(50, 50, 0));
    ASSERT_TRUE(pUnit && pPusher);
    // Facing +x, the right is -y, so the pushed unit goes from (50, 50) to (50, 47.98).
    pPusher->TurnToPositionAtOnce(D3DXVECTOR3(60, 50, 0));
    pPusher->SetPushLowerPriorityFromPath(true);
    ASSERT_TRUE(pPusher->TryPushUnit(*pUnit));
    // Two units on one spot give no direction between them, yet the result holds no NaN or
    // infinity.
    EXPECT_TRUE(IsFinite(pUnit->GetPosition()));
    EXPECT_NEAR(pUnit->GetPosition().x, 50.0f, 1e-4f);
    EXPECT_NEAR(pUnit->GetPosition().y, 50.0f - 2.02f, 1e-4f);
}

TEST_F(UnitCollisionsTest, TheFieldOfViewIncludesItsEdge)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(50, 50, 0));
    CUnit* pOther = AddUnit(D3DXVECTOR3(60, 50, 0));
    ASSERT_TRUE(pUnit && pOther);
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(60, 50, 0));
    const struct
    {
        const char* name;
        D3DXVECTOR3 other;
        bool bInView;
    } cases[] = {
        {"ahead", D3DXVECTOR3(57.3f, 50, 0), true},
        {"45 left", D3DXVECTOR3(55, 55, 0), true},
        {"45 right", D3DXVECTOR3(55, 45, 0), true},
        {"46 left", AtAngle(D3DXVECTOR3(50, 50, 0), 46, 7), false},
        {"46 right", AtAngle(D3DXVECTOR3(50, 50, 0), -46, 7), false},
        {"behind", D3DXVECTOR3(40, 50, 0), false},
    };
    // Facing +x, the view reaches 45 degrees to each side, the edge included. 46 degrees and
    // behind are out, and a unit never sees itself or null.
    for (const auto& c : cases)
    {
        pOther->ForceSetPosition(c.other);
        EXPECT_EQ(pUnit->IsInFOV(pOther), c.bInView) << c.name;
    }
    EXPECT_FALSE(pUnit->IsInFOV(pUnit));
    EXPECT_FALSE(pUnit->IsInFOV(nullptr));
}

TEST_F(UnitCollisionsTest, HeadOnNeedsBothUnitsAvoidingAndOpposedHeadings)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(50, 50, 0));
    CUnit* pOther = AddUnit(D3DXVECTOR3(58, 50, 0));
    ASSERT_TRUE(pUnit && pOther);
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(60, 50, 0));
    const struct
    {
        bool bAvoids, bOtherAvoids;
        float otherOffDegrees;
        D3DXVECTOR3 otherPosition;
        bool bHeadOn;
    } cases[] = {
        {true, true, 0, D3DXVECTOR3(58, 50, 0), true},
        {true, true, 19, D3DXVECTOR3(58, 50, 0), true},
        {true, true, 21, D3DXVECTOR3(58, 50, 0), false},
        {true, false, 0, D3DXVECTOR3(58, 50, 0), false},
        {false, true, 0, D3DXVECTOR3(58, 50, 0), false},
        // Ahead but more than 10 degrees off the line, or too far.
        {true, true, 0, AtAngle(D3DXVECTOR3(50, 50, 0), 11, 8), false},
        {true, true, 0, D3DXVECTOR3(60.5f, 50, 0), false},
    };
    // Head-on needs both units avoiding and the other's heading within about 20 degrees of
    // straight back: 19 passes, 21 fails. The other must also lie within 10 degrees of the line
    // ahead and close enough, so 8 away passes and 10.5 fails.
    for (const auto& c : cases)
    {
        pUnit->SetAvoidCollisions(c.bAvoids);
        pOther->SetAvoidCollisions(c.bOtherAvoids);
        pOther->ForceSetPosition(c.otherPosition);
        // The other faces 180 + off degrees from its place, so with off 0 it faces straight back
        // at the unit.
        pOther->TurnToPositionAtOnce(AtAngle(c.otherPosition, 180 + c.otherOffDegrees, 10));
        EXPECT_EQ(pUnit->FindHeadOnUnit(), c.bHeadOn ? pOther : nullptr)
            << c.bAvoids << c.bOtherAvoids << " off " << c.otherOffDegrees;
    }
}

TEST_F(UnitCollisionsTest, AUnitWithoutSpeedGoesOnResolvingUntilItMovesRoundItsArc)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(50, 50, 0));
    CUnit* pOther = AddUnit(D3DXVECTOR3(51.5f, 50, 0));
    ASSERT_TRUE(pUnit && pOther);
    const D3DXVECTOR3 destination(70, 50, 0);
    ASSERT_TRUE(pUnit->SetTarget(destination));
    pUnit->SetSpeed(0.0f);
    ASSERT_TRUE(pUnit->DetectCollisions());
    pUnit->StartResolve(0.0f);
    ASSERT_EQ(pUnit->GetStateName(), "Resolve");
    // The partner leaves, yet resolving goes on while the unit cannot move.
    pOther->ForceSetPosition(D3DXVECTOR3(90, 90, 0));
    // On the start of its arc, a little wider than where it stood.
    RunFor(kFrame, [&] { pUnit->FollowPathTo(destination); });
    const D3DXVECTOR3 start = pUnit->GetPosition();
    RunFor(10.0f, [&] { pUnit->FollowPathTo(destination); });
    EXPECT_EQ(pUnit->GetStateName(), "Resolve");
    EXPECT_EQ(pUnit->GetPosition(), start);
    // Under way again it goes round to the end of its arc and on from
    // there.
    pUnit->SetSpeed(10.0f);
    int frames = 0;
    // Up to 100 frames at speed 10 to finish the arc.
    for (; frames < 100 && pUnit->GetStateName() == "Resolve"; ++frames)
        RunFor(kFrame, [&] { pUnit->FollowPathTo(destination); });
    EXPECT_EQ(pUnit->GetStateName(), "Moving");
    EXPECT_TRUE(IsFinite(pUnit->GetPosition()));
    const D3DXVECTOR3 moved = pUnit->GetPosition() - start;
    EXPECT_GT(D3DXVec3Length(&moved), 0.1f);
    // Four seconds at speed 10 are enough to reach (70, 50), and arrival puts x at exactly 70.
    RunFor(4.0f, [&] { pUnit->FollowPathTo(destination); });
    EXPECT_TRUE(pUnit->HasArrived());
    EXPECT_EQ(pUnit->GetPosition().x, destination.x);
}

TEST_F(UnitCollisionsTest, AUnitHeldUpPlaysItsCollisionAnimationUntilItGetsFree)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(50, 50, 0));
    // On the very spot: there is no arc around it.
    CUnit* pOther = AddUnit(D3DXVECTOR3(50, 50, 0));
    ASSERT_TRUE(pUnit && pOther);
    AnimationController* pController = pUnit->GetAnimationController();
    pUnit->AddMatrixAnimation("Walk", 0, 10);
    pUnit->AddMatrixAnimation("Bump", 10, 20);
    ASSERT_TRUE(pUnit->StartUnblockedAnimation("Walk", -1, false, false));
    pUnit->SetCollisionAnimation("Bump", -1, 0.0f, false, false);
    ASSERT_TRUE(pUnit->DetectCollisions());
    pUnit->StartResolve(0.0f);
    // A partner on its own spot leaves no arc, so the unit is blocked.
    ASSERT_TRUE(pUnit->IsBlocked());
    pUnit->Update(nullptr);
    EXPECT_EQ(pController->GetCurrentAnimation()->name, "Bump");
    // Whatever else starts, the collision animation comes back while held.
    ASSERT_TRUE(pController->Start(0.0f, "Walk", -1, false, false));
    pUnit->Update(nullptr);
    EXPECT_EQ(pController->GetCurrentAnimation()->name, "Bump");
    // Free again: the interrupted animation plays on.
    pOther->ForceSetPosition(D3DXVECTOR3(90, 90, 0));
    // DetectCollisions with the other gone also clears the blocked state.
    EXPECT_FALSE(pUnit->DetectCollisions());
    EXPECT_FALSE(pUnit->IsBlocked());
    pUnit->Update(nullptr);
    EXPECT_EQ(pController->GetCurrentAnimation()->name, "Walk");
}

TEST_F(UnitCollisionsTest, AUnitPushesOnlyWhenAllowedAndOnlyUnitsOfNoGreaterPriorityValue)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(50, 50, 0));
    CUnit* pOther = AddUnit(D3DXVECTOR3(60, 50, 0));
    ASSERT_TRUE(pUnit && pOther);
    const struct
    {
        bool bAllowed;
        int priority, otherPriority;
        bool bPushes;
    } cases[] = {
        {true, 2, 1, true}, {true, 2, 2, true}, {true, 1, 2, false}, {false, 2, 1, false}, {false, 2, 2, false},
    };
    // Pushing needs the flag and a priority value no lower than the other's: 2 pushes 1 and 2, but
    // 1 does not push 2.
    for (const auto& c : cases)
    {
        pUnit->SetPushLowerPriorityFromPath(c.bAllowed);
        pUnit->SetPriority(c.priority);
        pOther->SetPriority(c.otherPriority);
        EXPECT_EQ(pUnit->CanPush(*pOther), c.bPushes) << c.bAllowed << " " << c.priority << " " << c.otherPriority;
    }
}

TEST_F(UnitCollisionsTest, DeletingAUnitTakesItOutOfItsNeighboursLists)
{
    // The walker is held up by a crawling contact, which goes away just
    // before the walker decides whether to crawl too.
    const D3DXVECTOR3 spot(50, 50, 0);
    CUnit* pWalker = AddUnit(D3DXVECTOR3(49, 50, 0));
    CUnit* pContact = AddUnit(D3DXVECTOR3(53, 50, 0));
    ASSERT_TRUE(pWalker && pContact);
    pContact->SlowDown(0.5f);
    // After 3.8 s the walker is held up near the contact but is not yet slowed.
    RunFor(3.8f, [&] { pWalker->FollowPathTo(spot); });
    ASSERT_FALSE(pWalker->IsSlowedDown());
    // The next frame reads the walker's own lists, which must no longer name the contact.
    m_pManager->RemoveUnit(pContact->GetName());
    // One long frame, past the moment to decide.
    GetGlobalTimer()->SetSpeed(1.0f);
    GetGlobalTimer()->Update();
    pWalker->FollowPathTo(spot);
    // Frames go back to kFrame for the rest of the test.
    GetGlobalTimer()->SetSpeed(kFrame);
    // No contact of its own crawls any more: this one does.
    EXPECT_TRUE(pWalker->IsSlowedDown());

    // Going around a unit that is then deleted: it is no partner any more.
    CUnit* pGoer = AddUnit(D3DXVECTOR3(20, 20, 0));
    CUnit* pPartner = AddUnit(D3DXVECTOR3(21.5f, 20, 0));
    ASSERT_TRUE(pGoer && pPartner);
    // At 1.5 apart the two collide, and resolving takes the other as partner.
    ASSERT_TRUE(pGoer->DetectCollisions());
    pGoer->StartResolve(0.0f);
    ASSERT_EQ(pGoer->GetResolvePartner(), pPartner);
    m_pManager->RemoveUnit(pPartner->GetName());
    // Removal clears the partner rather than leaving a pointer to the removed unit.
    EXPECT_EQ(pGoer->GetResolvePartner(), nullptr);
}

TEST_F(UnitCollisionsTest, AnEscapePathRunsOnceAndResumingRejoinsThePath)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(50, 50, 0));
    ASSERT_NE(pUnit, nullptr);
    ASSERT_TRUE(pUnit->SetTarget(D3DXVECTOR3(70, 50, 0)));
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(70, 50, 0));
    pUnit->StepAside(D3DXVECTOR3(0, 3, 0));
    EXPECT_TRUE(pUnit->IsOnEscapePath());
    EXPECT_EQ(pUnit->GetStateName(), "Resolve");
    const float escapeLength = pUnit->GetPathLength();
    pUnit->StepAside(D3DXVECTOR3(0, -6, 0));
    // A second StepAside while escaping does not replace the escape path.
    EXPECT_EQ(pUnit->GetPathLength(), escapeLength);
    // Neither slows an escaping unit down.
    pUnit->SlowDown(0.5f);
    pUnit->Halt();
    EXPECT_EQ(pUnit->GetSpeed(), 10.0f);
    pUnit->Resume();
    EXPECT_FALSE(pUnit->IsOnEscapePath());
    EXPECT_EQ(pUnit->GetStateName(), "Moving");
    // Resume leaves the escape path for a path of another length, back toward the target.
    EXPECT_NE(pUnit->GetPathLength(), escapeLength);
    pUnit->Halt();
    // Off the escape path, Halt stops the unit and Resume restores its speed of 10.
    EXPECT_EQ(pUnit->GetSpeed(), 0.0f);
    pUnit->Resume();
    EXPECT_EQ(pUnit->GetSpeed(), 10.0f);
}
