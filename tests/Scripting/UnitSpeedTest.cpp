/*
 * Checks how a unit moves and turns: the speed profile that ramps between a bottom and a top speed
 * along a path, automatic and manual speed, smooth and accelerated changes of heading, the
 * wrapping of headings and angles, the root dummy's matrix, height following, linking objects and
 * turning toward a path. Tests on the UnitField fixture place a unit with AddUnit and then advance
 * time with RunFor. RunFor's callback is one frame of work, such as a MoveToPoint, UpdateSpeed or
 * turn call. Table tests that need a fresh unit for each case remove it by name at the end of the
 * case.
 */
#include "Scripting/Unit.h"

#include "Scripting/LuaObject.h"
#include "TestSupport/LogCapture.h"

#include "SpeedProfile.h"
#include "UnitField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using UnitSpeedTest = UnitField;

// A float pi, so expected headings and steps are worked out in the same precision as the unit's
// float results.
constexpr float kPi = 3.1415927f;
} // namespace

// Each case builds a profile and checks the speed at place p along a path of the given length.
// With ramps of 10 and a length of 40, p = 5 gives 1 + 9 * 5 / 10 = 5.5 on the way up. p = 35
// gives the same on the way down, and p = 20 sits on the flat top at 10.
TEST(SpeedProfileTest, RampsMeetWhereTheLengthSplitsInTheDistancesRatio)
{
    const struct
    {
        float a, b, length, p, expected;
    } cases[] = {
        // Room for both ramps and a stretch at the maximum between them.
        {10, 10, 40, 0, 1.0f},
        {10, 10, 40, 5, 5.5f},
        {10, 10, 40, 20, 10.0f},
        {10, 10, 40, 35, 5.5f},
        {10, 10, 40, 40, 1.0f},
        // Too short: the ramps keep their slopes and meet at a*L/(a+b) = 15.
        {30, 10, 20, 14.9f, 1.0f + 9.0f * 14.9f / 30.0f},
        {30, 10, 20, 15, 5.5f},
        {30, 10, 20, 15.1f, 1.0f + 9.0f * 4.9f / 10.0f},
        // No length and no distances: nothing to divide by.
        {0, 0, 0, 0, 10.0f},
        {kPi / 4, kPi / 4, 0, 0, 1.0f},
    };
    for (const auto& c : cases)
    {
        // The results show 10 as the top speed and 1 as the bottom one. With a length of 0 only
        // the ramps decide: no ramps give the top speed 10, while ramps of pi/4 give the bottom
        // speed 1.
        const SpeedProfile profile{10.0f, 1.0f, c.a, c.b};
        EXPECT_NEAR(profile.Evaluate(c.p, c.length), c.expected, 1e-4f)
            << "a " << c.a << " b " << c.b << " L " << c.length << " p " << c.p;
    }
}

TEST_F(UnitSpeedTest, AutomaticSpeedOnAShortPathNeverReachesTheMaximum)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
    ASSERT_NE(pUnit, nullptr);
    pUnit->SetUseAcceleration(true);
    // A 16-unit path is shorter than two ramps of 10, so the unit must start slowing before it
    // reaches the top speed.
    const D3DXVECTOR3 destination(36, 20, 0);
    float fastest = 0.0f, first = -1.0f;
    // MoveToPoint is called each frame until arrival. The check on first keeps the callback
    // running until a moving speed has been recorded, even if arrival came first.
    RunFor(10.0f, [&] {
        if (pUnit->HasArrived() && first >= 0.0f)
            return;
        pUnit->MoveToPoint(destination);
        // The first frame with progress along the path gives the speed near the bottom of the up
        // ramp, which must be under 1.5.
        if (first < 0.0f && pUnit->GetPositionOnPath() > 0.0f)
            first = pUnit->GetSpeed();
        fastest = std::max(fastest, pUnit->GetSpeed());
    });
    EXPECT_TRUE(pUnit->HasArrived());
    EXPECT_LT(first, 1.5f);
    // The ramps of 10 and 10 meet in the middle of 16, at 1 + 9 * 0.8.
    EXPECT_GT(fastest, 7.5f);
    // The peak is read once a frame, so the upper bound needs only float slack. The lower bound of
    // 7.5 allows for frames that fall short of the meeting point.
    EXPECT_LE(fastest, 8.2f + 1e-4f);
}

