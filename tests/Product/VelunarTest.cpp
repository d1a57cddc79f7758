/*
 * Tests single velunars inside a pod built by the fixture. The tests set tuning values before Pod
 * builds the pod, or use Retune to push them into a pod already built, and then drive it with Run
 * steps. The checks cover the level height, the starting speed phase and mouth, speed limits,
 * finite results in degenerate cases, and the two pose conventions. They also cover the facing
 * that sums recent movements, the trail length and point cap, separation steering and the jaw
 * opening and closing.
 */
#include "Product/Velunar.h"

#include "SceneGraph/Object.h"

#include "PodFixture.h"

#include <cmath>

namespace
{
// A NaN or infinity from a degenerate normalisation fails these checks.
bool IsFinite(const D3DXVECTOR3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const D3DXMATRIX& m)
{
    // Reads all 16 floats in row-major order through the matrix's float pointer.
    for (int i = 0; i < 16; ++i)
    {
        if (!std::isfinite(m[i]))
            return false;
    }
    return true;
}

// Compares only the first three columns of a row. In D3DX rows 0 to 2 are the scaled axes, and row
// 3 is the translation.
void ExpectRow(const D3DXMATRIX& m, int row, const D3DXVECTOR3& expected, float tolerance)
{
    EXPECT_NEAR(m(row, 0), expected.x, tolerance) << "row " << row;
    EXPECT_NEAR(m(row, 1), expected.y, tolerance) << "row " << row;
    EXPECT_NEAR(m(row, 2), expected.z, tolerance) << "row " << row;
}
class VelunarTest : public PodFixture
{
protected:
    // A pod with the given number of velunars, one to a level.
    CVelunar& Pod(int count)
    {
        // The original plus count - 1 clones, one to a level, so velunar i is on level i.
        BuildPod(4, count - 1, 1);
        return *m_pPod->GetVelunar(0);
    }

    // Tuning edits reach the velunars as the editor's do.
    void Retune(const std::string& name, float value)
    {
        SetTuning(name, value);
        // The edit changes the stored value; ApplyQuality at quality 4 then hands it to the pod
        // already built.
        m_pPod->ApplyQuality(&m_Tuning, 4);
    }

    // Three velunars held at the minimum speed for 20 steps: headings,
    // positions and bones stay finite.
    void SwimAtMinimumSpeed()
    {
        // Normal speed equal to the 15 minimum, with no acceleration or deceleration, holds each
        // speed at exactly 15.
        SetTuning("Velunarss.Speeds.NormalSpeed", 15.0f);
        SetTuning("Velunarss.Speeds.m_Acceleration", 0.0f);
        SetTuning("Velunarss.Speeds.m_Deceleration", 0.0f);
        Pod(3);
        Run(20, 0.01f);
        for (int i = 0; i < m_pPod->GetVelunarCount(); ++i)
        {
            const CVelunar* pVelunar = m_pPod->GetVelunar(i);
            EXPECT_EQ(pVelunar->GetSpeed(), 15.0f);
            EXPECT_TRUE(IsFinite(pVelunar->GetHeading()));
            EXPECT_TRUE(IsFinite(pVelunar->GetPosition()));
            for (Object* pBone : pVelunar->GetBodyBones())
                EXPECT_TRUE(IsFinite(pBone->GetWorldMatrix())) << pBone->GetName();
            // The head bones carry the wobble.
            EXPECT_TRUE(IsFinite(pVelunar->GetJaw()->GetWorldMatrix()));
        }
    }
};

} // namespace

TEST_F(VelunarTest, LevelPinsTheHeight)
{
    SetTuning("Velunarss.Graphics.4.LevelHeight", 13.0f);
    // Level 0 swims at z = -147, so level 3 with a level height of 13 sits at -147 + 3 * 13 =
    // -108.
    Pod(5);
    CVelunar* pVelunar = m_pPod->GetVelunar(3);
    ASSERT_EQ(pVelunar->GetLevel(), 3);
    // The height stays pinned whatever the heading, including ones that point up or down.
    for (const D3DXVECTOR3& heading : {D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(1, 1, -1), D3DXVECTOR3(0, 1, 0)})
    {
        pVelunar->SetHeading(heading);
        Run(1, 0.01f);
        EXPECT_EQ(pVelunar->GetPosition().z, -108.0f);
    }
}

