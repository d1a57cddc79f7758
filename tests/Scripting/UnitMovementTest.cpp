/*
 * Exercises CUnit movement through the UnitField fixture: each test adds units with AddUnit,
 * issues a movement command from the callback it hands to RunFor, and then checks position,
 * arrival, state name, speed or logged text. Path commands are held as pointers to CUnit members,
 * so one table-driven loop checks FollowPathTo and MoveToPoint alike. Tests whose cases must not
 * see each other's units replace m_pManager, rewire it to the fixture's scene and surface, and
 * reset m_nUnits. Log and debug messages are compared verbatim, so their wording in CUnit is
 * pinned by these tests.
 */
#include "Scripting/Unit.h"

#include "Scripting/UnitManager.h"
#include "TestSupport/LogCapture.h"

#include "UnitField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
using UnitMovementTest = UnitField;

using PathOperation = void (CUnit::*)(const D3DXVECTOR3&);

// Pairs a label for SCOPED_TRACE with the member to call, so a failing case reports which command
// it used.
struct NamedOperation
{
    const char* name;
    PathOperation operation;
};

const NamedOperation kFollowPath{"FollowPathTo", &CUnit::FollowPathTo};
const NamedOperation kMoveTo{"MoveToPoint", &CUnit::MoveToPoint};

// Waiting units are compared by this matrix as well as by position, so a turn in place during a
// wait also fails the check.
D3DXMATRIX LocalMatrixOf(const CUnit* pUnit)
{
    return pUnit->GetRootDummy()->GetLocalMatrix();
}
} // namespace

TEST_F(UnitMovementTest, PathOperationsEndExactlyOnTheDestination)
{
    const struct
    {
        NamedOperation op;
        D3DXVECTOR3 destination;
    } cases[] = {
        {kFollowPath, D3DXVECTOR3(40.3f, 27.7f, 0)},
        {kFollowPath, D3DXVECTOR3(12.1f, 81.9f, 0)},
        {kMoveTo, D3DXVECTOR3(40.3f, 27.7f, 0)},
        {kMoveTo, D3DXVECTOR3(3.3f, 10.0f, 0)},
    };
    for (const auto& c : cases)
    {
        // A fresh unit per case, removed at the end, so no case collides with a unit left by an
        // earlier one.
        CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
        ASSERT_NE(pUnit, nullptr);
        int frames = 0;
        // The frames > 0 term keeps whatever HasArrived reports before any command from ending the
        // loop; the 2000-frame cap turns a unit that never arrives into a failed EXPECT_LT instead
        // of a hang.
        for (; frames < 2000 && !(frames > 0 && pUnit->HasArrived()); ++frames)
            RunFor(kFrame, [&] { (pUnit->*c.op.operation)(c.destination); });
        SCOPED_TRACE(c.op.name);
        EXPECT_TRUE(pUnit->HasArrived());
        EXPECT_LT(frames, 2000);
        // Exact equality, not EXPECT_NEAR: the last step must land on the destination itself.
        EXPECT_EQ(pUnit->GetPosition().x, c.destination.x);
        EXPECT_EQ(pUnit->GetPosition().y, c.destination.y);
        // Still there, and still arrived, on the next calls.
        RunFor(0.1f, [&] { (pUnit->*c.op.operation)(c.destination); });
        EXPECT_TRUE(pUnit->HasArrived());
        EXPECT_EQ(pUnit->GetPosition().x, c.destination.x);
        m_pManager->RemoveUnit(pUnit->GetName());
    }
}

