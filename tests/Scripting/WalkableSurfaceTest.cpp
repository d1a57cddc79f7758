/*
 * Checks WalkableSurface: generating a net of nodes over a ground mesh at its lattice points while
 * leaving out points under obstacles, cutting out obstacles added later, saving and loading
 * against a mesh signature, the signature itself, what a surface that is not initialised answers,
 * paths as node lists or spline keys, and debug drawing. The fixture writes a scene file holding
 * an 8 x 8 lattice ground with a hole at (6, 6), a copy with its first vertex raised, four box
 * obstacles and three triangle objects. It loads that file into a Scene on a test device and keeps
 * the ground. Generate adds three of the boxes as obstacles and builds an 8 x 8 net on the ground,
 * and most tests start from it.
 */
#include "Scripting/WalkableSurface.h"

#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/Spline.h"
#include "Text/DebugInfo.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include "SceneGraph/TestSceneFolder.h"

#include "NetMaps.h"
#include "SurfaceFileBytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Cells per side of the ground and of the generated net, which has kSize + 1 = 9 points per side.
constexpr int kSize = 8;
// The ground stands here; its lattice points are whole numbers before.
const D3DXVECTOR3 kGroundPlace(10, -4, 2);

// Logged when a load is refused, both for a different object and for a grid that differs from the
// expected counts.
const char* const kOtherObject =
    "Warning trying to load surface, while object (to generate surface from) is different from hashed. \n";

// Exact in a float, so every ray at a lattice point hits that height.
float LatticeHeight(int x, int y)
{
    // Heights cycle through 0, 0.5, 1 and 1.5 as 3x + 5y runs through its remainders by 4. For
    // example, (1, 2) gives 13 % 4 = 1 and height 0.5. The top value, 1.5, is what GetMaxHeight
    // must report above the ground's place.
    return 0.5f * static_cast<float>((x * 3 + y * 5) % 4);
}

// A kSize x kSize lattice of unit quads at LatticeHeight, less the quads
// for which skip is true.
void AddGround(ScenePack::MeshFrame* pFrame, const std::function<bool(int, int)>& skip, float raise = 0.0f)
{
    // Vertices go row by row, (kSize + 1)^2 = 81 of them, each with an up normal and a white
    // colour. raise lifts only the vertex at (0, 0).
    std::vector<TestMeshVertex> vertices;
    for (int y = 0; y <= kSize; ++y)
    {
        for (int x = 0; x <= kSize; ++x)
            vertices.push_back({static_cast<float>(x), static_cast<float>(y),
                                LatticeHeight(x, y) + (x + y == 0 ? raise : 0), 0, 0, 1, 0xFFFFFFFF, 0, 0});
    }
    std::vector<uint16_t> indices;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            if (skip(x, y))
                continue;
            // The quad's lower-left vertex: for x = 2, y = 1 it is 1 * 9 + 2 = 11, with right 12,
            // up 20 and diagonal 21. All 81 indices fit in 16 bits.
            const uint16_t v = static_cast<uint16_t>(y * (kSize + 1) + x);
            const uint16_t right = v + 1, up = v + kSize + 1, diagonal = v + kSize + 2;
            // Each quad becomes two triangles that share the diagonal.
            indices.insert(indices.end(), {v, right, diagonal, v, diagonal, up});
        }
    }
    SetMeshData(pFrame->add_mesh(), vertices, indices, "Plain");
}

// Triangles for the signatures: a rectangle's corners would cancel out of
// the XOR fold in pairs.
const D3DXVECTOR3 kSmall[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.75f}};
const D3DXVECTOR3 kLarge[3] = {{0, 0, 0}, {2, 0, 0.25f}, {0, 3, 0.5f}};

// Each call adds another mesh to the frame, which is how Pair and Twin come to hold two meshes.
void AddTriangle(ScenePack::MeshFrame* pFrame, const D3DXVECTOR3 (&corners)[3])
{
    std::vector<TestMeshVertex> vertices;
    for (const D3DXVECTOR3& corner : corners)
        vertices.push_back({corner.x, corner.y, corner.z, 0, 0, 1, 0xFFFFFFFF, 0, 0});
    SetMeshData(pFrame->add_mesh(), vertices, {0, 1, 2}, "Plain");
}