TEST_F(VelunarTest, TuningStartsExactlyOneSpeedPhaseAndAClosedMouth)
{
    Pod(20);
    for (int i = 0; i < m_pPod->GetVelunarCount(); ++i)
    {
        const CVelunar* pVelunar = m_pPod->GetVelunar(i);
        // Comparing the two bools with EXPECT_NE means exactly one timer is positive.
        EXPECT_NE(pVelunar->GetAccelerationTimer() > 0.0f, pVelunar->GetDecelerationTimer() > 0.0f) << i;
        // Each velunar starts at the shipped speed of 30, with an open-mouth timer of zero, a
        // closed-mouth timer of 5 to 30 and a scale of 2 to 4.
        EXPECT_EQ(pVelunar->GetSpeed(), 30.0f);
        EXPECT_EQ(pVelunar->GetOpenMouthTimer(), 0.0f);
        EXPECT_GE(pVelunar->GetClosedMouthTimer(), 5.0f);
        EXPECT_LE(pVelunar->GetClosedMouthTimer(), 30.0f);
        EXPECT_GE(pVelunar->GetScale(), 2.0f);
        EXPECT_LE(pVelunar->GetScale(), 4.0f);
    }
}

TEST_F(VelunarTest, SpeedStaysWithinItsLimits)
{
    Pod(3);
    // Three hundred steps of 0.05 s give 15 s, checked after every step.
    for (int i = 0; i < 300; ++i)
    {
        Run(1, 0.05f);
        for (int v = 0; v < m_pPod->GetVelunarCount(); ++v)
        {
            const CVelunar* pVelunar = m_pPod->GetVelunar(v);
            ASSERT_GE(pVelunar->GetSpeed(), 15.0f);
            ASSERT_LE(pVelunar->GetSpeed(), 120.0f);
            // After every step, exactly one speed phase is running.
            ASSERT_NE(pVelunar->GetAccelerationTimer() > 0.0f, pVelunar->GetDecelerationTimer() > 0.0f);
        }
    }
}

TEST_F(VelunarTest, AVelunarAloneKeepsItsHeading)
{
    CVelunar& velunar = Pod(1);
    // A lone velunar has no neighbours to steer by, so its horizontal heading stays as set.
    m_pPod->SetToAllZAxizMovementFactor(1.0f);
    const D3DXVECTOR3 heading(0.6f, 0.8f, 0.0f);
    velunar.SetHeading(heading);
    Run(1, 0.01f);
    EXPECT_NEAR(velunar.GetHeading().x, heading.x, 1e-5f);
    EXPECT_NEAR(velunar.GetHeading().y, heading.y, 1e-5f);
}

TEST_F(VelunarTest, EqualSpeedLimitsSteerWithoutNaN)
{
    // A maximum equal to the minimum leaves no speed range to spread over.
    SetTuning("Velunarss.Speeds.m_MaxSpeed", 15.0f);
    SwimAtMinimumSpeed();
}

TEST_F(VelunarTest, NoHeadWobbleRangeGivesNoNaN)
{
    SetTuning("Velunarss.Parts.HeadNoiseSpeedFactor", 0.0f);
    SwimAtMinimumSpeed();
}

TEST_F(VelunarTest, TwoVelunarsOnOnePointSteerWithoutNaN)
{
    // Both velunars on one point leave zero distance between them for any rule that steers by it.
    Pod(2);
    for (int i = 0; i < 2; ++i)
        m_pPod->GetVelunar(i)->SetPosition(D3DXVECTOR3(10, 20, -147));
    Run(1, 0.01f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(IsFinite(m_pPod->GetVelunar(i)->GetHeading()));
        EXPECT_TRUE(IsFinite(m_pPod->GetVelunar(i)->GetPosition()));
    }
}

