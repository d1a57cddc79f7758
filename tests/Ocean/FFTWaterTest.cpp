/*
 * Tests CFFTWater, a surface that maps a water mesh's vertices to integer cells of one cell
 * length. On each Update it moves the vertices by samples of a CSpectrum, fading the motion
 * between the min and max stab radii, and fills normals, tangents, crests, texture coordinates and
 * depth. It then copies the vertices into its vertex buffer. Other tests cover spectrum sharing,
 * heights, saving and dumping, edge arrows for surfaces out of view, index buffers clipped to a
 * volume, and object groups. The Surface fixture builds a 9 × 9 grid and an orthographic view, and
 * the tests rely on the global timer and the in-memory file store.
 */
#include "Ocean/FFTWater.h"
#include "Ocean/FFTWaterSpectrum.h"
#include "Ocean/WaterDeviceFixture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "Graphics/FakeScene.h"
#include "Graphics/Mesh.h"
#include "Graphics/MeshMessages.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/DebugDrawing.h"
#include "TestSupport/TempFolder.h"

#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{
const D3DXVECTOR2 kWind(3.0f, 1.0f);

// A square grid of (2 * half + 1)^2 vertices, spacing d, z sinking with x
// so that depths differ, as two triangles per cell.
void RegularGrid(int half, float d, std::vector<D3DXVECTOR3>& positions, std::vector<WORD>& indices)
{
    // Vertices run row by row, vertex (i, j) at index i · side + j; z = -10 · i gives each row its
    // own depth.
    const int side = 2 * half + 1;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            positions.emplace_back((i - half) * d, (j - half) * d, -10.0f * i);
    for (int i = 0; i + 1 < side; ++i)
        for (int j = 0; j + 1 < side; ++j)
        {
            // Each cell gives triangles (a, a+1, a+side+1) and (a+side+1, a+side, a); WORD indices
            // limit the grid to 65536 vertices.
            const WORD a = static_cast<WORD>(i * side + j);
            indices.insert(indices.end(), {a, WORD(a + 1), WORD(a + side + 1), WORD(a + side + 1), WORD(a + side), a});
        }
}
}

class Surface : public WaterDeviceFixture
{
protected:
    // A surface over a 9 x 9 grid of spacing 24 with the test's spectrum.
    void Build(CFFTWater& water, float choppiness = 0.5f)
    {
        // half = 4 gives 81 vertices centred on the origin, at cells -4 to 4 in each direction.
        RegularGrid(4, 24.0f, m_Positions, m_Indices);
        water.SetMeshGeometry(m_Positions, m_Indices);
        // An 8 × 8 file, matching the surface size the tests construct.
        m_Files.Add("h0.bin", SpectrumBytes(DistinctAmplitudes(8)));
        water.InitSpectrum(1.0f, 37.0f, kWind, "h0.bin");
        water.SetHeightScale(2.0f);
        water.SetMinStabRadius(1.0f);
        water.SetMaxStabRadius(3.0f);
        water.SetChoppiness(choppiness);
        // The timer is fixed before Update, so the spectrum evolves to a known time.
        GetGlobalTimer()->Reset(1.5f);
        water.Update();
    }

    // The device looks straight down the z axis at x and y from -20 to 20,
    // depths within the given distance; world at the origin.
    IDirect3DDevice9* LookAtTheMiddle(float depth)
    {
        IDirect3DDevice9* pDevice = m_Device.Get();
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        // A 40 × 40 orthographic view covering -20 to 20 in x and y, with near and far planes at
        // ±depth.
        D3DXMatrixOrthoLH(&projection, 40.0f, 40.0f, -depth, depth);
        pDevice->SetTransform(D3DTS_WORLD, &identity);
        pDevice->SetTransform(D3DTS_VIEW, &identity);
        pDevice->SetTransform(D3DTS_PROJECTION, &projection);
        return pDevice;
    }

    // Built as above, then placed by the translation; returns the matrix.
    D3DXMATRIX BuildMoved(CFFTWater& water, float x, float y, float z)
    {
        Build(water);
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, x, y, z);
        water.SetWorldMatrix(world);
        return world;
    }

    std::vector<D3DXVECTOR3> m_Positions;
    std::vector<WORD> m_Indices;
};

TEST_F(Surface, MeshGivesCellsDepthsAndCellLength)
{
    CFFTWater water(GetRenderDevice(), 8);
    // A 5 × 5 grid of spacing 24, which sets the cell length.
    RegularGrid(2, 24.0f, m_Positions, m_Indices);
    // Just below 2 cells: truncation puts it in cell 1.
    m_Positions[0] = D3DXVECTOR3(47.99f, -48.0f, 5.0f);
    water.SetMeshGeometry(m_Positions, m_Indices);
    EXPECT_FLOAT_EQ(water.GetCellLength(), 24.0f);
    EXPECT_EQ(water.GetFVF(), CFFTWater::kMeshFVF);
    // 47.99 / 24 is about 1.9996, truncated to 1, and -48 / 24 = -2.
    EXPECT_EQ(water.GetCells().GetCoord(0), std::make_pair(1, -2));
    // Vertex 24 is the far corner, (48, 48), in cell (2, 2).
    EXPECT_EQ(water.GetCells().GetCoord(24), std::make_pair(2, 2));
    // Vertex 0 was raised to z = 5, and z above 0 gives depth 0; vertex 24 has z = -40, giving
    // 0.4, which is -z / 100.
    EXPECT_EQ(water.GetVertices()[0].Depth, 0.0f);
    EXPECT_FLOAT_EQ(water.GetVertices()[24].Depth, 0.4f);
    EXPECT_EQ(water.GetIndices().size(), m_Indices.size());
    // The index buffer holds 2 bytes per index and the vertex buffer 64 bytes per vertex.
    EXPECT_EQ(water.GetIndexBuffer()->GetSize(), m_Indices.size() * 2);
    EXPECT_EQ(water.GetVertexBuffer()->GetSize(), 25u * 64u);
}