// The quads around the lattice point (6, 6) are missing: no ground there.
bool AroundSixSix(int x, int y)
{
    // These are the four quads that meet at (6, 6). The points around (6, 6) still lie on other
    // quads, so only (6, 6) loses its ground.
    return (x == 5 || x == 6) && (y == 5 || y == 6);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened gives an empty string, which the
    // save-refusal test relies on.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class WalkableSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The render device uses the test device for the whole test, and TearDown takes it off
        // again.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        AddMaterial(m_File, "Plain", "");
        const D3DXMATRIX place = Translation(kGroundPlace.x, kGroundPlace.y, kGroundPlace.z);
        AddGround(AddGeomObject(m_File, "Ground", nullptr, place), AroundSixSix);
        // The same mesh with its first vertex raised.
        AddGround(AddGeomObject(m_File, "GroundMoved", nullptr, place), AroundSixSix, 0.25f);
        // Over the lattice points (3, 3) and (3, 4).
        AddBoxMesh(AddGeomObject(m_File, "Rock", nullptr, place), D3DXVECTOR3(2.5f, 2.5f, -1),
                   D3DXVECTOR3(3.5f, 4.5f, 6), "Plain");
        // Over (8, 2), in the last column, and (1, 8), in the last row.
        AddBoxMesh(AddGeomObject(m_File, "Post", nullptr, place), D3DXVECTOR3(7.5f, 1.5f, -1),
                   D3DXVECTOR3(8.5f, 2.5f, 6), "Plain");
        AddBoxMesh(AddGeomObject(m_File, "Log", nullptr, place), D3DXVECTOR3(0.5f, 7.5f, -1),
                   D3DXVECTOR3(1.5f, 8.5f, 6), "Plain");
        // Over (5, 1), for an obstacle added after generating.
        AddBoxMesh(AddGeomObject(m_File, "Crate", nullptr, place), D3DXVECTOR3(4.5f, 0.5f, -1),
                   D3DXVECTOR3(5.5f, 1.5f, 6), "Plain");
        // Pair holds kSmall then kLarge as two meshes, Twin holds the same two in the other order,
        // and Single holds only kLarge.
        ScenePack::MeshFrame* pPair = AddGeomObject(m_File, "Pair", nullptr, place);
        AddTriangle(pPair, kSmall);
        AddTriangle(pPair, kLarge);
        ScenePack::MeshFrame* pTwin = AddGeomObject(m_File, "Twin", nullptr, place);
        AddTriangle(pTwin, kLarge);
        AddTriangle(pTwin, kSmall);
        AddTriangle(AddGeomObject(m_File, "Single", nullptr, place), kLarge);

        // The scene is written to the test folder and loaded back, so the objects come through the
        // same loading as a scene file.
        m_Folder.Write("Ground.SSS", m_File);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Ground.SSS", nullptr));
        m_pScene->Update();
        m_pGround = m_pScene->GetGeomObject("Ground");
    }
    void TearDown() override { GetRenderDevice()->SetDevice(nullptr); }

    GeomObject* Object(const char* name) { return m_pScene->GetGeomObject(name); }

    // The ground with the rock, the post and the log standing on it.
    void Generate(WalkableSurface& surface)
    {
        // nullptr is offered as an obstacle too and must be passed over. The crate is held back
        // for the test that adds it later.
        surface.AddObstacle(Object("Rock"));
        surface.AddObstacle(nullptr);
        surface.AddObstacle(Object("Post"));
        surface.AddObstacle(Object("Log"));
        ASSERT_TRUE(surface.Generate(m_pGround, kSize, kSize));
    }

    // Members are destroyed in reverse order, so the scene goes before the folder and the device
    // it was made on.
    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
    GeomObject* m_pGround = nullptr;
};
}

