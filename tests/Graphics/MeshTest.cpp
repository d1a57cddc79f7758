/*
 * Builds Mesh objects from ScenePack::Mesh messages against a fake scene with one owner named
 * Rock, and checks what construction makes of them. It covers skin data split into blend records,
 * malformed messages that become empty meshes with a logged error, index lists trimmed to whole
 * triangles, optional reordering, and normals smoothed by the owner's name. Other tests cover copy
 * and clone, format conversion in CopyVertices, frame blending, materials, bounds, bones and
 * buffer usage. Vertices reads the mesh's CPU copy and BufferVertices its vertex buffer, so tests
 * can check where the two agree and where smoothing makes them differ.
 */
#include "Graphics/Mesh.h"

#include "Effects/DeviceFixture.h"
#include "FakeScene.h"
#include "Graphics/Material.h"
#include "Graphics/SoftwareMesh.h"
#include "MeshMessages.h"
#include "TestSupport/LogCapture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

namespace
{
class MeshTest : public DeviceFixture
{
protected:
    // The owner is always m_Owner with index 0, which appears as Rock[0] in the logged lines.
    std::unique_ptr<Mesh> Make(const ScenePack::Mesh& message, bool bOptimize = false)
    {
        return std::make_unique<Mesh>(message, &m_Scene, &m_Owner, 0, bOptimize);
    }

    // Both helpers assume the 32-byte PlainVertex layout and are used only on meshes with that
    // stride.
    static std::vector<PlainVertex> Vertices(const Mesh& mesh)
    {
        std::vector<PlainVertex> vertices(mesh.GetVertexCount());
        memcpy(vertices.data(), mesh.GetVertexData().data(), vertices.size() * sizeof(PlainVertex));
        return vertices;
    }

    static std::vector<PlainVertex> BufferVertices(const Mesh& mesh)
    {
        std::vector<PlainVertex> vertices(mesh.GetVertexCount());
        memcpy(vertices.data(), mesh.GetVertexBuffer()->GetData(), vertices.size() * sizeof(PlainVertex));
        return vertices;
    }

