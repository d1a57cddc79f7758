/*
 * Checks the single ray-triangle test, then Mesh's ray queries run once by brute force and once
 * after BuildIntersectionTree, expecting the same answers both ways. Further tests pin the tree's
 * cube layout for small cases and how SortTriangles reorders the index buffer by mean distance
 * from an eye. The fixture builds each Mesh from a plain-vertex message with no material name,
 * against a fake scene on the fixture's device and a fake owner node.
 */
#include "Graphics/Mesh.h"

#include "Effects/DeviceFixture.h"
#include "FakeScene.h"
#include "Graphics/TriangleQueries.h"
#include "MeshMessages.h"

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <utility>

namespace
{
class MeshRayQueriesTest : public DeviceFixture
{
protected:
    // The scene and owner passed here are fixture members, so they stay alive for as long as any
    // mesh a test builds.
    std::unique_ptr<Mesh> Make(const std::vector<PlainVertex>& vertices, const std::vector<uint16_t>& indices)
    {
        return std::make_unique<Mesh>(MeshMessage(kPlainFvf, vertices, indices), &m_Scene, &m_Owner, 0, false);
    }

    FakeScene m_Scene{m_Device.Get()};
    FakeNode m_Owner{"Reef"};
};

PlainVertex At(float x, float y, float z)
{
    return {{x, y, z}, {0, 0, 1}, {0, 0}};
}

// Two unit squares facing +z, at z = 0 and z = -5, the far one listed first.
std::vector<PlainVertex> TwoLayers()
{
    std::vector<PlainVertex> v;
    for (float z : {-5.0f, 0.0f})
    {
        v.push_back(At(-1, -1, z));
        v.push_back(At(1, -1, z));
        v.push_back(At(1, 1, z));
        v.push_back(At(-1, 1, z));
    }
    return v;
}
// Triangles 0 and 1 form the far square at z = -5, and triangles 2 and 3 the near one at z = 0.
const std::vector<uint16_t> kTwoLayerIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

TEST(IntersectRayTriangle, HitsOnlyInFrontOfTheOriginAndNotAlongThePlane)
{
    const D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    const struct
    {
        D3DXVECTOR3 origin, direction;
        bool bHit;
        D3DXVECTOR3 point;
    } cases[] = {
        {{0.25f, 0.25f, 2}, {0, 0, -1}, true, {0.25f, 0.25f, 0}},
        {{0.25f, 0.25f, 2}, {0, 0, -4}, true, {0.25f, 0.25f, 0}},
        {{0.25f, 0.25f, -2}, {0, 0, -1}, false, {}}, // the triangle lies behind the origin
        {{-1, 0.25f, 0}, {1, 0, 0}, false, {}},      // along the triangle's plane
        {{0.75f, 0.75f, 2}, {0, 0, -1}, false, {}},  // beyond the long edge
    };
    for (const auto& c : cases)
    {
        // The point is seeded with 9s, so a reported hit must have written it. The second case
        // shows that the direction need not be unit length, and t is only checked to be
        // non-negative.
        D3DXVECTOR3 point(9, 9, 9);
        float t = -1;
        EXPECT_EQ(c.bHit, IntersectRayTriangle(&point, p0, p1, p2, c.origin, c.direction, &t)) << c.origin.z;
        if (c.bHit)
        {
            EXPECT_NEAR(c.point.x, point.x, 1e-6f);
            EXPECT_NEAR(c.point.y, point.y, 1e-6f);
            EXPECT_NEAR(c.point.z, point.z, 1e-6f);
            EXPECT_GE(t, 0.0f);
        }
    }
}

// The world scales by 2 and then moves x by 10, so the squares span x in [8, 12] and sit at z = 0
// and z = -10. The ray's x = 10.5 maps to 0.25 in the mesh, on the diagonal shared by each
// square's two triangles, so the first case expects triangle 2 and not 3.
TEST_F(MeshRayQueriesTest, BothQueriesGiveTheNearestHitInFrontOfTheOrigin)
{
    auto pMesh = Make(TwoLayers(), kTwoLayerIndices);
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 2, 2, 2);
    world._41 = 10;
    const struct
    {
        D3DXVECTOR3 origin, direction;
        bool bHit;
        float z;
        uint32_t triangle;
    } cases[] = {
        {{10.5f, 0.5f, 20}, {0, 0, -1}, true, 0.0f, 2},   // the near layer, listed last
        {{10.5f, 0.5f, -3}, {0, 0, -1}, true, -10.0f, 0}, // between the layers: the near one is behind
        {{10.5f, 0.5f, -30}, {0, 0, -1}, false, 0, 0},    // both behind
        {{30, 0.5f, 20}, {0, 0, -1}, false, 0, 0},        // beside the mesh
    };
    // The first pass answers by brute force and the second after the tree is built; the same cases
    // must give the same points both times.
    for (bool bTree : {false, true})
    {
        if (bTree)
            pMesh->BuildIntersectionTree();
        for (const auto& c : cases)
        {
            D3DXVECTOR3 point(0, 0, 0);
            uint32_t triangle = 99;
            EXPECT_EQ(c.bHit, pMesh->IntersectRay(&point, &triangle, c.origin, c.direction, world))
                << bTree << " " << c.origin.z;
            if (!c.bHit)
                continue;
            EXPECT_NEAR(10.5f, point.x, 1e-4f) << bTree;
            EXPECT_NEAR(c.z, point.z, 1e-4f) << bTree << " " << c.origin.z;
            // The tree leaves the triangle index alone.
            EXPECT_EQ(bTree ? 99u : c.triangle, triangle) << c.origin.z;
        }
    }
}