TEST_F(WalkableSurfaceTest, GeneratedNodesStandWhereTheRaysHitTheGroundAndNoObstacle)
{
    WalkableSurface surface;
    Generate(surface);
    EXPECT_TRUE(surface.IsInitialised());
    EXPECT_EQ(surface.GetSource(), m_pGround);
    // The net starts at the ground's place, with cells of 1: the ground's 8 units split into 8
    // cells.
    const RegularNet& net = surface.GetNet();
    EXPECT_EQ(net.GetOriginX(), kGroundPlace.x);
    EXPECT_EQ(net.GetOriginY(), kGroundPlace.y);
    EXPECT_EQ(net.GetCellSizeX(), 1.0f);
    EXPECT_EQ(net.GetCellSizeY(), 1.0f);
    int count = 0;
    // Rows run along y and columns along x, so GetNode(row, column) stands at x = column, y = row.
    for (int row = 0; row <= kSize; ++row)
    {
        for (int column = 0; column <= kSize; ++column)
        {
            const NetNode* pNode = surface.GetNode(row, column);
            // No ground at (6, 6); the rock stands on (3, 3) and (3, 4).
            const bool bHole = (column == 6 && row == 6) || (column == 3 && (row == 3 || row == 4));
            EXPECT_EQ(pNode == nullptr, bHole) << row << "," << column;
            if (!pNode)
                continue;
            ++count;
            // Exact equality holds because the lattice heights are exact in a float and the place
            // is a whole-number shift.
            EXPECT_EQ(pNode->m_Position, kGroundPlace + D3DXVECTOR3(static_cast<float>(column), static_cast<float>(row),
                                                                    LatticeHeight(column, row)))
                << row << "," << column;
        }
    }
    // 81 lattice points less the three holes gives 78 nodes.
    EXPECT_EQ(net.GetNodeCount(), static_cast<size_t>(count));
    EXPECT_EQ(surface.GetMinHeight(), kGroundPlace.z);
    EXPECT_EQ(surface.GetMaxHeight(), kGroundPlace.z + 1.5f);
    // Linked around the holes, all one piece.
    EXPECT_EQ(surface.GetNode(3, 2)->GetLinkCount(), 5);
    EXPECT_TRUE(surface.GetNet().AllNodeReachable());

    D3DXVECTOR3 ground;
    // x + 1, y + 2 is lattice point (1, 2), whose height is 0.5 above the ground's place. The
    // point 5.5, 5.5 lies in a missing quad, so it has no height.
    ASSERT_TRUE(surface.GetHeightAt(kGroundPlace.x + 1, kGroundPlace.y + 2, &ground));
    EXPECT_NEAR(ground.z, kGroundPlace.z + LatticeHeight(1, 2), 1e-5f);
    EXPECT_FALSE(surface.GetHeightAt(kGroundPlace.x + 5.5f, kGroundPlace.y + 5.5f, &ground));
    // (6, 6) has no node. (6, 7) and (7, 6) are equally near the point, at about 0.82, and the
    // search returns the one in row 7, column 6.
    EXPECT_EQ(surface.FindNodeNear(kGroundPlace.x + 6.2f, kGroundPlace.y + 6.2f), surface.GetNode(7, 6));
}

TEST_F(WalkableSurfaceTest, ObstaclesAddedLaterAreCutOutOfTheNetInUse)
{
    WalkableSurface surface;
    Generate(surface);
    // Places read as row,column, and the first path goes straight through (1, 5), the crate's
    // node.
    NetNode* pStart = surface.GetNode(0, 4);
    NetNode* pTarget = surface.GetNode(2, 5);
    std::vector<NetNode*> path;
    ASSERT_TRUE(surface.FindPath(pStart, pTarget, path, false));
    EXPECT_EQ(Places(surface.GetNet(), path), "0,4 1,5 2,5");

    const size_t before = surface.GetNet().GetNodeCount();
    surface.AddObstacle(Object("Crate"));
    // RemoveObstacleNodes cuts the new obstacle's node out of the net already in use, without
    // generating again.
    surface.RemoveObstacleNodes();
    EXPECT_EQ(surface.GetNode(1, 5), nullptr);
    EXPECT_EQ(surface.GetNet().GetNodeCount(), before - 1);
    // No node links to it any more: the path goes round.
    ASSERT_TRUE(surface.FindPath(pStart, pTarget, path, false));
    EXPECT_EQ(Places(surface.GetNet(), path), "0,4 1,3 2,4 2,5");
    EXPECT_EQ(surface.GetNode(1, 4)->GetLinkCount(), 5);
}

