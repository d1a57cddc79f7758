/*
 * Exercises CPath, which builds a polyline, segment, arc or curve and answers position, direction,
 * length, nearest-point and gap queries by distance along it. Most tests build a shape and read it
 * back through GetPosition. That call takes the distance by reference, writes it back only when a
 * loop wraps it, and may write the out point even when it returns false. SearchedPathTest builds
 * paths from node searches on a corridor surface, and the surface must be set before any search.
 * BlendTest joins a segment onto a vertical path. PathAmongUnitsTest checks for other units
 * standing ahead on the path.
 */
#include "Scripting/Path.h"

#include "SceneGraph/Object.h"
#include "TestSupport/LogCapture.h"

#include "MapSurface.h"
#include "UnitField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A quarter turn in radians as a float; it serves as the arc sweep and, times a radius, as the
// expected arc length.
constexpr float kHalfPi = 1.5707964f;
// What an out point holds before a query; a query that gives nothing leaves
// it so.
const D3DXVECTOR3 kUntouched(99, 99, 99);

// Checks each axis on its own, so a failure names the component that is off; the default tolerance
// suits exact geometry, and callers widen it for arcs and curves.
void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Straight-line distance; D3DXVec3Length takes a pointer, so the offset needs a name.
float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 offset = a - b;
    return D3DXVec3Length(&offset);
}

// 0 -> 3 along x, then 4 up y: length 7.
void BuildBend(CPath& path)
{
    // A fatal assertion inside a helper only leaves the helper; the calling test goes on with
    // whatever the path holds.
    ASSERT_TRUE(path.BuildCustomPathPolyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}));
}

// Four points 10 apart along x: a straight curve of length 30.
void BuildStraightCurve(CPath& path)
{
    // Four points make BuildCustomPath choose a curve (see the "four" case below); being
    // collinear, the curve keeps the length of 30.
    ASSERT_TRUE(path.BuildCustomPath({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}));
}

// A quarter circle of radius 10.1 from (10, 0), clockwise seen from above.
void BuildQuarterArc(CPath& path)
{
    // The start lies 10 from the centre, but the radius comes out as 10.1, so the length is
    // kHalfPi * 10.1, about 15.865.
    ASSERT_TRUE(path.BuildArc({10, 0, 0}, {0, 0, 0}, CPath::ARC_ANGLE_DECREASING, kHalfPi));
}

void BuildSlantSegment(CPath& path)
{
    // The offset (3, 4) gives a length of 5 and a unit direction of (0.6, 0.8).
    ASSERT_TRUE(path.BuildSegment({1, 1, 0}, {4, 5, 0}));
}

// Pairs a builder with a name so tests can loop over every shape and label failures with
// SCOPED_TRACE.
struct TShape
{
    const char* name;
    std::function<void(CPath&)> build;
};

// One builder for each non-empty kind, each with a positive length; tests that loop over these
// take fractions of the length and expect positions inside it.
const TShape kShapes[] = {
    {"polyline", BuildBend},
    {"segment", BuildSlantSegment},
    {"arc", BuildQuarterArc},
    {"curve", BuildStraightCurve},
};
}

TEST(Path, EachShapeKeepsItsEndRule)
{
    // The full sweep of the quarter arc: kHalfPi * 10.1, about 15.865.
    const float arcLength = kHalfPi * 10.1f;
    const struct
    {
        const char* name;
        std::function<void(CPath&)> build;
        float distance;
        bool bResult;
        D3DXVECTOR3 point;
        D3DXVECTOR3 direction;
    } cases[] = {
        {"empty", [](CPath&) {}, 0.0f, false, kUntouched, {0, 0, 0}},
        {"polyline first leg", BuildBend, 1.5f, true, {1.5f, 0, 0}, {1, 0, 0}},
        {"polyline second leg", BuildBend, 5.0f, true, {3, 2, 0}, {0, 1, 0}},
        // Exactly the length: no entry lies beyond, nothing is given.
        {"polyline at its length", BuildBend, 7.0f, false, kUntouched, {0, 0, 0}},
        {"polyline beyond", BuildBend, 8.0f, false, {3, 4, 0}, {0, 1, 0}},
        {"segment", BuildSlantSegment, 2.5f, true, {2.5f, 3, 0}, {0.6f, 0.8f, 0}},
        {"segment at its length", BuildSlantSegment, 5.0f, false, {4, 5, 0}, {0.6f, 0.8f, 0}},
        {"segment beyond", BuildSlantSegment, 9.0f, false, {4, 5, 0}, {0.6f, 0.8f, 0}},
        {"segment of no length",
         [](CPath& p) {
             p.BuildSegment({2, 2, 2}, {2, 2, 2});
         },
         0.0f,
         false,
         {2, 2, 2},
         {0, 0, 0}},
        // An arc keeps the height its out point held.
        {"arc start", BuildQuarterArc, 0.0f, true, {10.1f, 0, 99}, {0, -1, 0}},
        {"arc middle", BuildQuarterArc, arcLength / 2, true, {7.1418f, -7.1418f, 99}, {-0.7071f, -0.7071f, 0}},
        {"arc increasing",
         [](CPath& p) {
             p.BuildArc({10, 0, 0}, {0, 0, 0}, CPath::ARC_ANGLE_INCREASING, kHalfPi);
         },
         arcLength / 2,
         true,
         {7.1418f, 7.1418f, 99},
         {-0.7071f, 0.7071f, 0}},
        {"arc at its sweep", BuildQuarterArc, arcLength, false, kUntouched, {0, 0, 0}},
        {"curve middle", BuildStraightCurve, 15.0f, true, {15, 0, 0}, {1, 0, 0}},
        {"curve beyond", BuildStraightCurve, 31.0f, false, {30, 0, 0}, {1, 0, 0}},
    };
    // Worked case: at 5.0 on the bend, the first leg uses 3, leaving 2 up the second leg from (3,
    // 0), so the point is (3, 2, 0) heading (0, 1, 0); at half the arc the angle has fallen by a
    // quarter of pi, giving 10.1 * 0.7071 = 7.1418 on each axis.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPath path;
        c.build(path);
        // Starting from the sentinel shows whether the query wrote the point; arcs write only x
        // and y, so their expected height is the sentinel's 99.
        D3DXVECTOR3 at = kUntouched;
        float distance = c.distance;
        // True only strictly inside the path. Past the end, segments, polylines and curves still
        // write their end point, while arcs and a polyline asked for exactly its length write
        // nothing.
        EXPECT_EQ(path.GetPosition(distance, &at), c.bResult);
        // Without a loop the distance is never rewritten, even when the query fails.
        EXPECT_EQ(distance, c.distance);
        // The wide tolerance covers the rounded arc coordinates in the table.
        ExpectNear(at, c.point, 0.05f);
        // Only a written point has a last position and a direction to compare; a segment of no
        // length reports a zero direction.
        if (at != kUntouched)
        {
            EXPECT_EQ(path.GetLastPosition(), at);
            ExpectNear(path.GetDirection(), c.direction, 1e-3f);
        }
    }
}