// Manual speed changes at a constant rate toward the SetDestSpeed value. Going up, the rate is
// (max - min)^2 / (2 * accelerationDist) per second; going down, decelerationDist takes its place.
// With 1, 10 and 20 that is 81 / 40 = 2.025, so 2 rises to 4.025 and 8 falls to 5.975 in one
// second. Two seconds at 4.05 would pass 8, so the speed stops on 8 instead. Equal limits give a
// rate of 0.
TEST_F(UnitSpeedTest, ManualSpeedMovesToTheDestinationAtAConstantRate)
{
    const struct
    {
        float min, max, accelerationDist, decelerationDist, start, dest, seconds, expected;
    } cases[] = {
        // (10 - 1)^2 / (2 * 10) = 4.05 per second, ending on the destination.
        {1, 10, 10, 10, 2, 8, 1, 6.05f},
        {1, 10, 10, 10, 2, 8, 2, 8},
        {1, 10, 10, 10, 8, 2, 1, 3.95f},
        // Speeding up over the one distance, slowing down over the other.
        {1, 10, 20, 10, 2, 8, 1, 4.025f},
        {1, 10, 10, 20, 8, 2, 1, 5.975f},
        // No range between the limits: the speed stays.
        {10, 10, 10, 10, 4, 8, 2, 4},
    };
    for (const auto& c : cases)
    {
        CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
        ASSERT_NE(pUnit, nullptr);
        pUnit->SetMinSpeed(c.min);
        pUnit->SetMaxSpeed(c.max);
        pUnit->SetAccelerationDist(c.accelerationDist);
        pUnit->SetDecelerationDist(c.decelerationDist);
        pUnit->SetUseAcceleration(true);
        ASSERT_TRUE(pUnit->SetAccelerationType("Manual"));
        // The start and goal speeds are set once the type is Manual. Only UpdateSpeed runs each
        // frame, so no path or movement plays a part in the speed.
        pUnit->SetSpeed(c.start);
        pUnit->SetDestSpeed(c.dest);
        RunFor(c.seconds, [&] { pUnit->UpdateSpeed(); });
        EXPECT_NEAR(pUnit->GetSpeed(), c.expected, 1e-4f) << c.start << " to " << c.dest;
        // Removed so the next case starts from a new unit that carries none of this case's
        // settings.
        m_pManager->RemoveUnit(pUnit->GetName());
    }
    LogCapture log;
    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
    // A name other than Automatic or Manual is refused and logged, and the fresh unit's type stays
    // at 1.
    EXPECT_FALSE(pUnit->SetAccelerationType("Sometimes"));
    EXPECT_EQ(pUnit->GetAccelerationType(), 1);
    EXPECT_TRUE(log.Contains("Error at function CUnit::SetAccelerationType, bad acceleration type, only valid "
                             "values are (Automatic, Manual).\n"))
        << log.Text();
}

