/*
 * Tests CSpline, a curve through keys added with AddKey, against a Catmull-Rom reference that is
 * sampled finely in double precision. MakeSpline adds keys with time 0. GetLength, GetPosition and
 * the other lookups build a dirty spline on use, and the build writes each key's arc-length
 * distance into its time. The tests read GetTangent right after a GetPosition call, because the
 * tangent belongs to the last position found. Further cases cover out-of-range and degenerate
 * input, rebuilding after key changes, FindPointAtDistance, PointOnLineAtDistance and the debug
 * drawing.
 */
#include "SceneGraph/Spline.h"

#include "TestSupport/LogCapture.h"

#include "DirectDrawingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using V = D3DXVECTOR3;

// Straight-line distance between two points, used both for the reference's summed arc length and
// for checking FindPointAtDistance's chord.
float Distance(const V& a, const V& b)
{
    const V d = a - b;
    return D3DXVec3Length(&d);
}

// Every key starts with time 0; the build replaces the times with distances, so the two-key test
// reads 0 and 10.
CSpline MakeSpline(const std::vector<V>& points)
{
    CSpline spline;
    for (const V& p : points)
        spline.AddKey({0.0f, p});
    return spline;
}

// Catmull-Rom written out, in double, independent of the library's.
V CatmullRom(const V& p0, const V& p1, const V& p2, const V& p3, double t)
{
    // Catmull-Rom with tension 0.5, one axis at a time: t = 0 gives b and t = 1 gives c. For a=0,
    // b=1, c=2, d=3 and t=0.5 it gives 0.5*(2+1+0+0) = 1.5.
    auto axis = [t](double a, double b, double c, double d) {
        return 0.5 *
               (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (-a + 3 * b - 3 * c + d) * t * t * t);
    };
    // Each axis is evaluated in double and only narrowed to float at the end.
    return V(static_cast<float>(axis(p0.x, p1.x, p2.x, p3.x)), static_cast<float>(axis(p0.y, p1.y, p2.y, p3.y)),
             static_cast<float>(axis(p0.z, p1.z, p2.z, p3.z)));
}

// The curve through the keys sampled finely, with the true arc length at
// every sample; the ends repeat the end keys.
struct TReference
{
    // Sample points in curve order: the first key, then 4000 points for each piece.
    std::vector<V> points;
    // Running polyline length up to each sample, parallel to points, so arc.back() is the
    // reference total length.
    std::vector<double> arc;
    // Reference distance of each key, one entry per key, to compare with the key times the spline
    // writes.
    std::vector<double> keyArc;

    explicit TReference(const std::vector<V>& k)
    {
        // k must hold at least one key because k[0] is read unconditionally.
        const size_t n = k.size();
        points.push_back(k[0]);
        arc.push_back(0.0);
        keyArc.push_back(0.0);
        for (size_t i = 0; i + 1 < n; ++i)
        {
            // At the ends the missing neighbour is the end key itself: piece 0 uses k[0] as p0,
            // and the last piece uses k[n-1] as p3.
            const V& p0 = k[i == 0 ? 0 : i - 1];
            const V& p3 = k[i + 2 < n ? i + 2 : n - 1];
            // j starts at 1 because t = 0 is the previous piece's last sample; including it would
            // add a duplicate point and a zero-length step.
            for (int j = 1; j <= 4000; ++j)
            {
                const V p = CatmullRom(p0, k[i], k[i + 1], p3, j / 4000.0);
                // The length is added before push_back, so points.back() is still the previous
                // sample.
                arc.push_back(arc.back() + Distance(p, points.back()));
                points.push_back(p);
            }
            keyArc.push_back(arc.back());
        }
    }