TEST_F(Surface, SceneMeshGivesItsPositionsAndTriangles)
{
    std::vector<PlainVertex> vertices;
    std::vector<uint16_t> indices;
    MakeGrid(4, 24.0f, vertices, indices);
    // Every vertex at z = -50, so each depth is 0.5.
    for (PlainVertex& vertex : vertices)
        vertex.position[2] = -50.0f;
    FakeScene scene(m_Device.Get());
    FakeNode owner("Ocean01");
    Mesh mesh(MeshMessage(kPlainFvf, vertices, indices), &scene, &owner, 0, false);

    CFFTWater water(GetRenderDevice(), 8);
    // SetMesh takes positions and triangles from a scene Mesh instead of raw arrays.
    water.SetMesh(&mesh);
    ASSERT_EQ(water.GetVertices().size(), vertices.size());
    EXPECT_FLOAT_EQ(water.GetCellLength(), 24.0f);
    EXPECT_EQ(water.GetIndices().size(), indices.size());
    for (size_t v = 0; v < vertices.size(); ++v)
    {
        EXPECT_EQ(water.GetVertices()[v].Position, D3DXVECTOR3(vertices[v].position));
        EXPECT_FLOAT_EQ(water.GetVertices()[v].Depth, 0.5f);
    }
}

TEST_F(Surface, BadMeshDataIsLoggedAndKeptOut)
{
    CFFTWater water(GetRenderDevice(), 8);
    LogCapture log;
    // Of 7 indices, (0, 1, 2) is kept, (0, 2, 9) names vertex 9 of 3 and is dropped, and the
    // single trailing index makes no triangle. Vertices 0 and 1 coincide, and the cell length
    // logged is 0.
    water.SetMeshGeometry({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 2, 0, 2, 9, 1});
    EXPECT_EQ(water.GetIndices(), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_TRUE(log.Contains("ERROR: 1 water triangles name vertices beyond 3: left out\n"));
    EXPECT_TRUE(log.Contains("ERROR: Water cell length too small (0.000000)\n"));
}

// Cells of a zero cell length (a degenerate triangle) and cells far more
// numerous than an int counts stay inside the ints, and the surface made
// from them stays finite.
TEST_F(Surface, DegenerateAndFarCellsStayInsideTheIntegers)
{
    // The coordinate clamp, as an int.
    const int kMax = static_cast<int>(CFFTWater::kMaxCellCoordinate);
    // 2e6 / 0.001 = 2e9 cells, still below the int limit.
    const int distant = static_cast<int>(2e6f / 0.001f);
    const struct
    {
        const char* name;
        std::vector<D3DXVECTOR3> positions;
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {"zero cell length", {{0, 0, 0}, {0, 0, 0}, {-1, 2, 0}, {1, 0, 0}}, {{0, 0}, {0, 0}, {-kMax, kMax}, {kMax, 0}}},
        {"far cells of a tiny triangle",
         {{0, 0, 0}, {0.001f, 0, 0}, {0, 0.001f, 0}, {2e6f, 2e6f, 0}, {-2e6f, -2e6f, 0}, {1e9f, 0, 0}},
         {{0, 0}, {1, 0}, {0, 1}, {distant, distant}, {-distant, -distant}, {kMax, 0}}},
    };
    for (const auto& c : cases)
    {
        CFFTWater water(GetRenderDevice(), 8);
        // Only one triangle, but every vertex gets a cell. With zero cell length, ±1 clamps to
        // ±kMax and 0 stays 0; 1e9 / 0.001 clamps to kMax.
        water.SetMeshGeometry(c.positions, {0, 1, 2});
        for (size_t v = 0; v < c.cells.size(); ++v)
            EXPECT_EQ(c.cells[v], water.GetCells().GetCoord(static_cast<int>(v))) << c.name << " " << v;
        water.InitSpectrum(1.0f, 37.0f, kWind, "none.bin");
        water.SetMinStabRadius(1.0f);
        water.SetMaxStabRadius(3.0f);
        water.Update();
        for (size_t v = 0; v < c.cells.size(); ++v)
        {
            const WaterVertex& vertex = water.GetVertices()[v];
            EXPECT_TRUE(std::isfinite(vertex.Position.x) && std::isfinite(vertex.Position.y) &&
                        std::isfinite(vertex.Position.z))
                << c.name << " " << v;
            // U and V must stay in [0, 1] even across clamped cells.
            EXPECT_TRUE(vertex.U >= 0.0f && vertex.U <= 1.0f && vertex.V >= 0.0f && vertex.V <= 1.0f)
                << c.name << " " << v << ": " << vertex.U << ", " << vertex.V;
        }
        // The far corners span the texture.
        EXPECT_EQ(0.0f, water.GetVertices()[c.cells.size() - 2].U) << c.name;
        EXPECT_EQ(1.0f, water.GetVertices()[c.cells.size() - 1].U) << c.name;
    }
}

TEST_F(Surface, WithoutSpectrumUpdateAndSpeedDoNothing)
{
    CFFTWater water(GetRenderDevice(), 8);
    RegularGrid(1, 1.0f, m_Positions, m_Indices);
    water.SetMeshGeometry(m_Positions, m_Indices);
    water.SetSpeed(2.0f);
    water.SetChoppiness(1.0f);
    // With no spectrum, Update leaves every vertex at its mesh position.
    water.Update();
    EXPECT_EQ(water.GetSpectrum(), nullptr);
    EXPECT_EQ(water.GetVertices()[0].Position, m_Positions[0]);

    // A surface of grid size 0 refuses a spectrum, and its Update must still run.
    CFFTWater empty(GetRenderDevice(), 0);
    LogCapture log;
    empty.InitSpectrum(1.0f, 37.0f, kWind, "none.bin");
    EXPECT_TRUE(log.Contains("ERROR: Water grid size 0 too small: no spectrum\n"));
    empty.Update();
}

TEST_F(Surface, VerticesFollowTheSpectrumAndFadeWithDistance)
{
    CFFTWater water(GetRenderDevice(), 8);
    Build(water);
    const CFFTWater::CSpectrum& spectrum = *water.GetSpectrum();
    // The patch length is n times the cell length, 8 · 24 = 192.
    const float length = 8 * 24.0f;
    for (size_t v = 0; v < water.GetVertices().size(); ++v)
    {
        const auto cell = water.GetCells().GetCoord(static_cast<int>(v));
        const float r = std::sqrt(float(cell.first * cell.first + cell.second * cell.second));
        // The stab factor is 1 within the min radius, 0 from the max radius on, and linear
        // between; cell (2, 0), at r = 2, gets 0.5.
        const float s = r <= 1.0f ? 1.0f : r >= 3.0f ? 0.0f : (3.0f - r) / 2.0f;
        EXPECT_FLOAT_EQ(water.GetStabFactor(cell.first, cell.second), s);
        const D3DXVECTOR3 e = spectrum.Sample(cell.first, cell.second, s);
        const WaterVertex& vertex = water.GetVertices()[v];
        // x and y are the faded sample times the patch length; z is the faded height times the
        // height scale 2.
        EXPECT_FLOAT_EQ(vertex.Position.x, e.x * length) << v;
        EXPECT_FLOAT_EQ(vertex.Position.y, e.y * length) << v;
        EXPECT_FLOAT_EQ(vertex.Position.z, e.z * 2.0f) << v;
        // At s = 0 the sample reduces to cell / n, so x is the cell times 24 and z is 0.
        if (s == 0.0f)
        {
            EXPECT_FLOAT_EQ(vertex.Position.x, cell.first * 24.0f);
            EXPECT_EQ(vertex.Position.z, 0.0f);
        }
        // U runs over cells -4 to 4, so U = (x + 4) / 8.
        EXPECT_FLOAT_EQ(vertex.U, (cell.first + 4) / 8.0f);
        EXPECT_FLOAT_EQ(vertex.V, (cell.second + 4) / 8.0f);
        // Adding 8 wraps cells from -4 into 0 to 7 for GetCrest.
        EXPECT_FLOAT_EQ(vertex.Crest, s * water.GetCrest((cell.first + 8) % 8, (cell.second + 8) % 8));
        EXPECT_NEAR(D3DXVec3Length(&vertex.Normal), 1.0f, 1e-5f);
    }
    // The vertex buffer holds the same vertices.
    EXPECT_EQ(memcmp(water.GetVertexBuffer()->GetData(), water.GetVertices().data(), 81 * 64), 0);
}

TEST_F(Surface, NormalsFaceAgainstTheWindingOnAFlatSea)
{
    CFFTWater water(GetRenderDevice(), 8);
    RegularGrid(2, 1.0f, m_Positions, m_Indices);
    water.SetMeshGeometry(m_Positions, m_Indices);
    // Amplitude 0 gives a flat sea.
    water.InitSpectrum(0.0f, 37.0f, kWind, "none.bin");
    water.Update();
    // Triangles (0, 0), (0, 1), (1, 1) turn clockwise seen from +z.
    for (const WaterVertex& vertex : water.GetVertices())
        EXPECT_EQ(vertex.Normal, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    // On a flat sea the tangents are the unit x and y axes.
    for (const WaterVertex& vertex : water.GetVertices())
    {
        EXPECT_EQ(vertex.TangentX, D3DXVECTOR3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(vertex.TangentY, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    }
}

TEST_F(Surface, TangentsTakeUnattenuatedDisplacementAndFadedHeight)
{
    CFFTWater water(GetRenderDevice(), 8);
    Build(water);
    const CFFTWater::CSpectrum& spectrum = *water.GetSpectrum();
    const float length = 8 * 24.0f;
    for (size_t v = 0; v < water.GetVertices().size(); ++v)
    {
        const auto cell = water.GetCells().GetCoord(static_cast<int>(v));
        const int x = cell.first, y = cell.second;
        const float sz = water.GetStabFactor(x, y) * 2.0f;
        // Tangents are differences towards the neighbours (x+1, y) and (x, y+1).
        const D3DXVECTOR3 &p00 = spectrum.GetPoint(x, y), &p10 = spectrum.GetPoint(x + 1, y),
                          &p01 = spectrum.GetPoint(x, y + 1);
        // x and y include the step of one cell, 1/8 of the patch, plus unfaded displacement, times
        // the patch length; z uses the height faded by the stab factor and height scale.
        D3DXVECTOR3 tx(((x + 1) / 8.0f + p10.x - (x / 8.0f + p00.x)) * length, (p10.y - p00.y) * length,
                       (p10.z - p00.z) * sz);
        D3DXVECTOR3 ty((p01.x - p00.x) * length, ((y + 1) / 8.0f + p01.y - (y / 8.0f + p00.y)) * length,
                       (p01.z - p00.z) * sz);
        D3DXVec3Normalize(&tx, &tx);
        D3DXVec3Normalize(&ty, &ty);
        const WaterVertex& vertex = water.GetVertices()[v];
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(vertex.TangentX[k], tx[k], 1e-5f) << v;
            EXPECT_NEAR(vertex.TangentY[k], ty[k], 1e-5f) << v;
        }
    }
}

// The surface works on four vertices and four triangles at a time; each
// vertex is held to the plain formulas for it alone, at grid sizes that do
// and do not fill the last four, with N a power of two or not, fading or
// not: positions within 1e-6 of their size, unit vectors within 1e-5 (the
// reference normalises through D3DX), where a wrong lane or cell is off by
// the order of the waves.
TEST_F(Surface, EveryVertexMatchesThePlainFormulas)
{
    const struct
    {
        int n, half;
        float fMinRadius, fMaxRadius;
    } cases[] = {{8, 4, 1.0f, 3.0f}, {6, 3, 1.0f, 2.5f}, {16, 2, 2000.0f, 5000.0f}, {64, 10, 4.0f, 9.0f}};
    for (const auto& c : cases)
    {
        std::vector<D3DXVECTOR3> positions;
        std::vector<WORD> indices;
        RegularGrid(c.half, 24.0f, positions, indices);
        CFFTWater water(GetRenderDevice(), c.n);
        water.SetMeshGeometry(positions, indices);
        m_Files.Add("h0.bin", SpectrumBytes(DistinctAmplitudes(c.n)));
        water.InitSpectrum(1.0f, 37.0f, kWind, "h0.bin");
        water.SetHeightScale(2.0f);
        water.SetMinStabRadius(c.fMinRadius);
        water.SetMaxStabRadius(c.fMaxRadius);
        water.SetChoppiness(0.5f);
        GetGlobalTimer()->Reset(1.5f);
        water.Update();

        const CFFTWater::CSpectrum& spectrum = *water.GetSpectrum();
        // The patch length for this case.
        const float length = c.n * 24.0f;
        const std::vector<WaterVertex>& vertices = water.GetVertices();
        std::vector<D3DXVECTOR3> expected(vertices.size()), normals(vertices.size(), D3DXVECTOR3(0, 0, 0));
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            const auto cell = water.GetCells().GetCoord(static_cast<int>(v));
            const D3DXVECTOR3 e =
                spectrum.Sample(cell.first, cell.second, water.GetStabFactor(cell.first, cell.second));
            expected[v] = D3DXVECTOR3(e.x * length, e.y * length, e.z * 2.0f);
        }
        // Each vertex's expected normal is the normalised negative sum of the unit normals of
        // every triangle that uses it.
        for (size_t t = 0; t < indices.size(); t += 3)
        {
            const D3DXVECTOR3 e1 = expected[indices[t + 1]] - expected[indices[t]];
            const D3DXVECTOR3 e2 = expected[indices[t + 2]] - expected[indices[t]];
            D3DXVECTOR3 normal;
            D3DXVec3Normalize(&normal, D3DXVec3Cross(&normal, &e1, &e2));
            for (int k = 0; k < 3; ++k)
                normals[indices[t + k]] -= normal;
        }
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            const auto cell = water.GetCells().GetCoord(static_cast<int>(v));
            const int x = cell.first, y = cell.second;
            const float s = water.GetStabFactor(x, y);
            D3DXVECTOR3 p00, p10, p01, tangentX, tangentY, normal;
            // SampleTriple gives unfaded neighbours; only the height differences are faded.
            spectrum.SampleTriple(x, y, p00, p10, p01);
            tangentX = D3DXVECTOR3((p10.x - p00.x) * length, (p10.y - p00.y) * length, (p10.z - p00.z) * s * 2.0f);
            tangentY = D3DXVECTOR3((p01.x - p00.x) * length, (p01.y - p00.y) * length, (p01.z - p00.z) * s * 2.0f);
            D3DXVec3Normalize(&tangentX, &tangentX);
            D3DXVec3Normalize(&tangentY, &tangentY);
            D3DXVec3Normalize(&normal, &normals[v]);
            const WaterVertex& vertex = vertices[v];
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(vertex.Position[k], expected[v][k], 1e-6f * (1.0f + std::fabs(expected[v][k])))
                    << c.n << " " << v << " " << k;
                EXPECT_NEAR(vertex.Normal[k], normal[k], 1e-5f) << c.n << " " << v << " " << k;
                EXPECT_NEAR(vertex.TangentX[k], tangentX[k], 1e-5f) << c.n << " " << v << " " << k;
                EXPECT_NEAR(vertex.TangentY[k], tangentY[k], 1e-5f) << c.n << " " << v << " " << k;
            }
            // Cells wrap into 0 to n-1 even when negative; x = -3 with n = 6 gives (-3 + 6) % 6 =
            // 3.
            const int a = (x % c.n + c.n) % c.n, b = (y % c.n + c.n) % c.n;
            EXPECT_EQ(vertex.Crest, s * water.GetCrest(a, b)) << c.n << " " << v;
            // Depth is -z / 100 for z at or below 0 and 0 above; row 4 has z = -40 and depth 0.4.
            EXPECT_EQ(vertex.Depth, positions[v].z <= 0.0f ? -positions[v].z / 100.0f : 0.0f) << c.n << " " << v;
        }
        EXPECT_EQ(memcmp(water.GetVertexBuffer()->GetData(), vertices.data(), vertices.size() * sizeof(WaterVertex)), 0)
            << c.n;
    }
}

