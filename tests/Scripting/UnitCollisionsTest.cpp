#include "Scripting/Unit.h"

#include "Scripting/UnitManager.h"

#include "UnitField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using UnitCollisionsTest = UnitField;

constexpr float kDegrees = 0.017453292f;

D3DXVECTOR3 AtAngle(const D3DXVECTOR3& from, float degrees, float distance)
{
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
    for (const auto& c : cases)
    {
        pUnit->SetRadius(c.radius);
        pOther->SetRadius(c.otherRadius);
        pOther->ForceSetPosition(D3DXVECTOR3(50 + c.distance, 50, 0));
        EXPECT_EQ(pUnit->DetectCollisions(), c.bCollides) << c.radius << " + " << c.otherRadius << " at " << c.distance;
        EXPECT_EQ(pUnit->WasCollisionDetected(), c.bCollides);
    }
}

TEST_F(UnitCollisionsTest, APushThatFindsThePlaceTakenStartsResolving)
{
    for (const bool bPlaceTaken : {false, true})
    {
        SCOPED_TRACE(bPlaceTaken ? "place taken" : "place free");
        m_pManager = std::make_unique<UnitManager>();
        m_pManager->SetScene(m_pScene.get());
        m_pManager->SetSurface(&m_Surface);
        m_nUnits = 0;
        // The walker comes last, so its priority value lets it push.
        CUnit* pStanding = AddUnit(D3DXVECTOR3(43, 50.5f, 0));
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
            EXPECT_NEAR(hypotf(apart.x, apart.y), 2.02f, 1e-3f);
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
    pPusher->TurnToPositionAtOnce(D3DXVECTOR3(60, 50, 0));
    pPusher->SetPushLowerPriorityFromPath(true);
    ASSERT_TRUE(pPusher->TryPushUnit(*pUnit));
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
    for (const auto& c : cases)
    {
        pUnit->SetAvoidCollisions(c.bAvoids);
        pOther->SetAvoidCollisions(c.bOtherAvoids);
        pOther->ForceSetPosition(c.otherPosition);
        pOther->TurnToPositionAtOnce(AtAngle(c.otherPosition, 180 + c.otherOffDegrees, 10));
        EXPECT_EQ(pUnit->FindHeadOnUnit(), c.bHeadOn ? pOther : nullptr)
            << c.bAvoids << c.bOtherAvoids << " off " << c.otherOffDegrees;
    }
}

TEST_F(UnitCollisionsTest, AUnitThatCannotMoveStopsResolvingAfterAFixedTime)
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
    pOther->ForceSetPosition(D3DXVECTOR3(90, 90, 0));
    RunFor(2.9f, [&] { pUnit->FollowPathTo(destination); });
    EXPECT_EQ(pUnit->GetStateName(), "Resolve");
    EXPECT_TRUE(IsFinite(pUnit->GetPosition()));
    RunFor(0.2f, [&] { pUnit->FollowPathTo(destination); });
    EXPECT_EQ(pUnit->GetStateName(), "Moving");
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
    EXPECT_EQ(pUnit->GetPathLength(), escapeLength);
    // Neither slows an escaping unit down.
    pUnit->SlowDown(0.5f);
    pUnit->Halt();
    EXPECT_EQ(pUnit->GetSpeed(), 10.0f);
    pUnit->Resume();
    EXPECT_FALSE(pUnit->IsOnEscapePath());
    EXPECT_EQ(pUnit->GetStateName(), "Moving");
    EXPECT_NE(pUnit->GetPathLength(), escapeLength);
    pUnit->Halt();
    EXPECT_EQ(pUnit->GetSpeed(), 0.0f);
    pUnit->Resume();
    EXPECT_EQ(pUnit->GetSpeed(), 10.0f);
}
