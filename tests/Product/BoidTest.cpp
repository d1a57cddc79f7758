#include "Boid.h"

#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include "FlockFixture.h"
#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using BoidTest = FlockFixture;

void ExpectVector(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(BoidTest, ANewBoidIsClampedToItsSpeedRangeAtItsFirstStep)
{
    struct Case
    {
        float fSpeed;    // before the step
        float fMaxSpeed; // 0: the start values
        float fMinSpeed;
        float fExpected;
    };
    const Case cases[] = {
        {100.0f, 0.0f, 0.0f, 60.0f}, // a new fish starts at 100, its ceiling is 60
        {100.0f, 21.0f, 5.0f, 21.0f},
        {1.0f, 21.0f, 5.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        CBoid* pBoid = AddBoid();
        EXPECT_FLOAT_EQ(pBoid->GetSpeed(), 100.0f);
        pBoid->SetSpeed(c.fSpeed);
        if (c.fMaxSpeed > 0.0f)
            pBoid->SetAcceleration(10.0f, 2.0f, 1.0f, 2.0f, 10.0f, 5.0f, c.fMaxSpeed, c.fMinSpeed);
        pBoid->Update(0.01f);
        EXPECT_FLOAT_EQ(pBoid->GetSpeed(), c.fExpected)
            << c.fSpeed << " in [" << c.fMinSpeed << ", " << c.fMaxSpeed << "]";
    }
}

TEST_F(BoidTest, SpeedRunsThroughAccelerationAndDecelerationPhases)
{
    CBoid* pBoid = AddQuietBoid(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 20.0f);
    // Phases of exactly 1 s, +10 and -5 per second; the first acceleration
    // phase is the start value of 2 s.
    pBoid->SetAcceleration(10.0f, 1.0f, 1.0f, 5.0f, 1.0f, 1.0f, 1000.0f, 0.0f);
    const float expected[] = {25, 30, 35, 40, 37.5f, 35, 40, 45, 42.5f, 40};
    for (float speed : expected)
    {
        pBoid->Update(0.5f);
        EXPECT_FLOAT_EQ(pBoid->GetSpeed(), speed);
    }
}

TEST_F(BoidTest, ADelayHoldsThePositionWhileTheShownNoiseMoves)
{
    CBoid* pBoid = AddQuietBoid(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 0, 0));
    pBoid->SetNoiseScale(D3DXVECTOR3(2, 2, 2));
    pBoid->SetNoiseFrequency(D3DXVECTOR3(0.3f, 0.3f, 0.3f));
    pBoid->EnableNoise(true);
    pBoid->SetUpdateDelay(0.5f);

    std::vector<D3DXVECTOR3> shown;
    for (int step = 0; step < 2; ++step)
    {
        GetGlobalTimer()->Reset(10.0f + step * 1.7f);
        pBoid->Update(0.2f);
        ExpectVector(pBoid->GetPosition(), D3DXVECTOR3(1, 2, 3));
        const D3DXMATRIX& local = pBoid->GetDummy()->GetLocalMatrix();
        shown.push_back(D3DXVECTOR3(local._41, local._42, local._43));
    }
    EXPECT_NE(shown[0], shown[1]);

    // 0.1 s of delay is left: this step ends it and moves the boid.
    pBoid->Update(0.2f);
    EXPECT_GT(pBoid->GetPosition().x, 1.0f);
}

TEST_F(BoidTest, AStepOfZeroNeitherSteersNorMoves)
{
    CBoid* pBoid = AddBoid();
    pBoid->SetPosition(D3DXVECTOR3(400, 0, 0)); // outside the box: the area rule would turn it
    pBoid->SetHeading(D3DXVECTOR3(0, 1, 0));
    pBoid->Update(0.0f);
    ExpectVector(pBoid->GetPosition(), D3DXVECTOR3(400, 0, 0));
    ExpectVector(pBoid->GetHeading(), D3DXVECTOR3(0, 1, 0));
    EXPECT_FLOAT_EQ(pBoid->GetSpeed(), 100.0f);
}

TEST_F(BoidTest, EachRuleTurnsTheHeadingItsOwnWay)
{
    // Boid A at (-10, 0, 0) heads along +y; boid B at (10, 0, 0) along +x.
    // The flock's centre is the origin, to A's right.
    struct Case
    {
        const char* name;
        float fCentre, fCollision, fDirection;
        float fRadius;     // both check radii
        bool bSameSpot;    // B on A's very spot
        int expectedSignX; // of A's heading after one step
    };
    const Case cases[] = {
        {"centre", 1, 0, 0, 100, false, +1},
        {"separation", 0, 1, 0, 100, false, -1},
        {"separation beyond the radius", 0, 1, 0, 19, false, 0},
        {"separation at the radius", 0, 1, 0, 20, false, -1},
        {"separation on the same spot", 0, 1, 0, 100, true, 0},
        {"alignment", 0, 0, 1, 100, false, +1},
        {"alignment beyond the radius", 0, 0, 1, 19, false, 0},
    };
    for (const Case& c : cases)
    {
        NewFlock();
        CBoid* pA = AddQuietBoid(D3DXVECTOR3(-10, 0, 0), D3DXVECTOR3(0, 1, 0), 0.0f);
        CBoid* pB = AddQuietBoid(D3DXVECTOR3(c.bSameSpot ? -10.0f : 10.0f, 0, 0), D3DXVECTOR3(1, 0, 0), 0.0f);
        pA->SetCenterOfMassFactor(c.fCentre);
        pA->SetCollisionFactor(c.fCollision);
        pA->SetCollisionCheckRadius(c.fRadius);
        pA->SetFlockDirectionFactor(c.fDirection);
        pA->SetFlockDirectionCheckRadius(c.fRadius);
        m_pFlock->Update(0.1f);

        const D3DXVECTOR3 h = pA->GetHeading();
        EXPECT_NEAR(D3DXVec3Length(&h), 1.0f, 1e-5f) << c.name;
        if (c.expectedSignX == 0)
            EXPECT_FLOAT_EQ(h.x, 0.0f) << c.name;
        else
            EXPECT_GT(h.x * c.expectedSignX, 0.05f) << c.name;
        EXPECT_GT(h.y, 0.0f) << c.name;
        // B's own rules are off: it goes on as it was.
        ExpectVector(pB->GetHeading(), D3DXVECTOR3(1, 0, 0));
    }
}

TEST_F(BoidTest, AFishOnTheBoxBoundaryIsSteeredInwards)
{
    m_pFlock->SetAreaPosition(D3DXVECTOR3(0, 0, 0));
    m_pFlock->SetAreaDimension(D3DXVECTOR3(10, 10, 10));
    struct Case
    {
        D3DXVECTOR3 position;
        float fExpectedX; // sign of the heading's x after one step
    };
    const Case cases[] = {
        {D3DXVECTOR3(5, 0, 0), -1},   // on the boundary: outside
        {D3DXVECTOR3(-5, 0, 0), +1},  // on the other side
        {D3DXVECTOR3(4.9f, 0, 0), 0}, // just inside: left alone
    };
    for (const Case& c : cases)
    {
        CBoid* pBoid = AddQuietBoid(c.position, D3DXVECTOR3(0, 1, 0), 0.0f);
        pBoid->SetAreaDimensionsFactor(1.0f);
        pBoid->Update(0.1f);
        if (c.fExpectedX == 0)
            EXPECT_FLOAT_EQ(pBoid->GetHeading().x, 0.0f) << c.position.x;
        else
            EXPECT_GT(pBoid->GetHeading().x * c.fExpectedX, 0.05f) << c.position.x;
    }
}

TEST_F(BoidTest, VerticalMovementIsDampedAndTheHeadingStaysUnit)
{
    CBoid* pBoid = AddQuietBoid(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0.6f, 0.8f), 0.0f);
    pBoid->SetZAxizMovementFactor(0.5f);
    pBoid->Update(0.1f);
    const D3DXVECTOR3 h = pBoid->GetHeading();
    EXPECT_NEAR(D3DXVec3Length(&h), 1.0f, 1e-5f);
    EXPECT_NEAR(h.z / h.y, 0.4f / 0.6f, 1e-4f);
}