TEST_F(Surface, CrestsCompareEachCellWithItsNearAndFarNeighbours)
{
    CFFTWater water(GetRenderDevice(), 8);
    Build(water);
    const CFFTWater::CSpectrum& spectrum = *water.GetSpectrum();
    auto h = [&](int x, int y) { return spectrum.GetPoint(x, y).z; };
    bool bAnyCrest = false;
    for (int p = 0; p < 8; ++p)
        for (int q = 0; q < 8; ++q)
        {
            // Heights are scaled by the height scale 2.
            const float hc = 2.0f * h(p, q);
            // a1 averages the four neighbours one cell away and a2 the four ten cells away,
            // wrapping; the grouping matches the code for float equality.
            const float a1 = ((h(p, q + 1) + h(p + 1, q)) + (h(p, q - 1) + h(p - 1, q))) * 2.0f * 0.25f;
            const float a2 = ((h(p, q + 10) + h(p + 10, q)) + (h(p, q - 10) + h(p - 10, q))) * 2.0f * 0.25f;
            const float crest = ((hc - a1) * 0.0024f + (hc - a2) * 0.014f) * 2.5f;
            EXPECT_FLOAT_EQ(water.GetCrest(p, q), std::min(std::max(crest, 0.0f), 1.0f));
            bAnyCrest |= water.GetCrest(p, q) > 0.0f;
        }
    // At least one crest must be positive, so the clamp alone cannot pass the test.
    EXPECT_TRUE(bAnyCrest);

    // Height scale 0 makes every crest 0.
    water.SetHeightScale(0.0f);
    water.Update();
    for (int p = 0; p < 8; ++p)
        for (int q = 0; q < 8; ++q)
            EXPECT_EQ(water.GetCrest(p, q), 0.0f);
}