TEST_F(UnitMovementTest, ARoundPathLeadsAroundItsPivotOntoItsEnd)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 30, 0));
    ASSERT_NE(pUnit, nullptr);
    const D3DXVECTOR3 pivot(30, 30, 0), end(30, 40, 0);
    int frames = 0;
    // The unit starts at (20,30) and must end at (30,40); both lie 10 from the pivot at (30,30).
    for (; frames < 500 && !(frames > 0 && pUnit->HasArrived()); ++frames)
    {
        RunFor(kFrame, [&] { pUnit->FollowRoundPathTo(pivot, end); });
        // Around the pivot, never across it.
        const D3DXVECTOR3 fromPivot = pUnit->GetPosition() - pivot;
        EXPECT_GT(D3DXVec3Length(&fromPivot), 7.0f) << frames;
    }
    EXPECT_TRUE(pUnit->HasArrived());
    // More than 50 frames shows the unit travelled the curve rather than jumping to its end.
    EXPECT_GT(frames, 50);
    EXPECT_EQ(pUnit->GetPosition(), end);
    // Arriving does not leave the "Moving" state.
    EXPECT_EQ(pUnit->GetStateName(), "Moving");
}

TEST_F(UnitMovementTest, AdvancingFollowsWhateverPathTheUnitHasToItsEnd)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    m_pManager->AddCustomPathPoint(D3DXVECTOR3(10, 10, 0));
    m_pManager->AddCustomPathPoint(D3DXVECTOR3(10, 20, 0));
    // A 10-long straight path north from the unit's own position.
    m_pManager->BuildCustomPath("North", "Polyline");
    pUnit->SetCustomPath("North");
    // A unit standing in the way is no obstacle to a plain advance.
    ASSERT_NE(AddUnit(D3DXVECTOR3(10, 15, 0)), nullptr);
    // Half a second reaches y = 15, halfway along the 10-long path, which is also where the second
    // unit stands.
    RunFor(0.5f, [&] { pUnit->Advance(); });
    EXPECT_FALSE(pUnit->HasArrived());
    EXPECT_NEAR(pUnit->GetPosition().y, 15.0f, 1e-3f);
    // Direction follows the path, pointing along +y.
    EXPECT_NEAR(pUnit->GetDirection().y, 1.0f, 1e-5f);
    // A further 0.6 s covers the remaining 5 with time to spare, so the unit must have arrived.
    RunFor(0.6f, [&] { pUnit->Advance(); });
    EXPECT_TRUE(pUnit->HasArrived());
    EXPECT_EQ(pUnit->GetStateName(), "Moving");
}

TEST_F(UnitMovementTest, OnlyFollowPathToTakesANearbyDestinationAsTheSame)
{
    const D3DXVECTOR3 destination(0.25f, 0.25f, 0.0f);
    // Three and five steps of a float at 0.25: 8.9e-8 and 1.5e-7 away.
    const float nearX = nextafterf(nextafterf(nextafterf(0.25f, 1.0f), 1.0f), 1.0f);
    // Three steps stay under the tolerance that FollowPathTo uses to decide that a destination is
    // the same one; five steps exceed it. The test therefore places that tolerance between 8.9e-8
    // and 1.5e-7.
    const float farX = nextafterf(nextafterf(nearX, 1.0f), 1.0f);
    const struct
    {
        NamedOperation op;
        float x;
        bool bNewDestination;
    } cases[] = {
        {kFollowPath, nearX, false},
        {kFollowPath, farX, true},
        {kMoveTo, nearX, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.op.name) + (c.bNewDestination ? " new" : " same"));
        CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
        ASSERT_NE(pUnit, nullptr);
        // From (20,20) the destination is about 28 away, so after 0.2 s the unit is partway along
        // the path.
        RunFor(0.2f, [&] { (pUnit->*c.op.operation)(destination); });
        const float travelled = pUnit->GetPositionOnPath();
        // Guarantees a nonzero distance, so a reset to 0 on a new path can be told apart.
        ASSERT_GT(travelled, 1.0f);
        RunFor(kFrame, [&] { (pUnit->*c.op.operation)(D3DXVECTOR3(c.x, 0.25f, 0.0f)); });
        // A new destination builds a new path and starts on it at 0.
        if (c.bNewDestination)
        {
            EXPECT_EQ(pUnit->GetPositionOnPath(), 0.0f);
            EXPECT_EQ(pUnit->GetTarget().x, c.x);
        }
        else
        {
            // Same destination: the path and target are kept and progress continues from where it
            // stood.
            EXPECT_GT(pUnit->GetPositionOnPath(), travelled);
            EXPECT_EQ(pUnit->GetTarget().x, 0.25f);
        }
        m_pManager->RemoveUnit(pUnit->GetName());
    }
}