TEST_F(UnitSpeedTest, HeadingTurnsTheShortWayAndHalfATurnByTheSideOfTheTarget)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
    ASSERT_NE(pUnit, nullptr);
    // step is what one frame turns at pi/2 per second. In the first two cases an exact half turn
    // goes through the 0/2pi boundary both times: down from 0.5 and up from 3.75. From 0.01 to 6.2
    // the gap of 6.19 is more than half a turn, so the short way goes down across 0. A gap under
    // one step snaps onto the target, and without smoothing the target is reached at once.
    const float step = kFrame * kPi / 2.0f;
    const struct
    {
        const char* name;
        float from, to;
        bool bSmooth;
        float expected;
    } cases[] = {
        {"half a turn up: down through 0", 0.5f, 0.5f + kPi, true, 0.5f - step},
        {"half a turn down: up through 2pi", 3.75f, 3.75f - kPi, true, 3.75f + step},
        {"short way down", 2.0f, 1.0f, true, 2.0f - step},
        {"across 0", 0.01f, 6.2f, true, 0.01f - step},
        {"within one step", 2.0f, 2.0f + step / 2, true, 2.0f + step / 2},
        {"no smoothing: at once", 0.5f, 4.0f, false, 4.0f},
    };
    for (const auto& c : cases)
    {
        // With smoothing off, SmoothRotate sets the starting heading at once. Smoothing is then
        // set as the case wants before the single frame.
        pUnit->SetUseSmoothRotation(false);
        pUnit->SmoothRotate(c.from);
        pUnit->SetUseSmoothRotation(c.bSmooth);
        float heading = 0.0f;
        RunFor(kFrame, [&] { heading = pUnit->SmoothRotate(c.to); });
        EXPECT_NEAR(heading, c.expected, 1e-5f) << c.name;
    }
}

// Both setups give the turn a range of zero width: one uses equal speed limits with acceleration
// on, the other rotation ramps of length 0. The heading must stay finite on every frame, and the
// turn must end on north within three seconds.
TEST_F(UnitSpeedTest, TurningNeverGivesAnUndefinedHeading)
{
    const D3DXVECTOR3 north(20, 30, 0);
    // North as GetHeadingOf reckons it, so the comparisons share its float value. The first case's
    // turn counts as done when SmoothRotate returns exactly this value.
    const float northHeading = CUnit::GetHeadingOf(D3DXVECTOR3(0, 1, 0));
    const struct
    {
        const char* name;
        std::function<void(CUnit*)> setUp;
        // One frame of the turn; true once it is complete.
        std::function<bool(CUnit*)> turn;
    } cases[] = {
        {"rate between equal speed limits",
         [](CUnit* pUnit) {
             pUnit->SetUseAcceleration(true);
             pUnit->SetUseRotAcceleration(true);
             pUnit->SetMaxSpeed(5);
             pUnit->SetMinSpeed(5);
             pUnit->SetSpeed(5);
         },
         [&](CUnit* pUnit) { return pUnit->SmoothRotate(northHeading) == northHeading; }},
        {"rotation profile without distances",
         [](CUnit* pUnit) {
             pUnit->SetUseRotAcceleration(true);
             pUnit->SetRotAccelerationDist(0);
             pUnit->SetRotDecelerationDist(0);
         },
         [&](CUnit* pUnit) { return pUnit->TurnToPoint(north); }},
    };
    for (const auto& c : cases)
    {
        CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
        ASSERT_NE(pUnit, nullptr);
        c.setUp(pUnit);
        // Each case starts facing east, a quarter turn from north.
        pUnit->TurnToPositionAtOnce(D3DXVECTOR3(30, 20, 0));
        bool bDone = false;
        RunFor(3.0f, [&] {
            // Once the turn is done it is not called again, yet the heading is still checked on
            // each remaining frame.
            if (!bDone)
                bDone = c.turn(pUnit);
            EXPECT_TRUE(std::isfinite(pUnit->GetHeading())) << c.name;
        });
        EXPECT_TRUE(bDone) << c.name;
        EXPECT_NEAR(pUnit->GetHeading(), northHeading, 1e-5f) << c.name;
        m_pManager->RemoveUnit(pUnit->GetName());
    }
}

// Headings run from 0 for south through pi/2 for east and pi for north to 3pi/2 for west, all
// within one turn. A direction with no x or y part, straight up, still gets pi/2, the same as
// east.
TEST(UnitHeadingTest, HeadingsLieWithinOneTurn)
{
    const struct
    {
        const char* name;
        D3DXVECTOR3 direction;
        float expected;
    } cases[] = {
        {"east", {1, 0, 0}, kPi / 2},
        {"north", {0, 1, 0}, kPi},
        {"west", {-1, 0, 0}, 3 * kPi / 2},
        {"south", {0, -1, 0}, 0},
        // Half a turn and a quarter plus a quarter: a whole turn, which is 0.
        {"just left of south", {-9.5e-9f, -1, 0}, 0},
        {"straight up", {0, 0, 1}, kPi / 2},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CUnit::GetHeadingOf(c.direction), c.expected, 1e-5f) << c.name;
}