TEST_F(VelunarTest, PoseFacesTheMovementWithTheNoseAlongMinusY)
{
    CVelunar& velunar = Pod(1);
    // With one direction point, the facing follows only the last movement.
    Retune("Velunarss.Parameters.NumPrevDirectionPoints", 1.0f);
    Retune("Velunarss.PlaneNoise.StrZ", 0.0f);
    m_pPod->SetToAllCenterOfMassFactor(0.0f);
    m_pPod->SetToAllZAxizMovementFactor(1.0f);
    velunar.SetPosition(D3DXVECTOR3(0, 0, -147));
    velunar.SetHeading(D3DXVECTOR3(1, 0, 0));
    // The first step also drops from the origin to the level.
    Run(2, 0.01f);
    const D3DXMATRIX& pose = velunar.GetDummy()->GetLocalMatrix();
    const float s = velunar.GetScale();
    // Heading +x with the nose along local -Y: row 1 is (-s, 0, 0), so -Y points along +x, row 0
    // turns local X to +y and row 2 keeps z up.
    ExpectRow(pose, 0, D3DXVECTOR3(0, s, 0), 1e-4f);
    ExpectRow(pose, 1, D3DXVECTOR3(-s, 0, 0), 1e-4f);
    ExpectRow(pose, 2, D3DXVECTOR3(0, 0, s), 1e-4f);
    ExpectRow(pose, 3, velunar.GetPosition(), 1e-3f);
    // It swam along its heading.
    EXPECT_GT(velunar.GetPosition().x, 0.0f);
}

TEST_F(VelunarTest, TheFishPoseWriterFacesTheHeadingWithTheNoseAlongPlusY)
{
    CVelunar& velunar = Pod(1);
    velunar.SetPosition(D3DXVECTOR3(10, 20, -147));
    velunar.SetHeading(D3DXVECTOR3(1, 0, 0));
    velunar.UpdateMatrixFromHeading();
    const D3DXMATRIX& pose = velunar.GetDummy()->GetLocalMatrix();
    const float s = velunar.GetScale();
    // This writer uses the opposite nose: row 1 is (s, 0, 0), so +Y points along the heading +x.
    ExpectRow(pose, 0, D3DXVECTOR3(0, -s, 0), 1e-5f);
    ExpectRow(pose, 1, D3DXVECTOR3(s, 0, 0), 1e-5f);
    ExpectRow(pose, 2, D3DXVECTOR3(0, 0, s), 1e-5f);
    // The logical position, without the displayed undulation.
    ExpectRow(pose, 3, D3DXVECTOR3(10, 20, -147), 1e-5f);
}

TEST_F(VelunarTest, DirectionsThatCancelKeepTheLastFacing)
{
    // A velunar that only moves where it is put, exactly.
    SetTuning("Velunarss.Parameters.NumPrevDirectionPoints", 2.0f);
    SetTuning("Velunarss.PlaneNoise.StrZ", 0.0f);
    for (const char* name : {"Velunarss.Speeds.NormalSpeed", "Velunarss.Speeds.m_MinSpeed",
                             "Velunarss.Speeds.m_Acceleration", "Velunarss.Speeds.m_Deceleration"})
        SetTuning(name, 0.0f);
    CVelunar& velunar = Pod(1);
    const float step = 0.01f;
    velunar.SetPosition(D3DXVECTOR3(0, 0, -147));
    Run(1, step);
    velunar.SetPosition(D3DXVECTOR3(10, 0, -147));
    Run(1, step);
    const D3DXMATRIX facing = velunar.GetDummy()->GetLocalMatrix();
    // Back where it was: the last two movements cancel.
    velunar.SetPosition(D3DXVECTOR3(0, 0, -147));
    Run(1, step);
    const D3DXMATRIX& pose = velunar.GetDummy()->GetLocalMatrix();
    ASSERT_TRUE(IsFinite(pose));
    for (int row = 0; row < 3; ++row)
        ExpectRow(pose, row, D3DXVECTOR3(facing(row, 0), facing(row, 1), facing(row, 2)), 1e-5f);
}