TEST(Path, LengthsAndTheArcRadiusFollowTheShape)
{
    const struct
    {
        const char* name;
        std::function<void(CPath&)> build;
        float length;
    } cases[] = {
        {"empty", [](CPath&) {}, 0.0f},
        {"polyline", BuildBend, 7.0f},
        {"segment", BuildSlantSegment, 5.0f},
        // The radius is 1 % larger than the start's distance from the centre.
        {"arc", BuildQuarterArc, kHalfPi * 10.1f},
        {"curve", BuildStraightCurve, 30.0f},
    };
    for (const auto& c : cases)
    {
        CPath path;
        c.build(path);
        // Tolerance 1e-3 absorbs the float rounding of kHalfPi * 10.1.
        EXPECT_NEAR(path.GetLength(), c.length, 1e-3f) << c.name;
    }
    CPath arc;
    BuildQuarterArc(arc);
    // GetArcRadius reports the radius the arc actually uses, not the distance from start to
    // centre.
    EXPECT_FLOAT_EQ(arc.GetArcRadius(), 10.1f);
    // A start on the centre leaves no radius. The build fails and resets the kind to KIND_NONE,
    // even though this path held an arc before.
    EXPECT_FALSE(arc.BuildArc({1, 1, 0}, {1, 1, 0}, CPath::ARC_ANGLE_DECREASING, kHalfPi));
    EXPECT_EQ(arc.GetKind(), CPath::KIND_NONE);
}

TEST(Path, ALoopWrapsTheDistanceAndWritesItBack)
{
    for (const TShape& shape : kShapes)
    {
        SCOPED_TRACE(shape.name);
        CPath path;
        shape.build(path);
        const float length = path.GetLength();
        D3DXVECTOR3 middle(0, 0, 99);
        // Without a loop this call leaves half as it is, so it can be compared later.
        float half = length * 0.5f;
        ASSERT_TRUE(path.GetPosition(half, &middle));
        // Loop is switched on only after the reference point is taken, so that point comes from a
        // plain, unwrapped query.
        path.SetLoop(true);
        D3DXVECTOR3 wrapped(0, 0, 99);
        // 1.5 lengths wrap back by one length to 0.5 lengths and are written back; on the bend,
        // 10.5 becomes 3.5, which is (3, 0.5, 0).
        float distance = length * 1.5f;
        EXPECT_TRUE(path.GetPosition(distance, &wrapped));
        EXPECT_NEAR(distance, half, 1e-3f);
        ExpectNear(wrapped, middle, 1e-3f);
        // Building again ends the loop.
        shape.build(path);
        EXPECT_FALSE(path.GetLoop());
    }

    // Nothing to wrap around on a path of no length: the distance stays.
    CPath point;
    // Both ends are equal, so the segment has length 0.
    point.BuildSegment({1, 2, 3}, {1, 2, 3});
    point.SetLoop(true);
    float distance = 4.0f;
    D3DXVECTOR3 at;
    // The query fails and leaves the distance at 4, but it still writes the single point.
    EXPECT_FALSE(point.GetPosition(distance, &at));
    EXPECT_EQ(distance, 4.0f);
    EXPECT_EQ(at, D3DXVECTOR3(1, 2, 3));
}