TEST_F(UnitMovementTest, AWaitingUnitDoesNothingUntilItsWaitEnds)
{
    const D3DXVECTOR3 destination(30, 60, 0);
    const struct
    {
        const char* name;
        // Starts the wait of the second unit from the first one.
        std::function<void(CUnit*, CUnit*)> start;
        float wait;
    } cases[] = {
        {"pushed aside",
         [](CUnit* pPusher, CUnit* pUnit) {
             pPusher->SetPushLowerPriorityFromPath(true);
             ASSERT_TRUE(pPusher->TryPushUnit(*pUnit));
         },
         0.5f},
        {"before going around a unit with a greater priority value",
         [](CUnit* pOther, CUnit* pUnit) {
             pUnit->SetAllowPriorityWhileResolving(true);
             // Puts the unit 1.5 from the other along x, so DetectCollisions finds a contact to
             // resolve.
             pUnit->ForceSetPosition(pOther->GetPosition() + D3DXVECTOR3(1.5f, 0, 0));
             ASSERT_TRUE(pUnit->DetectCollisions());
             pUnit->StartResolve(0.0f);
         },
         0.3f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh manager per case, so units from the previous case do not stay in the scene.
        m_pManager = std::make_unique<UnitManager>();
        m_pManager->SetScene(m_pScene.get());
        m_pManager->SetSurface(&m_Surface);
        m_nUnits = 0;
        CUnit* pUnit = AddUnit(D3DXVECTOR3(30, 30, 0));
        CUnit* pOther = AddUnit(D3DXVECTOR3(31, 30.5f, 0));
        ASSERT_TRUE(pUnit && pOther);
        // The target is set before the wait starts, so the unit has somewhere to go once it is
        // free.
        pUnit->SetTarget(destination);
        c.start(pOther, pUnit);
        // The other unit is moved far off after the wait starts, so any later movement comes from
        // the wait ending, not from a blocker clearing.
        pOther->ForceSetPosition(D3DXVECTOR3(90, 90, 0));
        const D3DXVECTOR3 held = pUnit->GetPosition();
        const D3DXMATRIX matrix = LocalMatrixOf(pUnit);
        // Stops two frames short of the wait's end; four more frames then cross it. This checks
        // the wait length to within about two frames either way.
        RunFor(c.wait - 2 * kFrame, [&] { pUnit->FollowPathTo(destination); });
        EXPECT_EQ(pUnit->GetPosition(), held);
        EXPECT_EQ(LocalMatrixOf(pUnit), matrix);
        RunFor(4 * kFrame, [&] { pUnit->FollowPathTo(destination); });
        EXPECT_NE(pUnit->GetPosition(), held);
    }
}

TEST_F(UnitMovementTest, ABlockedUnitCrawlsForThreeSecondsUnlessItsContactAlreadyDoes)
{
    for (const bool bContactSlowed : {false, true})
    {
        SCOPED_TRACE(bContactSlowed ? "contact slowed" : "contact at speed");
        m_pManager = std::make_unique<UnitManager>();
        m_pManager->SetScene(m_pScene.get());
        m_pManager->SetSurface(&m_Surface);
        m_nUnits = 0;
        const D3DXVECTOR3 spot(50, 50, 0);
        CUnit* pUnit = AddUnit(D3DXVECTOR3(49, 50, 0));
        // Within twice the summed radii, never within their sum.
        CUnit* pContact = AddUnit(D3DXVECTOR3(53, 50, 0));
        ASSERT_TRUE(pUnit && pContact);
        if (bContactSlowed)
            pContact->SlowDown(0.5f);
        // The same call is repeated throughout; only elapsed time changes what the unit does.
        const auto step = [&] { pUnit->FollowPathTo(spot); };
        const float start = Now();
        // The factor falls by 0.25 a second while blocked; 1 s after it
        // drops below 0.1 (3.6 s) the unit crawls for 3 s.
        RunFor(3.0f, step);
        EXPECT_FALSE(pUnit->IsSlowedDown());
        // Each check sits at a fixed time after start (3.0, 4.4, 5.0 and 7.5 s). Per the comment
        // above, the crawl starts at 4.6 s and ends at 7.6 s, so these checks bracket its start
        // and stay inside its three seconds.
        RunFor(4.4f - (Now() - start), step);
        EXPECT_FALSE(pUnit->IsSlowedDown());
        // 10 is the full speed: before the crawl starts, the falling factor has not touched the
        // speed.
        EXPECT_EQ(pUnit->GetSpeed(), 10.0f);
        RunFor(5.0f - (Now() - start), step);
        EXPECT_EQ(pUnit->IsSlowedDown(), !bContactSlowed);
        if (!bContactSlowed)
        {
            EXPECT_GE(pUnit->GetSpeed(), 5.0f);
            // The crawl runs at half to three quarters of full speed.
            EXPECT_LE(pUnit->GetSpeed(), 7.5f);
        }
        RunFor(7.5f - (Now() - start), step);
        EXPECT_EQ(pUnit->IsSlowedDown(), !bContactSlowed);
        // With a slowed contact the unit never crawls, so the part about recovery does not apply.
        if (bContactSlowed)
            continue;
        // Three seconds over and nothing in the way: full speed again.
        pContact->ForceSetPosition(D3DXVECTOR3(90, 90, 0));
        RunFor(0.3f, step);
        EXPECT_FALSE(pUnit->IsSlowedDown());
        EXPECT_EQ(pUnit->GetSpeed(), 10.0f);
    }
}

TEST_F(UnitMovementTest, HeadOnUnitsVeerApartAndTakeNewPathsWithinThreeSeconds)
{
    CUnit* pWest = AddUnit(D3DXVECTOR3(30, 50, 0));
    CUnit* pEast = AddUnit(D3DXVECTOR3(50, 50, 0));
    ASSERT_TRUE(pWest && pEast);
    const D3DXVECTOR3 westGoal(70, 50, 0), eastGoal(10, 50, 0);
    for (CUnit* pUnit : {pWest, pEast})
    {
        pUnit->SetAvoidCollisions(true);
        // 20 apart at speed 4 each, they close at 8 a second, so they meet within the 6 s run.
        pUnit->SetSpeed(4.0f);
    }
    float avoidStart = -1.0f, avoidEnd = -1.0f;
    RunFor(6.0f, [&] {
        pWest->FollowPathTo(westGoal);
        pEast->FollowPathTo(eastGoal);
        // The avoidance window runs from the first call in which either unit is in "Avoid" to the
        // first later call in which neither is.
        const bool bAvoiding = pWest->GetStateName() == "Avoid" || pEast->GetStateName() == "Avoid";
        if (bAvoiding && avoidStart < 0.0f)
            avoidStart = Now();
        if (!bAvoiding && avoidStart >= 0.0f && avoidEnd < 0.0f)
        {
            avoidEnd = Now();
            // Apart: one on each side of the line they came along.
            EXPECT_LT((pWest->GetPosition().y - 50.0f) * (pEast->GetPosition().y - 50.0f), 0.0f);
        }
    });
    ASSERT_GE(avoidStart, 0.0f);
    ASSERT_GE(avoidEnd, 0.0f);
    // One frame of slack, since the start and end times are only sampled once per call.
    EXPECT_LE(avoidEnd - avoidStart, 3.0f + kFrame);
    EXPECT_EQ(pWest->GetStateName(), "Moving");
    EXPECT_EQ(pEast->GetStateName(), "Moving");
    // New paths from where they stood: on their way, past each other.
    EXPECT_GT(pWest->GetPosition().x, pEast->GetPosition().x);
}

TEST_F(UnitMovementTest, ADestinationOffTheSurfaceFailsAtOnce)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    pUnit->SetOutputDebugInfo(true);
    const D3DXVECTOR3 start = pUnit->GetPosition();
    // (500,500) is off the surface, so path building fails on the first call. The unit is left
    // arrived, with no target and unmoved, and exactly one debug string is recorded.
    RunFor(kFrame, [&] { pUnit->FollowPathTo(D3DXVECTOR3(500, 500, 0)); });
    EXPECT_TRUE(pUnit->HasArrived());
    EXPECT_FALSE(pUnit->HasTarget());
    EXPECT_EQ(pUnit->GetPosition(), start);
    ASSERT_EQ(pUnit->GetDebugStrings().size(), 1u);
    EXPECT_EQ(pUnit->GetDebugStrings().front(), "___Debug_Error: Failed to build path");
}