TEST_F(Surface, OneRowOfCellsGetsZeroTextureCoordinatesAcross)
{
    CFFTWater water(GetRenderDevice(), 8);
    // All three vertices have y = 0, so there is a single row and V is 0 rather than divided by a
    // zero span.
    water.SetMeshGeometry({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
    water.InitSpectrum(1.0f, 37.0f, kWind, "none.bin");
    water.Update();
    EXPECT_FLOAT_EQ(water.GetVertices()[2].U, 1.0f);
    for (const WaterVertex& vertex : water.GetVertices())
        EXPECT_EQ(vertex.V, 0.0f);
}

TEST_F(Surface, WithNothingSetTheFirstDrawBuildsTheDefaultsOnceAndDraws)
{
    CFFTWater water(GetRenderDevice(), 8);
    LogCapture log;
    water.Render();
    water.Render();
    const std::string text = log.Text();
    // The default mesh's vertex count appears in the log, and find equals rfind if it appears at
    // most once.
    EXPECT_EQ(text.find("m_NumVertices = 1156 \n"), text.rfind("m_NumVertices = 1156 \n"));
    EXPECT_TRUE(log.Contains("GridHoopThicks not init (CFFTWater) \n"));
    EXPECT_TRUE(log.Contains("grid not init (CFFTWater) \n"));
    EXPECT_TRUE(log.Contains("location not init (CFFTWater) \n"));
    // Defaults are cell length 1, a stab factor of 1 at cell (1, 0) and 0 at cell (2, 0).
    EXPECT_EQ(water.GetCellLength(), 1.0f);
    EXPECT_EQ(water.GetStabFactor(2, 0), 0.0f);
    EXPECT_EQ(water.GetStabFactor(1, 0), 1.0f);

    // Seen from above through an orthographic view over the grid: the
    // untextured, unlit water covers the middle of the frame in white.
    water.Update();
    IDirect3DDevice9* pDevice = LookAtTheMiddle(10.0f);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_TRUE(SUCCEEDED(pDevice->BeginScene()));
    pDevice->SetFVF(water.GetFVF());
    pDevice->SetVertexShader(nullptr);
    water.Render();
    pDevice->EndScene();
    // The centre pixel shows the water in white; the corner stays at the black clear colour.
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 128, 128), 0xFFFFFFu);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 2, 2), 0x000000u);
}

