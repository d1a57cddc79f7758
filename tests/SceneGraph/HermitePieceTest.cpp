#include "SceneGraph/HermitePiece.h"

#include "DirectDrawingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using V = D3DXVECTOR3;

void ExpectNear(const V& actual, const V& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The Hermite curve written out in double, sampled finely with its arc
// length, independent of the piece's own tables.
struct TReference
{
    std::vector<V> points;
    std::vector<double> arc;

    TReference(const V& v1, const V& t1, const V& v2, const V& t2)
    {
        for (int i = 0; i <= 20000; ++i)
        {
            const double s = i / 20000.0, s2 = s * s, s3 = s2 * s;
            const double h1 = 2 * s3 - 3 * s2 + 1, h2 = s3 - 2 * s2 + s, h3 = -2 * s3 + 3 * s2, h4 = s3 - s2;
            const V p(static_cast<float>(h1 * v1.x + h2 * t1.x + h3 * v2.x + h4 * t2.x),
                      static_cast<float>(h1 * v1.y + h2 * t1.y + h3 * v2.y + h4 * t2.y),
                      static_cast<float>(h1 * v1.z + h2 * t1.z + h3 * v2.z + h4 * t2.z));
            const V d = points.empty() ? V(0, 0, 0) : p - points.back();
            arc.push_back(points.empty() ? 0.0 : arc.back() + D3DXVec3Length(&d));
            points.push_back(p);
        }
    }

    // The point at the fraction u of the whole length.
    V At(double u) const
    {
        const double s = u * arc.back();
        size_t i = 1;
        while (i + 1 < arc.size() && arc[i] < s)
            ++i;
        return points[i];
    }
};
}

TEST(HermitePiece, StraightPieceIsWalkedByDistance)
{
    HermitePiece piece(V(0, 0, 0), V(10, 0, 0), V(10, 0, 0), V(10, 0, 0), 1.0f);
    // The length's chords end a float step short of 1, just below 10, so
    // nine whole steps fit: ten table entries.
    EXPECT_NEAR(piece.GetLength(), 10.0f, 1e-3f);
    ASSERT_EQ(piece.GetTable().size(), 10u);
    EXPECT_EQ(piece.GetTable()[0], 0.0f);
    for (float u : {0.0f, 0.25f, 0.5f, 0.8f})
    {
        ExpectNear(piece.Evaluate(u), V(10 * u, 0, 0), 1e-3f, std::to_string(u));
        ExpectNear(piece.GetTangent(), V(1, 0, 0), 1e-4f, "tangent");
    }
}

TEST(HermitePiece, PointsFollowTheCurvesArcLengthInEitherOrder)
{
    const V v1(0, 0, 0), t1(40, 0, 0), v2(20, 30, 10), t2(0, 40, -10);
    HermitePiece piece(v1, t1, v2, t2, 0.5f);
    const TReference reference(v1, t1, v2, t2);
    EXPECT_NEAR(piece.GetLength(), reference.arc.back(), reference.arc.back() * 1e-3);
    EXPECT_GT(piece.GetTable().size(), 50u);
    // Forwards, then backwards: the search wraps around from where the last
    // one stopped.
    for (int i = 0; i <= 40; ++i)
    {
        const float u = (i <= 20 ? i : 40 - i) / 20.0f * 0.98f;
        const V p = piece.Evaluate(u);
        ExpectNear(p, reference.At(u), 0.1f, std::to_string(u));
        const V ahead = reference.At(std::min(1.0, u + 0.005));
        V direction = ahead - p;
        D3DXVec3Normalize(&direction, &direction);
        const V tangent = piece.GetTangent();
        EXPECT_GT(D3DXVec3Dot(&direction, &tangent), 0.99f) << u;
    }
}

TEST(HermitePiece, FractionsOutsideTheTableAndDegeneratePieces)
{
    const V v1(1, 2, 3), v2(11, 2, 3), t(10, 0, 0);
    HermitePiece piece(v1, t, v2, t, 2.0f);
    // Above the table: held at its last entry, the end of the last chord.
    ExpectNear(piece.Evaluate(5.0f), v2, 1e-3f, "beyond the end");
    // Below it: no interval holds the fraction.
    ExpectNear(piece.Evaluate(-0.5f), v1, 0.0f, "before the start");

    // A piece that never leaves its start, and steps of no length, give
    // finite points.
    HermitePiece still(v1, V(0, 0, 0), v1, V(0, 0, 0), 1.0f);
    EXPECT_NEAR(still.GetLength(), 0.0f, 1e-5f);
    ExpectNear(still.Evaluate(0.5f), v1, 1e-5f, "still");
    for (float step : {0.0f, -1.0f, 1e-30f})
    {
        HermitePiece odd(v1, t, v2, t, step);
        const V p = odd.Evaluate(0.5f);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << step;
    }
}

using HermitePieceDrawing = DirectDrawingTest;

TEST_F(HermitePieceDrawing, JoinsThePointsOfItsTableInItsColour)
{
    // An arch from (-100, -50) up through (0, 25) and down to (100, -50),
    // cut into 20 table intervals; the colour's channels clamped to bytes.
    const V v1(-100, -50, 0), t1(0, 300, 0), v2(100, -50, 0), t2(0, -300, 0);
    const HermitePiece arch(v1, t1, v2, t2, HermitePiece(v1, t1, v2, t2, 1.0f).GetLength() / 20.5f);
    ASSERT_EQ(arch.GetTable().size(), 21u);
    const std::vector<D3DCOLOR> pixels = Draw([&arch] { arch.DebugDraw(D3DXCOLOR(2.0f, 0.5f, -1.0f, 1.0f)); });
    const D3DCOLOR colour = 0x00FF8000;
    // Its ends and its top, where no moved world, blending, texture or
    // other texture factor put them.
    for (const V& point : {v1, v2, V(0, 25, 0)})
        EXPECT_TRUE(Shows(pixels, point, colour)) << point.x << ", " << point.y;
    EXPECT_FALSE(Shows(pixels, V(0, -20, 0), colour)) << "under the arch";
    // One pixel wide along its length, some 300 pixels.
    EXPECT_GT(CountOf(pixels, colour), 250u);
    EXPECT_LT(CountOf(pixels, colour), 450u);
    EXPECT_EQ(CountOf(pixels, colour) + CountOf(pixels, 0), pixels.size()) << "nothing but the curve";
}