TEST(Path, GivenPointsMakePolylinesOrCurves)
{
    // These messages are matched as whole strings, trailing newline included, so any change in
    // wording breaks the check.
    const char* const kTooFew = "Error at function CPath::BuildCustomPath not enough points, must be at least 2.\n";
    const char* const kTooFewPolyline =
        "Error at function CPath::BuildCustomPathPolyline not enough points, must be at least 2.\n";
    const std::vector<D3DXVECTOR3> four = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 4, 0}};
    const struct
    {
        const char* name;
        std::vector<D3DXVECTOR3> points;
        bool bPolylineAlways;
        int kind;
        const char* message;
    } cases[] = {
        {"one point", {{1, 1, 1}}, false, CPath::KIND_NONE, kTooFew},
        {"one point, polyline", {{1, 1, 1}}, true, CPath::KIND_NONE, kTooFewPolyline},
        {"none", {}, false, CPath::KIND_NONE, kTooFew},
        {"two", {{0, 0, 0}, {3, 0, 0}}, false, CPath::KIND_POLYLINE, nullptr},
        {"three", {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, false, CPath::KIND_POLYLINE, nullptr},
        {"four", four, false, CPath::KIND_CURVE, nullptr},
        {"four, polyline", four, true, CPath::KIND_POLYLINE, nullptr},
        // A point repeated: the curve takes it as one more control point,
        // the polyline has no leg of no length.
        {"repeated", {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 4, 0}}, false, CPath::KIND_CURVE, nullptr},
        {"repeated, polyline", {{0, 0, 0}, {0, 0, 0}, {3, 0, 0}}, true, CPath::KIND_POLYLINE, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        CPath path;
        // Each case starts from a looping polyline. This shows that every build attempt, failed or
        // not, drops the loop, and that a failed one leaves KIND_NONE behind.
        BuildBend(path);
        path.SetLoop(true);
        const bool bBuilt = c.bPolylineAlways ? path.BuildCustomPathPolyline(c.points) : path.BuildCustomPath(c.points);
        // The builders return true exactly when they leave a shape behind.
        EXPECT_EQ(bBuilt, c.kind != CPath::KIND_NONE);
        EXPECT_EQ(path.GetKind(), c.kind);
        EXPECT_FALSE(path.GetLoop());
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        }
        // A failed build has no positions to check.
        if (c.kind == CPath::KIND_NONE)
            continue;
        // From the first point to the last, whatever the shape.
        D3DXVECTOR3 at;
        float distance = 0.0f;
        // Distance 0 is inside every built shape and gives its first point.
        ASSERT_TRUE(path.GetPosition(distance, &at));
        ExpectNear(at, c.points.front(), 1e-3f);
        // One past the length returns false for these shapes, but it still writes the end point,
        // so the return value is ignored.
        distance = path.GetLength() + 1.0f;
        path.GetPosition(distance, &at);
        ExpectNear(at, c.points.back(), 1e-3f);
    }

    CPath polyline;
    ASSERT_TRUE(polyline.BuildCustomPathPolyline(four));
    std::vector<float> lengths;
    for (const CPath::TPolylineEntry& entry : polyline.GetPolyline())
        lengths.push_back(entry.length);
    // Each entry's length is the distance from the first point to its own point: legs of 3, 4 and
    // 3 give 0, 3, 7 and 10.
    EXPECT_EQ(lengths, std::vector<float>({0, 3, 7, 10}));
}

namespace
{
// A corridor of nodes one apart along x at height 2, one row deep, and a
// hole in the row above.
class SearchedPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nodes come from the '#' cells, one per column in row 0; the '.' row holds none.
        ASSERT_TRUE(LoadMapSurface(m_Surface, m_Folder, {"########", "........"}, 1.0f, 2.0f));
        // BuildFromNodes, BuildFromPoint and BuildPath search this surface, so it must be set
        // first.
        m_Path.SetSurface(&m_Surface);
    }

    // Nodes of the corridor row, looked up by column.
    NetNode* Node(int column) { return m_Surface.GetNode(0, column); }

    TestSceneFolder m_Folder;
    WalkableSurface m_Surface;
    CPath m_Path;
};
}