TEST_F(BoidTest, ThePoseLooksAlongTheHeadingWithZUp)
{
    CBoid* pBoid = AddQuietBoid(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(1, 0, 0), 0.0f);
    pBoid->SetScale(2.0f);
    pBoid->UpdateMatrix();
    const D3DXMATRIX& m = pBoid->GetDummy()->GetLocalMatrix();
    // The model's nose (+y) goes along the heading, its top (+z) up, scaled.
    const D3DXVECTOR3 modelNose(0, 1, 0), modelTop(0, 0, 1), modelOrigin(0, 0, 0);
    D3DXVECTOR3 nose, top, origin;
    D3DXVec3TransformNormal(&nose, &modelNose, &m);
    D3DXVec3TransformNormal(&top, &modelTop, &m);
    D3DXVec3TransformCoord(&origin, &modelOrigin, &m);
    ExpectVector(nose, D3DXVECTOR3(2, 0, 0));
    ExpectVector(top, D3DXVECTOR3(0, 0, 2));
    ExpectVector(origin, D3DXVECTOR3(1, 2, 3));
    EXPECT_NEAR(D3DXMatrixDeterminant(&m), 8.0f, 1e-3f); // a rotation, not a mirror
}

TEST_F(BoidTest, TheShownNoiseStaysWithinItsScale)
{
    CBoid* pBoid = AddQuietBoid(D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(1, 0, 0), 0.0f);
    pBoid->SetNoiseScale(D3DXVECTOR3(2, 3, 4));
    pBoid->SetNoiseFrequency(D3DXVECTOR3(0.3f, 0.3f, 0.3f));
    pBoid->EnableNoise(true);
    for (int frame = 0; frame < 200; ++frame)
    {
        GetGlobalTimer()->Reset(frame * 0.37f);
        pBoid->UpdateMatrix();
        const D3DXMATRIX& m = pBoid->GetDummy()->GetLocalMatrix();
        // The noise lies in about [-1, 1].
        EXPECT_LE(std::fabs(m._41 - 5.0f), 2.0f * 1.1f);
        EXPECT_LE(std::fabs(m._42 - 5.0f), 3.0f * 1.1f);
        EXPECT_LE(std::fabs(m._43 - 5.0f), 4.0f * 1.1f);
    }
}