    // Finds the first sample whose running length reaches s by a linear scan, then interpolates
    // within that interval. Callers keep s within [0, arc.back()]; outside that range f leaves [0,
    // 1] and the point is extended along the end interval.
    V At(double s) const
    {
        size_t i = 1;
        while (i + 1 < arc.size() && arc[i] < s)
            ++i;
        // A zero-length interval gives f = 0 instead of dividing by zero.
        const double f = arc[i] > arc[i - 1] ? (s - arc[i - 1]) / (arc[i] - arc[i - 1]) : 0.0;
        return points[i - 1] + (points[i] - points[i - 1]) * static_cast<float>(f);
    }
};

// Compares each component separately and streams the label into every failure, so a loop shows
// which sample failed.
void ExpectNear(const V& actual, const V& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
}

TEST(Spline, TwoKeysMakeOneStraightSegment)
{
    CSpline spline = MakeSpline({V(0, 0, 0), V(10, 0, 0)});
    EXPECT_NEAR(spline.GetLength(), 10.0f, 1e-4f);
    ASSERT_EQ(spline.GetSegments().size(), 1u);
    EXPECT_EQ(spline.GetKeys()[0].time, 0.0f);
    EXPECT_NEAR(spline.GetKeys()[1].time, 10.0f, 1e-4f);
    EXPECT_FALSE(spline.IsDirty());

    V p;
    ASSERT_TRUE(spline.GetPosition(5.0f, &p));
    ExpectNear(p, V(5, 0, 0), 1e-4f, "middle");
    ExpectNear(spline.GetTangent(), V(1, 0, 0), 1e-4f, "tangent");
    // Both 0 and the full length 10 are included, so the accepted distances are closed at both
    // ends.
    for (float d : {0.0f, 1.0f, 2.5f, 7.0f, 9.9f, 10.0f})
    {
        ASSERT_TRUE(spline.GetPosition(d, &p)) << d;
        ExpectNear(p, V(d, 0, 0), 0.06f, "distance " + std::to_string(d));
    }
}

TEST(Spline, CollinearKeysGetTheirDistances)
{
    CSpline spline = MakeSpline({V(0, 0, 0), V(10, 0, 0), V(30, 0, 0)});
    // Build is called directly here rather than through a lookup.
    spline.Build();
    ASSERT_EQ(spline.GetSegments().size(), 2u);
    EXPECT_NEAR(spline.GetKeys()[1].time, 10.0f, 1e-3f);
    EXPECT_NEAR(spline.GetKeys()[2].time, 30.0f, 1e-3f);
    // A tolerance of 0 requires the second segment to start exactly where the first ends, with no
    // gap or overlap.
    EXPECT_NEAR(spline.GetSegments()[1]->start, spline.GetSegments()[0]->end, 0.0f);
}

TEST(Spline, PointsByDistanceFollowTheCurvesArcLength)
{
    const std::vector<V> keys = {V(0, 0, 0), V(40, 10, 0), V(60, 50, 20), V(20, 80, -10), V(-30, 60, 0)};
    CSpline spline = MakeSpline(keys);
    const TReference reference(keys);

    const float fLength = spline.GetLength();
    // 0.5% relative tolerance on the total length.
    EXPECT_NEAR(fLength, reference.arc.back(), reference.arc.back() * 0.005);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_NEAR(spline.GetKeys()[i].time, reference.keyArc[i], reference.keyArc[i] * 0.005 + 1e-4) << i;

    for (int i = 0; i <= 40; ++i)
    {
        // 41 evenly spaced distances from 0 to fLength inclusive.
        const float s = fLength * i / 40.0f;
        V p;
        ASSERT_TRUE(spline.GetPosition(s, &p)) << s;
        // The arc-length table has ten intervals per piece, so the point
        // lies within a small fraction of its piece's length of the true one.
        ExpectNear(p, reference.At(s * reference.arc.back() / fLength), 0.5f, "distance " + std::to_string(s));
        // The expected tangent is a central difference over ±0.5 units, clamped at the ends. Both
        // curves are compared at the same fraction of their own lengths, through the rescaling of
        // s.
        const V ahead = reference.At(std::min<double>(s + 0.5, reference.arc.back()));
        const V behind = reference.At(std::max<double>(s - 0.5, 0.0));
        V direction = ahead - behind;
        D3DXVec3Normalize(&direction, &direction);
        // A dot product above 0.99 allows roughly 8 degrees between the two directions (cos 8° ≈
        // 0.990).
        EXPECT_GT(D3DXVec3Dot(&direction, &spline.GetTangent()), 0.99f) << s;
        EXPECT_NEAR(D3DXVec3Length(&spline.GetTangent()), 1.0f, 1e-4f) << s;
    }
}