    FakeScene m_Scene{m_Device.Get()};
    FakeNode m_Owner{"Rock"};
};

// Wraps raw bytes in a string so gtest compares and prints whole buffers.
std::string Bytes(const void* p, size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

const std::vector<PlainVertex> kTriangle = {
    {{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}};

TEST_F(MeshTest, SkinnedMeshSplitsOffItsBlendDataAndKeepsVertexOrder)
{
    const std::vector<SkinVertex> skin = {{{0, 0, 0}, {0.7f, 0.2f, 0.1f}, {3, 255, 255, 255}, {0, 0, 1}, {0.25f, 0.5f}},
                                          {{1, 0, 0}, {1.0f, 0.0f, 0.0f}, {0, 1, 255, 255}, {0, 1, 0}, {0.5f, 0.5f}},
                                          {{0, 1, 0}, {0.5f, 0.5f, 0.0f}, {1, 2, 255, 255}, {1, 0, 0}, {0.75f, 0.5f}}};
    // Each input vertex carries weights and bone bytes between position and normal. The mesh must
    // move these into blend records and keep position, normal and uv in the plain 32-byte layout.
    ScenePack::Mesh message = MeshMessage(kSkinFvf, skin, {0, 1, 2});
    for (int i = 0; i < 4; ++i)
    {
        ScenePack::Bone* pBone = message.add_bone();
        pBone->set_name("Bone" + std::to_string(i));
        // Bone i gets index 3 - i, so name order and index order run opposite: Bone1 has index 2.
        pBone->set_index(3 - i);
    }

    // Optimisation is requested, yet record i must still line up with vertex i below.
    auto pMesh = Make(message, true);

    EXPECT_EQ(kPlainFvf, pMesh->GetFVF());
    EXPECT_EQ(32, pMesh->GetStride());
    ASSERT_EQ(3u, pMesh->GetVertexCount());
    const std::vector<PlainVertex> vertices = Vertices(*pMesh);
    const std::vector<MeshBlendRecord>& records = pMesh->GetBlendRecords();
    ASSERT_EQ(3u, records.size());
    for (size_t i = 0; i < skin.size(); ++i)
    {
        EXPECT_EQ(0, memcmp(skin[i].position, vertices[i].position, 12)) << i;
        EXPECT_EQ(0, memcmp(skin[i].normal, vertices[i].normal, 12)) << i;
        EXPECT_EQ(0, memcmp(skin[i].uv, vertices[i].uv, 8)) << i;
        EXPECT_EQ(0, memcmp(skin[i].weights, records[i].weights, 12)) << i;
        EXPECT_EQ(0, memcmp(skin[i].bones, records[i].bones, 4)) << i;
    }
    EXPECT_EQ(0, memcmp(vertices.data(), pMesh->GetVertexBuffer()->GetData(), 3 * sizeof(PlainVertex)));
    // The skinned buffer is dynamic and write-only, unlike the write-only buffer of an optimised
    // static mesh.
    EXPECT_EQ(static_cast<DWORD>(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY), pMesh->GetVertexBufferUsage());
    ASSERT_EQ(4u, pMesh->GetBoneCount());
    EXPECT_EQ("Bone1", pMesh->GetBone(1).name);
    EXPECT_EQ(2, pMesh->GetBoneIndex(1));

    // Adds the postfix to the bone names, as Bone3 shows.
    pMesh->AddBoneNamePostfix("_2");
    EXPECT_EQ("Bone3_2", pMesh->GetBone(3).name);
}

TEST_F(MeshTest, MessagesThatCannotMakeAMeshGiveAnEmptyMeshWithAMessage)
{
    ScenePack::Mesh shortBytes = MeshMessage(kPlainFvf, kTriangle, {0, 1, 2});
    // Three plain vertices are 96 bytes, while four would need 128.
    shortBytes.set_numvertices(4);
    // One blend weight and the index bytes: 16 bytes, no room for the
    // three weights and four indices the scene data carries.
    ScenePack::Mesh narrowBlend = MeshMessage(D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4, kTriangle, {0, 1, 2});
    // With one vertex the bytes suffice, so only the format's lack of room can fail.
    narrowBlend.set_numvertices(1);
    ScenePack::Mesh negative = MeshMessage(kPlainFvf, kTriangle, {0, 1, 2});
    negative.set_numindices(-3);

    const struct
    {
        const ScenePack::Mesh& message;
        const char* logged;
    } cases[] = {
        {shortBytes, "ERROR: Object Rock[0] has 96 bytes of vertex data, 128 needed\n"},
        {narrowBlend, "ERROR: Object Rock[0] vertex format 0x1006 has no room for blend data\n"},
        {negative, "ERROR: Object Rock[0] has a negative vertex or index count\n"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // Each bad message still yields a mesh object, with zero counts and buffers that exist but
        // are empty.
        auto pMesh = Make(c.message, true);
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged << log.Text();
        EXPECT_EQ(0u, pMesh->GetVertexCount()) << c.logged;
        EXPECT_EQ(0u, pMesh->GetIndexCount()) << c.logged;
        EXPECT_EQ(0u, pMesh->GetVertexBuffer()->GetSize()) << c.logged;
        EXPECT_EQ(0u, pMesh->GetIndexBuffer()->GetSize()) << c.logged;
    }
}

// The code reads a vertex's first 12 bytes as its position (and smooths the
// normal after it): a format without a position has nothing there to read.
TEST_F(MeshTest, VertexFormatsWithoutAPositionAreRefused)
{
    const struct
    {
        DWORD fvf;
        size_t vertexBytes;
        const char* logged;
    } cases[] = {
        {0, 0, "ERROR: Object Rock[0] vertex format 0x0 has no position\n"},
        {D3DFVF_DIFFUSE, 4, "ERROR: Object Rock[0] vertex format 0x40 has no position\n"},
        {D3DFVF_NORMAL | D3DFVF_TEX1, 20, "ERROR: Object Rock[0] vertex format 0x110 has no position\n"},
    };
    // Named for smoothing, so the smoothed set is built too.
    m_Scene.m_Patterns = {"Rock"};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (const auto& c : cases)
    {
        ScenePack::Mesh message = MeshMessage(kPlainFvf, kTriangle, {0, 1, 2});
        message.set_vertexformat(static_cast<int32_t>(c.fvf));
        // Supplies exactly the claimed size for three vertices, so the byte count passes and only
        // the missing position is left to refuse.
        message.set_vertices(std::string(3 * c.vertexBytes, '\x3f'));
        LogCapture log;
        auto pMesh = Make(message, true);
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged << log.Text();
        EXPECT_EQ(0u, pMesh->GetVertexCount()) << c.logged;
        EXPECT_EQ(0u, pMesh->GetIndexCount()) << c.logged;
        D3DXVECTOR3 point;
        uint32_t triangle;
        // A ray straight down through the origin must hit nothing, both before and after the
        // intersection tree is built.
        EXPECT_FALSE(pMesh->IntersectRay(&point, &triangle, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, -1), identity));
        pMesh->BuildIntersectionTree();
        EXPECT_FALSE(pMesh->IntersectRay(&point, &triangle, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, -1), identity));
    }
}

// Only the vertices past the 16-bit index range are out of reach.
TEST_F(MeshTest, MoreThan65535VerticesAreLoggedAndStillBuilt)
{
    // The vertex at index 65535 is the only one with x = 2, so a box max of (2, 2, 3) shows it
    // still counts in the bounds.
    std::vector<D3DXVECTOR3> many(70000, D3DXVECTOR3(1, 2, 3));
    many[65535] = D3DXVECTOR3(2, 2, 3);
    LogCapture log;
    auto pMesh = Make(MeshMessage(D3DFVF_XYZ, many, {0, 1, 65535}));
    // One line for the whole mesh, not one per extra vertex.
    EXPECT_EQ(1u, log.Lines().size()) << log.Text();
    EXPECT_TRUE(log.Contains("ERROR: Object Rock contain more than 65535 vertices\n")) << log.Text();
    EXPECT_EQ(70000u, pMesh->GetVertexCount());
    EXPECT_EQ(70000u * 12u, pMesh->GetVertexBuffer()->GetSize());
    // Index 65535 fits 16 bits and lies below 70000, so its triangle is kept.
    EXPECT_EQ(3u, pMesh->GetIndexCount());
    EXPECT_EQ(D3DXVECTOR3(2, 2, 3), pMesh->GetBoxMax());
}

TEST_F(MeshTest, IndicesAreTakenAsWholeTrianglesWithinTheVertices)
{
    const std::vector<PlainVertex> four = {kTriangle[0], kTriangle[1], kTriangle[2], kTriangle[0]};
    // Case one silently drops a trailing lone index. Case two drops triangle 1, 9, 3, since 9 is
    // not below 4, and keeps the rest in order. Case three holds only 4 of 6 declared indices,
    // keeps the whole triangle and drops the leftover 1.
    const struct
    {
        std::vector<uint16_t> indices;
        int32_t numIndices;
        std::vector<uint16_t> kept;
        const char* logged;
    } cases[] = {
        {{0, 1, 2, 1, 2, 3, 0}, 7, {0, 1, 2, 1, 2, 3}, nullptr},
        {{0, 1, 2, 1, 9, 3, 3, 2, 1},
         9,
         {0, 1, 2, 3, 2, 1},
         "ERROR: Object Rock[0] has 1 triangles with indices beyond its 4 vertices; left out\n"},
        {{0, 1, 2, 1}, 6, {0, 1, 2}, "ERROR: Object Rock[0] has 4 of its 6 indices\n"},
    };
    for (const auto& c : cases)
    {
        ScenePack::Mesh message = MeshMessage(kPlainFvf, four, c.indices);
        message.set_numindices(c.numIndices);
        LogCapture log;
        auto pMesh = Make(message);
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        else
            EXPECT_FALSE(log.Contains("ERROR")) << log.Text();
        ASSERT_EQ(c.kept.size(), pMesh->GetIndexCount());
        // At 2 bytes per index, the buffer size reflects only the kept indices.
        ASSERT_EQ(c.kept.size() * 2, pMesh->GetIndexBuffer()->GetSize());
        for (uint32_t i = 0; i < pMesh->GetIndexCount(); ++i)
        {
            EXPECT_EQ(c.kept[i], pMesh->GetIndex(i));
            EXPECT_EQ(c.kept[i], reinterpret_cast<const uint16_t*>(pMesh->GetIndexBuffer()->GetData())[i]);
        }
    }
}

TEST_F(MeshTest, OptimisedMeshKeepsItsTrianglesAndItsCopiesAgree)
{
    std::vector<PlainVertex> vertices;
    std::vector<uint16_t> indices;
    MakeGrid(7, 1.0f, vertices, indices);
    // Triangles by their corners' positions, each starting at its first corner.
    auto triangles = [](const std::vector<PlainVertex>& v, auto index, size_t count) {
        std::multiset<std::array<float, 9>> result;
        for (size_t t = 0; t < count; t += 3)
        {
            std::array<float, 9> corners;
            for (int c = 0; c < 3; ++c)
                memcpy(&corners[3 * c], v[index(t + c)].position, 12);
            result.insert(corners);
        }
        return result;
    };
    LogCapture log;
    auto pMesh = Make(MeshMessage(kPlainFvf, vertices, indices, "Stone"), true);

    EXPECT_FALSE(log.Contains("FAILED to optimize")) << log.Text();
    // Reordering must neither add nor drop vertices or indices.
    ASSERT_EQ(vertices.size(), pMesh->GetVertexCount());
    ASSERT_EQ(indices.size(), pMesh->GetIndexCount());
    const std::vector<PlainVertex> result = Vertices(*pMesh);
    EXPECT_EQ(triangles(
                  vertices, [&](size_t k) { return indices[k]; }, indices.size()),
              triangles(
                  result, [&](size_t k) { return pMesh->GetIndex(static_cast<uint32_t>(k)); }, indices.size()));
    EXPECT_EQ(0, memcmp(result.data(), pMesh->GetVertexBuffer()->GetData(), result.size() * sizeof(PlainVertex)));
    std::vector<uint16_t> kept;
    for (uint32_t i = 0; i < pMesh->GetIndexCount(); ++i)
        kept.push_back(pMesh->GetIndex(i));
    EXPECT_EQ(0, memcmp(kept.data(), pMesh->GetIndexBuffer()->GetData(), kept.size() * 2));
    // The buffer is named after the owner, and the static mesh's buffer is write-only without the
    // dynamic flag.
    EXPECT_EQ("Rock_mesh00", pMesh->GetVertexBuffer()->GetName());
    EXPECT_EQ(static_cast<DWORD>(D3DUSAGE_WRITEONLY), pMesh->GetVertexBufferUsage());
}

TEST_F(MeshTest, OptimisationSwitchDecidesForMeshesBuiltLater)
{
    std::vector<PlainVertex> vertices;
    std::vector<uint16_t> indices;
    MakeGrid(7, 1.0f, vertices, indices);
    const ScenePack::Mesh message = MeshMessage(kPlainFvf, vertices, indices, "Stone");
    // The static switch is read when a mesh is built; with it off, bOptimize = true does not
    // reorder.
    Mesh::SetOptimization(false);
    auto pKept = Make(message, true);
    Mesh::SetOptimization(true);
    auto pOptimised = Make(message, true);

    auto indexList = [](const Mesh& mesh) {
        std::vector<uint16_t> list;
        for (uint32_t i = 0; i < mesh.GetIndexCount(); ++i)
            list.push_back(mesh.GetIndex(i));
        return list;
    };
    // Switched off, the file's order stays in the data and the buffers.
    EXPECT_EQ(indexList(*pKept), indices);
    EXPECT_EQ(0, memcmp(pKept->GetIndexBuffer()->GetData(), indices.data(), indices.size() * 2));
    EXPECT_EQ(Bytes(BufferVertices(*pKept).data(), vertices.size() * sizeof(PlainVertex)),
              Bytes(vertices.data(), vertices.size() * sizeof(PlainVertex)));
    // Relies on this grid coming out in a different order once optimised.
    EXPECT_NE(indexList(*pOptimised), indices);
}

TEST_F(MeshTest, CopySharesTheDataAndCloneGetsItsOwnVertices)
{
    auto pMesh = Make(MeshMessage(kPlainFvf, kTriangle, {0, 1, 2}));
    // Three references on the source show that a copy starts its own count at 0.
    pMesh->AddRef();
    pMesh->AddRef();
    pMesh->AddRef();

    // A copy shares the very same buffer and CPU vertex data, not equal copies of them.
    Mesh copy(*pMesh);
    EXPECT_EQ(0, copy.GetRefCount());
    EXPECT_EQ(pMesh->GetVertexBuffer(), copy.GetVertexBuffer());
    EXPECT_EQ(&pMesh->GetVertexData(), &copy.GetVertexData());

    // Clone returns a new object the caller owns. It gets its own vertex buffer and data with
    // equal contents, 96 bytes for three 32-byte vertices, but shares the index buffer.
    std::unique_ptr<Mesh> pClone(pMesh->Clone());
    EXPECT_EQ(0, pClone->GetRefCount());
    EXPECT_NE(pMesh->GetVertexBuffer(), pClone->GetVertexBuffer());
    EXPECT_NE(&pMesh->GetVertexData(), &pClone->GetVertexData());
    EXPECT_EQ(pMesh->GetVertexData(), pClone->GetVertexData());
    EXPECT_EQ("Rock_mesh00_clone", pClone->GetVertexBuffer()->GetName());
    EXPECT_EQ(0, memcmp(pMesh->GetVertexBuffer()->GetData(), pClone->GetVertexBuffer()->GetData(), 96));
    EXPECT_EQ(pMesh->GetIndexBuffer(), pClone->GetIndexBuffer());
}

TEST_F(MeshTest, CopyVerticesConvertsToAnotherFormat)
{
    struct TwoSets
    {
        float position[3];
        float normal[3];
        float uv0[2];
        float uv1[2];
    };
    const std::vector<TwoSets> source = {{{1, 2, 3}, {0, 0, 1}, {0.1f, 0.2f}, {0.3f, 0.4f}},
                                         {{4, 5, 6}, {0, 1, 0}, {0.5f, 0.6f}, {0.7f, 0.8f}}};
    auto pMesh = Make(MeshMessage(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, source, {0, 1, 0}));

    // Position plus one uv set makes 5 floats per vertex, so the normal and the second set are
    // left out.
    float target[2][5];
    pMesh->CopyVertices(target, sizeof(target), D3DFVF_XYZ | D3DFVF_TEX1);
    const float expected[2][5] = {{1, 2, 3, 0.1f, 0.2f}, {4, 5, 6, 0.5f, 0.6f}};
    EXPECT_EQ(0, memcmp(expected, target, sizeof(target)));

    TwoSets same[2];
    // A target format of 0 copies the mesh's own 40-byte vertices unchanged.
    pMesh->CopyVertices(same, sizeof(same), 0);
    EXPECT_EQ(0, memcmp(source.data(), same, sizeof(same)));
}

// Each texture set is as wide as its format declares: one float, or three
// and four as in the water's format.
TEST_F(MeshTest, CopyVerticesTakesEachTextureSetAtItsDeclaredSize)
{
    const DWORD water = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE3(1) |
                        D3DFVF_TEXCOORDSIZE3(2);
    const DWORD narrow = D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1);
    // water is 16 floats (3 + 3 + 4 + 3 + 3) and narrow is 7 (3 + 1 + 3). A wider target set is
    // zero-padded and a narrower one cut short, and a set or normal the source lacks comes out as
    // zeros. For example, set 0's lone 0.5 becomes 0.5, 0, 0, 0.
    const struct
    {
        const char* name;
        DWORD from;
        std::vector<float> vertex;
        DWORD to;
        std::vector<float> expected;
    } cases[] = {
        {"one and three floats into the water's format",
         narrow,
         {1, 2, 3, 0.5f, 0.1f, 0.2f, 0.3f},
         water,
         {1, 2, 3, 0, 0, 0, 0.5f, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0, 0, 0}},
        {"the water's format into two-float sets",
         water,
         {1, 2, 3, 0, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
         D3DFVF_XYZ | D3DFVF_TEX2,
         {1, 2, 3, 0.1f, 0.2f, 0.5f, 0.6f}},
        {"the water's format into one and three floats",
         water,
         {1, 2, 3, 0, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
         narrow,
         {1, 2, 3, 0.1f, 0.5f, 0.6f, 0.7f}},
    };
    for (const auto& c : cases)
    {
        // Guards the hand-written float lists against the sizes the formats give.
        ASSERT_EQ(D3DXGetFVFVertexSize(c.from), c.vertex.size() * sizeof(float)) << c.name;
        ASSERT_EQ(D3DXGetFVFVertexSize(c.to), c.expected.size() * sizeof(float)) << c.name;
        // The two vertices are one flat float list, so the vertex count of 2 is set explicitly.
        std::vector<float> two = c.vertex;
        two.insert(two.end(), c.vertex.begin(), c.vertex.end());
        ScenePack::Mesh message = MeshMessage(c.from, two, {0, 1, 0});
        message.set_numvertices(2);
        auto pMesh = Make(message);
        // Filled with -1 so any float the copy leaves unwritten shows; both vertices are compared.
        std::vector<float> target(2 * c.expected.size(), -1.0f);
        pMesh->CopyVertices(target.data(), static_cast<uint32_t>(target.size() * sizeof(float)), c.to);
        EXPECT_EQ(c.expected, std::vector<float>(target.begin(), target.begin() + c.expected.size())) << c.name;
        EXPECT_EQ(c.expected, std::vector<float>(target.begin() + c.expected.size(), target.end())) << c.name;
    }
}

// Coordinates whose key (x * 10000) lies beyond an int, and NaN, weld only
// with their own: two faces far apart keep their own normals.
TEST_F(MeshTest, SmoothingKeysOfFarAndNaNPositionsStayApart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<PlainVertex> faces = {
        {{3e5f, 0, 0}, {0, 0, 1}, {0, 0}}, {{3e5f, 1, 0}, {0, 0, 1}, {0, 0}}, {{3e5f, 0, 1}, {0, 0, 1}, {0, 0}},
        {{5e5f, 0, 0}, {0, 0, 1}, {0, 0}}, {{5e5f, 1, 0}, {0, 0, 1}, {0, 0}}, {{5e5f, 0, 1}, {0, 0, 1}, {0, 0}},
        {{nan, 0, 0}, {0, 0, 1}, {0, 0}},  {{nan, 1, 0}, {0, 0, 1}, {0, 0}},  {{nan, 0, 1}, {0, 0, 1}, {0, 0}},
    };
    m_Scene.m_Patterns = {"Rock"};
    // The second face is listed 3, 5, 4, which flips its winding so the two far faces have
    // opposite normals.
    auto pMesh = Make(MeshMessage(kPlainFvf, faces, {0, 1, 2, 3, 5, 4, 6, 7, 8}));
    const std::vector<PlainVertex> smoothed = BufferVertices(*pMesh);
    // 3e5 × 10000 = 3e9 and 5e5 × 10000 = 5e9, both past INT_MAX of about 2.1e9. Welding the first
    // face's corners with the second's would mix -x with +x.
    for (int i = 0; i < 6; ++i)
    {
        // (p2 - p0) x (p1 - p0): -x for the first face, +x for the second.
        EXPECT_FLOAT_EQ(i < 3 ? -1.0f : 1.0f, smoothed[i].normal[0]) << i;
        EXPECT_FLOAT_EQ(0.0f, smoothed[i].normal[1]) << i;
        EXPECT_FLOAT_EQ(0.0f, smoothed[i].normal[2]) << i;
    }
}

TEST_F(MeshTest, SmoothingFollowsTheOwnersNameAndWeldsCloseVertices)
{
    // Two faces of a roof meeting at x = 1; the ridge vertices are doubled,
    // 1e-5 apart, which the weld key (x * 10000, truncated) does not tell apart.
    const std::vector<PlainVertex> roof = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}},        {{1.00001f, 0, 1}, {0, 0, 1}, {0, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 0}},
        {{1.00002f, 0, 1}, {0, 0, 1}, {0, 0}}, {{2, 0, 0}, {0, 0, 1}, {0, 0}},        {{2, 1, 0}, {0, 0, 1}, {0, 0}},
    };
    const std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5};
    // The pattern Ro.* matches the owner Rock, so this mesh is smoothed.
    m_Scene.m_Patterns = {"Ro.*"};

    auto pSmooth = Make(MeshMessage(kPlainFvf, roof, indices));
    EXPECT_TRUE(pSmooth->IsSmoothing());
    const std::vector<PlainVertex> smoothed = BufferVertices(*pSmooth);
    // The ridge: the face normals (p2 - p0) x (p1 - p0) of both faces summed.
    D3DXVECTOR3 n1, n2;
    // Face one's p0 is the origin, so its edges are p2 and p1 themselves.
    D3DXVECTOR3 a = D3DXVECTOR3(0, 1, 0), b = D3DXVECTOR3(1.00001f, 0, 1);
    D3DXVec3Cross(&n1, &a, &b);
    // Face two's p0 is the second ridge vertex (1.00002, 0, 1).
    a = D3DXVECTOR3(2, 1, 0) - D3DXVECTOR3(1.00002f, 0, 1), b = D3DXVECTOR3(2, 0, 0) - D3DXVECTOR3(1.00002f, 0, 1);
    D3DXVec3Cross(&n2, &a, &b);
    D3DXVec3Normalize(&n1, &n1);
    D3DXVec3Normalize(&n2, &n2);
    D3DXVECTOR3 ridge = n1 + n2;
    D3DXVec3Normalize(&ridge, &ridge);
    // 1.00001 × 10000 and 1.00002 × 10000 both truncate to 10000, so vertices 1 and 3 weld and
    // share the normalised sum.
    for (int i : {1, 3})
    {
        EXPECT_NEAR(ridge.x, smoothed[i].normal[0], 1e-5f) << i;
        EXPECT_NEAR(ridge.y, smoothed[i].normal[1], 1e-5f) << i;
        EXPECT_NEAR(ridge.z, smoothed[i].normal[2], 1e-5f) << i;
    }
    // Corners off the ridge keep their own face's normal.
    EXPECT_NEAR(n1.x, smoothed[0].normal[0], 1e-5f);
    EXPECT_NEAR(n2.z, smoothed[5].normal[2], 1e-5f);
    // The plain data keeps the scene's normals.
    EXPECT_EQ(0, memcmp(roof.data(), pSmooth->GetVertexData().data(), roof.size() * sizeof(PlainVertex)));

    m_Scene.m_Patterns.clear();
    auto pPlain = Make(MeshMessage(kPlainFvf, roof, indices));
    // Zeroing the buffer through Lock and then selecting the plain set shows that
    // SelectVertexSet(true) rewrites the buffer from the CPU data.
    memset(pPlain->GetVertexBuffer()->Lock(), 0, pPlain->GetVertexBuffer()->GetSize());
    pPlain->SelectVertexSet(true);
    EXPECT_EQ(0, memcmp(roof.data(), pPlain->GetVertexBuffer()->GetData(), roof.size() * sizeof(PlainVertex)));
}