// The surface keeps per-grid tables and writes its vertices to the vertex
// buffer only: a later frame, new radii and a new mesh each show in the
// vertices read after them.
TEST_F(Surface, VerticesFollowEachUpdateNewRadiiAndANewMesh)
{
    CFFTWater water(GetRenderDevice(), 8);
    Build(water);
    const std::vector<WaterVertex> first = water.GetVertices();
    GetGlobalTimer()->Reset(2.5f);
    water.Update();
    const std::vector<WaterVertex>& later = water.GetVertices();
    // Vertex 40 is the origin's, fully moved.
    EXPECT_NE(later[40].Position, first[40].Position);
    EXPECT_EQ(memcmp(water.GetVertexBuffer()->GetData(), later.data(), later.size() * sizeof(WaterVertex)), 0);

    // Every cell fully moved once the radii take in the whole grid.
    water.SetMinStabRadius(100.0f);
    water.SetMaxStabRadius(200.0f);
    water.Update();
    const CFFTWater::CSpectrum& spectrum = *water.GetSpectrum();
    for (size_t v = 0; v < water.GetVertices().size(); ++v)
    {
        const auto cell = water.GetCells().GetCoord(static_cast<int>(v));
        EXPECT_FLOAT_EQ(water.GetVertices()[v].Position.z, 2.0f * spectrum.GetPoint(cell.first, cell.second).z) << v;
    }

    // A frame nobody reads, then a new mesh: its own positions.
    water.Update();
    std::vector<D3DXVECTOR3> positions;
    std::vector<WORD> indices;
    RegularGrid(1, 5.0f, positions, indices);
    // Until the next Update, a new mesh's vertices are its raw positions.
    water.SetMeshGeometry(positions, indices);
    ASSERT_EQ(water.GetVertices().size(), positions.size());
    for (size_t v = 0; v < positions.size(); ++v)
        EXPECT_EQ(water.GetVertices()[v].Position, positions[v]) << v;
    water.Update();
    // Vertex 4 is the centre of the 3 × 3 grid, cell (0, 0), fully moved with the radii still at
    // 100 and 200.
    EXPECT_EQ(water.GetCells().GetCoord(4), std::make_pair(0, 0));
    EXPECT_EQ(water.GetVertices()[4].Position.z, 2.0f * spectrum.GetPoint(0, 0).z);
}