TEST_F(BoidTest, FishTurnAsideFromObstaclesAndAwayWhenClose)
{
    // A pillar 40 wide in y (radius 20) at the origin.
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    TestSceneFolder folder;
    ScenePack::Scene file;
    AddMaterial(file, "Plain", "");
    AddBoxMesh(AddGeomObject(file, "Pillar01", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(-35, -20, 0),
               D3DXVECTOR3(35, 20, 100), "Plain");
    folder.Write("Pillars.SSS", file);
    Scene scene(device.Get());
    ASSERT_TRUE(scene.LoadSceneFile("Pillars.SSS", nullptr));
    scene.Update();

    // The heading after one step from the position towards -x, with only
    // the obstacle rule on.
    auto Steer = [&](const D3DXVECTOR3& position, float fCheckDistance, float fFactor) {
        NewFlock(&scene);
        LogCapture log;
        m_pFlock->AddCylinderObstacle("Pillar01");
        m_pFlock->AddCylinderObstacle("Pillar02");
        EXPECT_EQ(m_pFlock->GetObstacleCount(), 1u);
        EXPECT_TRUE(log.Contains("Error trying to add null as cylinder obstacle. No object with name \"Pillar02\""));
        CBoid* pBoid = AddQuietBoid(position, D3DXVECTOR3(-1, 0, 0), 0.0f);
        pBoid->SetObstacleCorrectionFactor(fFactor);
        pBoid->SetObstacleCheckDistance(fCheckDistance);
        m_pFlock->Update(0.1f);
        return pBoid->GetHeading();
    };
    struct Case
    {
        D3DXVECTOR3 position;
        float fCheckDistance;
        float fExpectedY; // sign of the heading's y after one step; 0: untouched
    };
    const Case cases[] = {
        {D3DXVECTOR3(100, 5, 0), 100, +1},  // passes on the +y side: turned further that way
        {D3DXVECTOR3(100, -5, 0), 100, -1}, // and the other side
        {D3DXVECTOR3(100, 5, 0), 81, +1},   // 80.1 from the surface: within the check distance
        {D3DXVECTOR3(100, 5, 0), 80, 0},    // just beyond it
    };
    for (const Case& c : cases)
    {
        const D3DXVECTOR3 h = Steer(c.position, c.fCheckDistance, 1.0f);
        if (c.fExpectedY == 0)
        {
            ExpectVector(h, D3DXVECTOR3(-1, 0, 0));
        }
        else
        {
            EXPECT_GT(h.y * c.fExpectedY, 0.05f) << c.position.y << " within " << c.fCheckDistance;
        }
    }
    // 10 from the surface: turned aside, and within a third of the check
    // distance also pushed straight away from the axis.
    const D3DXVECTOR3 aside = Steer(D3DXVECTOR3(30, 2, 0), 20, 10.0f);
    const D3DXVECTOR3 pushed = Steer(D3DXVECTOR3(30, 2, 0), 100, 10.0f);
    EXPECT_GT(aside.y, 0.5f);
    EXPECT_GT(pushed.x, aside.x + 0.5f);
    m_pFlock.reset();
    GetRenderDevice()->SetDevice(nullptr);
}
}