TEST_F(MeshTest, BlendFramesMixesPositionsAndNormals)
{
    std::vector<PlainVertex> second = kTriangle;
    for (PlainVertex& v : second)
    {
        v.position[2] = 4.0f;
        v.normal[0] = 1.0f;
    }
    SoftwareMesh a(MeshMessage(kPlainFvf, kTriangle, {0, 1, 2}));
    SoftwareMesh b(MeshMessage(kPlainFvf, second, {0, 1, 2}));
    ASSERT_EQ(3u, a.GetVertexCount());
    auto pMesh = Make(MeshMessage(kPlainFvf, kTriangle, {0, 1, 2}));

    // Weight 0.25 gives a + 0.25 (b - a), so z goes from 0 to 1 and normal x from 0 to 0.25. The
    // normal (0.25, 0, 1) is expected as is, without renormalising, and uv stay unchanged.
    pMesh->BlendFrames(0.25f, a, b);

    const std::vector<PlainVertex> blended = BufferVertices(*pMesh);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(kTriangle[i].position[0], blended[i].position[0]);
        EXPECT_FLOAT_EQ(1.0f, blended[i].position[2]);
        EXPECT_FLOAT_EQ(0.25f, blended[i].normal[0]);
        EXPECT_FLOAT_EQ(1.0f, blended[i].normal[2]);
        EXPECT_EQ(0, memcmp(kTriangle[i].uv, blended[i].uv, 8));
    }
}