TEST(Spline, DistancesOutsideTheCurveAreNotFound)
{
    CSpline spline = MakeSpline({V(0, 0, 0), V(10, 0, 0), V(10, 10, 0)});
    const float fLength = spline.GetLength();
    LogCapture log;
    // Just before 0, just past the end, far past, and NaN. Each must fail and leave the output
    // alone; the 7,7,7 sentinel would show any write.
    for (float d : {-0.01f, fLength + 0.01f, 1e9f, std::nanf("")})
    {
        V p(7, 7, 7);
        EXPECT_FALSE(spline.GetPosition(d, &p)) << d;
        ExpectNear(p, V(7, 7, 7), 0.0f, "untouched");
    }
    V p;
    // Both end distances are accepted, and the end gives the last key exactly.
    EXPECT_TRUE(spline.GetPosition(0.0f, &p));
    ExpectNear(p, V(0, 0, 0), 1e-5f, "start");
    EXPECT_TRUE(spline.GetPosition(fLength, &p));
    ExpectNear(p, V(10, 10, 0), 1e-4f, "end");
    // Out-of-range lookups log nothing, unlike the build error in the next test.
    EXPECT_EQ(log.Text(), "");
}

TEST(Spline, FewerThanTwoKeysCannotBeBuilt)
{
    for (size_t count : {0u, 1u})
    {
        CSpline spline;
        if (count == 1)
            spline.AddKey({0.0f, V(3, 4, 5)});
        LogCapture log;
        V p(7, 7, 7);
        EXPECT_FALSE(spline.GetPosition(0.0f, &p)) << count;
        ExpectNear(p, V(7, 7, 7), 0.0f, "untouched");
        // With fewer than two keys the build logs this error, creates no segments and leaves the
        // dirty flag set.
        EXPECT_TRUE(log.Contains("Error: spline must have more than one point!\n")) << count;
        EXPECT_TRUE(spline.GetSegments().empty());
        EXPECT_TRUE(spline.IsDirty());
        EXPECT_EQ(spline.GetLength(), 0.0f);
        // FindPointAtDistance still answers without a build: the only key when there is one, the
        // zero vector when there are none.
        ExpectNear(spline.FindPointAtDistance(0.0f, 1.0f), count == 1 ? V(3, 4, 5) : V(0, 0, 0), 0.0f,
                   "point at distance");
    }
}

TEST(Spline, ZeroLengthSegmentsGiveTheirPointWithoutError)
{
    CSpline still = MakeSpline({V(5, 5, 5), V(5, 5, 5)});
    LogCapture log;
    EXPECT_EQ(still.GetLength(), 0.0f);
    V p;
    // On a zero-length spline, distance 0 is found, while 0.1 is already past the end.
    ASSERT_TRUE(still.GetPosition(0.0f, &p));
    ExpectNear(p, V(5, 5, 5), 0.0f, "still point");
    EXPECT_FALSE(still.GetPosition(0.1f, &p));

    // A repeated key in a longer spline: every point stays finite.
    CSpline repeated = MakeSpline({V(0, 0, 0), V(10, 0, 0), V(10, 0, 0), V(20, 5, 0)});
    // The chords are 10 + 0 + sqrt(125) ≈ 21.2, and the curve is at least that long, hence the
    // bound of 20.
    const float fLength = repeated.GetLength();
    EXPECT_GT(fLength, 20.0f);
    for (int i = 0; i <= 100; ++i)
    {
        ASSERT_TRUE(repeated.GetPosition(fLength * i / 100.0f, &p)) << i;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    }
    EXPECT_EQ(log.Text(), "");
}

