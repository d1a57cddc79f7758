/*
 * Checks how the flock held by FlockFixture steps time and manages its members. With smoothing on,
 * SplitFrame cuts a frame into steps no longer than the largest step, capped by the step limit;
 * AdvanceTime feeds the global timer's frame through that split; MeasureUpdateCost can only raise
 * the largest step. The remaining cases cover the half-open area box, placing new members inside
 * it, adding members only by existing scene object names, and drawing a separate scale for each
 * member.
 */
#include "BoidsFlock.h"

#include "FlockFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using BoidsFlockTest = FlockFixture;

TEST_F(BoidsFlockTest, SplitsAFrameIntoSteps)
{
    struct Case
    {
        bool bSmoothed;
        float fMaxDelta;
        int nMaxUpdates;
        float fFrame;
        std::vector<float> steps;
    };
    // 0.35 by 0.1 gives three whole steps plus the 0.05 rest. When the whole steps exceed the
    // limit the frame is divided evenly instead: 0.35 over 2 gives 0.175 each, and 0.5 by 0.02 (25
    // whole) gives ten of 0.05. A frame not above the largest step, or a largest step of 0 or
    // less, is taken as one step.
    const Case cases[] = {
        {true, 0.1f, 10, 0.35f, {0.1f, 0.1f, 0.1f, 0.05f}},
        {true, 0.1f, 2, 0.35f, {0.175f, 0.175f}},
        // Ten whole steps are not more than ten: they run, and the rest after them.
        {true, 0.1f, 10, 1.05f, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.05f}},
        {true, 0.02f, 10, 0.05f, {0.02f, 0.02f, 0.01f}},
        {true, 0.02f, 10, 0.5f, std::vector<float>(10, 0.05f)},
        {true, 0.125f, 10, 0.25f, {0.125f, 0.125f, 0.0f}}, // the rest is taken also when 0
        {true, 0.1f, 10, 0.1f, {0.1f}},                    // not above the largest step
        {false, 0.02f, 10, 0.5f, {0.5f}},                  // smoothing off
        // The shipped largest step is 0 and a measured cost of 0 keeps it
        // there: the frame is taken whole, with no division by 0.
        {true, 0.0f, 10, 0.05f, {0.05f}},
        {true, 0.0f, 10, 0.0f, {0.0f}},
        {true, -0.1f, 10, 0.05f, {0.05f}},
        // A quotient far beyond any int.
        {true, 1e-30f, 10, 0.05f, std::vector<float>(10, 0.005f)},
    };
    for (const Case& c : cases)
    {
        m_pFlock->SetUsageSmoothedUpdate(c.bSmoothed);
        m_pFlock->SetMaxUpdateDelta(c.fMaxDelta);
        m_pFlock->SetMaxUpdates(c.nMaxUpdates);
        const std::vector<float> steps = m_pFlock->SplitFrame(c.fFrame);
        // ASSERT so that a wrong step count stops before indexing the expected list past its end.
        ASSERT_EQ(steps.size(), c.steps.size()) << c.fFrame << " by " << c.fMaxDelta;
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.steps[i], 1e-6f) << c.fFrame << " by " << c.fMaxDelta << ", step " << i;
    }
}

TEST_F(BoidsFlockTest, TakesAtLeastOneStepPerFrame)
{
    struct Case
    {
        int nSet;
        int nExpected;
    };
    // Limits below 1 are raised to 1; larger values are kept as set.
    const Case cases[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}};
    for (const Case& c : cases)
    {
        m_pFlock->SetMaxUpdates(c.nSet);
        EXPECT_EQ(m_pFlock->GetMaxUpdates(), c.nExpected) << c.nSet;
    }
}

TEST_F(BoidsFlockTest, AZeroLargestStepAndAZeroFrameStayFinite)
{
    CBoid* pBoid = AddQuietBoid(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f);
    m_pFlock->SetUsageSmoothedUpdate(true);
    m_pFlock->SetMaxUpdateDelta(0.0f);
    m_pFlock->SetMaxUpdates(0);

    // A frame the clock measured as 0, then a frame of 0.05 s.
    GetGlobalTimer()->SetSpeed(0.0f);
    // The global timer at speed 0 yields a frame of 0: the boid must not move or produce a NaN.
    m_pFlock->AdvanceTime();
    EXPECT_FLOAT_EQ(pBoid->GetPosition().x, 0.0f);
    GetGlobalTimer()->SetSpeed(0.05f);
    m_pFlock->AdvanceTime();
    // At speed 10 along +x, a 0.05 s frame moves the boid 0.5, taken as a single step since the
    // largest step is 0.
    EXPECT_NEAR(pBoid->GetPosition().x, 0.5f, 1e-5f);
    EXPECT_TRUE(std::isfinite(pBoid->GetHeading().x));
}