TEST_F(MeshTest, SoftwareMeshTakesOnlyWholeVertices)
{
    ScenePack::Mesh message = MeshMessage(kPlainFvf, kTriangle, {0, 1, 2});
    // 70 bytes hold two whole 32-byte vertices and 6 stray bytes, which are dropped with a logged
    // error.
    message.set_vertices(message.vertices().substr(0, 70));
    LogCapture log;
    SoftwareMesh frame(message);
    EXPECT_EQ(2u, frame.GetVertexCount());
    EXPECT_TRUE(log.Contains("ERROR: Mesh frame has 2 of its 3 vertices\n")) << log.Text();
}

TEST_F(MeshTest, MaterialComesFromTheSceneOrIsMadeUnderItsName)
{
    // The scene has no material named Nowhere, so the mesh makes one under that name.
    auto pMissing = Make(MeshMessage(kPlainFvf, kTriangle, {0, 1, 2}, "Nowhere"));
    ASSERT_NE(nullptr, pMissing->GetMaterial());
    EXPECT_EQ("Nowhere", pMissing->GetMaterial()->GetName());
    EXPECT_FALSE(pMissing->IsTransparent());
    // Destroying the original must leave the copy's material readable.
    Mesh copy(*pMissing);
    pMissing.reset();
    EXPECT_EQ("Nowhere", copy.GetMaterial()->GetName());

    Material lit;
    lit.SetMapPresent(MAP_LIGHT, true);
    lit.SetMapPresent(MAP_ALPHA, true);
    lit.GetLightMap().SetTexCoordChannel(1);
    // The scene holds a raw pointer, and the mesh must use this very object.
    m_Scene.m_Materials["Lit"] = &lit;
    auto pLit = Make(MeshMessage(kPlainFvf, kTriangle, {0, 1, 2}, "Lit"));
    EXPECT_EQ(&lit, pLit->GetMaterial());
    // After the mesh is built, the light map's coordinate index reads 0 even though its channel
    // was set to 1.
    EXPECT_EQ(0u, lit.GetLightMap().GetTexCoordIndex());
    // Transparency follows the material's alpha map.
    EXPECT_TRUE(pLit->IsTransparent());
}

