// The water's own grid when it has no mesh: concentric square rings, each
// with cells twice the size of the ring inside, joined by seams of
// triangles from the fine ring's edge to the coarse ring's.
#include "Ocean/FFTWater.h"

#include "Platform/LogFile.h"

namespace
{
// Cell size of ring i, in units: 1, 2, 4 and 8 for rings 0 to 3.
int RingStep(size_t ring)
{
    return 1 << ring;
}
}

// Returns 0 on success. It returns -1 when the grid has more vertices than 16-bit indices reach,
// or when a seam names a missing vertex; in both cases no index buffer exists and Render draws
// nothing. The vertex map must be complete before triangles are built, since each corner is looked
// up in it.
int CFFTWater::InitHoopGrid(std::vector<int> thicks, bool bHalf)
{
    m_bHalfGrid = bHalf;
    m_bGridReady = true;
    m_HoopThicks = std::move(thicks);
    NormalizeHoopThicks();

    ForgetLayout();
    m_FVF = kRingGridFVF;
    m_pVertexBuffer.reset();
    m_pIndexBuffer.reset();
    m_Indices.clear();
    m_NumIndices = 0;
    BuildRingVertices();
    m_NumVertices = static_cast<unsigned>(m_Cells.GetCount());
    LogPrintf(&g_MainLog, "m_NumVertices = %i \n", m_NumVertices);
    if (m_NumVertices > kMaxVertices)
    {
        LogPrintf(&g_MainLog, "ERROR: Water ring grid of %u vertices refused: 16-bit indices reach %u\n", m_NumVertices,
                  kMaxVertices);
        m_Cells.Clear();
        m_Vertices.clear();
        m_NumVertices = 0;
        return -1;
    }

    m_Vertices.assign(m_NumVertices, WaterVertex{});
    ComputeTexCoords();
    CreateVertexBuffer();
    try
    {
        BuildRingTriangles();
    }
    catch (const CGridCorrespond::Error&)
    {
        LogPrintf(&g_MainLog, "ERROR: Water ring grid seam misses a vertex: not drawn\n");
        m_Indices.clear();
        return -1;
    }
    CreateIndexBuffer();
    return 0;
}

// Thicknesses end at the first one not above zero: {4, 0, 3} becomes {4}, and an empty list
// becomes {1}.
void CFFTWater::NormalizeHoopThicks()
{
    for (size_t i = 0; i < m_HoopThicks.size(); ++i)
    {
        if (m_HoopThicks[i] <= 0)
        {
            m_HoopThicks.resize(i);
            break;
        }
    }
    if (m_HoopThicks.empty())
        m_HoopThicks.push_back(1);

    // A coarse ring's inner edge must fall on its own cells, which holds when
    // the extent within it is a multiple of four of its cells.
    if (m_HoopThicks.size() < 2)
        return;
    // acc is the width covered so far, in units. With {4, 3}, ring 0 gives 10 units, and 10 % 4 is
    // 2, so it grows to 5 and acc becomes 12. Ring 1 gives 12 + 16 = 28 units, which is 14 cells,
    // so it grows to 4 and acc becomes 32.
    int acc = 0;
    for (size_t i = 0; i < m_HoopThicks.size(); ++i)
    {
        const float s = static_cast<float>(RingStep(i));
        const int t = static_cast<int>((2 * m_HoopThicks[i] + 2) * s + acc);
        if ((t / static_cast<int>(s)) % 4 != 0)
            ++m_HoopThicks[i];
        acc = static_cast<int>((2 * m_HoopThicks[i] + 2) * s + acc);
    }
}

// inner is the full width inside the ring, in units, passed on in the ring's own cells. Each ring
// adds its thickness on both sides plus one step of seam: with {5, 4}, ring 1 starts at width 12,
// which is 6 of its 2-unit cells.
void CFFTWater::BuildRingVertices()
{
    m_Cells.Clear();
    int inner = 0;
    for (size_t i = 0; i < m_HoopThicks.size(); ++i)
    {
        const int s = RingStep(i);
        AddRing(m_HoopThicks[i], inner / s, s);
        inner += 2 * (m_HoopThicks[i] + 1) * s;
    }
}

// hs is the inner half-width and outer the outer one, both in units: thick 4, inner 6 and step 2
// give hs 6 and outer 14.
void CFFTWater::AddRing(int thick, int inner, int step)
{
    const int hs = inner / 2 * step;
    const int outer = (inner / 2 + thick) * step;
    const struct
    {
        int x0, x1, y0, y1;
    } bands[] = {
        {-outer, outer, -outer, -hs}, // bottom
        {-outer, outer, hs, outer},   // top
        {-outer, -hs, -hs, hs},       // left
        {hs, outer, -hs, hs},         // right
    };
    // Band borders are visited twice; the map keeps the later vertex and
    // the earlier one stays unused in the list.
    for (const auto& band : bands)
        for (int x = band.x0; x <= band.x1; x += step)
            for (int y = band.y0; y <= band.y1; y += step)
                if (!m_bHalfGrid || y <= 0)
                    m_Cells.Add(x, y);
}

// Must repeat BuildRingVertices' arithmetic exactly, or corners miss the map. q = inner / s - 2 is
// the finished ring's outer width in its own cells: width 12 at step 1 gives q 10, so the seam
// joins that ring's edge at 5 to the next ring's edge at 6.
void CFFTWater::BuildRingTriangles()
{
    m_Indices.clear();
    int inner = 0;
    for (size_t i = 0; i < m_HoopThicks.size(); ++i)
    {
        const int s = RingStep(i);
        AddRingQuads(m_HoopThicks[i], inner / s, s);
        inner += 2 * (m_HoopThicks[i] + 1) * s;
        if (i + 1 < m_HoopThicks.size())
        {
            if (m_bHalfGrid)
                StitchHalfRings(inner / s - 2, s);
            else
                StitchRings(inner / s - 2, s);
        }
    }
}