TEST_F(UnitMovementTest, PlacingIsRefusedOnOccupiedOrMissingGround)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    CUnit* pOther = AddUnit(D3DXVECTOR3(20, 20, 0));
    ASSERT_TRUE(pUnit && pOther);
    const struct
    {
        D3DXVECTOR3 place;
        bool bPlaced;
        const char* message;
    } cases[] = {
        {D3DXVECTOR3(21.5f, 20, 0), false,
         "Error in function Unit:SetPosition. Failed to set new position, position already occupied.\n"},
        {D3DXVECTOR3(300, 20, 0), false,
         "Error in function Unit:SetPosition. Trying to set incorrect position. Position must be on surface\n"},
        {D3DXVECTOR3(22, 20, 5), true, nullptr},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        const D3DXVECTOR3 before = pUnit->GetPosition();
        EXPECT_EQ(pUnit->SetPosition(c.place), c.bPlaced);
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
            // Every refusal also logs the unit's name on its own line.
            EXPECT_TRUE(log.Contains("\tUnit name: \"Unit0\"\n")) << log.Text();
            EXPECT_EQ(pUnit->GetPosition(), before);
        }
        else
            // On the ground, not at the height asked for.
            EXPECT_EQ(pUnit->GetPosition(), D3DXVECTOR3(22, 20, 0));
    }
    // Every point of the circle is taken: the unit stays.
    const D3DXVECTOR3 before = pUnit->GetPosition();
    // Every point within 0.5 of the other unit's position is inside its space, so no random spot
    // can be taken.
    EXPECT_FALSE(pUnit->SetRandomPosition(0.5f, pOther->GetPosition()));
    EXPECT_EQ(pUnit->GetPosition(), before);
}

