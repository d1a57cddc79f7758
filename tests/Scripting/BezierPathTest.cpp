/*
 * Tests CBezierPath, which groups added points into cubic Bézier segments and samples them into a
 * CSpline. The first four points make one segment, and a fifth splits the last segment at its
 * middle and starts a new segment there. EvaluateBezier finds positions by distance along the
 * segments, while GetPosition and GetLength go through the sampled spline, whose keys depend on
 * SetSamplesPerSegment. GetDirection reports the direction at the last lookup.
 */
#include "Scripting/BezierPath.h"

#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Four points evenly along the x axis: one straight segment of the length.
void AddStraight(CBezierPath& path, float length)
{
    for (int i = 0; i < 4; ++i)
        path.AddPoint(D3DXVECTOR3(length * i / 3.0f, 0, 0));
}

// Reads the sampled keys before any build, so each key time must still be 0.
std::vector<D3DXVECTOR3> KeyPositions(const CBezierPath& path)
{
    std::vector<D3DXVECTOR3> positions;
    for (const CSpline::TSplineKey& key : path.GetSpline().GetKeys())
    {
        EXPECT_EQ(key.time, 0.0f);
        positions.push_back(key.position);
    }
    return positions;
}
}

TEST(BezierPath, FourPointsMakeOneSegmentFromTheFirstPoint)
{
    CBezierPath path;
    for (int i = 0; i < 3; ++i)
    {
        path.AddPoint(D3DXVECTOR3(static_cast<float>(i), 1, 2));
        EXPECT_TRUE(path.GetSegments().empty());
    }
    D3DXVECTOR3 at;
    // With three points there is no segment, so evaluation fails.
    EXPECT_FALSE(path.EvaluateBezier(0, &at));
    path.AddPoint(D3DXVECTOR3(3, 1, 2));
    ASSERT_EQ(path.GetSegments().size(), 1u);
    EXPECT_EQ(path.GetSegments()[0].start, 0.0f);
    EXPECT_NEAR(path.GetBezierLength(), 3.0f, 1e-5f);
    ASSERT_TRUE(path.GetPosition(0, &at));
    ExpectNear(at, D3DXVECTOR3(0, 1, 2));
    ExpectNear(path.GetDirection(), D3DXVECTOR3(1, 0, 0));

    // A bent polygon: the curve is shorter than it and measured by 20
    // chords of equal parameter steps.
    CBezierPath bent;
    // The polygon is 9 long and the chord is 3, so the curve's length lies between them.
    for (const D3DXVECTOR3& p :
         {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 3, 0), D3DXVECTOR3(3, 3, 0), D3DXVECTOR3(3, 0, 0)})
        bent.AddPoint(p);
    EXPECT_GT(bent.GetBezierLength(), 3.0f);
    EXPECT_LT(bent.GetBezierLength(), 9.0f);
    // By symmetry half the length is reached at t = 0.5, where (P0 + 3P1 + 3P2 + P3)/8 = (12/8,
    // 18/8) = (1.5, 2.25).
    ASSERT_TRUE(bent.EvaluateBezier(bent.GetBezierLength() * 0.5f, &at));
    ExpectNear(at, D3DXVECTOR3(1.5f, 2.25f, 0));
    // The direction looks 0.01 of the parameter ahead.
    ExpectNear(bent.GetDirection(), D3DXVECTOR3(1, 0, 0), 0.05f);
}

TEST(BezierPath, AFifthPointSplitsTheLastSegmentAtItsMiddle)
{
    CBezierPath path;
    AddStraight(path, 3.0f);
    path.AddPoint(D3DXVECTOR3(3, 3, 0));
    ASSERT_EQ(path.GetSegments().size(), 2u);
    // The split keeps the tangent along x: p1 is at 2 and p2 is the old end point.
    const BezierSegment& second = path.GetSegments()[1];
    EXPECT_NEAR(second.start, 1.5f, 1e-5f);
    ExpectNear(second.p0, D3DXVECTOR3(1.5f, 0, 0));
    ExpectNear(second.p1, D3DXVECTOR3(2, 0, 0));
    ExpectNear(second.p2, D3DXVECTOR3(3, 0, 0));
    ExpectNear(second.p3, D3DXVECTOR3(3, 3, 0));
    // The path's length is the second segment's end.
    EXPECT_EQ(path.GetBezierLength(), second.end);
    // The first segment keeps its extent.
    EXPECT_NEAR(path.GetSegments()[0].end, 3.0f, 1e-5f);

    // Below the middle the straight first segment answers, from it on the
    // second, which bends towards the new point along the same tangent.
    D3DXVECTOR3 at;
    ASSERT_TRUE(path.EvaluateBezier(1.4f, &at));
    ExpectNear(at, D3DXVECTOR3(1.4f, 0, 0));
    ASSERT_TRUE(path.EvaluateBezier(second.start, &at));
    ExpectNear(at, D3DXVECTOR3(1.5f, 0, 0));
    ExpectNear(path.GetDirection(), D3DXVECTOR3(1, 0, 0), 1e-3f);
    ASSERT_TRUE(path.EvaluateBezier(2.0f, &at));
    EXPECT_GT(at.y, 0.0f);
    ASSERT_TRUE(path.EvaluateBezier(path.GetBezierLength(), &at));
    ExpectNear(at, D3DXVECTOR3(3, 3, 0));
    // Distances past either end fail.
    EXPECT_FALSE(path.EvaluateBezier(path.GetBezierLength() + 0.01f, &at));
    EXPECT_FALSE(path.EvaluateBezier(-0.01f, &at));
}