// A direction that is not finite has no heading, and a turn toward it
// turns nothing and is done at once: the unit keeps its heading.
TEST_F(UnitSpeedTest, NoDirectionGivesNoHeadingAndNoTurn)
{
    // Each direction with a NaN or infinite x or y must give a NaN heading.
    const float nan = std::nanf("");
    const float infinity = HUGE_VALF;
    for (const D3DXVECTOR3& direction : {D3DXVECTOR3(nan, 1, 0), D3DXVECTOR3(1, nan, 0), D3DXVECTOR3(infinity, 0, 0),
                                         D3DXVECTOR3(-infinity, infinity, 0)})
        EXPECT_TRUE(std::isnan(CUnit::GetHeadingOf(direction))) << direction.x << ", " << direction.y;

    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
    ASSERT_NE(pUnit, nullptr);
    // The unit faces east, and every turn below must leave that heading exactly as it is, hence
    // EXPECT_EQ rather than a tolerance.
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(30, 20, 0));
    const float east = pUnit->GetHeading();
    const struct
    {
        const char* name;
        // One frame of the turn; true once it is complete.
        std::function<bool(CUnit*)> turn;
    } cases[] = {
        {"smooth", [&](CUnit* p) { return std::isfinite(p->SmoothRotate(nan)); }},
        {"accelerated",
         [&](CUnit* p) {
             p->SetUseRotAcceleration(true);
             return std::isfinite(p->SmoothRotateAccelerated(nan));
         }},
        {"toward a point", [&](CUnit* p) { return p->TurnToPoint(D3DXVECTOR3(nan, 0, 0)); }},
        {"toward a far point", [&](CUnit* p) { return p->TurnToPoint(D3DXVECTOR3(infinity, infinity, 0)); }},
        {"at once",
         [&](CUnit* p) {
             p->TurnToPositionAtOnce(D3DXVECTOR3(-infinity, 0, 0));
             return true;
         }},
    };
    for (const auto& c : cases)
    {
        // One frame per case, and each turn must report itself done on that frame.
        RunFor(kFrame, [&] { EXPECT_TRUE(c.turn(pUnit)) << c.name; });
        EXPECT_EQ(pUnit->GetHeading(), east) << c.name;
    }
}

TEST_F(UnitSpeedTest, ATurnTowardJustLeftOfSouthEnds)
{
    // Straight south in x but for the last bit of a float.
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 50, 0));
    ASSERT_NE(pUnit, nullptr);
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(20, 50, 0));
    // nextafterf gives the largest float below 10, so the direction to the target is (-tiny, -40):
    // just left of south, whose heading wraps to 0 as in the heading test. The turn from east must
    // still end within two seconds and settle on 0.
    const D3DXVECTOR3 target(nextafterf(10.0f, 0.0f), 10, 0);
    bool bDone = false;
    RunFor(2.0f, [&] {
        if (!bDone)
            bDone = pUnit->TurnToPoint(target);
    });
    EXPECT_TRUE(bDone);
    EXPECT_NEAR(pUnit->GetHeading(), 0.0f, 1e-5f);
}

TEST(UnitHeadingTest, WrappedAnglesLieWithinHalfATurnEitherWay)
{
    const struct
    {
        float angle, expected;
    } cases[] = {
        {0, 0}, {3, 3}, {-3, -3}, {kPi + 0.5f, -kPi + 0.5f}, {-7, -7 + 2 * kPi},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CUnit::WrapAngle(c.angle), c.expected, 1e-5f) << c.angle;
    // Angles far beyond a turn, where a step of 2 pi no longer changes the
    // float, still come back; infinities have no angle.
    for (const float angle : {1e9f, -3e12f, 3.4e38f})
    {
        // Only the bound is checked for these angles, not a particular remainder.
        const float wrapped = CUnit::WrapAngle(angle);
        EXPECT_LE(fabsf(wrapped), kPi) << angle;
    }
    EXPECT_TRUE(std::isnan(CUnit::WrapAngle(INFINITY)));
    EXPECT_TRUE(std::isnan(CUnit::WrapAngle(-INFINITY)));
}