TEST(Spline, KeyChangesRebuildOnNextUse)
{
    CSpline spline = MakeSpline({V(0, 0, 0), V(10, 0, 0), V(30, 0, 0)});
    EXPECT_NEAR(spline.GetLength(), 30.0f, 1e-3f);
    // Removing a key marks the spline dirty; the next GetLength rebuilds it from the two remaining
    // keys.
    spline.RemoveKey(2);
    EXPECT_TRUE(spline.IsDirty());
    EXPECT_NEAR(spline.GetLength(), 10.0f, 1e-4f);
    // The time passed here is replaced by the rebuild.
    spline.AddKey({0.0f, V(10, 20, 0)});
    // The keys get their distances from the build that GetLength runs, so
    // read them only after it.
    const float fLength = spline.GetLength();
    EXPECT_FALSE(spline.IsDirty());
    // The last key's time equals the total length exactly.
    EXPECT_EQ(fLength, spline.GetKeys()[2].time);
    // The chords of 10 and 20 sum to 30, and the bend makes the curve longer.
    EXPECT_GT(fLength, 30.0f);

    // Clearing leaves the flag as it was: a built spline stays "built" and
    // finds nothing.
    spline.Clear();
    EXPECT_FALSE(spline.IsDirty());
    EXPECT_TRUE(spline.GetKeys().empty());
    V p;
    EXPECT_FALSE(spline.GetPosition(0.0f, &p));
}

TEST(Spline, FindPointAtDistance)
{
    CSpline straight = MakeSpline({V(0, 0, 0), V(10, 0, 0)});
    ExpectNear(straight.FindPointAtDistance(0.0f, 5.0f), V(5, 0, 0), 1e-3f, "straight");
    // A step that runs past the end returns the last key exactly rather than failing.
    ExpectNear(straight.FindPointAtDistance(8.0f, 5.0f), V(10, 0, 0), 0.0f, "past the end");
    ExpectNear(straight.FindPointAtDistance(11.0f, 1.0f), V(10, 0, 0), 0.0f, "start past the end");

    const std::vector<V> keys = {V(0, 0, 0), V(40, 10, 0), V(60, 50, 20), V(20, 80, -10), V(-30, 60, 0)};
    CSpline curved = MakeSpline(keys);
    // Starting distances along the curve for the chord checks.
    for (float t : {0.0f, 20.0f, 75.0f, 130.0f})
    {
        V from;
        ASSERT_TRUE(curved.GetPosition(t, &from));
        const V found = curved.FindPointAtDistance(t, 12.0f);
        // The point found lies at straight-line distance 12 from the start point.
        EXPECT_NEAR(Distance(found, from), 12.0f, 1e-3f) << t;
        // On the curve (a chord of a 0.6-long step), not behind the start.
        const V ahead = curved.FindPointAtDistance(t, 12.0f);
        V onCurve;
        // Arc length 11 ahead stands in for where a chord of 12 ends; within 3 units shows the
        // point moved forward along the curve.
        ASSERT_TRUE(curved.GetPosition(t + 11.0f, &onCurve));
        EXPECT_LT(Distance(ahead, onCurve), 3.0f) << t;
    }

    // A step too small to move along a long curve gives the end, not a hang.
    CSpline longLine = MakeSpline({V(0, 0, 0), V(5000, 0, 0)});
    // At 3000 a float's spacing is about 2.4e-4, so adding 1e-6 leaves the distance unchanged.
    ExpectNear(longLine.FindPointAtDistance(3000.0f, 1e-6f), V(5000, 0, 0), 0.0f, "tiny step");
}