TEST_F(WalkableSurfaceTest, ASavedSurfaceLoadsForItsObjectAndSavesTheSameBytes)
{
    WalkableSurface surface;
    Generate(surface);
    const std::string path = m_Folder.PathOf("Ground.surface");
    ASSERT_TRUE(surface.Save(path));
    const std::string bytes = ReadFile(path);
    // The file is a 52-byte head followed by 20 bytes for each node: 52 + 78 * 20 = 1612 bytes
    // here.
    ASSERT_EQ(bytes.size(), 52 + surface.GetNet().GetNodeCount() * 20);
    // The head, then records column by column: (0, 0), (1, 0), ...
    SurfaceHead head;
    // The head carries the ground's signature, the 8 x 8 extent and cell counts, cells of 1, and
    // the net's origin.
    const SurfaceSignature signature = WalkableSurface::GetSignature(m_pGround);
    head.a = signature.a;
    head.b = signature.b;
    head.c = signature.c;
    head.width = head.height = static_cast<float>(kSize);
    head.cellSizeX = head.cellSizeY = 1.0f;
    head.originX = kGroundPlace.x;
    head.originY = kGroundPlace.y;
    head.cellsX = head.cellsY = kSize;
    // 92 = 52 + 2 * 20, which is the head and the first two records: (0, 0), then row 1 of column
    // 0, one further along y.
    EXPECT_EQ(bytes.substr(0, 92),
              SurfaceBytes(head, {{0, 0, kGroundPlace.x, kGroundPlace.y, kGroundPlace.z + LatticeHeight(0, 0)},
                                  {1, 0, kGroundPlace.x, kGroundPlace.y + 1, kGroundPlace.z + LatticeHeight(0, 1)}}));

    // Obstacles are not applied again: the file holds the nodes that were
    // left.
    WalkableSurface loaded;
    // Load takes the name in the test folder while Save took the full path. The surface loads for
    // the same ground with the same counts.
    ASSERT_TRUE(loaded.Load("Ground.surface", m_pGround, kSize, kSize));
    EXPECT_TRUE(loaded.IsInitialised());
    EXPECT_EQ(loaded.GetSource(), m_pGround);
    for (int row = 0; row <= kSize; ++row)
    {
        for (int column = 0; column <= kSize; ++column)
        {
            const NetNode* pSaved = surface.GetNode(row, column);
            const NetNode* pLoaded = loaded.GetNode(row, column);
            // Holes must match: a node missing before saving is missing after loading.
            ASSERT_EQ(pSaved == nullptr, pLoaded == nullptr) << row << "," << column;
            if (pSaved)
            {
                EXPECT_EQ(pSaved->m_Position, pLoaded->m_Position) << row << "," << column;
            }
        }
    }
    // Links are rebuilt on load to the same count the generated node had.
    EXPECT_EQ(loaded.GetNode(2, 3)->GetLinkCount(), surface.GetNode(2, 3)->GetLinkCount());
    const std::string again = m_Folder.PathOf("Again.surface");
    ASSERT_TRUE(loaded.Save(again));
    // Saving the loaded surface gives the same bytes again.
    EXPECT_EQ(ReadFile(again), bytes);

    // Expected counts of 0 accept any grid; others must match.
    for (const auto& counts : {std::make_pair(0, 0), std::make_pair(kSize, 0), std::make_pair(0, kSize)})
        EXPECT_TRUE(loaded.Load("Ground.surface", m_pGround, counts.first, counts.second));
    LogCapture log;
    // A count that differs from the file's 8 refuses the load with the same message as a different
    // object does.
    EXPECT_FALSE(loaded.Load("Ground.surface", m_pGround, 20, 0));
    EXPECT_TRUE(log.Contains(kOtherObject));
}