// A vertex with more triangles than a grid gives its vertices (a fan of
// eight) sums them all, as every vertex's normal is held to the plain sum of
// its triangles' normals.
TEST_F(Surface, AFanOfEightTrianglesSumsAllOfThem)
{
    // A centre vertex and a ring of eight.
    std::vector<D3DXVECTOR3> positions = {{0, 0, 0}};
    const int ring[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (const auto& cell : ring)
        positions.emplace_back(cell[0] * 10.0f, cell[1] * 10.0f, 0.0f);
    std::vector<WORD> indices;
    // Each triangle runs from the centre to the next ring vertex and back to the current one.
    for (WORD i = 0; i < 8; ++i)
        indices.insert(indices.end(), {0, WORD(1 + (i + 1) % 8), WORD(1 + i)});
    CFFTWater water(GetRenderDevice(), 8);
    water.SetMeshGeometry(positions, indices);
    m_Files.Add("h0.bin", SpectrumBytes(DistinctAmplitudes(8)));
    water.InitSpectrum(1.0f, 37.0f, kWind, "h0.bin");
    // A height scale of 500 with full motion tilts the triangles enough to tell them apart.
    water.SetHeightScale(500.0f);
    water.SetMinStabRadius(100.0f);
    water.SetMaxStabRadius(200.0f);
    GetGlobalTimer()->Reset(1.5f);
    water.Update();

    const std::vector<WaterVertex>& vertices = water.GetVertices();
    std::vector<D3DXVECTOR3> sums(vertices.size(), D3DXVECTOR3(0, 0, 0));
    // The sums are built from the water's own output positions.
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const D3DXVECTOR3 e1 = vertices[indices[t + 1]].Position - vertices[indices[t]].Position;
        const D3DXVECTOR3 e2 = vertices[indices[t + 2]].Position - vertices[indices[t]].Position;
        D3DXVECTOR3 normal;
        D3DXVec3Normalize(&normal, D3DXVec3Cross(&normal, &e1, &e2));
        for (int k = 0; k < 3; ++k)
            sums[indices[t + k]] -= normal;
    }
    for (size_t v = 0; v < vertices.size(); ++v)
    {
        D3DXVECTOR3 expected;
        D3DXVec3Normalize(&expected, &sums[v]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(vertices[v].Normal[k], expected[k], 1e-5f) << v << " " << k;
    }
    // The waves tilt the centre's triangles apart: leaving any out would show.
    EXPECT_GT(D3DXVec3Length(&sums[0]), 0.0f);
    EXPECT_LT(vertices[0].Normal.z, 0.999f);
}

TEST_F(Surface, ASharedSpectrumIsDrawnFromButNeitherEvolvedNorOwned)
{
    // The owner is on the heap so it can be destroyed before the borrower at the end.
    auto pOwner = std::make_unique<CFFTWater>(GetRenderDevice(), 8);
    Build(*pOwner);
    CFFTWater::CSpectrum* pSpectrum = pOwner->GetSpectrum();
    CFFTWater borrower(GetRenderDevice(), 8);
    borrower.SetMeshGeometry(m_Positions, m_Indices);
    EXPECT_TRUE(borrower.SetSpectrum(pSpectrum));
    EXPECT_TRUE(borrower.IsSpectrumShared());
    EXPECT_EQ(borrower.GetSpectrum(), pSpectrum);
    borrower.SetHeightScale(2.0f);
    borrower.SetMinStabRadius(1.0f);
    borrower.SetMaxStabRadius(3.0f);
    auto positions = [](const CFFTWater& water) {
        std::vector<D3DXVECTOR3> result;
        for (const WaterVertex& vertex : water.GetVertices())
            result.push_back(vertex.Position);
        return result;
    };

    // Later in time only the owner's update moves the sea; the borrower
    // shows it as it stands.
    GetGlobalTimer()->Reset(2.5f);
    // The borrower's update does not evolve; both show the spectrum evolved at 1.5 with the same
    // settings.
    borrower.Update();
    EXPECT_EQ(positions(borrower), positions(*pOwner));
    // Only the owner's update evolves the spectrum to 2.5.
    pOwner->Update();
    EXPECT_NE(positions(borrower), positions(*pOwner));
    borrower.Update();
    EXPECT_EQ(positions(borrower), positions(*pOwner));
    // Its first draw keeps the spectrum it was given.
    LogCapture log;
    borrower.Render();
    EXPECT_EQ(borrower.GetSpectrum(), pSpectrum);
    EXPECT_FALSE(log.Contains("not init"));

    // A spectrum of another size, or none, is refused.
    CFFTWater larger(GetRenderDevice(), 16);
    // Sizes 8 and 16 differ, so the spectrum is refused; nullptr is refused too.
    EXPECT_FALSE(larger.SetSpectrum(pSpectrum));
    EXPECT_FALSE(larger.SetSpectrum(nullptr));
    EXPECT_TRUE(log.Contains("ERROR: Water spectrum of size 8 cannot be shared by a surface of size 16\n"));
    EXPECT_EQ(larger.GetSpectrum(), nullptr);

    // A spectrum of its own replaces the borrowed one without ending it.
    borrower.InitSpectrum(1.0f, 37.0f, kWind, "h0.bin");
    EXPECT_FALSE(borrower.IsSpectrumShared());
    EXPECT_NE(borrower.GetSpectrum(), pSpectrum);
    pOwner->Update();
    // Sharing again, then destroying the owner, runs the teardown with a borrower still attached;
    // the borrower is not used afterwards.
    borrower.SetSpectrum(pSpectrum);
    pOwner.reset();
}

TEST_F(Surface, ItsOwnSpectrumGivenAgainChangesNothing)
{
    CFFTWater water(GetRenderDevice(), 8);
    Build(water);
    CFFTWater::CSpectrum* pOwn = water.GetSpectrum();
    // Giving a surface its own spectrum returns true and does not mark it shared.
    EXPECT_TRUE(water.SetSpectrum(pOwn));
    EXPECT_EQ(water.GetSpectrum(), pOwn);
    ASSERT_FALSE(water.IsSpectrumShared());
    // Still its own: its update moves the sea on.
    const WaterVertex before = water.GetVertices()[40];
    GetGlobalTimer()->Reset(2.5f);
    water.Update();
    EXPECT_NE(water.GetVertices()[40].Position, before.Position);
    EXPECT_EQ(water.GetSpectrum()->GetN(), 8);
}

TEST_F(Surface, HeightsOfCellsAndOfPointsInThem)
{
    CFFTWater water(GetRenderDevice(), 8);
    // Without a spectrum the height is 0.
    EXPECT_EQ(water.GetHeight(0, 0, false), 0.0f); // no spectrum yet
    Build(water);
    const CFFTWater::CSpectrum& spectrum = *water.GetSpectrum();
    const struct
    {
        int x, y;
        float stab;
        D3DXVECTOR2 point; // a mesh point in the cell
    } cases[] = {
        {0, 0, 1.0f, {5, 23}},   {2, 0, 0.5f, {48, 0}},
        {-1, 0, 1.0f, {-30, 0}}, {1, -2, (3.0f - std::sqrt(5.0f)) / 2.0f, {47, -71}},
        {9, 1, 0.0f, {222, 30}},
    };
    for (const auto& c : cases)
    {
        const float height = spectrum.GetPoint(c.x, c.y).z * 2.0f;
        EXPECT_FLOAT_EQ(water.GetHeight(c.x, c.y, false), height) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(water.GetHeight(c.x, c.y, true), height * c.stab) << c.x << "," << c.y;
        // GetHeightAt maps the point to its cell and returns the faded height.
        EXPECT_FLOAT_EQ(water.GetHeightAt(c.point), height * c.stab) << c.x << "," << c.y;
    }
    // The patch repeats every N cells.
    EXPECT_EQ(water.GetHeight(9, 1, false), water.GetHeight(1, 1, false));
}

TEST_F(Surface, SavesItsSpectrumAndDumpsItsVerticesBesideTheLog)
{
    CTempFolder folder;
    CFFTWater water(GetRenderDevice(), 8);
    // Without a spectrum there is nothing to save.
    EXPECT_FALSE(water.SaveSpectrum(folder.PathOf("none.bin")));
    Build(water);
    ASSERT_TRUE(water.SaveSpectrum(folder.PathOf("saved.bin")));
    std::ifstream saved(folder.PathOf("saved.bin"), std::ios::binary);
    // The loaded amplitudes are saved unchanged, so the bytes equal the source file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()),
              SpectrumBytes(DistinctAmplitudes(8)));

    if (GetLogFolder().empty())
    {
        // With no log folder the dump has nowhere to go.
        EXPECT_FALSE(water.DumpInfo());
    }
    // The log goes to the test's folder for the dump, then is closed.
    ASSERT_TRUE(g_MainLog.Open(folder.PathOf("test.log").c_str()));
    const bool bDumped = water.DumpInfo();
    g_MainLog.Close();
    ASSERT_TRUE(bDumped);
    std::ifstream dump(folder.PathOf("FFTWater.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(dump, line);)
        lines.push_back(line);
    const std::vector<WaterVertex>& vertices = water.GetVertices();
    // Three header lines, then one line per vertex.
    ASSERT_EQ(lines.size(), 3 + vertices.size());
    EXPECT_EQ(lines[0], "FFTWater information");
    EXPECT_EQ(lines[1], "Vertices: 81");
    EXPECT_EQ(lines[2], "Vertex size: 64");
    for (size_t v = 0; v < vertices.size(); ++v)
    {
        int number = -1;
        D3DXVECTOR3 p;
        // Each vertex line reads "index:(x, y, z)".
        ASSERT_EQ(sscanf(lines[3 + v].c_str(), "%d:(%f, %f, %f)", &number, &p.x, &p.y, &p.z), 4) << lines[3 + v];
        EXPECT_EQ(number, static_cast<int>(v));
        // Six significant digits, the stream's default.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], vertices[v].Position[k], 1e-5f * std::max(1.0f, std::fabs(p[k]))) << v;
    }
}

TEST_F(Surface, AnArrowAtTheEdgePointsTowardsASurfaceOutOfView)
{
    CFFTWater water(GetRenderDevice(), 8);
    Build(water);
    IDirect3DDevice9* pDevice = LookAtTheMiddle(1000.0f);
    // Inside each arrow, 15 pixels in from its tip; y grows up in the view.
    const struct
    {
        const char* what;
        D3DXVECTOR3 offset;
        int x, y;
    } cases[] = {
        {"left", {-1000, 0, 0}, 15, 128},    {"right", {1000, 0, 0}, 241, 128}, {"top", {0, 1000, 0}, 128, 15},
        {"bottom", {0, -1000, 0}, 128, 241}, {"in view", {0, 0, 0}, -1, -1},
    };
    const int probes[4][2] = {{15, 128}, {241, 128}, {128, 15}, {128, 241}};
    // States are recorded to check that drawing the arrow restores them.
    const DWORD blending = GetRenderDevice()->GetRenderState(D3DRS_ALPHABLENDENABLE);
    const DWORD depthTest = GetRenderDevice()->GetRenderState(D3DRS_ZENABLE);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const D3DXMATRIX world = Translation(c.offset.x, c.offset.y, c.offset.z);
        pDevice->SetTransform(D3DTS_WORLD, &world);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_TRUE(SUCCEEDED(pDevice->BeginScene()));
        water.DrawOffscreenMarker();
        pDevice->EndScene();
        const std::vector<D3DCOLOR> pixels = ReadBackBufferPixels(pDevice);
        for (const auto& probe : probes)
        {
            const D3DCOLOR pixel = pixels[probe[1] * 256 + probe[0]];
            // (1, 0.5, 0.5) at alpha 217 / 255 over black.
            const bool bArrow = probe[0] == c.x && probe[1] == c.y;
            EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), bArrow ? 217 : 0, 2) << probe[0] << "," << probe[1];
            // The blue channel is 0.5 times the same alpha, about 109.
            EXPECT_NEAR(static_cast<int>(pixel & 0xFF), bArrow ? 109 : 0, 2) << probe[0] << "," << probe[1];
        }
        // What the arrow set is put back.
        EXPECT_EQ(GetRenderDevice()->GetRenderState(D3DRS_ALPHABLENDENABLE), blending);
        EXPECT_EQ(GetRenderDevice()->GetRenderState(D3DRS_ZENABLE), depthTest);
    }

    // Any colour, any edge: a green arrow pointing out over the left edge.
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_TRUE(SUCCEEDED(pDevice->BeginScene()));
    // A left-edge arrow at y = 60; the probes 15 pixels off its axis and 30 pixels in must miss
    // it.
    water.DrawEdgeArrow(D3DXCOLOR(0, 1, 0, 1), CFFTWater::EDGE_LEFT, 0.0f, 60.0f);
    pDevice->EndScene();
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 15, 60), 0x00FF00u);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 15, 75), 0x000000u);
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 30, 60), 0x000000u);
}