// A quarter turn from east (pi/2) to north (pi) with ramps of pi/8 each leaves pi/4 at full speed
// between them. The first frame turns at the minimum, kFrame * pi / 10, and the largest step is
// kFrame * pi.
TEST_F(UnitSpeedTest, AnAcceleratedTurnRampsUpAndDownOverItsDistances)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
    ASSERT_NE(pUnit, nullptr);
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(30, 20, 0));
    pUnit->SetUseRotAcceleration(true);
    pUnit->SetMaxRotSpeed(kPi);
    pUnit->SetMinRotSpeed(kPi / 10);
    pUnit->SetRotAccelerationDist(kPi / 8);
    pUnit->SetRotDecelerationDist(kPi / 8);
    // A quarter turn to the left, from east to north.
    std::vector<float> steps;
    float heading = pUnit->GetHeading();
    bool bDone = false;
    RunFor(3.0f, [&] {
        if (bDone)
            return;
        bDone = pUnit->TurnToPoint(D3DXVECTOR3(20, 30, 0));
        // The heading rises from pi/2 to pi without crossing 0, so each difference is that frame's
        // positive step.
        steps.push_back(pUnit->GetHeading() - heading);
        heading = pUnit->GetHeading();
    });
    ASSERT_TRUE(bDone);
    // At least three steps are needed: the first, the one before the last, and the last.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_NEAR(steps.front(), kFrame * kPi / 10, 1e-4f);
    EXPECT_NEAR(*std::max_element(steps.begin(), steps.end()), kFrame * kPi, 1e-4f);
    // Slower again before the last step, which snaps onto the target.
    EXPECT_LT(steps[steps.size() - 2], kFrame * kPi / 2);
}

TEST_F(UnitSpeedTest, TheMatrixScalesTurnsByTheUserAnglesThenByTheHeadingAndMoves)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 20, 0));
    ASSERT_NE(pUnit, nullptr);
    // Surface following is off, so the forced height of 3 is kept.
    pUnit->SetPositionFromSurface(false);
    pUnit->ForceSetPosition(D3DXVECTOR3(10, 20, 3));
    // Heading east, pitched up a quarter turn, twice the size.
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(30, 20, 3));
    pUnit->SetUserAngleX(90);
    pUnit->SetScale(2);
    const D3DXMATRIX& matrix = pUnit->GetRootDummy()->GetLocalMatrix();
    // With heading east, a pitch of 90 and scale 2, the cases show where each local axis points
    // from the place (10, 20, 3). Local z points forward (+2 in x, east), local y points up (+2 in
    // z), and local x points north (+2 in y).
    const struct
    {
        D3DXVECTOR3 local, world;
    } cases[] = {
        {{0, 0, 0}, {10, 20, 3}},
        {{1, 0, 0}, {10, 22, 3}},
        {{0, 1, 0}, {10, 20, 5}},
        {{0, 0, 1}, {12, 20, 3}},
    };
    for (const auto& c : cases)
    {
        D3DXVECTOR3 world;
        D3DXVec3TransformCoord(&world, &c.local, &matrix);
        EXPECT_NEAR(world.x, c.world.x, 1e-4f) << c.local.x << c.local.y << c.local.z;
        EXPECT_NEAR(world.y, c.world.y, 1e-4f) << c.local.x << c.local.y << c.local.z;
        EXPECT_NEAR(world.z, c.world.z, 1e-4f) << c.local.x << c.local.y << c.local.z;
    }
}