TEST_F(UnitMovementTest, CustomPathsAreCopiedAndJoinedByName)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    for (const D3DXVECTOR3& point : {D3DXVECTOR3(20, 20, 0), D3DXVECTOR3(40, 20, 0), D3DXVECTOR3(40, 40, 0)})
        m_pManager->AddCustomPathPoint(point);
    m_pManager->BuildCustomPath("Hook", "Polyline");
    m_pManager->AddCustomPathPoint(D3DXVECTOR3(10, 60, 0));
    m_pManager->AddCustomPathPoint(D3DXVECTOR3(60, 60, 0));
    m_pManager->BuildCustomPath("Line", "Polyline");

    pUnit->SetCustomPath("Hook");
    EXPECT_FALSE(pUnit->HasArrived());
    // 20 east from (20,20) to (40,20), then 20 north to (40,40): 40 in all.
    EXPECT_NEAR(pUnit->GetPathLength(), 40.0f, 1e-4f);
    // 30 along the path is 20 along the first leg plus 10 up the second, giving (40,30).
    ASSERT_TRUE(pUnit->SetPositionOnPath(30));
    EXPECT_EQ(pUnit->GetPosition(), D3DXVECTOR3(40, 30, 0));
    EXPECT_EQ(pUnit->GetPositionOnPath(), 30.0f);
    // This unit sits at distance 38 on the path, 1 from the point at 37, so placing there
    // collides.
    EXPECT_NE(AddUnit(D3DXVECTOR3(40, 38, 0)), nullptr);

    const struct
    {
        const char* name;
        std::function<bool()> call;
        const char* message;
    } refusals[] = {
        {"unknown path",
         [&] {
             pUnit->SetCustomPath("Nowhere");
             return false;
         },
         "Failed to set custom path 'Nowhere' (doesn't exist)\n"},
        {"unknown path to join",
         [&] {
             float value = 5.0f;
             return pUnit->BuildIntermediatePath("Nowhere", value);
         },
         "Error at function CUnit::BuildIntermediatePath, no path with name Nowhere.\n"},
        {"past the end", [&] { return pUnit->SetPositionOnPath(60); },
         "Warning unable to set new path position, failed to get position from path.\n"},
        {"onto another unit", [&] { return pUnit->SetPositionOnPath(37); },
         "Warning unable to set new path position, collisions detected.\n"},
    };
    for (const auto& c : refusals)
    {
        LogCapture log;
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        // Each refusal leaves both the unit's position and its current path unchanged.
        EXPECT_EQ(pUnit->GetPosition(), D3DXVECTOR3(40, 30, 0)) << c.name;
        EXPECT_NEAR(pUnit->GetPathLength(), 40.0f, 1e-4f) << c.name;
    }

    // A blend from where the unit stands onto the nearest point of the line
    // (distance 30 on it), 10 further along.
    float value = 10.0f;
    ASSERT_TRUE(pUnit->BuildIntermediatePath("Line", value));
    // The nearest point of the line y = 60 to (40,30) is (40,60), 30 from the line's start at
    // (10,60); adding the 10 passed in gives 40.
    EXPECT_NEAR(value, 40.0f, 1e-3f);
    // The blend is a new path, so the unit starts on it at 0, still standing at (40,30).
    EXPECT_EQ(pUnit->GetPositionOnPath(), 0.0f);
    EXPECT_NEAR(pUnit->GetPosition().x, 40.0f, 1e-4f);
    EXPECT_NEAR(pUnit->GetPosition().y, 30.0f, 1e-4f);
}