TEST_F(Surface, TheArrowFindsARingGridAwayFromTheOrigin)
{
    // The ring grid's vertices lie 64 bytes apart as the mesh's do, though
    // its format declares only their first 32.
    CFFTWater water(GetRenderDevice(), 8);
    // InitHoopGrid returns 0 for a ring grid of the one size given.
    ASSERT_EQ(water.InitHoopGrid({2}, false), 0);
    water.InitSpectrum(1.0f, 37.0f, kWind, "none.bin");
    IDirect3DDevice9* pDevice = LookAtTheMiddle(1000.0f);
    const struct
    {
        D3DXVECTOR2 origin;
        int x, y; // inside the arrow, or -1 for none
    } cases[] = {{{30, 0}, 241, 128}, {{-30, 0}, 15, 128}, {{0, 30}, 128, 15}, {{0, 0}, -1, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.origin.x << ", " << c.origin.y);
        // SetLocation moves the ring grid's centre; after Update every vertex lies within 8 of it
        // in x and y.
        water.SetLocation(c.origin);
        water.Update();
        float low = FLT_MAX, high = -FLT_MAX;
        for (const WaterVertex& vertex : water.GetVertices())
        {
            const D3DXVECTOR2 offset = D3DXVECTOR2(vertex.Position.x, vertex.Position.y) - c.origin;
            low = std::min({low, offset.x, offset.y});
            high = std::max({high, offset.x, offset.y});
        }
        ASSERT_GE(low, -8.0f);
        ASSERT_LE(high, 8.0f);

        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_TRUE(SUCCEEDED(pDevice->BeginScene()));
        water.DrawOffscreenMarker();
        pDevice->EndScene();
        const std::vector<D3DCOLOR> pixels = ReadBackBufferPixels(pDevice);
        // Counts pixels whose red channel exceeds 100, taken as arrow pixels.
        const int nArrowPixels = static_cast<int>(
            std::count_if(pixels.begin(), pixels.end(), [](D3DCOLOR pixel) { return ((pixel >> 16) & 0xFF) > 100; }));
        if (c.x < 0)
        {
            EXPECT_EQ(nArrowPixels, 0);
            continue;
        }
        EXPECT_GT(nArrowPixels, 100);
        EXPECT_NEAR(static_cast<int>((pixels[c.y * 256 + c.x] >> 16) & 0xFF), 217, 2);
    }
}

namespace
{
// The water's vertex under its world matrix.
D3DXVECTOR3 WorldVertex(const CFFTWater& water, const D3DXMATRIX& world, unsigned index)
{
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &water.GetVertices()[index].Position, &world);
    return p;
}

// The 16-bit indices of the triangles whose corners all (or, without
// bAll, any) pass the test.
template <class Test>
std::vector<WORD> TrianglesWhere(const CFFTWater& water, bool bAll, Test test)
{
    // Indices are narrowed to WORD to match the 16-bit visible index buffer.
    std::vector<WORD> result;
    const std::vector<unsigned>& indices = water.GetIndices();
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const auto first = indices.begin() + t, last = first + 3;
        if (bAll ? std::all_of(first, last, test) : std::any_of(first, last, test))
            result.insert(result.end(), first, last);
    }
    return result;
}
}