TEST(Spline, PointOnLineAtDistance)
{
    struct Case
    {
        const char* what;
        V a, b, c;
        float r;
        V expected;
    };
    // In the second case the line y = 1 meets the circle of radius 3 around the origin where x² +
    // 1 = 9, so x = sqrt(8). In the third case the root ahead of a towards b is z = 5, not -3.
    const Case cases[] = {
        {"A at the centre", V(1, 2, 3), V(1, 12, 3), V(1, 2, 3), 4.0f, V(1, 6, 3)},
        {"line off the centre", V(1, 1, 0), V(5, 1, 0), V(0, 0, 0), 3.0f, V(std::sqrt(8.0f), 1, 0)},
        {"line through the centre", V(0, 0, 3), V(0, 0, 8), V(0, 0, 1), 4.0f, V(0, 0, 5)},
    };
    for (const Case& c : cases)
    {
        // The distances from a and from b to the centre are passed in precomputed.
        const V found = PointOnLineAtDistance(c.a, Distance(c.a, c.c), c.b, Distance(c.b, c.c), c.c, c.r);
        ExpectNear(found, c.expected, 1e-4f, c.what);
    }
}

using SplineDrawing = DirectDrawingTest;

TEST_F(SplineDrawing, TheTangentAndEachPieceDrawDirectlyInTheirColours)
{
    CSpline spline = MakeSpline({V(-100, -40, 0), V(0, -40, 0), V(100, 40, 0)});
    // A quarter of the length lies on the first piece.
    const float middle = spline.GetLength() / 4;
    D3DXVECTOR3 at;
    ASSERT_TRUE(spline.GetPosition(middle, &at));
    const D3DXVECTOR3 along = spline.GetTangent();

    // 40 units from the point along the direction of travel, and no further.
    std::vector<D3DCOLOR> pixels = Draw([&] { spline.DrawTangent(middle, 40.0f, D3DXCOLOR(0.0f, 1.0f, 1.0f, 1.0f)); });
    // 0x0000FFFF is the drawn cyan as a D3DCOLOR. Offsets 20 and 38 lie on the 40-unit line, 45
    // lies beyond it and -5 lies behind the point.
    EXPECT_TRUE(Shows(pixels, at + along * 20.0f, 0x0000FFFF));
    EXPECT_TRUE(Shows(pixels, at + along * 38.0f, 0x0000FFFF));
    EXPECT_FALSE(Shows(pixels, at + along * 45.0f, 0x0000FFFF));
    EXPECT_FALSE(Shows(pixels, at - along * 5.0f, 0x0000FFFF));
    // Every pixel is either the line colour or the background 0, so nothing else was drawn.
    EXPECT_EQ(CountOf(pixels, 0x0000FFFF) + CountOf(pixels, 0), pixels.size());

    // Each piece from its start key to its end key.
    for (size_t i = 0; i < 2; ++i)
    {
        const CatmullRomPiece& piece = spline.GetSegments()[i]->curve;
        pixels = Draw([&piece] { piece.DebugDraw(D3DXCOLOR(1.0f, 1.0f, 0.0f, 1.0f)); });
        EXPECT_TRUE(Shows(pixels, spline.GetKeys()[i].position, 0x00FFFF00)) << i;
        EXPECT_TRUE(Shows(pixels, spline.GetKeys()[i + 1].position, 0x00FFFF00)) << i;
        // The key outside piece i (key 2 for piece 0, key 0 for piece 1) must stay undrawn.
        EXPECT_FALSE(Shows(pixels, spline.GetKeys()[i == 0 ? 2 : 0].position, 0x00FFFF00)) << i;
        // More than 90 lit pixels show that a line was drawn, not just its two end points.
        EXPECT_GT(CountOf(pixels, 0x00FFFF00), 90u) << i;
    }
}