TEST_F(VelunarTest, TheFacingFollowsAsManyMovementsAsTheDesignerSays)
{
    // 1,500 steps east, then one north: the facing is the sum of the last
    // N movements, N whole, at least 1 and at most 1,000.
    const struct
    {
        float fPoints;
        int nCounted;
    } cases[] = {{2.9f, 2}, {std::nanf(""), 1}, {-4.0f, 1}, {1e9f, 1000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fPoints);
        SetTuning("Velunarss.Parameters.NumPrevDirectionPoints", c.fPoints);
        SetTuning("Velunarss.PlaneNoise.StrZ", 0.0f);
        for (const char* name : {"Velunarss.Speeds.NormalSpeed", "Velunarss.Speeds.m_MinSpeed",
                                 "Velunarss.Speeds.m_Acceleration", "Velunarss.Speeds.m_Deceleration"})
            SetTuning(name, 0.0f);
        CVelunar& velunar = Pod(1);
        // Positions 0 to 1500 give 1500 movements of 1 east.
        for (int x = 0; x <= 1500; ++x)
        {
            velunar.SetPosition(D3DXVECTOR3(static_cast<float>(x), 0, -147));
            Run(1, 0.01f);
        }
        // One movement of 1 north makes the sum of the last N movements (N - 1, 1). That is 45
        // degrees for N = 2, 90 degrees for N = 1 and atan2(1, 999) for N = 1000.
        velunar.SetPosition(D3DXVECTOR3(1500, 1, -147));
        Run(1, 0.01f);
        // The nose (local -Y) along the facing.
        const D3DXMATRIX& pose = velunar.GetDummy()->GetLocalMatrix();
        // The nose is local -Y, so the angle comes from the negated row 1.
        const float angle = std::atan2(-pose(1, 1), -pose(1, 0));
        EXPECT_NEAR(angle, std::atan2(1.0f, static_cast<float>(c.nCounted - 1)), 1e-5f);
    }
}

TEST_F(VelunarTest, ForceZeroPositionKeepsOnlyScaleAndLevel)
{
    CVelunar& velunar = Pod(1);
    velunar.SetForceZeroPosition(true);
    Run(3, 0.01f);
    const D3DXMATRIX& pose = velunar.GetDummy()->GetLocalMatrix();
    const float s = velunar.GetScale();
    // The axes are scaled identity, and the position keeps only level 0's height of -147.
    ExpectRow(pose, 0, D3DXVECTOR3(s, 0, 0), 1e-5f);
    ExpectRow(pose, 1, D3DXVECTOR3(0, s, 0), 1e-5f);
    ExpectRow(pose, 3, D3DXVECTOR3(0, 0, -147), 1e-5f);
}

TEST_F(VelunarTest, TrailIsKeptWithinItsLength)
{
    Pod(2);
    // The trail may be at most 50 long.
    Retune("Velunarss.Parameters.MaxPathPointsDistance", 50.0f);
    Run(200, 0.03f);
    for (int i = 0; i < 2; ++i)
    {
        const CVelunar* pVelunar = m_pPod->GetVelunar(i);
        const std::deque<D3DXVECTOR3>& trail = pVelunar->GetTrail();
        float length = 0.0f;
        for (size_t p = 1; p < trail.size(); ++p)
        {
            const D3DXVECTOR3 segment = trail[p - 1] - trail[p];
            length += D3DXVec3Length(&segment);
        }
        EXPECT_LE(length, 50.0f + 1e-3f);
        // The stored trail length agrees with the summed segments to within 0.01.
        EXPECT_NEAR(pVelunar->GetTrailLength(), length, 1e-2f);
        // More than two points means the cap shortened a real trail.
        EXPECT_GT(trail.size(), 2u);
    }
}

// A velunar that stops: its trail's newest segments have no direction.
TEST_F(VelunarTest, AVelunarThatStandsKeepsItsBodysSizeAndABoundedTrail)
{
    CVelunar& velunar = Pod(1);
    // One second of swimming first gives the trail points that are apart.
    Run(100, 0.01f);
    for (const char* name :
         {"Velunarss.Speeds.NormalSpeed", "Velunarss.Speeds.m_MinSpeed", "Velunarss.Speeds.m_MaxSpeed",
          "Velunarss.Speeds.m_Acceleration", "Velunarss.Speeds.m_Deceleration"})
        SetTuning(name, 0.0f);
    m_pPod->ApplyQuality(&m_Tuning, 4);
    // One hundred steps beyond the cap, standing still still keeps the trail at kMaxTrailPoints
    // points.
    Run(static_cast<int>(CVelunar::kMaxTrailPoints) + 100, 0.01f);
    EXPECT_EQ(velunar.GetSpeed(), 0.0f);
    EXPECT_EQ(velunar.GetTrail().size(), CVelunar::kMaxTrailPoints);
    // Turned and bent, never scaled: each bone keeps its rest matrix's size.
    const auto& bones = velunar.GetBodyModifier()->GetBones();
    for (size_t b = 0; b < bones.size(); ++b)
        EXPECT_NEAR(D3DXMatrixDeterminant(&bones[b].m_pBone->GetLocalMatrix()),
                    D3DXMatrixDeterminant(&bones[b].m_RestMatrix), 1e-3f)
            << "bone " << b;
}

