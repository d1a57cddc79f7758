/*
 * Tests CFFTWater's ring grid. InitHoopGrid turns a list of ring thicknesses into square rings of
 * cells around the origin, and fills the vertex and 16-bit index arrays and their buffers. The
 * tests check the thicknesses actually used, vertex, cell and index counts, the winding of every
 * triangle, and refusal of grids too large for 16-bit indices. AddRingQuads appends the triangles
 * of one ring to the index list.
 */
#include "Ocean/FFTWater.h"
#include "Ocean/WaterDeviceFixture.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using HoopGrid = WaterDeviceFixture;

TEST_F(HoopGrid, GoldenCountsAndThicknesses)
{
    const struct
    {
        std::vector<int> thicks;
        bool bHalf;
        std::vector<int> used;
        unsigned vertices;
        int cells;
        size_t indices;
    } cases[] = {
        {{16}, false, {16}, 1156, 33 * 33, 6144},
        // 34 is no multiple of 4: the inner ring grows to meet the coarse cells.
        {{16, 16}, false, {17, 16}, 3676, 3537, 20616},
        {{0, 5}, false, {1}, 16, 9, 24},
        {{}, false, {1}, 16, 9, 24},
        {{3, -1, 8}, false, {3}, 64, 49, 216},
        {{16}, true, {16}, 628, 33 * 17, 3072},
    };
    for (const auto& c : cases)
    {
        CFFTWater water(GetRenderDevice(), 64);
        LogCapture log;
        EXPECT_EQ(water.InitHoopGrid(c.thicks, c.bHalf), 0);
        EXPECT_EQ(water.GetHoopThicks(), c.used);
        // The thicknesses the grid was built with need no further change.
        water.NormalizeHoopThicks();
        EXPECT_EQ(water.GetHoopThicks(), c.used);
        EXPECT_EQ(water.GetVertices().size(), c.vertices);
        EXPECT_TRUE(log.Contains("m_NumVertices = " + std::to_string(c.vertices) + " \n"));
        std::set<std::pair<int, int>> cells;
        for (int v = 0; v < water.GetCells().GetCount(); ++v)
        {
            cells.insert(water.GetCells().GetCoord(v));
            if (c.bHalf)
            {
                // A half grid keeps only cells whose second coordinate is at most zero.
                EXPECT_LE(water.GetCells().GetCoord(v).second, 0);
            }
        }
        EXPECT_EQ(static_cast<int>(cells.size()), c.cells);
        EXPECT_EQ(water.GetIndices().size(), c.indices);
        EXPECT_EQ(water.GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
        ASSERT_TRUE(water.GetIndexBuffer());
        // Two bytes per index, matching the WORD reads below.
        ASSERT_EQ(water.GetIndexBuffer()->GetSize(), c.indices * 2);
        const WORD* pIndices = reinterpret_cast<const WORD*>(water.GetIndexBuffer()->GetData());
        for (size_t i = 0; i < c.indices; ++i)
        {
            EXPECT_EQ(pIndices[i], water.GetIndices()[i]);
            EXPECT_LT(water.GetIndices()[i], c.vertices);
        }
        ASSERT_TRUE(water.GetVertexBuffer());
        // The vertex buffer is expected to hold 64 bytes per vertex.
        EXPECT_EQ(water.GetVertexBuffer()->GetSize(), c.vertices * 64);
    }
}

TEST_F(HoopGrid, EveryTriangleKeepsOneWinding)
{
    CFFTWater water(GetRenderDevice(), 64);
    ASSERT_EQ(water.InitHoopGrid({4, 3, 2}, false), 0);
    const auto& indices = water.GetIndices();
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const auto a = water.GetCells().GetCoord(indices[t]);
        const auto b = water.GetCells().GetCoord(indices[t + 1]);
        const auto c = water.GetCells().GetCoord(indices[t + 2]);
        const long long cross =
            1LL * (b.first - a.first) * (c.second - a.second) - 1LL * (b.second - a.second) * (c.first - a.first);
        // A negative 2D cross product of the cell coordinates means every triangle turns the same
        // way in cell space.
        EXPECT_LT(cross, 0) << t;
    }
}

TEST_F(HoopGrid, MoreVerticesThanSixteenBitIndicesReachAreRefused)
{
    CFFTWater water(GetRenderDevice(), 64);
    LogCapture log;
    EXPECT_EQ(water.InitHoopGrid({200}, false), -1);
    // One ring of 200 needs 402 x 402 = 161604 vertices, more than 16-bit indices can address.
    EXPECT_TRUE(log.Contains("ERROR: Water ring grid of 161604 vertices refused: 16-bit indices reach 65536\n"));
    EXPECT_FALSE(water.GetVertexBuffer());
    EXPECT_FALSE(water.GetIndexBuffer());
    EXPECT_TRUE(water.GetVertices().empty());
    // Drawing and updating such a surface does nothing, and builds no grid.
    water.Update();
    water.Render();
    // The missing log line shows that neither call rebuilt the grid after the refusal.
    EXPECT_FALSE(log.Contains("GridHoopThicks not init"));
}

TEST_F(HoopGrid, OneRingsQuadsOnTheirOwn)
{
    for (bool bHalf : {false, true})
    {
        SCOPED_TRACE(bHalf);
        CFFTWater water(GetRenderDevice(), 64);
        ASSERT_EQ(water.InitHoopGrid({3}, bHalf), 0);
        // A single ring has no seam: its quads are the whole grid, again.
        const std::vector<unsigned> grid = water.GetIndices();
        // The arguments are the ring's thickness, its inner extent in cells and the cell step;
        // with inner 0 and step 1 the ring is the whole grid.
        water.AddRingQuads(3, 0, 1);
        const std::vector<unsigned>& indices = water.GetIndices();
        ASSERT_EQ(indices.size(), 2 * grid.size());
        EXPECT_TRUE(std::equal(grid.begin(), grid.end(), indices.begin() + grid.size()));
        // A ring wider than the grid asks for cells without vertices.
        EXPECT_THROW(water.AddRingQuads(5, 0, 1), CFFTWater::CGridCorrespond::ErrorNoNumByCoord);
    }

    // The coarse ring of a two-ring grid: cells of 2 between the inner
    // ring's extent (36 cells) and 16 of its own cells out.
    CFFTWater water(GetRenderDevice(), 64);
    ASSERT_EQ(water.InitHoopGrid({16, 16}, false), 0);
    const size_t before = water.GetIndices().size();
    water.AddRingQuads(16, 36 / 2, 2);
    const std::vector<unsigned>& indices = water.GetIndices();
    // 4 bands: 2 of 50 x 16 quads and 2 of 16 x 18, two triangles each.
    ASSERT_EQ(indices.size() - before, (2u * 50 * 16 + 2u * 16 * 18) * 6);
    for (size_t i = before; i < indices.size(); ++i)
    {
        const std::pair<int, int>& cell = water.GetCells().GetCoord(static_cast<int>(indices[i]));
        EXPECT_TRUE(std::max(std::abs(cell.first), std::abs(cell.second)) >= 18) << i;
        // Coarse cells lie on even coordinates at a Chebyshev distance of at least 18 from the
        // origin.
        EXPECT_EQ(cell.first % 2, 0) << i;
    }
}
