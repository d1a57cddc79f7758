/*
 * Checks how UnitManager turns queued points into named paths and gathers surface nodes into
 * collections. Points are queued with AddCustomPathPoint, then BuildCustomPath or
 * RebuildCustomPath reads them with a name and a kind string and registers a CPath. The tests then
 * compare the path's kind, its points, the points still queued and the logged messages. PointsOf
 * flattens a curve or a polyline into one list for those comparisons, and DistanceToSegment
 * measures the fillet rect shape. The fixture owns a manager, a WalkableSurface and a scene
 * folder; LoadSurface fills the surface from character rows and hands it to the manager before
 * surface routes or collections are built.
 */
#include "Scripting/UnitManager.h"

#include "Scripting/NodeCollection.h"
#include "TestSupport/LogCapture.h"

#include "MapSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The points a path was built through, whatever its shape.
std::vector<D3DXVECTOR3> PointsOf(CPath& path)
{
    // A curve keeps its control points; any other kind is read through its polyline entries, so
    // both shapes compare as a plain list of positions.
    if (path.GetKind() == CPath::KIND_CURVE)
        return path.GetCurve().GetPoints();
    std::vector<D3DXVECTOR3> points;
    for (const CPath::TPolylineEntry& entry : path.GetPolyline())
        points.push_back(entry.point);
    return points;
}

// Distance from p to the closed segment ab, found by projecting p onto ab. Example: a (2, 1, 0), b
// (22, 1, 0) and p (12, 11, 0) give ap (10, 10, 0), ab (20, 0, 0), t = 200 / 400 = 0.5, offset (0,
// 10, 0) and a distance of 10.
float DistanceToSegment(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 ab = b - a, ap = p - a;
    // Clamping t to [0, 1] makes points beyond either end measure to that end, so the points at
    // one distance form a stadium rather than two parallel lines.
    const float t = std::max(0.0f, std::min(1.0f, D3DXVec3Dot(&ap, &ab) / D3DXVec3Dot(&ab, &ab)));
    const D3DXVECTOR3 offset = ap - ab * t;
    return D3DXVec3Length(&offset);
}

class UnitManagerPathsTest : public ::testing::Test
{
protected:
    // Queues the points in order for the next build.
    void AddPoints(const std::vector<D3DXVECTOR3>& points)
    {
        for (const D3DXVECTOR3& point : points)
            m_Manager.AddCustomPathPoint(point);
    }

    // A net of full rows, nodes one apart at height 0.
    void LoadSurface(const std::vector<std::string>& rows)
    {
        // LoadMapSurface fills the surface from the rows; the manager then reads this surface for
        // PointsSurface routes and node collections.
        ASSERT_TRUE(LoadMapSurface(m_Surface, m_Folder, rows));
        m_Manager.SetSurface(&m_Surface);
    }

    TestSceneFolder m_Folder;
    WalkableSurface m_Surface;
    UnitManager m_Manager;
};
}