TEST_F(UnitSpeedTest, TurningTowardTheUnitsOwnPositionIsDoneAtOnce)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
    ASSERT_NE(pUnit, nullptr);
    // The unit faces east-north-east, so a turn that reset the direction to some fixed value would
    // show.
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(30, 25, 0));
    const D3DXVECTOR3 direction = pUnit->GetDirection();
    const float heading = pUnit->GetHeading();
    // The direction to its own position has no length. The turn is done at once and leaves
    // direction and heading exactly as they were.
    EXPECT_TRUE(pUnit->TurnToPoint(pUnit->GetPosition()));
    EXPECT_EQ(pUnit->GetDirection(), direction);
    EXPECT_EQ(pUnit->GetHeading(), heading);
}

TEST_F(UnitSpeedTest, HeightFollowsTheSurfaceNoFasterThanItsChangeSpeed)
{
    const struct
    {
        // The unit starts at z 5 and is led for one second over a surface at height 0. It moves
        // toward the surface by at most changeSpeed per second, so 0 keeps it at 5, 2 brings it to
        // 3, and 10 lets it reach 0.
        float changeSpeed, expected;
    } cases[] = {{0, 5}, {2, 3}, {10, 0}};
    for (const auto& c : cases)
    {
        CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
        ASSERT_NE(pUnit, nullptr);
        pUnit->SetPositionFromSurface(false);
        pUnit->ForceSetPosition(D3DXVECTOR3(20, 20, 5));
        // The height of 5 is forced with following off. Following is then turned on, so the unit
        // has to come down from 5.
        pUnit->SetPositionFromSurface(true);
        ASSERT_TRUE(pUnit->SetZPosChangeSpeed(c.changeSpeed));
        RunFor(1.0f, [&] { pUnit->MoveToPoint(D3DXVECTOR3(40, 20, 0)); });
        EXPECT_NEAR(pUnit->GetPosition().z, c.expected, 1e-4f) << c.changeSpeed;
        // _43 is the z of the translation row of a D3DX matrix, so the root dummy must carry the
        // same height as the unit.
        EXPECT_NEAR(pUnit->GetRootDummy()->GetLocalMatrix()._43, c.expected, 1e-4f) << c.changeSpeed;
        m_pManager->RemoveUnit(pUnit->GetName());
    }
    LogCapture log;
    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
    // A negative change speed is refused with a log line, and the fresh unit keeps 2.
    EXPECT_FALSE(pUnit->SetZPosChangeSpeed(-1));
    EXPECT_EQ(pUnit->GetZPosChangeSpeed(), 2.0f);
    EXPECT_TRUE(log.Contains("Units Error: Unable to set ZPosChangeSpeed as negative value. \n")) << log.Text();
}

// Link must move the object under the unit's root dummy, and Unlink must move it back under the
// scene root. Each time the object must leave the old parent's children and keep its world place.
TEST_F(UnitSpeedTest, LinkedObjectsKeepTheirPlaceInTheWorld)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    // Facing north, the root dummy's frame is turned and offset from the world's. A link that kept
    // the local matrix would therefore move the object.
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(10, 20, 0));
    Object* pObject = m_pScene->GetObject("Creature7Body", Object::OBJECT_PLAIN);
    ASSERT_NE(pObject, nullptr);
    Object* pOldParent = pObject->GetParent();
    pObject->SetLocalMatrix(Translation(3, 4, 5));
    m_pScene->Update();
    const D3DXVECTOR3 place = pObject->GetWorldPosition();
    lua_Object handle;
    handle.SetObject(pObject, m_pScene.get());
    const struct
    {
        const char* name;
        // A pointer to member lets Link and Unlink run through the same checks.
        void (CUnit::*operation)(lua_Object*);
        Object* pParent;
    } cases[] = {
        {"Link", &CUnit::Link, pUnit->GetRootDummy()},
        {"Unlink", &CUnit::Unlink, m_pScene->GetRoot()},
    };
    for (const auto& c : cases)
    {
        (pUnit->*c.operation)(&handle);
        m_pScene->Update();
        EXPECT_EQ(pObject->GetParent(), c.pParent) << c.name;
        const auto& children = c.pParent->GetChildren();
        EXPECT_EQ(std::count(children.begin(), children.end(), pObject), 1) << c.name;
        const auto& oldChildren = pOldParent->GetChildren();
        EXPECT_EQ(std::count(oldChildren.begin(), oldChildren.end(), pObject), 0) << c.name;
        const D3DXVECTOR3 moved = pObject->GetWorldPosition() - place;
        EXPECT_LT(D3DXVec3Length(&moved), 1e-4f) << c.name;
        // This case's parent is the one the next case must take the object away from.
        pOldParent = c.pParent;
    }
    // A handle with no Object attached. Link refuses both this handle and nullptr, each with its
    // own log line.
    lua_Object unbound;
    const struct
    {
        lua_Object* pHandle;
        const char* message;
    } refusals[] = {
        {nullptr, "CUnit::Link wrong argument passed\n"},
        {&unbound, "CUnit::Link lua_Object does not have attached Object\n"},
    };
    for (const auto& c : refusals)
    {
        LogCapture log;
        pUnit->Link(c.pHandle);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
}