TEST_F(WalkableSurfaceTest, AFileForAnotherObjectIsRefusedAndLeavesTheSurfaceEmpty)
{
    WalkableSurface surface;
    Generate(surface);
    ASSERT_TRUE(surface.Save(m_Folder.PathOf("Ground.surface")));
    // GroundMoved differs only in its first vertex, Rock is another single mesh, and Pair has two
    // meshes, so none matches the ground's signature. Each refusal follows a good load and must
    // clear what that load built.
    for (const char* other : {"GroundMoved", "Rock", "Pair"})
    {
        WalkableSurface loaded;
        ASSERT_TRUE(loaded.Load("Ground.surface", m_pGround, 0, 0));
        LogCapture log;
        EXPECT_FALSE(loaded.Load("Ground.surface", Object(other), 0, 0)) << other;
        EXPECT_TRUE(log.Contains(kOtherObject)) << other;
        EXPECT_FALSE(loaded.IsInitialised());
        EXPECT_EQ(loaded.GetSource(), nullptr);
        EXPECT_EQ(loaded.GetNet().GetNodeCount(), 0u);
        EXPECT_EQ(loaded.GetNode(0, 0), nullptr);
    }

    // A missing file is silent.
    WalkableSurface missing;
    LogCapture log;
    EXPECT_FALSE(missing.Load("Missing.surface", m_pGround, 0, 0));
    EXPECT_EQ(log.Text(), "");

    // A lying file refused through the storage leaves the surface empty.
    WalkableSurface lied;
    ASSERT_TRUE(lied.Load("Ground.surface", m_pGround, 0, 0));
    std::string bytes = ReadFile(m_Folder.PathOf("Ground.surface"));
    // Byte 47 lies inside the 52-byte head. Setting it to 0x7F makes the head describe a grid that
    // is refused as too large, and the surface loaded just before must be emptied.
    bytes[47] = 0x7F;
    m_Folder.WriteBytes("Lying.surface", bytes);
    EXPECT_FALSE(lied.Load("Lying.surface", m_pGround, 0, 0));
    EXPECT_TRUE(log.Contains("Error while loading surface, grid too large. \n"));
    EXPECT_FALSE(lied.IsInitialised());
    EXPECT_EQ(lied.GetNet().GetNodeCount(), 0u);
}

// An absent object and one with no mesh both give the starting signature. Two or more meshes give
// 0, 0, 0, and a single mesh gives its vertices folded in order. The index argument picks one
// mesh: Pair's mesh 1, kLarge, matches Single, while index 2 is past Pair's meshes and gives the
// start.
TEST_F(WalkableSurfaceTest, SignaturesFoldTheVerticesOfTheOneMesh)
{
    const SurfaceSignature start;
    EXPECT_EQ(start, SurfaceSignature(0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu));
    EXPECT_EQ(WalkableSurface::GetSignature(nullptr), start);
    GeomObject empty("Empty");
    EXPECT_EQ(WalkableSurface::GetSignature(&empty), start);
    // Two or more meshes: all zero, so any two such objects match.
    EXPECT_EQ(WalkableSurface::GetSignature(Object("Pair")), SurfaceSignature(0, 0, 0));
    EXPECT_EQ(WalkableSurface::GetSignature(Object("Twin")), SurfaceSignature(0, 0, 0));
    // A mesh of its own: its vertices in object space, in order.
    SurfaceSignature large;
    for (const D3DXVECTOR3& corner : kLarge)
        large.Fold(corner);
    EXPECT_NE(large, start);
    EXPECT_EQ(WalkableSurface::GetSignature(Object("Single")), large);
    EXPECT_EQ(WalkableSurface::GetSignature(Object("Pair"), 1), large);
    EXPECT_NE(WalkableSurface::GetSignature(Object("Pair"), 0), large);
    EXPECT_EQ(WalkableSurface::GetSignature(Object("Pair"), 2), start);
    // Raising one vertex by 0.25 changes the ground's signature.
    EXPECT_NE(WalkableSurface::GetSignature(m_pGround), WalkableSurface::GetSignature(Object("GroundMoved")));

    // A file saved from one multi-mesh object loads for another.
    WalkableSurface pair;
    ASSERT_TRUE(pair.Generate(Object("Pair"), 2, 2));
    ASSERT_TRUE(pair.Save(m_Folder.PathOf("Pair.surface")));
    WalkableSurface twin;
    EXPECT_TRUE(twin.Load("Pair.surface", Object("Twin"), 2, 2));
}