TEST_F(MeshTest, BoundsAndCornersComeFromThePositions)
{
    const std::vector<PlainVertex> spread = {
        {{-1, 2, 3}, {0, 0, 1}, {0, 0}}, {{4, -5, 6}, {0, 0, 1}, {0, 0}}, {{0, 0, -7}, {0, 0, 1}, {0, 0}}};
    auto pMesh = Make(MeshMessage(kPlainFvf, spread, {0, 1, 2}));
    EXPECT_EQ(D3DXVECTOR3(-1, -5, -7), pMesh->GetBoxMin());
    EXPECT_EQ(D3DXVECTOR3(4, 2, 6), pMesh->GetBoxMax());
    const std::vector<D3DXVECTOR3> corners = {D3DXVECTOR3(-1, -5, -7), D3DXVECTOR3(4, 2, 6),  D3DXVECTOR3(-1, -5, 6),
                                              D3DXVECTOR3(-1, 2, 6),   D3DXVECTOR3(4, -5, 6), D3DXVECTOR3(4, -5, -7),
                                              D3DXVECTOR3(4, 2, -7),   D3DXVECTOR3(-1, 2, -7)};
    EXPECT_EQ(corners, pMesh->GetBoxCorners());

    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 10, 0, 0);
    D3DXVECTOR3 min;
    // Moving 10 along x shifts the minimum's x from -1 to 9, leaving y and z unchanged.
    pMesh->ComputeMinPoint(&min, move);
    EXPECT_EQ(D3DXVECTOR3(9, -5, -7), min);
}