TEST_F(SearchedPathTest, FiveNodesOrMoreBetweenNodesMakeACurve)
{
    const struct
    {
        int target;
        bool bSmooth;
        int kind;
        size_t nodes;
    } cases[] = {
        {4, false, CPath::KIND_CURVE, 5},
        {3, false, CPath::KIND_POLYLINE, 4},
        {1, false, CPath::KIND_POLYLINE, 2},
        // Thinned to every second node.
        {4, true, CPath::KIND_POLYLINE, 3},
        {6, true, CPath::KIND_POLYLINE, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        // Smooth search thins a straight run to every second node, keeping the target.
        m_Path.SetSmoothSearch(c.bSmooth);
        ASSERT_TRUE(m_Path.BuildFromNodes(Node(0), Node(c.target)));
        // Five nodes or more give a curve. Column 4 unthinned has nodes 0..4, five of them, so it
        // makes a curve; thinned it has 0, 2 and 4, three nodes, so a polyline; column 6 thinned
        // has 0, 2, 4 and 6.
        EXPECT_EQ(m_Path.GetKind(), c.kind);
        EXPECT_EQ(m_Path.GetNodes().size(), c.nodes);
        // The nodes lie one apart in a straight line, so the length equals the target column
        // whatever the kind.
        EXPECT_NEAR(m_Path.GetLength(), static_cast<float>(c.target), 1e-3f);
    }

    // Equal or missing ends fail, and a failure leaves the path empty.
    EXPECT_FALSE(m_Path.BuildFromNodes(Node(0), Node(0)));
    EXPECT_FALSE(m_Path.BuildFromNodes(nullptr, Node(3)));
    EXPECT_FALSE(m_Path.BuildFromNodes(Node(0), nullptr));
    EXPECT_EQ(m_Path.GetKind(), CPath::KIND_NONE);
    WalkableSurface empty;
    m_Path.SetSurface(&empty);
    // The node pointers still come from m_Surface, but the search now runs on a surface with no
    // nodes and fails.
    EXPECT_FALSE(m_Path.BuildFromNodes(Node(0), Node(3)));
}

TEST_F(SearchedPathTest, FromAPointSixNodesMakeACurveWithoutTheEntryAndTargetNodes)
{
    m_Path.SetSmoothSearch(false);
    // A point in the cell between columns 0 and 1, at the corridor's height.
    const D3DXVECTOR3 start(0.5f, 0.2f, 2);
    // The entry node is (1, 0), the corner that leads on.
    ASSERT_TRUE(m_Path.BuildFromPoint(start, Node(5)));
    // The node list runs from the entry node, column 1, to column 5: five nodes, too few for a
    // curve.
    EXPECT_EQ(m_Path.GetNodes().size(), 5u);
    ASSERT_EQ(m_Path.GetKind(), CPath::KIND_POLYLINE);
    // The start point leads the five node points.
    ASSERT_EQ(m_Path.GetPolyline().size(), 6u);
    EXPECT_EQ(m_Path.GetPolyline()[0].point, start);
    EXPECT_EQ(m_Path.GetPolyline()[1].point, D3DXVECTOR3(1, 0, 2));
    EXPECT_EQ(m_Path.GetPolyline()[5].point, D3DXVECTOR3(5, 0, 2));
    // One leg from the start to column 1, then four legs of 1 to column 5.
    EXPECT_NEAR(m_Path.GetLength(), Distance(start, D3DXVECTOR3(1, 0, 2)) + 4.0f, 1e-5f);

    // Now there are six nodes (columns 1..6), so the path is a curve. Its points start at the
    // start point and hold columns 2..5 only.
    ASSERT_TRUE(m_Path.BuildFromPoint(start, Node(6)));
    EXPECT_EQ(m_Path.GetNodes().size(), 6u);
    ASSERT_EQ(m_Path.GetKind(), CPath::KIND_CURVE);
    EXPECT_EQ(m_Path.GetCurve().GetPoints(),
              std::vector<D3DXVECTOR3>({start, {2, 0, 2}, {3, 0, 2}, {4, 0, 2}, {5, 0, 2}}));

    // A missing target fails and clears whatever shape the path held.
    EXPECT_FALSE(m_Path.BuildFromPoint(start, nullptr));
    EXPECT_EQ(m_Path.GetKind(), CPath::KIND_NONE);
}

TEST_F(SearchedPathTest, APathToAPointEndsThereAtTheHeightOfItsNode)
{
    m_Path.SetSmoothSearch(false);
    const D3DXVECTOR3 start(0.5f, 0.2f, 2);
    const struct
    {
        D3DXVECTOR3 target;
        int kind;
    } cases[] = {
        {{4.6f, 0.3f, 9}, CPath::KIND_POLYLINE},
        {{6.3f, 0.4f, 9}, CPath::KIND_CURVE},
        // On the target node: no further leg.
        {{4, 0, 9}, CPath::KIND_POLYLINE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target.x);
        // Both ends are matched to nodes on the surface; the target's height of 9 gives way to the
        // node height of 2.
        ASSERT_TRUE(m_Path.BuildPath(start, c.target));
        EXPECT_EQ(m_Path.GetKind(), c.kind);
        const D3DXVECTOR3 end(c.target.x, c.target.y, 2);
        D3DXVECTOR3 at;
        // Asking one past the length fails but writes the path's end point.
        float distance = m_Path.GetLength() + 1.0f;
        EXPECT_FALSE(m_Path.GetPosition(distance, &at));
        // The path ends at the target's own x and y, lowered to its node's height.
        ExpectNear(at, end, 1e-3f);
    }
    // A target exactly on a node: the last polyline point is that node at height 2, preceded
    // directly by column 3, with no repeated point.
    ASSERT_TRUE(m_Path.BuildPath(start, D3DXVECTOR3(4, 0, 9)));
    EXPECT_EQ(m_Path.GetPolyline().back().point, D3DXVECTOR3(4, 0, 2));
    EXPECT_EQ(m_Path.GetPolyline()[m_Path.GetPolyline().size() - 2].point, D3DXVECTOR3(3, 0, 2));

    // Off the surface there is no node near the target.
    EXPECT_FALSE(m_Path.BuildPath(start, D3DXVECTOR3(50, 50, 0)));
    // A failed search clears the earlier shape.
    EXPECT_EQ(m_Path.GetKind(), CPath::KIND_NONE);
    CPath nowhere;
    // With no surface set there is nothing to search, so the build fails.
    EXPECT_FALSE(nowhere.BuildPath(start, D3DXVECTOR3(4, 0, 0)));
}

TEST(Path, ATurnGoesTheShortWayAroundThePivot)
{
    const D3DXVECTOR3 pivot(1, 1, 0);
    const struct
    {
        const char* name;
        D3DXVECTOR3 start, end;
        // The side of the pivot every point keeps to.
        D3DXVECTOR3 side;
    } cases[] = {
        {"anticlockwise", {11, 1, 0}, {1, 11, 0}, {1, 1, 0}},
        {"clockwise", {1, 11, 0}, {11, 1, 0}, {1, 1, 0}},
        {"clockwise down", {11, 1, 0}, {1, -9, 0}, {1, -1, 0}},
        {"anticlockwise from below", {1, -9, 0}, {11, 1, 0}, {1, -1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPath path;
        // All four cases turn a quarter circle of radius 10 about the pivot, one way or the other.
        ASSERT_TRUE(path.BuildTurn(c.start, pivot, c.end));
        EXPECT_EQ(path.GetKind(), CPath::KIND_CURVE);
        const std::vector<D3DXVECTOR3>& points = path.GetCurve().GetPoints();
        // Eleven points: ten steps of a tenth of the quarter turn. Each chord is therefore 2 * 10
        // * sin(kHalfPi / 20).
        ASSERT_EQ(points.size(), 11u);
        EXPECT_EQ(points.front(), c.start);
        EXPECT_EQ(points.back(), c.end);
        for (size_t i = 0; i < points.size(); ++i)
        {
            // Equal distances: one circle, the points a tenth of the angle
            // apart.
            EXPECT_NEAR(Distance(points[i], pivot), 10.0f, 1e-4f) << i;
            const D3DXVECTOR3 offset = points[i] - pivot;
            // A product at or above zero keeps the point in the quadrant on the short side; going
            // the long way round would flip a sign.
            EXPECT_GE(offset.x * c.side.x, -1e-4f) << i;
            EXPECT_GE(offset.y * c.side.y, -1e-4f) << i;
            if (i > 0)
            {
                EXPECT_NEAR(Distance(points[i], points[i - 1]), 2 * 10 * std::sin(kHalfPi / 20), 1e-3f) << i;
            }
        }
    }

    // Unequal distances: the radius runs evenly from the start's to the
    // end's.
    CPath widening;
    // Start at distance 10, end at 20: the radius grows by 1 at each of the ten steps.
    ASSERT_TRUE(widening.BuildTurn(D3DXVECTOR3(11, 1, 0), pivot, D3DXVECTOR3(1, 21, 0)));
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(Distance(widening.GetCurve().GetPoints()[i], pivot), 10.0f + i, 1e-4f) << i;

    // A start or an end on the pivot leaves no way to turn.
    CPath refused;
    EXPECT_FALSE(refused.BuildTurn(pivot, pivot, D3DXVECTOR3(5, 5, 0)));
    EXPECT_FALSE(refused.BuildTurn(D3DXVECTOR3(5, 5, 0), pivot, pivot));
    // The refused turns leave no shape.
    EXPECT_EQ(refused.GetKind(), CPath::KIND_NONE);
}

TEST(Path, ATurnAroundObjectsTakesTheirWorldPositions)
{
    Object pivot("Pivot"), end("End");
    D3DXMATRIX place, identity;
    D3DXMatrixIdentity(&identity);
    pivot.SetLocalMatrix(*D3DXMatrixTranslation(&place, 1, 1, 0));
    end.SetLocalMatrix(*D3DXMatrixTranslation(&place, 1, 11, 0));
    // Both objects are updated under an identity parent before BuildTurn, which takes their world
    // positions; the end becomes (1, 11, 0).
    pivot.Update(identity);
    end.Update(identity);
    CPath path;
    ASSERT_TRUE(path.BuildTurn(D3DXVECTOR3(11, 1, 0), &pivot, &end));
    EXPECT_EQ(path.GetCurve().GetPoints().back(), D3DXVECTOR3(1, 11, 0));
    // The pivot passed as the end puts the end on the pivot, so the turn is refused.
    EXPECT_FALSE(path.BuildTurn(D3DXVECTOR3(11, 1, 0), &pivot, &pivot));
    EXPECT_FALSE(path.BuildTurn(D3DXVECTOR3(11, 1, 0), nullptr, &end));
    EXPECT_FALSE(path.BuildTurn(D3DXVECTOR3(11, 1, 0), &pivot, nullptr));
    // Each refusal leaves KIND_NONE.
    EXPECT_EQ(path.GetKind(), CPath::KIND_NONE);
}

namespace
{
// A unit going along x from the origin; the path to join runs up the line
// x = 20 from y = -10 to y = 10.
class BlendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The unit's own path, 10 long along x.
        m_Path.BuildSegment({0, 0, 0}, {10, 0, 0});
        // A vertical path 20 long; its point nearest to y = 0 lies 10 along it.
        ASSERT_TRUE(m_Target.BuildCustomPathPolyline({{20, -10, 0}, {20, 10, 0}}));
    }

    CPath m_Path;
    CPath m_Target;
};
}

TEST_F(BlendTest, AStraightBlendLeadsOntoTheNearestPoint)
{
    float joined = -1.0f;
    // The arguments are the path to join, the out distance on it, the distance on this path (5)
    // and the blend length (0).
    ASSERT_TRUE(m_Path.BuildIntermediatePath(&m_Target, &joined, 5.0f, 0.0f));
    // Without a blend length the result is a straight segment from this path's point at 5 to the
    // nearest point on the target.
    EXPECT_EQ(m_Path.GetKind(), CPath::KIND_SEGMENT);
    EXPECT_EQ(m_Path.GetSegmentStart(), D3DXVECTOR3(5, 0, 0));
    ExpectNear(m_Path.GetSegmentEnd(), D3DXVECTOR3(20, 0, 0));
    // A straight blend reports no joining distance.
    EXPECT_EQ(joined, -1.0f);
}

TEST_F(BlendTest, ACurvedBlendJoinsTheBlendLengthFurtherOn)
{
    float joined = -1.0f;
    // Here the nearest point on the target lies 10 along it; adding the blend length of 6 puts the
    // join at 16, which is (20, 6).
    ASSERT_TRUE(m_Path.BuildIntermediatePath(&m_Target, &joined, 5.0f, 6.0f));
    EXPECT_EQ(m_Path.GetKind(), CPath::KIND_CURVE);
    EXPECT_FALSE(m_Path.GetLoop());
    // Out along the old heading and in along the new one, a third of the
    // blend length each.
    const std::vector<D3DXVECTOR3>& points = m_Path.GetCurve().GetPoints();
    // Control points: the start (5, 0); 2 on along +x, giving (7, 0); 2 back from the join along
    // +y, giving (20, 4); and the join (20, 6).
    ASSERT_EQ(points.size(), 4u);
    ExpectNear(points[0], D3DXVECTOR3(5, 0, 0));
    ExpectNear(points[1], D3DXVECTOR3(7, 0, 0));
    ExpectNear(points[2], D3DXVECTOR3(20, 4, 0), 1e-3f);
    ExpectNear(points[3], D3DXVECTOR3(20, 6, 0), 1e-3f);
    EXPECT_NEAR(joined, 16.0f, 1e-4f);

    // A looping path to join hands back the wrapped distance.
    CPath ring;
    // Legs of 20 and 10 give a ring 30 long.
    ASSERT_TRUE(ring.BuildCustomPathPolyline({{20, -10, 0}, {20, 10, 0}, {30, 10, 0}}));
    ring.SetLoop(true);
    CPath late;
    late.BuildSegment({20, 10, 0}, {25, 10, 0});
    // Position 4 on late is (24, 10), which lies 24 along the ring; adding 12 gives 36, which
    // wraps to 6, that is (20, -4).
    ASSERT_TRUE(late.BuildIntermediatePath(&ring, &joined, 4.0f, 12.0f));
    EXPECT_NEAR(joined, 6.0f, 1e-3f);
    ExpectNear(late.GetCurve().GetPoints().back(), D3DXVECTOR3(20, -4, 0), 1e-3f);
}

TEST(Path, ABlendBetweenArcsKeepsTheirHeight)
{
    // Arcs give x and y only; without a surface to stand on they keep the
    // height of their starts.
    CPath arc, other;
    ASSERT_TRUE(arc.BuildArc({10, 0, 7.5f}, {0, 0, 7.5f}, CPath::ARC_ANGLE_DECREASING, kHalfPi));
    ASSERT_TRUE(other.BuildArc({30, 0, 7.5f}, {40, 0, 7.5f}, CPath::ARC_ANGLE_INCREASING, 3.0f));
    float joined = -1.0f;
    // The blend starts 1 along the first arc and joins the second arc 6 past the point nearest to
    // it.
    ASSERT_TRUE(arc.BuildIntermediatePath(&other, &joined, 1.0f, 6.0f));
    for (const D3DXVECTOR3& point : arc.GetCurve().GetPoints())
        EXPECT_EQ(point.z, 7.5f);
}

TEST_F(BlendTest, AFailedBlendSaysWhy)
{
    CPath empty;
    CPath shortTarget;
    // Only 2 long: the nearest point (20, 0) lies 1 along it, and 1 + 6 passes its end.
    ASSERT_TRUE(shortTarget.BuildCustomPathPolyline({{20, -1, 0}, {20, 1, 0}}));
    const struct
    {
        const char* name;
        CPath* pThis;
        CPath* pTarget;
        float distance;
        const char* message;
        int kindAfter;
    } cases[] = {
        {"no path to join", &m_Path, nullptr, 5.0f,
         "Error at function CPath::BuildIntermediatePath, new path is null.\n", CPath::KIND_SEGMENT},
        {"past this path's end", &m_Path, &m_Target, 11.0f,
         "Error at function CPath::BuildIntermediatePath, failed to get initial position on this path.\n",
         CPath::KIND_SEGMENT},
        {"nothing to join", &m_Path, &empty, 5.0f,
         "Error at function CPath::BuildIntermediatePath, failed to get nearest position on new path.\n",
         CPath::KIND_SEGMENT},
        // The blend would join beyond the end of the path to join.
        {"too short to join", &m_Path, &shortTarget, 5.0f,
         "Error at function CPath::BuildIntermediatePath, failed to get additional position on new path.\n",
         CPath::KIND_NONE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rebuilds m_Path before every case, because the last case clears it.
        SetUp();
        LogCapture log;
        float joined = -1.0f;
        // Blend length 6 throughout; the "past this path's end" case asks for 11 on a path 10
        // long.
        EXPECT_FALSE(c.pThis->BuildIntermediatePath(c.pTarget, &joined, c.distance, 6.0f));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(c.pThis->GetKind(), c.kindAfter);
        // A failed blend never writes the joining distance.
        EXPECT_EQ(joined, -1.0f);
    }
}

TEST(Path, QueriesAlongThePathCountItsEndAsAPosition)
{
    for (const TShape& shape : kShapes)
    {
        SCOPED_TRACE(shape.name);
        CPath path;
        shape.build(path);
        D3DXVECTOR3 end;
        float beyond = path.GetLength() * 2.0f;
        // Past the end, segments, polylines and curves write their end point; an arc writes
        // nothing, so its end is set by hand below.
        path.GetPosition(beyond, &end);
        if (path.GetKind() == CPath::KIND_ARC)
            end = D3DXVECTOR3(0, -10.1f, 0);
        D3DXVECTOR3 nearest;
        float distance = -1.0f;
        // The query point is raised 1 off the path; the nearest point is still the end, at a
        // distance of the full length.
        ASSERT_TRUE(path.FindNearestPosition(end + D3DXVECTOR3(0, 0, 1), &nearest, &distance));
        ExpectNear(nearest, end, 1e-3f);
        EXPECT_NEAR(distance, path.GetLength(), 1e-3f);
        // Up to the end and beyond it there is no gap.
        EXPECT_FALSE(path.HasGap(path.GetLength(), 10));
        EXPECT_FALSE(path.HasGap(path.GetLength() * 3, 7));
        // A negative distance counts as a gap.
        EXPECT_TRUE(path.HasGap(-1.0f, 10));
        // With zero samples there is nothing to find a gap at.
        EXPECT_FALSE(path.HasGap(1.0f, 0));
    }

    CPath empty;
    D3DXVECTOR3 nearest;
    float distance;
    EXPECT_FALSE(empty.FindNearestPosition(D3DXVECTOR3(0, 0, 0), &nearest, &distance));
    // An empty path has no positions, so any check finds a gap.
    EXPECT_TRUE(empty.HasGap(10.0f, 3));

    // Of equally near samples the first counts: the start of a closed ring.
    CPath ring;
    ASSERT_TRUE(ring.BuildCustomPathPolyline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}));
    ring.SetLoop(true);
    // (-1, 0, 0) is 1 from both the ring's start and its closing point; the start comes first, at
    // distance 0.
    ASSERT_TRUE(ring.FindNearestPosition(D3DXVECTOR3(-1, 0, 0), &nearest, &distance));
    EXPECT_EQ(distance, 0.0f);
    EXPECT_EQ(nearest, D3DXVECTOR3(0, 0, 0));
    // The gap check leaves the loop as it was.
    EXPECT_FALSE(ring.HasGap(100.0f, 5));
    EXPECT_TRUE(ring.GetLoop());
}