// The half grid drops the top band and stops the sides at y = 0.
void CFFTWater::AddRingQuads(int thick, int inner, int step)
{
    const int hs = inner / 2 * step;
    const int outer = (inner / 2 + thick) * step;
    AddQuads(step, -outer, -outer, outer, -hs);
    if (!m_bHalfGrid)
        AddQuads(step, -outer, hs, outer, outer);
    const int y1 = m_bHalfGrid ? 0 : hs;
    AddQuads(step, -outer, -hs, -hs, y1);
    AddQuads(step, hs, -hs, outer, y1);
}

// A missing corner throws after the earlier corners are already pushed; InitHoopGrid clears
// m_Indices when that happens.
void CFFTWater::AddTriangle(int x0, int y0, int x1, int y1, int x2, int y2)
{
    m_Indices.push_back(m_Cells.GetNum(x0, y0));
    m_Indices.push_back(m_Cells.GetNum(x1, y1));
    m_Indices.push_back(m_Cells.GetNum(x2, y2));
}

// Each cell of [x0, x1) by [y0, y1) becomes two triangles, split along its diagonal from (x, y) to
// (x + step, y + step); an empty range adds none.
void CFFTWater::AddQuads(int step, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; y += step)
        for (int x = x0; x < x1; x += step)
        {
            AddTriangle(x, y, x, y + step, x + step, y + step);
            AddTriangle(x + step, y + step, x + step, y, x, y);
        }
}

// On each side, every second fine edge vertex gets a triangle to the two coarse vertices beside it
// one step out. Each remaining fine vertex gets two triangles joining its fine neighbours to the
// coarse vertex straight out. With hs 5 and s 1, fine vertex -5 meets coarse -4 and -6, both on
// the 2-unit lattice.
void CFFTWater::StitchRings(int q, int s)
{
    const int hs = q * s / 2;
    for (int x = -hs; x <= hs; x += 2 * s)
        AddTriangle(x, -hs, x + s, -hs - s, x - s, -hs - s);
    for (int x = s - hs; x < hs; x += 2 * s)
    {
        AddTriangle(x, -hs, x, -hs - s, x - s, -hs);
        AddTriangle(x, -hs, x + s, -hs, x, -hs - s);
    }
    for (int x = -hs; x <= hs; x += 2 * s)
        AddTriangle(x, hs, x - s, hs + s, x + s, hs + s);
    for (int x = s - hs; x < hs; x += 2 * s)
    {
        AddTriangle(x, hs, x - s, hs, x, hs + s);
        AddTriangle(x, hs, x, hs + s, x + s, hs);
    }
    for (int y = -hs; y <= hs; y += 2 * s)
        AddTriangle(-hs, y, -hs - s, y - s, -hs - s, y + s);
    for (int y = s - hs; y < hs; y += 2 * s)
    {
        AddTriangle(-hs, y, -hs, y - s, -hs - s, y);
        AddTriangle(-hs, y, -hs - s, y, -hs, y + s);
    }
    for (int y = -hs; y <= hs; y += 2 * s)
        AddTriangle(hs, y, hs + s, y + s, hs + s, y - s);
    for (int y = s - hs; y < hs; y += 2 * s)
    {
        AddTriangle(hs, y, hs + s, y, hs, y - s);
        AddTriangle(hs, y, hs, y + s, hs + s, y);
    }
}

// The bottom side is the same as in StitchRings. On the sides, the vertex at y = 0 gets only the
// triangle below the cut, so no corner lies above y = 0.
void CFFTWater::StitchHalfRings(int q, int s)
{
    const int hs = q * s / 2;
    for (int x = -hs; x <= hs; x += 2 * s)
        AddTriangle(x, -hs, x + s, -hs - s, x - s, -hs - s);
    for (int x = s - hs; x < hs; x += 2 * s)
    {
        AddTriangle(x, -hs, x, -hs - s, x - s, -hs);
        AddTriangle(x, -hs, x + s, -hs, x, -hs - s);
    }
    // The sides end at y = 0, where the half grid is cut.
    for (int y = -hs; y <= hs && y <= 0; y += 2 * s)
    {
        if (y < 0)
            AddTriangle(-hs, y, -hs - s, y - s, -hs - s, y + s);
        else
            AddTriangle(-hs, 0, -hs - s, -s, -hs - s, 0);
    }
    for (int y = s - hs; y < hs && y <= 0; y += 2 * s)
    {
        AddTriangle(-hs, y, -hs, y - s, -hs - s, y);
        if (y < 0)
            AddTriangle(-hs, y, -hs - s, y, -hs, y + s);
    }
    for (int y = -hs; y <= hs && y <= 0; y += 2 * s)
    {
        if (y < 0)
            AddTriangle(hs, y, hs + s, y + s, hs + s, y - s);
        else
            AddTriangle(hs, 0, hs + s, 0, hs + s, -s);
    }
    for (int y = s - hs; y < hs && y <= 0; y += 2 * s)
    {
        AddTriangle(hs, y, hs + s, y, hs, y - s);
        if (y < 0)
            AddTriangle(hs, y, hs, y + s, hs + s, y);
    }
}
