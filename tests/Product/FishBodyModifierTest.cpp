#include "Product/FishBodyModifier.h"

#include "Platform/Timer.h"
#include "Product/TrajectoryFunctorInterface.h"
#include "SceneGraph/Object.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
const float kDegree = D3DX_PI / 180.0f;

// Hands out the trail points a test chose, one per search, then none.
class CFakeTrajectory : public CTrajectoryFunctorInterface
{
public:
    D3DXVECTOR3 GetIntersection(float, const D3DXVECTOR3&) override
    {
        return m_nNext < m_Points.size() ? m_Points[m_nNext++] : D3DXVECTOR3(0, 0, 0);
    }
    D3DXVECTOR3 GetDirection(float) override { return m_Direction; }
    void Reset() override { m_nNext = 0; }

    std::vector<D3DXVECTOR3> m_Points;
    D3DXVECTOR3 m_Direction = D3DXVECTOR3(0, -1, 0);

private:
    size_t m_nNext = 0;
};

// The turn angle of a rotation matrix.
float TurnAngle(const D3DXMATRIX& m)
{
    return acosf(std::max(-1.0f, std::min(1.0f, (m._11 + m._22 + m._33 - 1.0f) * 0.5f)));
}

// A chain of bones 10 apart along +y from the origin, head first.
class FishBodyModifierTest : public ::testing::Test
{
protected:
    void TearDown() override { DeleteGlobalTimer(); }

    void BuildChain(int count)
    {
        Object* pParent = &m_Root;
        for (int i = 0; i < count; ++i)
        {
            m_Bones.push_back(std::make_unique<Object>("Bone"));
            Object* pBone = m_Bones.back().get();
            pParent->AttachChild(pBone);
            pBone->SetLocalPosition(D3DXVECTOR3(0, i == 0 ? 0.0f : 10.0f, 0));
            pParent = pBone;
        }
        m_Root.UpdateHierarchy();
        for (const auto& pBone : m_Bones)
        {
            m_Body.AddBone(pBone.get());
            pBone->AddModifier(&m_Body);
        }
        m_Body.SetTrajectory(&m_Trail);
    }

    // One frame: the global timer advances, the hierarchy is walked.
    void Frame()
    {
        m_fTime += 0.02f;
        GetGlobalTimer()->Reset(m_fTime);
        m_Root.UpdateHierarchy();
    }

    // The modifier's timers take the global timer they are made with: the
    // debug timer starts before them.
    bool m_bTimerStarted = (StartDebugTimer(), true);
    Object m_Root{"Root"};
    std::vector<std::unique_ptr<Object>> m_Bones;
    CFishBodyModifier m_Body;
    CFakeTrajectory m_Trail;
    float m_fTime = 0.0f;
};
} // namespace

TEST(ComputeLimitedRotationTest, TurnsAtMostTwentyFiveDegrees)
{
    const D3DXVECTOR3 from(0, 1, 0);
    const struct
    {
        float angle;
        float turn;
    } cases[] = {{90.0f, 25.0f}, {179.0f, 25.0f}, {180.0f, 25.0f}, {25.0f, 25.0f}, {10.0f, 10.0f}, {0.02f, 0.0f}};
    for (const auto& c : cases)
    {
        const D3DXVECTOR3 to(sinf(c.angle * kDegree), cosf(c.angle * kDegree), 0);
        const D3DXMATRIX turn = ComputeLimitedRotation(from, to);
        EXPECT_NEAR(D3DXMatrixDeterminant(&turn), 1.0f, 1e-5f) << c.angle;
        EXPECT_NEAR(TurnAngle(turn), c.turn * kDegree, 1e-3f) << c.angle;
        // Towards the target: from +y towards +x (away from +y for the
        // opposite target, whichever way).
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &from, &turn);
        EXPECT_NEAR(D3DXVec3Length(&turned), 1.0f, 1e-5f) << c.angle;
        EXPECT_GE(turned.x, c.angle < 180.0f ? 0.0f : -1.0f) << c.angle;
    }
}