TEST(BezierPath, SamplesStopShortOfTheEndAndEndAtTheLastPoint)
{
    const struct
    {
        int samples;
        std::vector<D3DXVECTOR3> keys;
    } cases[] = {
        // Four steps of 7.5: keys at 0, 7.5 and 15, then the end.
        {4, {{0, 0, 0}, {7.5f, 0, 0}, {15, 0, 0}, {30, 0, 0}}},
        {2, {{0, 0, 0}, {30, 0, 0}}},
        {1, {{30, 0, 0}}},
        // Fewer than one is one: a negative count once never finished.
        {0, {{30, 0, 0}}},
        {-4, {{30, 0, 0}}},
    };
    for (const auto& c : cases)
    {
        CBezierPath path;
        AddStraight(path, 30.0f);
        path.SetSamplesPerSegment(c.samples);
        // Each case starts from a straight 30-unit path.
        const std::vector<D3DXVECTOR3> keys = KeyPositions(path);
        ASSERT_EQ(keys.size(), c.keys.size()) << c.samples;
        for (size_t i = 0; i < keys.size(); ++i)
            ExpectNear(keys[i], c.keys[i], 1e-3f);
    }
}

TEST(BezierPath, PositionsFollowTheSampledCurveToItsEnd)
{
    CBezierPath path;
    AddStraight(path, 30.0f);
    path.AddPoint(D3DXVECTOR3(30, 30, 0));
    const float length = path.GetLength();
    EXPECT_GT(length, 30.0f);
    D3DXVECTOR3 at;
    ASSERT_TRUE(path.GetPosition(length, &at));
    ExpectNear(at, D3DXVECTOR3(30, 30, 0), 1e-3f);
    // At the end the path heads almost straight up in y.
    EXPECT_GT(path.GetDirection().y, 0.9f);
    EXPECT_FALSE(path.GetPosition(length + 0.1f, &at));

    // One sample per segment on one segment: the end alone, no curve.
    CBezierPath single;
    AddStraight(single, 30.0f);
    single.SetSamplesPerSegment(1);
    LogCapture log;
    // One sample leaves a single key, so the spline's build fails and logs an error.
    EXPECT_FALSE(single.GetPosition(0, &at));
    EXPECT_TRUE(log.Contains("Error: spline must have more than one point!\n"));
}

TEST(BezierPath, ClearKeepsTheOldLengthUntilFourNewPoints)
{
    CBezierPath path;
    AddStraight(path, 30.0f);
    D3DXVECTOR3 at;
    ASSERT_TRUE(path.GetPosition(5, &at));
    // Clear removes the segments and the keys but keeps the old Bézier length until four new
    // points arrive.
    path.Clear();
    EXPECT_TRUE(path.GetSegments().empty());
    EXPECT_TRUE(path.GetSpline().GetKeys().empty());
    EXPECT_NEAR(path.GetBezierLength(), 30.0f, 1e-4f);
    EXPECT_FALSE(path.EvaluateBezier(5, &at));
    for (int i = 0; i < 3; ++i)
    {
        path.AddPoint(D3DXVECTOR3(0, static_cast<float>(i), 0));
        EXPECT_NEAR(path.GetBezierLength(), 30.0f, 1e-4f);
    }
    // Nothing to sample yet but the last point.
    EXPECT_EQ(path.GetLength(), 0.0f);
    path.AddPoint(D3DXVECTOR3(0, 3, 0));
    // The new segment is three units long along y.
    EXPECT_NEAR(path.GetBezierLength(), 3.0f, 1e-5f);
    ASSERT_TRUE(path.GetPosition(path.GetLength(), &at));
    ExpectNear(at, D3DXVECTOR3(0, 3, 0), 1e-3f);
}

TEST(BezierPath, ASegmentOfNoLengthIsItsStartPoint)
{
    CBezierPath path;
    for (int i = 0; i < 4; ++i)
        path.AddPoint(D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(path.GetBezierLength(), 0.0f);
    D3DXVECTOR3 at;
    ASSERT_TRUE(path.EvaluateBezier(0, &at));
    EXPECT_EQ(at, D3DXVECTOR3(1, 2, 3));
    // A segment of zero length gives a zero direction vector.
    EXPECT_EQ(path.GetDirection(), D3DXVECTOR3(0, 0, 0));
}