TEST_F(UnitSpeedTest, PlacingOnAnObjectTakesItsPlaceAndTurnAtOnce)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(pUnit, nullptr);
    Object* pObject = m_pScene->GetObject("Creature7Body", Object::OBJECT_PLAIN);
    ASSERT_NE(pObject, nullptr);
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, 0.7f);
    // The object is turned 0.7 about z and placed at (30, 40, 0), and SetPositionFromObject takes
    // both.
    pObject->SetLocalMatrix(turn * Translation(30, 40, 0));
    m_pScene->Update();
    lua_Object handle;
    handle.SetObject(pObject, m_pScene.get());
    pUnit->SetPositionFromObject(&handle);
    EXPECT_EQ(pUnit->GetPosition(), D3DXVECTOR3(30, 40, 0));
    // Smooth turning is on, yet the heading is the object's at once.
    EXPECT_NEAR(pUnit->GetHeading(), 0.7f, 1e-5f);
    // The direction is the heading less a quarter turn, read as a standard angle. Heading 0 gives
    // (cos(-pi/2), sin(-pi/2)) = (0, -1), which is south, as in the heading test.
    EXPECT_NEAR(pUnit->GetDirection().x, cosf(0.7f - kPi / 2), 1e-5f);
    EXPECT_NEAR(pUnit->GetDirection().y, sinf(0.7f - kPi / 2), 1e-5f);
}

// TurnToPathDirection first finds a path to the point and then turns toward where the path leads,
// without moving. A point off the surface has no path, so the call returns true at once and sets
// no target.
TEST_F(UnitSpeedTest, TurningToThePathDirectionBuildsThePathFirst)
{
    CUnit* pUnit = AddUnit(D3DXVECTOR3(20, 20, 0));
    ASSERT_NE(pUnit, nullptr);
    pUnit->TurnToPositionAtOnce(D3DXVECTOR3(30, 20, 0));
    // Off the surface: no path, done at once, no target.
    EXPECT_TRUE(pUnit->TurnToPathDirection(D3DXVECTOR3(500, 20, 0)));
    EXPECT_FALSE(pUnit->HasTarget());
    bool bDone = false;
    RunFor(2.0f, [&] {
        if (!bDone)
            bDone = pUnit->TurnToPathDirection(D3DXVECTOR3(20, 60, 0));
    });
    EXPECT_TRUE(bDone);
    // On success the path's end becomes the target and the unit enters the Moving state while
    // staying in place. The heading comes out north within 1e-3.
    EXPECT_EQ(pUnit->GetTarget(), D3DXVECTOR3(20, 60, 0));
    EXPECT_EQ(pUnit->GetStateName(), "Moving");
    EXPECT_NEAR(pUnit->GetHeading(), CUnit::GetHeadingOf(D3DXVECTOR3(0, 1, 0)), 1e-3f);
    // Turned on the spot.
    EXPECT_EQ(pUnit->GetPosition(), D3DXVECTOR3(20, 20, 0));
}