// The kind string picks the builder: Points makes a polyline from three points and a curve from
// four, Polyline stays a polyline, and a single point fails in either builder. The lowercase
// points is refused as an unknown kind.
TEST_F(UnitManagerPathsTest, EachKindBuildsItsShapeFromThePoints)
{
    const std::vector<D3DXVECTOR3> three = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}};
    const std::vector<D3DXVECTOR3> four = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 4, 0}};
    const struct
    {
        const char* kind;
        std::vector<D3DXVECTOR3> points;
        int shape;
        const char* message;
        size_t pointsLeft;
    } cases[] = {
        {"Points", three, CPath::KIND_POLYLINE, nullptr, 0},
        {"Points", four, CPath::KIND_CURVE, nullptr, 0},
        {"Polyline", four, CPath::KIND_POLYLINE, nullptr, 0},
        {"Points",
         {{1, 1, 1}},
         CPath::KIND_NONE,
         "Error at function UnitManager::BuildCustomPathPoints failed to build new path.\n",
         0},
        {"Polyline",
         {{1, 1, 1}},
         CPath::KIND_NONE,
         "Error at function UnitManager::BuildCustomPathPolyline failed to build new path.\n",
         0},
        // A point twice in a row is one more control point of the curve.
        {"Points", {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 4, 0}}, CPath::KIND_CURVE, nullptr, 0},
        // An unknown kind keeps the points for the next build.
        {"points", three, CPath::KIND_NONE,
         "Error at function UnitManager::BuildCustomPath failed to build new path, bad path type.\n", 3},
    };
    // The surface is never loaded here; it is only checked as the one each built path points back
    // to.
    m_Manager.SetSurface(&m_Surface);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " of " + std::to_string(c.points.size()));
        // Frees the name Walk for each case.
        m_Manager.ClearCustomPaths();
        AddPoints(c.points);
        // Created after the points are queued, so only the messages of the build itself are
        // captured.
        LogCapture log;
        m_Manager.BuildCustomPath("Walk", c.kind);
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        }
        // After a build, successful or failed, the queue is empty, except after an unknown kind,
        // which leaves all three points.
        EXPECT_EQ(m_Manager.GetCustomPathPoints().size(), c.pointsLeft);
        CPath* pPath = m_Manager.GetCustomPath("Walk");
        if (c.shape == CPath::KIND_NONE)
        {
            EXPECT_EQ(pPath, nullptr);
            continue;
        }
        ASSERT_NE(pPath, nullptr);
        EXPECT_EQ(pPath->GetKind(), c.shape);
        EXPECT_EQ(pPath->GetSurface(), &m_Surface);
        // The points are kept as given, the repeated (3, 0, 0) included.
        EXPECT_EQ(PointsOf(*pPath), c.points);
    }
}

// Each refusal is logged under the function called, BuildCustomPath or RebuildCustomPath, and
// empties the queue; a refused name leaves the registered path alone.
TEST_F(UnitManagerPathsTest, NamesAndPointsAreCheckedBeforeBuilding)
{
    const std::vector<D3DXVECTOR3> three = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}};
    AddPoints(three);
    // Walk is the path that each case must leave unchanged.
    m_Manager.BuildCustomPath("Walk", "Polyline");
    ASSERT_NE(m_Manager.GetCustomPath("Walk"), nullptr);
    const struct
    {
        const char* name;
        bool bRebuild;
        bool bPoints;
        const char* message;
        size_t pointsLeft;
    } cases[] = {
        {"", false, true,
         "Error at function UnitManager::BuildCustomPath failed to build new path, path name is empty string.\n", 0},
        {"", true, true,
         "Error at function UnitManager::RebuildCustomPath failed to build new path, path name is empty string.\n", 0},
        {"Walk", false, true,
         "Error at function UnitManager::BuildCustomPath failed to build new path, path with name Walk already "
         "exist.\n",
         0},
        {"Run", false, false,
         "Error at function UnitManager::BuildCustomPath failed to build new path, no added path points.\n", 0},
        {"Run", true, false,
         "Error at function UnitManager::RebuildCustomPath failed to build new path, no added path points.\n", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.bRebuild ? " rebuilt" : " built"));
        // Cases without points rely on the case before having emptied the queue.
        if (c.bPoints)
            AddPoints({{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}});
        LogCapture log;
        if (c.bRebuild)
            m_Manager.RebuildCustomPath(c.name, "Points");
        else
            m_Manager.BuildCustomPath(c.name, "Points");
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(m_Manager.GetCustomPathPoints().size(), c.pointsLeft);
        EXPECT_EQ(m_Manager.GetCustomPath("Run"), nullptr);
        // The path of the name in use stays as it was.
        EXPECT_EQ(PointsOf(*m_Manager.GetCustomPath("Walk")), three);
    }
}