TEST_F(UnitMovementTest, RandomPlacesLieOnTheGround)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    const D3DXVECTOR3 centre(50, 50, 0);
    // Checks the 100 by 100 square at height 0 that these tests take as the surface.
    const auto onGround = [](const D3DXVECTOR3& p) {
        return p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 100 && p.z == 0;
    };
    D3DXVECTOR3 found(-1, -1, -1);
    ASSERT_TRUE(pUnit->FindRandomSurfacePosition(&found));
    EXPECT_TRUE(onGround(found));
    // The result must lie in the ring between radius 5 and radius 10 around the centre.
    const D3DXVECTOR3 inRing = pUnit->GetRandomSurfacePositionEx(centre, 5, 10);
    const D3DXVECTOR3 fromCentre = inRing - centre;
    EXPECT_GE(D3DXVec3Length(&fromCentre), 5.0f);
    EXPECT_LE(D3DXVec3Length(&fromCentre), 10.0f);
    // No node in the ring: any node of the surface instead.
    EXPECT_TRUE(onGround(pUnit->GetRandomSurfacePositionEx(centre, 200, 300)));
    // None of them moved the unit.
    EXPECT_EQ(pUnit->GetPosition(), D3DXVECTOR3(10, 10, 0));
    // Unlike the ring, SetRandomPosition places the unit at exactly the given radius from the
    // centre.
    ASSERT_TRUE(pUnit->SetRandomPosition(5, centre));
    const D3DXVECTOR3 placed = pUnit->GetPosition() - centre;
    EXPECT_NEAR(D3DXVec3Length(&placed), 5.0f, 1e-4f);
}