TEST_F(MeshRayQueriesTest, EdgeSharedByTwoTrianglesGivesTheFirstInIndexOrder)
{
    // Only the near square is listed, so its triangles become 0 and 1, and the ray at x = y = 0
    // meets both of them.
    auto pMesh = Make(TwoLayers(), {4, 5, 6, 4, 6, 7});
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 point;
    uint32_t triangle = 99;
    // Through the diagonal (4, 6) that both triangles share.
    ASSERT_TRUE(pMesh->IntersectRay(&point, &triangle, D3DXVECTOR3(0, 0, 3), D3DXVECTOR3(0, 0, -1), identity));
    EXPECT_EQ(0u, triangle);
}

TEST_F(MeshRayQueriesTest, TreeCubesFollowTheBoxAndSplitOnlyWhereTrianglesCrowd)
{
    // This triangle is 1 wide in x and 0.9 in y. The root stays a leaf holding it, with a cube
    // size of 1, the widest extent.
    auto pSingle = Make({At(-0.5f, -0.5f, 0), At(0.5f, -0.5f, 0), At(0, 0.4f, 0)}, {0, 1, 2});
    pSingle->BuildIntersectionTree();
    const MeshIntersectionNode& leaf = pSingle->GetIntersectionTree();
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), leaf.centre);
    EXPECT_FLOAT_EQ(1.0f, leaf.size);
    EXPECT_EQ(1u, leaf.triangles.size());
    EXPECT_TRUE(leaf.children.empty());

    // Two small triangles in opposite corners: eight children, each corner's
    // triangle in its own child, the others empty.
    auto pPair =
        Make({At(1, 1, 1), At(0.9f, 1, 1), At(1, 0.9f, 1), At(-1, -1, -1), At(-0.9f, -1, -1), At(-1, -0.9f, -1)},
             {0, 1, 2, 3, 4, 5});
    // The vertices span [-1, 1] on every axis, so the root cube has size 2 and its children have
    // centres at ±0.5. Child 0 is the all-positive octant and child 6 the all-negative one.
    pPair->BuildIntersectionTree();
    const MeshIntersectionNode& root = pPair->GetIntersectionTree();
    EXPECT_FLOAT_EQ(2.0f, root.size);
    ASSERT_EQ(8u, root.children.size());
    EXPECT_TRUE(root.triangles.empty());
    EXPECT_EQ(D3DXVECTOR3(0.5f, 0.5f, 0.5f), root.children[0].centre);
    EXPECT_EQ(1u, root.children[0].triangles.size());
    EXPECT_EQ(D3DXVECTOR3(-0.5f, -0.5f, -0.5f), root.children[6].centre);
    EXPECT_EQ(1u, root.children[6].triangles.size());
    EXPECT_TRUE(root.children[3].triangles.empty());

    // Built again from scratch.
    pPair->BuildIntersectionTree();
    // A rebuild replaces the old tree rather than adding to it, so the counts match those of the
    // first build.
    EXPECT_EQ(8u, pPair->GetIntersectionTree().children.size());
    EXPECT_EQ(1u, pPair->GetIntersectionTree().children[0].triangles.size());
}