TEST_F(BoidsFlockTest, MeasuringTheCostNeverShrinksTheLargestStep)
{
    for (int i = 0; i < 5; ++i)
        AddBoid();
    std::vector<D3DXVECTOR3> before;
    for (size_t i = 0; i < m_pFlock->GetBoidCount(); ++i)
        before.push_back(m_pFlock->GetBoid(i)->GetPosition());

    m_pFlock->SetMaxUpdateDelta(0.3f);
    m_pFlock->MeasureUpdateCost();
    EXPECT_GE(m_pFlock->GetUpdateCost(), 0.0f);
    EXPECT_GE(m_pFlock->GetMaxUpdateDelta(), 0.3f);
    // After measuring, the largest step is at least twice the measured cost and never below its
    // earlier 0.3.
    EXPECT_GE(m_pFlock->GetMaxUpdateDelta(), 2.0f * m_pFlock->GetUpdateCost());
    // The measured step is one of 0 s: nobody moved.
    for (size_t i = 0; i < m_pFlock->GetBoidCount(); ++i)
        EXPECT_EQ(m_pFlock->GetBoid(i)->GetPosition(), before[i]);
}

TEST_F(BoidsFlockTest, TheBoxBoundaryIsOutside)
{
    m_pFlock->SetAreaPosition(D3DXVECTOR3(10, 20, 30));
    m_pFlock->SetAreaDimension(D3DXVECTOR3(10, 20, 30));
    struct Case
    {
        D3DXVECTOR3 p;
        bool bInside;
    };
    // The box is centred on the area position with the dimension as its full size, so the half
    // sizes are 5, 10 and 15; a point is inside only when strictly within them, making both faces
    // of each axis outside.
    const Case cases[] = {
        {D3DXVECTOR3(10, 20, 30), true},  {D3DXVECTOR3(14.9f, 29.9f, 44.9f), true}, {D3DXVECTOR3(15, 20, 30), false},
        {D3DXVECTOR3(5, 20, 30), false},  {D3DXVECTOR3(10, 10, 30), false},         {D3DXVECTOR3(10, 30, 30), false},
        {D3DXVECTOR3(10, 20, 45), false}, {D3DXVECTOR3(10, 20, 15), false},         {D3DXVECTOR3(100, 20, 30), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_pFlock->IsInsideArea(c.p), c.bInside) << c.p.x << ", " << c.p.y << ", " << c.p.z;
}

TEST_F(BoidsFlockTest, NewMembersStartInsideTheBox)
{
    m_pFlock->SetAreaPosition(D3DXVECTOR3(130, -30, -175));
    m_pFlock->SetAreaDimension(D3DXVECTOR3(110, 110, 30));
    // Centre (130, -30, -175) with half sizes 55, 55 and 15 bounds x to [75, 185], y to [-85, 25]
    // and z to [-190, -160].
    for (int i = 0; i < 50; ++i)
    {
        const D3DXVECTOR3 p = AddBoid()->GetPosition();
        EXPECT_GE(p.x, 75.0f);
        EXPECT_LE(p.x, 185.0f);
        EXPECT_GE(p.y, -85.0f);
        EXPECT_LE(p.y, 25.0f);
        EXPECT_GE(p.z, -190.0f);
        EXPECT_LE(p.z, -160.0f);
    }
}

TEST_F(BoidsFlockTest, AddsMembersOnlyOnObjectsThatExist)
{
    m_Scene.AddObject(new GeomObject("Mesh"));
    m_Scene.AddObject(new Object("Dummy"));
    struct Case
    {
        const char* mesh;
        const char* dummy;
        bool bAdded;
    };
    const Case cases[] = {
        {"Mesh", "Missing", false},
        {"Missing", "Dummy", false},
        {"Mesh", "Dummy", true},
    };
    for (const Case& c : cases)
    {
        const size_t before = m_pFlock->GetBoidCount();
        // Returns null and adds nothing when either name has no object in the scene.
        CBoid* pBoid = m_pFlock->AddBoid(c.mesh, c.dummy);
        EXPECT_EQ(pBoid != nullptr, c.bAdded) << c.mesh << ", " << c.dummy;
        EXPECT_EQ(m_pFlock->GetBoidCount(), before + (c.bAdded ? 1 : 0));
        if (pBoid)
        {
            // The member's dummy is the scene's plain object found by the dummy name.
            EXPECT_EQ(pBoid->GetDummy(), m_Scene.GetObject("Dummy", Object::OBJECT_PLAIN));
            EXPECT_EQ(m_pFlock->GetBoid(m_pFlock->GetBoidCount() - 1), pBoid);
        }
    }
    // An index at or past the count gives null, and with no obstacles added GetObstacle(0) does
    // too.
    EXPECT_EQ(m_pFlock->GetBoid(m_pFlock->GetBoidCount()), nullptr);
    EXPECT_EQ(m_pFlock->GetObstacle(0), nullptr);
}

TEST_F(BoidsFlockTest, EveryMemberGetsItsOwnScaleInTheRange)
{
    for (int i = 0; i < 20; ++i)
        AddBoid();
    // Each member draws its own scale within [5.7, 7.3].
    m_pFlock->SetToAllScale(5.7f, 7.3f);
    bool bDiffer = false;
    for (size_t i = 0; i < m_pFlock->GetBoidCount(); ++i)
    {
        const float scale = m_pFlock->GetBoid(i)->GetScale();
        EXPECT_GE(scale, 5.7f);
        EXPECT_LE(scale, 7.3f);
        // At least one member differs from the first, so a single value was not given to all of
        // them.
        bDiffer |= scale != m_pFlock->GetBoid(0)->GetScale();
    }
    EXPECT_TRUE(bDiffer);
}
}
