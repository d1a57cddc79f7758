/*
 * Tests tangent frame generation on a mesh whose texture mirrors at a shared edge, and the tangent
 * cache that stores the split result as a .mend and a .tbn file under Tangents. For each test, the
 * fixture moves the working directory into a temporary folder so cache files land there.
 * Afterwards it resets the static caching switch, which every mesh shares. Records copies the
 * tangent stream out and ReadFile reads cache files back, so the tests can compare bytes.
 */
#include "Graphics/Mesh.h"

#include "Effects/DeviceFixture.h"
#include "FakeScene.h"
#include "Graphics/Material.h"
#include "MeshMessages.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{
// Two quads side by side whose texture is mirrored at the shared edge, so
// the edge's vertices are split; the mesh's own vertices then grow.
const std::vector<PlainVertex> kMirrored = {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}},
                                            {{1, 1, 0}, {0, 0, 1}, {1, 1}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}},
                                            {{2, 0, 0}, {0, 0, 1}, {0, 0}}, {{2, 1, 0}, {0, 0, 1}, {0, 1}}};
// The first quad is 0-1-2-3 and the second 1-4-5-2, so vertices 1 and 2 are shared. At them u is
// 1, and in the second quad it falls back to 0 at x = 2.
const std::vector<uint16_t> kMirroredIndices = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};

// One 32-byte tangent stream entry as the tests read it: a tangent, a float expected to be 1, a
// binormal and a float expected to be 0. Each .tbn entry is the same 32 bytes.
struct TangentRecord
{
    float tangent[3];
    float one;
    float binormal[3];
    float zero;
};

class MeshTangentsTest : public DeviceFixture
{
protected:
    // Saves the working directory before switching, so TearDown can return to it; the cache paths
    // the mesh uses are relative to it.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        GetCurrentDirectoryA(MAX_PATH, m_Previous);
        SetCurrentDirectoryA(m_Folder.Path().c_str());
    }
    void TearDown() override
    {
        // The caching switch is static, so it is turned off here to keep a test that enables it
        // from changing later tests.
        Mesh::SetTangentCaching(false);
        SetCurrentDirectoryA(m_Previous);
        DeviceFixture::TearDown();
    }

    // The owner is kept alive in m_Owners because the mesh only gets its raw pointer. The 3 shows
    // up in the cache file names and log text, as in Coral3 and Fan[3].
    std::unique_ptr<Mesh> Make(const std::string& owner = "Coral", const std::vector<PlainVertex>& v = kMirrored)
    {
        m_Owners.push_back(std::make_unique<FakeNode>(owner));
        return std::make_unique<Mesh>(MeshMessage(kPlainFvf, v, kMirroredIndices), &m_Scene, m_Owners.back().get(), 3,
                                      false);
    }

    static std::vector<TangentRecord> Records(const Mesh& mesh)
    {
        const auto& pStream = mesh.GetTangentStream(false);
        // Without a stream the vector stays empty; otherwise its length is the stream size over
        // 32, e.g. 8 records for 256 bytes.
        std::vector<TangentRecord> records(pStream ? pStream->GetSize() / sizeof(TangentRecord) : 0);
        if (!records.empty())
            memcpy(records.data(), pStream->GetData(), pStream->GetSize());
        return records;
    }

    static std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

    // A missing file reads as an empty string, which the cache test uses to show that nothing was
    // written.
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream file(m_Folder.PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    CTempFolder m_Folder;
    char m_Previous[MAX_PATH] = {};
    FakeScene m_Scene{m_Device.Get()};
    std::vector<std::unique_ptr<FakeNode>> m_Owners;
};