// A zero vector is what the trail of a velunar that stands gives: no turn.
// Exactly opposite vectors span no plane: a turn of the limit all the same.
TEST(ComputeLimitedRotationTest, AZeroOrAnExactlyOppositeVectorGivesARotation)
{
    const D3DXVECTOR3 zero(0, 0, 0), up(0, 0, 1), down(0, 0, -1), ahead(0, 1, 0), back(0, -1, 0);
    const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(ComputeLimitedRotation(zero, up), identity);
    EXPECT_EQ(ComputeLimitedRotation(up, zero), identity);
    EXPECT_EQ(ComputeLimitedRotation(zero, zero), identity);
    for (const auto& pair : {std::make_pair(up, down), std::make_pair(ahead, back)})
    {
        const D3DXMATRIX turn = ComputeLimitedRotation(pair.first, pair.second);
        EXPECT_NEAR(D3DXMatrixDeterminant(&turn), 1.0f, 1e-5f);
        EXPECT_NEAR(TurnAngle(turn), 25.0f * kDegree, 1e-3f);
    }
}

TEST_F(FishBodyModifierTest, OneBoneGetsNoTurnAndNoBend)
{
    BuildChain(1);
    const D3DXMATRIX rest = m_Bones[0]->GetLocalMatrix();
    Frame();
    Frame();
    EXPECT_EQ(m_Bones[0]->GetLocalMatrix(), rest);
    EXPECT_EQ(m_Body.GetBones()[0].m_Bend, 0.0f);
}

TEST_F(FishBodyModifierTest, ASharpTrailTurnsEachBoneAtMostTwentyFiveDegrees)
{
    BuildChain(3);
    m_Body.SetWaveParameters(10.0f, 0.015f, 0.0f, 10.0f);
    // The trail bends 90 degrees at the head, then runs on.
    m_Trail.m_Points = {D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(20, 0, 0)};
    Frame();
    const auto& bones = m_Body.GetBones();
    EXPECT_NEAR(TurnAngle(bones[0].m_Rotation), 25.0f * kDegree, 1e-3f);
    // The next point lies straight on from where the first bone's point
    // lay, whatever the limited turn did.
    EXPECT_NEAR(TurnAngle(bones[1].m_Rotation), 0.0f, 1e-3f);
    // Without a wave amplitude nothing bends.
    for (const auto& bone : bones)
        EXPECT_EQ(bone.m_Bend, 0.0f);
    Frame();
    D3DXMATRIX turned = bones[0].m_Rotation * bones[0].m_RestMatrix;
    EXPECT_EQ(m_Bones[0]->GetLocalMatrix(), turned);
}

TEST_F(FishBodyModifierTest, BonesBeyondTheTrailKeepTheirTurnAndBend)
{
    BuildChain(4);
    m_Trail.m_Points = {D3DXVECTOR3(10, 0, 0)};
    Frame();
    const auto& bones = m_Body.GetBones();
    EXPECT_GT(TurnAngle(bones[0].m_Rotation), 0.1f);
    for (size_t i = 1; i < bones.size(); ++i)
        EXPECT_EQ(bones[i].m_Rotation, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)) << i;
    EXPECT_EQ(bones[2].m_Bend, 0.0f);
    EXPECT_EQ(bones[3].m_Bend, 0.0f);
}

TEST_F(FishBodyModifierTest, AnAttenuationOfZeroLeavesTheBonesFinite)
{
    BuildChain(4);
    m_Body.SetWaveParameters(10.0f, 0.1f, 5.0f, 0.0f);
    m_Trail.m_Points = {D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(0, 20, 0), D3DXVECTOR3(0, 30, 0)};
    Frame();
    Frame();
    for (const auto& pBone : m_Bones)
    {
        const D3DXMATRIX& local = pBone->GetLocalMatrix();
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(std::isfinite(local.m[k / 4][k % 4])) << k;
    }
}

TEST_F(FishBodyModifierTest, TheWaveBendsTheChainOncePerFrame)
{
    BuildChain(4);
    m_Body.SetWaveParameters(10.0f, 0.1f, 5.0f, 1.0f);
    m_Trail.m_Points = {D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(0, 20, 0), D3DXVECTOR3(0, 30, 0)};
    Frame();
    const float phase = m_Body.GetPhase();
    EXPECT_NE(phase, 0.0f);
    const auto& bones = m_Body.GetBones();
    EXPECT_NE(bones[1].m_Bend, 0.0f);
    // The last bone is never bent.
    EXPECT_EQ(bones[3].m_Bend, 0.0f);
    const D3DXMATRIX local = m_Bones[1]->GetLocalMatrix();
    // A second walk in the same frame recomputes nothing.
    m_Root.UpdateHierarchy();
    EXPECT_EQ(m_Body.GetPhase(), phase);
    EXPECT_EQ(m_Bones[1]->GetLocalMatrix(), local);
    Frame();
    EXPECT_NE(m_Body.GetPhase(), phase);
}