// Large triangles that cross each other everywhere: the tree stops
// splitting where a split only lists the same triangles again, and still
// gives the nearest hit that brute force gives.
TEST_F(MeshRayQueriesTest, TreeOfLargeCrossingTrianglesStaysSmallAndFindsTheNearestHit)
{
    // A fixed seed keeps the 40 random triangles and 16 rays the same on every run.
    std::mt19937 random(35);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<PlainVertex> vertices;
    std::vector<uint16_t> indices;
    // Every triangle gets three vertices of its own inside the cube [-1, 1], so no index is
    // shared.
    const size_t triangles = 40;
    for (size_t i = 0; i < 3 * triangles; ++i)
    {
        vertices.push_back(At(coordinate(random), coordinate(random), coordinate(random)));
        indices.push_back(static_cast<uint16_t>(i));
    }
    std::vector<D3DXVECTOR3> directions;
    for (int ray = 0; ray < 16; ++ray)
        directions.emplace_back(coordinate(random) * 0.2f, coordinate(random) * 0.2f, -1.0f);
    // The origin sits above the cube, and each ray heads mostly down -z, leaning at most 0.2
    // sideways per unit of descent.
    const D3DXVECTOR3 origin(0.1f, 0.2f, 5.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    auto pMesh = Make(vertices, indices);
    auto cast = [&](const D3DXVECTOR3& direction) {
        D3DXVECTOR3 point(0, 0, 0);
        uint32_t triangle;
        const bool bHit = pMesh->IntersectRay(&point, &triangle, origin, direction, identity);
        return std::make_pair(bHit, point);
    };
    std::vector<std::pair<bool, D3DXVECTOR3>> bruteForce;
    for (const D3DXVECTOR3& direction : directions)
        bruteForce.push_back(cast(direction));

    pMesh->BuildIntersectionTree();

    // Counts triangle entries over the whole tree; a triangle listed in several cells counts once
    // per cell.
    std::function<size_t(const MeshIntersectionNode&)> entries = [&](const MeshIntersectionNode& node) {
        size_t count = node.triangles.size();
        for (const MeshIntersectionNode& child : node.children)
            count += entries(child);
        return count;
    };
    // For 40 triangles the bound is 680 entries in all.
    EXPECT_LE(entries(pMesh->GetIntersectionTree()), 17 * triangles);
    for (size_t ray = 0; ray < directions.size(); ++ray)
    {
        const auto tree = cast(directions[ray]);
        // ASSERT ends the test when the hit flags differ, since the points are only comparable
        // when both calls agree.
        ASSERT_EQ(bruteForce[ray].first, tree.first) << ray;
        EXPECT_NEAR(bruteForce[ray].second.x, tree.second.x, 1e-4f) << ray;
        EXPECT_NEAR(bruteForce[ray].second.y, tree.second.y, 1e-4f) << ray;
        EXPECT_NEAR(bruteForce[ray].second.z, tree.second.z, 1e-4f) << ray;
    }
}

// Each triangle's mean lies at (x, 1/3, 1/3), so its distance from an eye at the origin grows with
// x. With true the order runs far to near, x = 3, 2, 1, whose first corners are 3, 6 and 0; with
// false it runs near to far.
TEST_F(MeshRayQueriesTest, TrianglesSortByTheirMeanDistanceFromTheEye)
{
    // Three triangles at x = 1, 3 and 2.
    std::vector<PlainVertex> v;
    for (float x : {1.0f, 3.0f, 2.0f})
    {
        v.push_back(At(x, 0, 0));
        v.push_back(At(x, 1, 0));
        v.push_back(At(x, 0, 1));
    }
    auto pMesh = Make(v, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    auto firstCorners = [&] {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(pMesh->GetIndexBuffer()->GetData());
        return std::vector<uint16_t>{p[0], p[3], p[6]};
    };
    // The device buffer is requested before sorting, so the check after the sort shows that
    // reordering clears the uploaded state.
    pMesh->GetIndexBuffer()->GetBuffer();
    pMesh->SortTriangles(D3DXVECTOR3(0, 0, 0), identity, true);
    EXPECT_EQ((std::vector<uint16_t>{3, 6, 0}), firstCorners());
    EXPECT_FALSE(pMesh->GetIndexBuffer()->IsUploaded());

    pMesh->SortTriangles(D3DXVECTOR3(0, 0, 0), identity, false);
    EXPECT_EQ((std::vector<uint16_t>{0, 6, 3}), firstCorners());

    // The matrix moves the vertices before measuring.
    D3DXMATRIX flip;
    D3DXMatrixScaling(&flip, -1, 1, 1);
    // Flipping x puts the triangles at x = -1, -3 and -2, which are 2, 0 and 1 away from the eye
    // at (-3, 0, 0). Sorted nearest first, their first corners are 3, 6, 0.
    pMesh->SortTriangles(D3DXVECTOR3(-3, 0, 0), flip, false);
    EXPECT_EQ((std::vector<uint16_t>{3, 6, 0}), firstCorners());
}
}