TEST_F(MeshTangentsTest, GeneratedFramesSplitTheSeamAndKeepTheMeshConsistent)
{
    auto pMesh = Make();
    pMesh->GenerateTangents();

    ASSERT_TRUE(pMesh->HasTangentFrames());
    const uint32_t count = pMesh->GetVertexCount();
    // The seam's vertices are duplicated, so the count must exceed the six given.
    EXPECT_GT(count, kMirrored.size());
    EXPECT_EQ(kMirroredIndices.size(), pMesh->GetIndexCount());
    // 32 bytes per vertex; the CPU copy and the buffer must hold the same bytes after the split.
    EXPECT_EQ(count * 32u, pMesh->GetVertexBuffer()->GetSize());
    EXPECT_EQ(count * static_cast<size_t>(pMesh->GetStride()), pMesh->GetVertexData().size());
    EXPECT_EQ(0, memcmp(pMesh->GetVertexData().data(), pMesh->GetVertexBuffer()->GetData(), count * 32u));
    const std::vector<TangentRecord> records = Records(*pMesh);
    ASSERT_EQ(count, records.size());
    for (const TangentRecord& r : records)
    {
        EXPECT_EQ(1.0f, r.one);
        EXPECT_EQ(0.0f, r.zero);
        // u runs along x in both quads and only its direction flips at the mirror, so each tangent
        // is ±x with no z.
        EXPECT_NEAR(0.0f, r.tangent[2], 1e-5f);
        EXPECT_NEAR(1.0f, fabsf(r.tangent[0]), 1e-5f);
    }
    // Every index in the buffer addresses one of the split vertices.
    const uint16_t* pIndices = reinterpret_cast<const uint16_t*>(pMesh->GetIndexBuffer()->GetData());
    for (uint32_t k = 0; k < pMesh->GetIndexCount(); ++k)
        EXPECT_LT(pIndices[k], count);

    // Frames are made once.
    pMesh->GenerateTangents();
    EXPECT_EQ(count, pMesh->GetVertexCount());
}

TEST_F(MeshTangentsTest, CacheRoundTripGivesTheSameMeshWithoutComputing)
{
    auto pSource = Make("..\\Coral");
    // Before any frames exist, writing the cache produces no file.
    pSource->WriteTangentCache(false);
    EXPECT_TRUE(ReadFile("Tangents\\.._Coral3.mend").empty());
    pSource->GenerateTangents();
    pSource->WriteTangentCache(false);
    // The object's name cannot lead out of the folder.
    const std::string mend = ReadFile("Tangents\\.._Coral3.mend");
    const std::string tbn = ReadFile("Tangents\\.._Coral3.tbn");
    const uint32_t n = pSource->GetVertexCount();
    // With n split vertices, the mapping holds 8 + 4n + 4 × 12 bytes and the frame file 32n bytes.
    ASSERT_EQ(8 + 4 * n + 4 * kMirroredIndices.size(), mend.size());
    ASSERT_EQ(32u * n, tbn.size());

    // Frames of the cache are taken as they stand: make them recognisable.
    std::string marked = tbn;
    // Offset 0 is the first record's tangent x, which a computed frame sets to ±1, so a 7 there
    // can only come from the file.
    const float seven = 7.0f;
    memcpy(&marked[0], &seven, 4);
    m_Folder.Write("Tangents\\.._Coral3.tbn", marked);

    // Only meshes built after the switch is on read the files; GenerateTangents then takes them in
    // place of computing.
    Mesh::SetTangentCaching(true);
    auto pCached = Make("..\\Coral");
    pCached->GenerateTangents();
    ASSERT_TRUE(pCached->HasTangentFrames());
    EXPECT_EQ(n, pCached->GetVertexCount());
    EXPECT_EQ(marked, Bytes(pCached->GetTangentStream(false)->GetData(), 32u * n));
    // The buffers rebuilt from the mapping must match the source mesh byte for byte.
    EXPECT_EQ(Bytes(pSource->GetVertexBuffer()->GetData(), 32u * n),
              Bytes(pCached->GetVertexBuffer()->GetData(), 32u * n));
    EXPECT_EQ(Bytes(pSource->GetIndexBuffer()->GetData(), 2 * kMirroredIndices.size()),
              Bytes(pCached->GetIndexBuffer()->GetData(), 2 * kMirroredIndices.size()));

    // With caching off the same files are not read.
    Mesh::SetTangentCaching(false);
    auto pComputed = Make("..\\Coral");
    pComputed->GenerateTangents();
    // These frames match the untouched file rather than the marked one, so they were computed.
    EXPECT_EQ(tbn, Bytes(pComputed->GetTangentStream(false)->GetData(), 32u * n));
}