TEST_F(MeshTest, BoneIndexBeyondTheBoneListIsLoggedOnce)
{
    const std::vector<SkinVertex> skin = {{{0, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 0}}};
    ScenePack::Mesh message = MeshMessage(kSkinFvf, skin, {});
    // There are three bones, so indices 7 and 9 are both out of range.
    for (int index : {0, 7, 9})
    {
        ScenePack::Bone* pBone = message.add_bone();
        pBone->set_name("B" + std::to_string(index));
        pBone->set_index(index);
    }
    LogCapture log;
    auto pMesh = Make(message);
    // Only B7 is reported, although two bones are out of range.
    EXPECT_EQ(1u, log.Lines().size()) << log.Text();
    EXPECT_TRUE(log.Contains("ERROR: Object Rock[0] bone B7 has index 7 beyond its 3 bones\n")) << log.Text();
    // The out-of-range bones stay in the list.
    EXPECT_EQ(3u, pMesh->GetBoneCount());
}

TEST_F(MeshTest, NewUsageReplacesTheVertexBufferAndHoldsForLaterBuffers)
{
    auto pMesh = Make(MeshMessage(kPlainFvf, kTriangle, {0, 1, 2}));
    const auto pOld = pMesh->GetVertexBuffer();
    const DWORD dynamic = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;

    // A new usage builds a new buffer that keeps the old bytes and name.
    pMesh->SetBufferUsage(dynamic);
    ASSERT_NE(pOld, pMesh->GetVertexBuffer());
    EXPECT_EQ(dynamic, pMesh->GetVertexBufferUsage());
    EXPECT_EQ(Bytes(pOld->GetData(), pOld->GetSize()),
              Bytes(pMesh->GetVertexBuffer()->GetData(), pMesh->GetVertexBuffer()->GetSize()));
    EXPECT_EQ("Rock_mesh00", pMesh->GetVertexBuffer()->GetName());

    const auto pSame = pMesh->GetVertexBuffer();
    // Asking for the usage already in place keeps the same buffer.
    pMesh->SetBufferUsage(dynamic);
    EXPECT_EQ(pSame, pMesh->GetVertexBuffer());

    // The tangent stream and the rebuilt vertex buffer follow it.
    pMesh->GenerateTangents();
    EXPECT_EQ(dynamic, pMesh->GetVertexBufferUsage());
    EXPECT_EQ(dynamic, pMesh->GetTangentStream(false)->GetUsage());
}
}