// A rebuild reuses the registered CPath object, gives it the new shape and clears its loop flag; a
// rebuild of an unknown name registers a new path, and a failed rebuild unregisters the old one.
TEST_F(UnitManagerPathsTest, ARebuildReplacesTheShapeOfTheSamePath)
{
    AddPoints({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    m_Manager.BuildCustomPath("Walk", "Points");
    CPath* pWalk = m_Manager.GetCustomPath("Walk");
    ASSERT_NE(pWalk, nullptr);
    // The loop is set through the name and seen on the held pointer, so both reach one object.
    m_Manager.SetPathLoop("Walk", true);
    EXPECT_TRUE(pWalk->GetLoop());

    AddPoints({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}});
    // Reverses the queue: (0, 0), (5, 0), (5, 5), (0, 5) becomes (0, 5), (5, 5), (5, 0), (0, 0).
    m_Manager.ReversePathPoints();
    EXPECT_EQ(m_Manager.GetCustomPathPoints().front(), D3DXVECTOR3(0, 5, 0));
    m_Manager.RebuildCustomPath("Walk", "Points");
    EXPECT_EQ(m_Manager.GetCustomPath("Walk"), pWalk);
    EXPECT_EQ(pWalk->GetKind(), CPath::KIND_CURVE);
    EXPECT_EQ(PointsOf(*pWalk).front(), D3DXVECTOR3(0, 5, 0));
    EXPECT_FALSE(pWalk->GetLoop());
    EXPECT_TRUE(m_Manager.GetCustomPathPoints().empty());

    // A rebuild of a name not registered makes the path.
    AddPoints({{0, 0, 0}, {1, 0, 0}});
    m_Manager.RebuildCustomPath("Run", "Polyline");
    ASSERT_NE(m_Manager.GetCustomPath("Run"), nullptr);
    // The two-point polyline from (0, 0, 0) to (1, 0, 0) is 1 long.
    EXPECT_NEAR(m_Manager.GetCustomPathLength("Run"), 1.0f, 1e-6f);

    // A rebuild that fails takes the old path away.
    AddPoints({{0, 0, 0}});
    LogCapture log;
    m_Manager.RebuildCustomPath("Walk", "Points");
    EXPECT_TRUE(log.Contains("Error at function UnitManager::BuildCustomPathPoints failed to build new path.\n"));
    EXPECT_EQ(m_Manager.GetCustomPath("Walk"), nullptr);
    // A missing path reports a length of 0 and logs its name.
    EXPECT_EQ(m_Manager.GetCustomPathLength("Walk"), 0.0f);
    EXPECT_TRUE(log.Contains("Error at function UnitManager::GetCustomPathLength no path with name Walk\n"));
    // Nothing happens for an unknown name.
    m_Manager.SetPathLoop("Walk", true);
    EXPECT_EQ(m_Manager.GetCustomPath("Walk"), nullptr);
}

// FilletRect takes exactly three points and builds a closed curve around the segment AB. Between
// the looped cases the third point changes only the number of points: every point lies 10 from AB,
// and 5 steps give 24 points while 7 give 32.
TEST_F(UnitManagerPathsTest, AFilletRectIsAClosedStadiumAroundItsSegment)
{
    const D3DXVECTOR3 a(2, 1, 0), b(22, 1, 0);
    const struct
    {
        D3DXVECTOR3 third;
        size_t count;
    } cases[] = {
        // 3 + 6 + 6 + 7 + 1 points and the first again.
        {{10, 3, 0}, 24},
        {{10, 5.9f, 0}, 24},
        // Fewer than 5 steps count as 5.
        {{10, 1, 0}, 24},
        // 7 steps: 4 + 8 + 8 + 9 + 2 + 1.
        {{10, 7.9f, 0}, 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.third.y);
        m_Manager.ClearCustomPaths();
        AddPoints({a, b, c.third});
        m_Manager.BuildCustomPath("Lap", "FilletRect");
        EXPECT_TRUE(m_Manager.GetCustomPathPoints().empty());
        CPath* pLap = m_Manager.GetCustomPath("Lap");
        ASSERT_NE(pLap, nullptr);
        EXPECT_EQ(pLap->GetKind(), CPath::KIND_CURVE);
        const std::vector<D3DXVECTOR3> points = PointsOf(*pLap);
        ASSERT_EQ(points.size(), c.count);
        EXPECT_EQ(points.back(), points.front());
        // Starting on the left of the middle, towards B.
        EXPECT_EQ(points.front(), D3DXVECTOR3(12, 11, 0));
        // The curve leaves its start moving in +x, towards B.
        EXPECT_GT(points[1].x, points[0].x);
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_NEAR(DistanceToSegment(points[i], a, b), 10.0f, 1e-3f) << i;
            if (i > 0)
            {
                EXPECT_NE(points[i], points[i - 1]) << i;
            }
        }
    }

    // The capture stays open for the rest of the test, so later checks also see these messages.
    LogCapture log;
    AddPoints({a, b});
    m_Manager.BuildCustomPath("Short", "FilletRect");
    EXPECT_TRUE(log.Contains("Error at function UnitManager::BuildCustomPathFilletRect, failed to build path, number "
                             "of points for fillet rect path must be 3.\n"));
    // This count check leaves both points queued.
    EXPECT_EQ(m_Manager.GetCustomPathPoints().size(), 2u);
    // An empty name empties the list.
    m_Manager.BuildCustomPath("", "Points");

    // A radius of 0 runs along the segment and back.
    AddPoints({a, b, {0, 5, 0}});
    m_Manager.BuildCustomPath("Flat", "FilletRect");
    CPath* pFlat = m_Manager.GetCustomPath("Flat");
    ASSERT_NE(pFlat, nullptr);
    for (const D3DXVECTOR3& point : PointsOf(*pFlat))
        EXPECT_NEAR(DistanceToSegment(point, a, b), 0.0f, 1e-5f);
    // Running out along AB and back gives a positive length even with no width.
    EXPECT_GT(pFlat->GetLength(), 0.0f);

    // A and B in one place give no direction to run along: a rebuild that
    // fails so takes the old path away.
    ASSERT_NE(m_Manager.GetCustomPath("Lap"), nullptr);
    AddPoints({a, a, {10, 3, 0}});
    // The FilletRect builder fails and the rebuild unregisters Lap, as a failed Points rebuild did
    // earlier.
    m_Manager.RebuildCustomPath("Lap", "FilletRect");
    EXPECT_TRUE(log.Contains("Error at function UnitManager::BuildCustomPathFilletRect, failed to build path, points "
                             "1 and 2 are equal.\n"));
    EXPECT_EQ(m_Manager.GetCustomPath("Lap"), nullptr);
}