TEST(Path, AnArcThatLeavesTheSurfaceHasAGap)
{
    TestSceneFolder folder;
    WalkableSurface surface;
    // Two full rows of nodes at LoadMapSurface's default spacing.
    ASSERT_TRUE(LoadMapSurface(surface, folder, {"#####", "#####"}));
    CPath arc;
    arc.SetSurface(&surface);
    // From the corridor's end around a centre far off it, out over nothing.
    ASSERT_TRUE(arc.BuildArc(D3DXVECTOR3(4, 0.5f, 0), D3DXVECTOR3(-4, 0.5f, 0), CPath::ARC_ANGLE_DECREASING, kHalfPi));
    // The first unit of the arc stays near its start on the corridor, while the whole arc runs off
    // it.
    EXPECT_FALSE(arc.HasGap(1.0f, 4));
    EXPECT_TRUE(arc.HasGap(arc.GetLength(), 10));
    D3DXVECTOR3 nearest;
    float distance;
    // While the arc sticks to the surface, no position is found here.
    EXPECT_FALSE(arc.FindNearestPosition(D3DXVECTOR3(4, 0, 0), &nearest, &distance));
    // Without sticking to the ground the arc goes on.
    arc.SetStickToSurface(false);
    EXPECT_FALSE(arc.HasGap(arc.GetLength(), 10));
}