TEST_F(MeshTangentsTest, CacheFilesThatDoNotFitAreRejectedAndTheFramesComputed)
{
    auto pSource = Make("Fan");
    pSource->GenerateTangents();
    pSource->WriteTangentCache(false);
    const std::string mend = ReadFile("Tangents\\Fan3.mend");
    const std::string tbn = ReadFile("Tangents\\Fan3.tbn");
    const uint32_t n = pSource->GetVertexCount();
    // Returns a copy of bytes with the 4-byte word at offset replaced; each case below corrupts
    // the part its label names.
    auto withWord = [](std::string bytes, size_t offset, uint32_t value) {
        memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    const struct
    {
        const char* what;
        std::string mend, tbn;
    } cases[] = {
        {"truncated mapping", mend.substr(0, mend.size() - 2), tbn},
        {"tangents short", mend, tbn.substr(0, tbn.size() - 32)},
        {"mapping beyond the vertices", withWord(mend, 4, 6), tbn},
        {"index beyond the new vertices", withWord(mend, 8 + 4 * n, n), tbn},
        {"vertex count below the mesh's", withWord(mend, 0, 2), tbn},
        {"empty", "", ""},
    };
    Mesh::SetTangentCaching(true);
    for (const auto& c : cases)
    {
        m_Folder.Write("Tangents\\Fan3.mend", c.mend);
        m_Folder.Write("Tangents\\Fan3.tbn", c.tbn);
        auto pMesh = Make("Fan");
        LogCapture log;
        // Every misfit makes the load return false and log the file and owner. The mesh keeps its
        // six unsplit vertices and gets no tangent stream.
        EXPECT_FALSE(pMesh->LoadTangentCache(false)) << c.what;
        EXPECT_TRUE(log.Contains("Tangent cache Fan3.mend does not fit object Fan[3]; computing the frames\n"))
            << c.what << log.Text();
        EXPECT_EQ(kMirrored.size(), pMesh->GetVertexCount()) << c.what;
        EXPECT_FALSE(pMesh->GetTangentStream(false)) << c.what;
        // Caching is still on and the files still misfit, so the frames are computed and equal the
        // source's.
        pMesh->GenerateTangents();
        EXPECT_EQ(n, pMesh->GetVertexCount()) << c.what;
        EXPECT_EQ(tbn, Bytes(pMesh->GetTangentStream(false)->GetData(), 32u * n)) << c.what;
    }

    // A mapping file alone leaves the mesh as it was.
    DeleteFileA(m_Folder.PathOf("Tangents\\Fan3.tbn").c_str());
    m_Folder.Write("Tangents\\Fan3.mend", mend);
    auto pLonely = Make("Fan");
    // Here only the false result and the unsplit count are checked, not the log.
    EXPECT_FALSE(pLonely->LoadTangentCache(false));
    EXPECT_EQ(kMirrored.size(), pLonely->GetVertexCount());
}

TEST_F(MeshTangentsTest, GeneratorReadsTheBumpMapsTextureSetAndSafeNormals)
{
    // Set 0 runs along x, set 1 along y; the normals are all but zero.
    struct TwoSets
    {
        float position[3];
        float normal[3];
        float uv0[2];
        float uv1[2];
    };
    std::vector<TwoSets> v;
    for (const PlainVertex& p : kMirrored)
        v.push_back({{p.position[0], p.position[1], 0},
                     {0, 1e-8f, 0},
                     {p.position[0], p.position[1]},
                     {p.position[1], p.position[0]}});
    Material bumpy;
    // Set 1's u follows y, so pointing the bump map at it is what turns the expected tangent to
    // +y.
    bumpy.GetBumpMap().SetTexCoordChannel(1);
    // The scene holds a raw pointer; bumpy is declared before the mesh, so it outlives it.
    m_Scene.m_Materials["Bumpy"] = &bumpy;
    FakeNode owner("Kelp");
    Mesh mesh(MeshMessage(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, v, kMirroredIndices, "Bumpy"), &m_Scene, &owner, 0,
              false);
    mesh.GenerateTangents();
    const std::vector<TangentRecord> records = Records(mesh);
    ASSERT_FALSE(records.empty());
    for (const TangentRecord& r : records)
    {
        // The near-zero normals must not keep the tangent from lying along y with no z.
        EXPECT_NEAR(1.0f, r.tangent[1], 1e-5f);
        EXPECT_NEAR(0.0f, r.tangent[2], 1e-5f);
    }
}
}