TEST_F(VelunarTest, SeparationTurnsAwayFromACloseNeighbour)
{
    // Only the separation rule of the case steers; both velunars share a level.
    const std::string all = "Velunarss.Boids.SetToAll.";
    for (const char* name : {"CenterOfMassFactor", "AreaDimensionsFactor", "FlockDirectionFactor",
                             "ObstacleCorrectionFactor", "CollisionFactor", "CollisionOnLevelFactor"})
        SetTuning(all + name, 0.0f);
    SetTuning(all + "ZAxizMovementFactor", 1.0f);
    // One clone and two to a level put both velunars on level 0.
    BuildPod(4, 1, 2);
    CVelunar& velunar = *m_pPod->GetVelunar(0);
    CVelunar& neighbour = *m_pPod->GetVelunar(1);
    for (const char* rule : {"CollisionFactor", "CollisionOnLevelFactor"})
    {
        // Each collision factor is tried alone and set back to 0 before the next one.
        Retune(all + rule, 1.0f);
        velunar.SetPosition(D3DXVECTOR3(0, 0, -147));
        velunar.SetHeading(D3DXVECTOR3(0, 1, 0));
        // The neighbour swims alongside on the +x side.
        neighbour.SetPosition(D3DXVECTOR3(20, 0, -147));
        neighbour.SetHeading(D3DXVECTOR3(0, 1, 0));
        Run(1, 0.01f);
        // Each turns away from the other: the velunar to -x, the neighbour to +x.
        EXPECT_LT(velunar.GetHeading().x, -1e-4f) << rule;
        EXPECT_GT(neighbour.GetHeading().x, 1e-4f) << rule;
        Retune(all + rule, 0.0f);
    }
}

TEST_F(VelunarTest, MouthOpensAndClosesAgain)
{
    // Short closed phases and a quick jaw; open 1 to 2 s as shipped.
    SetTuning("Velunarss.Parts.Mouth.ClosedMouthTimeMin", 0.5f);
    SetTuning("Velunarss.Parts.Mouth.ClosedMouthTimeMax", 0.6f);
    SetTuning("Velunarss.Parts.Mouth.MaxAngleSpeed", 100.0f);
    SetTuning("Velunarss.Parts.Mouth.AngleAcceleration", 1000.0f);
    SetTuning("Velunarss.Parts.Mouth.AngleDeceleration", 1000.0f);
    CVelunar& velunar = Pod(1);
    Object* pJaw = velunar.GetJaw();
    const D3DXMATRIX rest = pJaw->GetLocalMatrix();
    // -1 marks a step not yet seen.
    int opened = -1;
    int closedAgain = -1;
    for (int i = 0; i < 400 && closedAgain < 0; ++i)
    {
        Run(1, 0.01f);
        const float angle = velunar.GetJawAngle();
        // An angle of at least 4.5 counts as open; at that step it must not be past 15.5, and the
        // jaw must have left its rest matrix.
        if (opened < 0 && angle >= 4.5f)
        {
            opened = i;
            EXPECT_LE(angle, 15.5f);
            EXPECT_NE(pJaw->GetLocalMatrix(), rest);
        }
        // Closed again means below 0.05 after having opened.
        if (opened >= 0 && angle < 0.05f)
            closedAgain = i;
    }
    // A closed phase of at least 0.5 s lasts 50 steps of 0.01 s; 40 leaves a margin.
    EXPECT_GE(opened, 40); // not before the first closed phase ran out
    ASSERT_GT(closedAgain, opened);
    const D3DXMATRIX& closed = pJaw->GetLocalMatrix();
    for (int row = 0; row < 4; ++row)
        ExpectRow(closed, row, D3DXVECTOR3(rest(row, 0), rest(row, 1), rest(row, 2)), 0.01f);
}