// PointsSurface routes over a 5 by 3 net with nodes at whole coordinates: each leg between queued
// points becomes a run of nodes, and a leg to a point off the net is skipped with a warning while
// the rest is still built.
TEST_F(UnitManagerPathsTest, APointsSurfaceRouteRunsOverTheNodes)
{
    LoadSurface({"#####", "#####", "#####"});
    const D3DXVECTOR3 start(0.3f, 0.2f, 0);
    const struct
    {
        const char* name;
        std::vector<D3DXVECTOR3> points;
        D3DXVECTOR3 first, last;
        const char* message;
    } cases[] = {
        // The route starts at the node that leads on from the point.
        {"open", {start, {4, 2, 0}}, {1, 1, 0}, {4, 2, 0}, nullptr},
        // Back to the given start, and then on to the route's start.
        {"closed", {start, {4, 2, 0}, start}, {1, 1, 0}, {1, 1, 0}, nullptr},
        {"off the net",
         {start, {4, 2, 0}, {50, 50, 0}},
         {1, 1, 0},
         {4, 2, 0},
         "Warning at function UnitManager::BuildCustomPathPointsSurface destination node not found\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Manager.ClearCustomPaths();
        AddPoints(c.points);
        LogCapture log;
        m_Manager.BuildCustomPath("Route", "PointsSurface");
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        }
        EXPECT_TRUE(m_Manager.GetCustomPathPoints().empty());
        CPath* pRoute = m_Manager.GetCustomPath("Route");
        ASSERT_NE(pRoute, nullptr);
        const std::vector<D3DXVECTOR3> points = PointsOf(*pRoute);
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points.front(), c.first);
        EXPECT_EQ(points.back(), c.last);
        for (size_t i = 0; i < points.size(); ++i)
        {
            // Every point a node, none twice in a row.
            EXPECT_EQ(m_Surface.FindNodeNear(points[i].x, points[i].y)->m_Position, points[i]) << i;
            if (i > 0)
            {
                EXPECT_NE(points[i], points[i - 1]) << i;
            }
        }
    }
}