TEST_F(Surface, TrianglesInsideAVolumeGetAnIndexBufferOfTheirOwn)
{
    CFFTWater water(GetRenderDevice(), 8);
    // The surface is raised to z = 50, so its rows span z from 50 down to -30.
    const D3DXMATRIX world = BuildMoved(water, 0, 0, 50);
    // With no clip planes, any point counts as inside.
    EXPECT_TRUE(water.IsInsideClipPlanes(D3DXVECTOR3(1e6f, 0, 0))); // no planes yet

    // A box of 60 x 60 x 40 about (10, -5, 50).
    TestSceneFolder folder;
    ScenePack::Scene file;
    AddMaterial(file, "Plain", "");
    AddBoxMesh(AddGeomObject(file, "Volume", nullptr, Translation(10, -5, 50)), D3DXVECTOR3(-30, -30, -20),
               D3DXVECTOR3(30, 30, 20), "Plain");
    folder.Write("Volume.SSS", file);
    Scene scene(m_Device.Get());
    ASSERT_TRUE(scene.LoadSceneFile("Volume.SSS", nullptr));
    water.BuildVisibleIndices(*scene.GetGeomObject("Volume"));

    ASSERT_EQ(water.GetClipPlanes().size(), 6u);
    // The box spans x from -20 to 40, y from -35 to 25 and z from 30 to 70, so x = 41 and z = 29
    // fall outside.
    EXPECT_TRUE(water.IsInsideClipPlanes(D3DXVECTOR3(10, -5, 50)));
    EXPECT_TRUE(water.IsInsideClipPlanes(D3DXVECTOR3(40, 25, 70)));
    EXPECT_FALSE(water.IsInsideClipPlanes(D3DXVECTOR3(41, 0, 50)));
    EXPECT_FALSE(water.IsInsideClipPlanes(D3DXVECTOR3(10, -5, 29)));
    const std::vector<WORD> expected = TrianglesWhere(water, true, [&](unsigned i) {
        const D3DXVECTOR3 p = WorldVertex(water, world, i);
        return p.x >= -20 && p.x <= 40 && p.y >= -35 && p.y <= 25 && p.z >= 30 && p.z <= 70;
    });
    ASSERT_FALSE(expected.empty());
    // Some triangles, but not all, lie inside the volume.
    ASSERT_LT(expected.size(), water.GetIndices().size());
    ASSERT_EQ(water.GetVisibleIndexCount(), static_cast<int>(expected.size()));
    ASSERT_TRUE(water.GetVisibleIndexBuffer());
    EXPECT_EQ(water.GetVisibleIndexBuffer()->GetName(), "FFTWater_custom");
    // Both buffers hold 16-bit indices, 2 bytes each.
    EXPECT_EQ(0, memcmp(water.GetVisibleIndexBuffer()->GetData(), expected.data(), expected.size() * 2));

    // A volume without a mesh keeps nothing.
    GeomObject empty("Empty");
    water.BuildVisibleIndices(empty);
    EXPECT_FALSE(water.GetVisibleIndexBuffer());
    EXPECT_EQ(water.GetVisibleIndexCount(), 0);
    EXPECT_TRUE(water.GetClipPlanes().empty());
}

TEST_F(Surface, GroupsCollectTheTrianglesAroundTheirObjects)
{
    CFFTWater water(GetRenderDevice(), 8);
    const D3DXMATRIX world = BuildMoved(water, 5, 0, 0);
    Object a("A"), b("B");
    a.SetWorldMatrix(Translation(20, 10, 100));
    b.SetWorldMatrix(Translation(40, -10, 300));
    water.AddGroupObject(1, &a);
    water.AddGroupObject(1, &b);
    // Adding to group 1 makes groups 0 and 1; the call with -1 leaves the count at two.
    water.AddGroupObject(-1, &a);
    ASSERT_EQ(water.GetGroups().size(), 2u);
    EXPECT_TRUE(water.GetGroups()[0].Objects.empty());
    EXPECT_EQ(water.GetGroupRadius(), -1.0f);

    // Around the mean (30, 0), across the water only: any corner within 30.
    D3DXVECTOR3 crossing(1, 2, 3);
    // The centre is the mean of A and B, ((20 + 40) / 2, (10 - 10) / 2) = (30, 0). Any triangle
    // with a corner within 30 of it in x and y is collected, and the crossing comes back as zero.
    water.GetGroupCrossing(&crossing, 1, 30.0f);
    EXPECT_EQ(crossing, D3DXVECTOR3(0, 0, 0));
    const std::vector<WORD> expected = TrianglesWhere(water, false, [&](unsigned i) {
        const D3DXVECTOR3 p = WorldVertex(water, world, i);
        return std::sqrt((p.x - 30) * (p.x - 30) + p.y * p.y) <= 30.0f;
    });
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(water.GetGroups()[1].Triangles, expected);
    EXPECT_TRUE(water.GetGroups()[1].bValid);
    EXPECT_EQ(water.GetGroupRadius(), 30.0f);

    // Groups without objects or triangles keep the radius; a new object
    // makes the group collect again.
    water.GetGroupCrossing(&crossing, 0, 50.0f);
    water.GetGroupCrossing(&crossing, 1, -5.0f);
    water.GetGroupCrossing(&crossing, 7, 50.0f);
    EXPECT_EQ(crossing, D3DXVECTOR3(0, 0, 0));
    EXPECT_FALSE(water.GetGroups()[1].bValid);
    EXPECT_EQ(water.GetGroupRadius(), 30.0f);
    water.GetGroupCrossing(&crossing, 1, 30.0f);
    // Re-collecting makes group 1 valid again; adding A again invalidates it, and A now counts
    // twice in the centre.
    water.AddGroupObject(1, &a);
    EXPECT_FALSE(water.GetGroups()[1].bValid);

    // A wire cylinder of the group radius on the centre of each group with
    // objects, 18 steps of three lines.
    GetDebugInfo()->Clear();
    // Nothing is drawn when the argument is false.
    water.DrawGroups(false);
    EXPECT_TRUE(DebugLines().empty());
    water.DrawGroups(true);
    const std::vector<TDebugLine> lines = DebugLines();
    GetDebugInfo()->Clear();
    ASSERT_EQ(lines.size(), 54u);
    // The centre weights A twice, since it was added to group 1 twice.
    const D3DXVECTOR3 centre = (a.GetWorldPosition() * 2 + b.GetWorldPosition()) / 3.0f;
    // 18 steps of 20 degrees go round the circle. lines[0] is the vertical line of height 30 at 20
    // degrees, and lines[1] starts at 0 degrees.
    const D3DXVECTOR3 at20 = centre + 30.0f * D3DXVECTOR3(std::cos(D3DXToRadian(20)), std::sin(D3DXToRadian(20)), 0);
    auto distance = [](const D3DXVECTOR3& p, const D3DXVECTOR3& q) {
        const D3DXVECTOR3 d = p - q;
        return D3DXVec3Length(&d);
    };
    EXPECT_NEAR(distance(lines[0].from, at20), 0.0f, 1e-3f);
    EXPECT_NEAR(distance(lines[0].to, at20 + D3DXVECTOR3(0, 0, 30)), 0.0f, 1e-3f);
    EXPECT_NEAR(distance(lines[1].from, centre + D3DXVECTOR3(30, 0, 0)), 0.0f, 1e-3f);
    EXPECT_NEAR(distance(lines[53].to, centre + D3DXVECTOR3(30, 0, 30)), 0.0f, 1e-3f);
    for (const TDebugLine& line : lines)
        EXPECT_EQ(line.colour, 0xFFFFFFFFu);
}