TEST_F(WalkableSurfaceTest, AnUninitialisedSurfaceAnswersNothingButLetsPointsBe)
{
    WalkableSurface surface;
    LogCapture log;
    // Generate refuses a missing object with a log line. The surface stays uninitialised, so Save
    // refuses as well and writes no file.
    EXPECT_FALSE(surface.Generate(nullptr, 4, 4));
    EXPECT_TRUE(log.Contains("Error while generating surface. Object to generate surface does not exist.\n"));
    EXPECT_FALSE(surface.Save(m_Folder.PathOf("Nothing.surface")));
    EXPECT_TRUE(log.Contains("Error while saving surface. Trying to save uninitialized surface.\n"));
    EXPECT_EQ(ReadFile(m_Folder.PathOf("Nothing.surface")), "");

    EXPECT_FALSE(surface.IsInitialised());
    EXPECT_EQ(surface.GetNode(0, 0), nullptr);
    EXPECT_EQ(surface.GetMinHeight(), 0.0f);
    EXPECT_EQ(surface.GetMaxHeight(), 0.0f);
    EXPECT_EQ(surface.GetRandomNode(), nullptr);
    EXPECT_EQ(surface.GetRandomNodeInRing(kGroundPlace, 0, 100), nullptr);
    EXPECT_EQ(surface.FindNodeNear(kGroundPlace.x, kGroundPlace.y), nullptr);
    D3DXVECTOR3 point(1, 2, 3);
    // Without a surface, height and projection queries return true and leave the point as it was,
    // while node lookups and searches come back empty.
    EXPECT_TRUE(surface.GetHeightAt(kGroundPlace.x, kGroundPlace.y, &point));
    EXPECT_TRUE(surface.ProjectOnSurface(kGroundPlace.x, kGroundPlace.y, &point));
    EXPECT_EQ(point, D3DXVECTOR3(1, 2, 3));
    std::vector<NetNode*> path;
    EXPECT_FALSE(surface.FindPathFromPoint(point, nullptr, path, false));
    CSpline spline;
    EXPECT_FALSE(surface.FindPathAsSpline(nullptr, nullptr, &spline, false));

    // Below one cell along an axis: initialised, with nothing to find.
    EXPECT_TRUE(surface.Generate(m_pGround, 0, kSize));
    EXPECT_TRUE(surface.IsInitialised());
    EXPECT_EQ(surface.GetRandomNode(), nullptr);
    EXPECT_FALSE(surface.GetHeightAt(kGroundPlace.x, kGroundPlace.y, &point));
    // Too many cells for any net.
    EXPECT_FALSE(surface.Generate(m_pGround, RegularNet::kMaxCells + 1, 4));
    EXPECT_FALSE(surface.IsInitialised());
}

TEST_F(WalkableSurfaceTest, PathsComeAsNodeListsOrAsSplineKeysAtTimeZero)
{
    WalkableSurface surface;
    Generate(surface);
    NetNode* pStart = surface.GetNode(2, 2);
    NetNode* pTarget = surface.GetNode(5, 2);
    // The out list is cleared first.
    std::vector<NetNode*> path{pTarget, pTarget};
    ASSERT_TRUE(surface.FindPath(pStart, pTarget, path, false));
    // Round the rock's edge through the open.
    EXPECT_EQ(Places(surface.GetNet(), path), "2,2 3,1 4,1 5,2");
    // A path from a node to itself fails, and so does a path to null.
    EXPECT_FALSE(surface.FindPath(pStart, pStart, path, false));
    EXPECT_FALSE(surface.FindPath(pStart, nullptr, path, false));

    CSpline spline;
    // One key is set beforehand. A failed search must leave it, and a good one must replace it
    // with one key per path node.
    spline.AddKey({5.0f, D3DXVECTOR3(0, 0, 0)});
    EXPECT_FALSE(surface.FindPathAsSpline(pStart, pStart, &spline, false));
    ASSERT_EQ(spline.GetKeys().size(), 1u);
    ASSERT_TRUE(surface.FindPathAsSpline(pStart, pTarget, &spline, false));
    ASSERT_EQ(spline.GetKeys().size(), path.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        // Every key sits at time 0 and the spline is left dirty, so its length comes from the new
        // keys. It must be more than 3: in plan the path is two diagonals and one straight step,
        // about 3.83.
        EXPECT_EQ(spline.GetKeys()[i].time, 0.0f) << i;
        EXPECT_EQ(spline.GetKeys()[i].position, path[i]->m_Position) << i;
    }
    EXPECT_TRUE(spline.IsDirty());
    EXPECT_GT(spline.GetLength(), 3.0f);

    path = {pTarget};
    // The search starts from a point near pStart rather than from a node. The result begins at
    // node (3, 2), ends on the target, and replaces the prefilled entry.
    ASSERT_TRUE(surface.FindPathFromPoint(pStart->m_Position + D3DXVECTOR3(0.5f, 0.1f, 0), pTarget, path, false));
    EXPECT_EQ(path.front(), surface.GetNode(3, 2));
    EXPECT_EQ(path.back(), pTarget);
}