// Two rows with the middle column missing make two islands of nodes, columns 0 to 1 and 3 to 4, so
// no leg can cross between them.
TEST_F(UnitManagerPathsTest, APointsSurfaceRouteFailsWhereTheNetCannotBeCrossed)
{
    LoadSurface({"##.##", "##.##"});
    const struct
    {
        const char* name;
        std::vector<D3DXVECTOR3> points;
        const char* message;
        size_t pointsLeft;
    } cases[] = {
        {"one point",
         {{0, 0, 0}},
         "Error at function UnitManager::BuildCustomPathPointsSurface not enough points.\n",
         1},
        {"across the gap",
         {{0, 0, 0}, {4, 1, 0}},
         "Error at function UnitManager::BuildCustomPathPointsSurface failed to build one of paths.\n",
         0},
        // Every leg skipped: no route to build.
        {"nowhere",
         {{0, 0, 0}, {50, 50, 0}},
         "Error at function UnitManager::BuildCustomPathPointsSurface failed to build new path.\n",
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty-name build is refused and empties the queue, which clears the point left by the
        // one-point case.
        m_Manager.BuildCustomPath("", "Points");
        AddPoints(c.points);
        LogCapture log;
        m_Manager.BuildCustomPath("Route", "PointsSurface");
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // Too few points keep the queue; the other failures empty it.
        EXPECT_EQ(m_Manager.GetCustomPathPoints().size(), c.pointsLeft);
        EXPECT_EQ(m_Manager.GetCustomPath("Route"), nullptr);
    }
}

// Nodes within 1 of (1, 1, 0) go to Pond: the centre and its four neighbours, distance 1 included,
// while the corners at 1.414 are left out. They are listed row by row, y first.
TEST_F(UnitManagerPathsTest, NodeCollectionsGatherNodesByPosition)
{
    LoadSurface({"###", "###", "###"});
    m_Manager.AddNodesToCollectionByPosition("Pond", D3DXVECTOR3(1, 1, 0), 1.0f);
    const NodeCollection* pPond = m_Surface.GetNet().FindCollection("Pond");
    ASSERT_NE(pPond, nullptr);
    std::vector<D3DXVECTOR3> places;
    for (const NetNode* pNode : pPond->GetNodes())
        places.push_back(pNode->m_Position);
    EXPECT_EQ(places, std::vector<D3DXVECTOR3>({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0}}));

    // Reseeding with the same value makes the manager's draw repeat this one, which the test
    // expects to be rand() % 5 into the node list.
    srand(11);
    const D3DXVECTOR3 expected = places[static_cast<size_t>(rand()) % places.size()];
    srand(11);
    EXPECT_EQ(m_Manager.GetRandomCollectionPosition("Pond"), expected);

    // A collection made with no node in reach, and one never made.
    m_Manager.AddNodesToCollectionByPosition("Far", D3DXVECTOR3(50, 50, 0), 1.0f);
    EXPECT_NE(m_Surface.GetNet().FindCollection("Far"), nullptr);
    // An empty collection and an unknown name both give the origin.
    EXPECT_EQ(m_Manager.GetRandomCollectionPosition("Far"), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(m_Manager.GetRandomCollectionPosition("Nowhere"), D3DXVECTOR3(0, 0, 0));

    LogCapture log;
    // Reed names no geom object; the failure leaves Pond with its 5 nodes.
    m_Manager.AddNodesToCollectionByBoundingBox("Pond", "Reed");
    EXPECT_TRUE(
        log.Contains("Error at UnitManager::AddNodesToCollectionByBoundingBox, no geom object with name Reed.\n"));
    EXPECT_EQ(pPond->GetNodes().size(), 5u);
}