TEST(Path, ResamplingTakesEvenPositionsToTheEnd)
{
    CPath bend;
    BuildBend(bend);
    CPath resampled;
    // Three samples: a polyline whose last point is the source's end, which
    // the source gives for its exact length only as the end reached.
    ASSERT_TRUE(resampled.Resample(bend, 3));
    ASSERT_EQ(resampled.GetKind(), CPath::KIND_POLYLINE);
    ASSERT_EQ(resampled.GetPolyline().size(), 3u);
    ExpectNear(resampled.GetPolyline()[1].point, D3DXVECTOR3(3, 0.5f, 0));
    EXPECT_EQ(resampled.GetPolyline()[2].point, D3DXVECTOR3(3, 4, 0));
    // Eight samples are enough for a curve, in the same way four given points are.
    ASSERT_TRUE(resampled.Resample(bend, 8));
    EXPECT_EQ(resampled.GetKind(), CPath::KIND_CURVE);
    EXPECT_EQ(resampled.GetCurve().GetPoints().back(), D3DXVECTOR3(3, 4, 0));
    // Two samples are refused, and the earlier shape is cleared.
    EXPECT_FALSE(resampled.Resample(bend, 2));
    EXPECT_EQ(resampled.GetKind(), CPath::KIND_NONE);

    // A looping source closes the samples on its start and passes its loop
    // on; one that is already closed is not closed twice.
    const struct
    {
        const char* name;
        std::vector<D3DXVECTOR3> points;
        int count;
        size_t resampled;
    } loops[] = {
        {"open", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, 3, 4},
        {"closed", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, 5, 5},
    };
    for (const auto& c : loops)
    {
        SCOPED_TRACE(c.name);
        CPath source;
        ASSERT_TRUE(source.BuildCustomPathPolyline(c.points));
        source.SetLoop(true);
        // Open case: samples at 0, 4 and 8 on the 8-long path, plus the start again, make 4
        // points; the closed source already ends on its start, so its 5 samples stay 5.
        ASSERT_TRUE(resampled.Resample(source, c.count));
        EXPECT_TRUE(resampled.GetLoop());
        // Resampling reads the source without changing its loop.
        EXPECT_TRUE(source.GetLoop());
        const std::vector<D3DXVECTOR3>& points = resampled.GetCurve().GetPoints();
        ASSERT_EQ(points.size(), c.resampled);
        EXPECT_EQ(points.front(), D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(points.back(), D3DXVECTOR3(0, 0, 0));
    }
}

TEST(Path, ACopyKeepsTheShapeWhenTheOriginalChanges)
{
    for (const TShape& shape : kShapes)
    {
        SCOPED_TRACE(shape.name);
        CPath original;
        shape.build(original);
        original.SetLoop(true);
        original.SetStickToSurface(false);
        D3DXVECTOR3 expected(0, 0, 99);
        // 0.3 of the length lies inside every shape, so the query succeeds.
        float distance = original.GetLength() * 0.3f;
        ASSERT_TRUE(original.GetPosition(distance, &expected));
        const int kind = original.GetKind();
        CPath copy;
        // Assign takes the kind, loop flag, stick flag and shape. Clearing the original afterwards
        // must leave the copy intact.
        copy.Assign(original);
        original.Clear();
        EXPECT_EQ(copy.GetKind(), kind);
        EXPECT_TRUE(copy.GetLoop());
        EXPECT_FALSE(copy.GetStickToSurface());
        // Seeded with the expected point, so an arc's unwritten height matches too.
        D3DXVECTOR3 at = expected;
        EXPECT_TRUE(copy.GetPosition(distance, &at));
        EXPECT_EQ(at, expected);
    }
}

namespace
{
using PathAmongUnitsTest = UnitField;
}

TEST_F(PathAmongUnitsTest, APlaceAheadIsBlockedWhereAnotherUnitStands)
{
    // The walker stands at the path's start. The second unit, ten ahead, is the one later removed
    // as "Unit1".
    CUnit* pWalker = AddUnit(D3DXVECTOR3(10, 10, 0));
    ASSERT_NE(AddUnit(D3DXVECTOR3(20, 10, 0)), nullptr);
    CPath path;
    path.SetSurface(&m_Surface);
    // A looping segment 20 long, from the walker along x past the other unit.
    ASSERT_TRUE(path.BuildSegment(D3DXVECTOR3(10, 10, 0), D3DXVECTOR3(30, 10, 0)));
    path.SetLoop(true);
    const struct
    {
        float limit;
        int count;
        bool bBlocked;
    } cases[] = {
        // Samples at 12 .. 16: the walker itself stands by the first.
        {6.0f, 3, false},
        // Samples 3 apart up to 25: the one at 19 is within both radii.
        {15.0f, 5, true},
        // At 16 and 22: the second only touches the other unit.
        {12.0f, 2, false},
        {-1.0f, 5, true},
        {30.0f, 0, false},
        // To the end, 1 apart.
        {100.0f, 20, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.limit << " in " << c.count);
        // The arguments are a distance limit ahead and a number of samples up to it; a negative
        // limit counts as blocked, and zero samples never block.
        EXPECT_EQ(path.FindBlockedPosition(pWalker, m_pManager.get(), c.limit, c.count), c.bBlocked);
        // The query leaves the path's loop on.
        EXPECT_TRUE(path.GetLoop());
    }
    // Without the other unit nothing blocks, the end included.
    m_pManager->RemoveUnit("Unit1");
    // With the other unit gone nothing blocks, even sampling past the path's end.
    EXPECT_FALSE(path.FindBlockedPosition(pWalker, m_pManager.get(), 100.0f, 20));
}