TEST_F(WalkableSurfaceTest, DebugDrawingNumbersTheNodesInView)
{
    WalkableSurface surface;
    Generate(surface);
    std::vector<NetNode*> path;
    // A search runs first so the nodes it met carry step numbers, while the rest keep INT_MAX.
    ASSERT_TRUE(surface.FindPath(surface.GetNode(0, 0), surface.GetNode(0, 2), path, false));
    // Looking down on the ground, which fills the middle of the view.
    D3DXMATRIX view, projection;
    // The camera sits 40 above the middle of the ground and looks down with a 60-degree field, so
    // every node falls in view.
    const D3DXVECTOR3 centre = kGroundPlace + D3DXVECTOR3(4, 4, 0);
    const D3DXVECTOR3 eye = centre + D3DXVECTOR3(0, 0, 40), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &centre, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 1.0f, 1.0f, 100.0f);
    GetRenderDevice()->SetTransform(D3DTS_VIEW, &view);
    GetRenderDevice()->SetTransform(D3DTS_PROJECTION, &projection);

    // Row by row, the nodes the search met.
    std::vector<std::string> steps;
    // Step numbers in node order, for the nodes the search met.
    for (const NetNode* pNode : surface.GetNet().GetNodes())
    {
        if (pNode->m_nStep != INT_MAX)
            steps.push_back(std::to_string(pNode->m_nStep));
    }
    // With both flags off nothing is drawn. With steps on, each met node's step is drawn; with use
    // counts on, a 0 is drawn on every node. Every number is drawn in opaque red.
    const struct
    {
        bool bSteps, bUseCounts;
        std::vector<std::string> texts;
    } cases[] = {
        {false, false, {}},
        {true, false, steps},
        {false, true, std::vector<std::string>(surface.GetNet().GetNodeCount(), "0")},
    };
    CDebugInfo* pDebug = GetDebugInfo();
    for (const auto& c : cases)
    {
        pDebug->Clear();
        surface.DrawDebug(pDebug, c.bSteps, c.bUseCounts);
        std::vector<std::string> texts;
        for (const CachedText::TRun& run : pDebug->GetText().GetRuns())
        {
            texts.push_back(run.text);
            EXPECT_EQ(D3DCOLOR(run.colour), D3DCOLOR_ARGB(255, 255, 0, 0));
        }
        EXPECT_EQ(texts, c.texts) << c.bSteps << c.bUseCounts;
    }
    // Without a device no number has a place on the screen.
    GetRenderDevice()->SetDevice(nullptr);
    pDebug->Clear();
    surface.DrawDebug(pDebug, true, true);
    EXPECT_TRUE(pDebug->GetText().GetRuns().empty());
    GetRenderDevice()->SetDevice(m_Device.Get());
    pDebug->Clear();
    // Nothing while not initialised.
    WalkableSurface empty;
    // A surface that was never generated or loaded draws nothing.
    empty.DrawDebug(pDebug, true, true);
    EXPECT_TRUE(pDebug->GetText().GetRuns().empty());
}
