// The overlay's geometry: lines, triangles and the wire shapes made of them.
#include "Text/DebugInfo.h"

#include "Render/DXUtil.h"
#include "Text/SimpleMesh.h"

#include <cmath>

namespace
{
const float kPi = 3.14159265358979f;

// The twelve edges of a box whose corners 0..3 and 4..7 are its two faces.
const int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};

// Value-returning wrappers around the D3DX out-parameter functions, so results can be used inside
// expressions.
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 c;
    D3DXVec3Cross(&c, &a, &b);
    return c;
}

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &v);
    return n;
}
} // namespace

void CDebugInfo::AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour)
{
    // Each line gets two new vertices and one index per vertex, so no vertex is shared and each
    // pair of indices in m_pLines is one segment.
    const D3DCOLOR packed = DXUtil::PackColor(colour);
    m_pLines->AddIndex(m_pLines->AddVertex({from.x, from.y, from.z, packed}));
    m_pLines->AddIndex(m_pLines->AddVertex({to.x, to.y, to.z, packed}));
}

void CDebugInfo::AddScreenLine(const D3DXVECTOR2& from, const D3DXVECTOR2& to, const D3DXCOLOR& colour)
{
    const D3DCOLOR packed = DXUtil::PackColor(colour);
    // Screen lines take pixel coordinates with z = 0 and rhw = 1.
    m_pScreenLines->AddIndex(m_pScreenLines->AddVertex({from.x, from.y, 0.0f, 1.0f, packed}));
    m_pScreenLines->AddIndex(m_pScreenLines->AddVertex({to.x, to.y, 0.0f, 1.0f, packed}));
}

void CDebugInfo::AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXCOLOR& colour)
{
    const D3DCOLOR packed = DXUtil::PackColor(colour);
    // Vertices keep the caller's order; Render turns culling off before drawing triangles, so
    // either winding is visible.
    for (const D3DXVECTOR3* p : {&a, &b, &c})
        m_pTriangles->AddIndex(m_pTriangles->AddVertex({p->x, p->y, p->z, packed}));
}

void CDebugInfo::AddEdges(const D3DXVECTOR3 corners[8], const int (*edges)[2], int count, const D3DXCOLOR& colour)
{
    // edges holds count pairs of indices into corners, and each index must lie in 0..7.
    for (int i = 0; i < count; ++i)
        AddLine(corners[edges[i][0]], corners[edges[i][1]], colour);
}

void CDebugInfo::AddBox(const D3DXVECTOR3& centre, float sizeX, float sizeY, float sizeZ, const D3DXCOLOR& colour)
{
    // h holds the half sizes: sizes 2, 4 and 6 at the origin give h = (1, 2, 3) and corner 0 =
    // (-1, -2, 3). Corners 0..3 are the +z face and 4..7 the -z face, in the order kBoxEdges
    // expects.
    const D3DXVECTOR3 h(sizeX / 2, sizeY / 2, sizeZ / 2);
    const D3DXVECTOR3 corners[8] = {
        centre + D3DXVECTOR3(-h.x, -h.y, h.z),  centre + D3DXVECTOR3(-h.x, h.y, h.z),
        centre + D3DXVECTOR3(h.x, h.y, h.z),    centre + D3DXVECTOR3(h.x, -h.y, h.z),
        centre + D3DXVECTOR3(-h.x, -h.y, -h.z), centre + D3DXVECTOR3(-h.x, h.y, -h.z),
        centre + D3DXVECTOR3(h.x, h.y, -h.z),   centre + D3DXVECTOR3(h.x, -h.y, -h.z),
    };
    AddEdges(corners, kBoxEdges, 12, colour);
}

void CDebugInfo::AddOrientedBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size, const D3DXMATRIX& rotation,
                                const D3DXCOLOR& colour)
{
    const D3DXVECTOR3 h = size / 2;
    D3DXVECTOR3 corners[8] = {
        {-h.x, -h.y, h.z},  {-h.x, h.y, h.z},  {h.x, h.y, h.z},  {h.x, -h.y, h.z},
        {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, -h.y, -h.z},
    };
    for (D3DXVECTOR3& corner : corners)
    {
        D3DXVECTOR3 turned;
        // TransformNormal applies only the 3x3 part of rotation, so any translation in the matrix
        // is ignored; the centre is added after turning.
        D3DXVec3TransformNormal(&turned, &corner, &rotation);
        corner = turned + centre;
    }
    AddEdges(corners, kBoxEdges, 12, colour);
}

void CDebugInfo::AddBoxCorners(const D3DXVECTOR3 corners[8], const D3DXCOLOR& colour)
{
    // The caller's corners must follow AddBox's order, +z face then -z face, for the edges to join
    // the right corners.
    AddEdges(corners, kBoxEdges, 12, colour);
}

void CDebugInfo::AddGrid(const D3DXVECTOR3& centre, float width, float height, int columns, int rows,
                         const D3DXCOLOR& colour)
{
    // The guard keeps columns and rows from being zero divisors below.
    if (columns < 1 || rows < 1)
        return;
    // Draws columns + 1 vertical and rows + 1 horizontal lines in the plane z = centre.z. Width 10
    // with 2 columns puts lines at x offsets -5, 0 and 5.
    for (int i = 0; i <= columns; ++i)
    {
        const float x = centre.x + i * width / columns - width / 2;
        AddLine(D3DXVECTOR3(x, centre.y + height / 2, centre.z), D3DXVECTOR3(x, centre.y - height / 2, centre.z),
                colour);
    }
    for (int j = 0; j <= rows; ++j)
    {
        const float y = centre.y + j * height / rows - height / 2;
        AddLine(D3DXVECTOR3(centre.x + width / 2, y, centre.z), D3DXVECTOR3(centre.x - width / 2, y, centre.z), colour);
    }
}

void CDebugInfo::AddCircle(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float radius, const D3DXCOLOR& colour,
                           float)
{
    // The reference switches when axis is close to +z, so the cross product stays away from zero.
    // u and v span the circle's plane, and the circle has the given radius when axis is a unit
    // vector at right angles to the reference, as each axis AddSphere passes is.
    const D3DXVECTOR3 reference = axis.z > 0.9f ? D3DXVECTOR3(0, 1, 0) : D3DXVECTOR3(0, 0, 1);
    const D3DXVECTOR3 u = Cross(axis, reference);
    const D3DXVECTOR3 v = Cross(axis, u);
    D3DXVECTOR3 previous = centre + radius * u;
    // 40 segments of pi/20, 9 degrees each; k = 40 reaches 2 pi and closes the circle at the start
    // point.
    for (int k = 1; k <= 40; ++k)
    {
        const float a = k * kPi / 20;
        const D3DXVECTOR3 point = centre + radius * (u * cosf(a) + v * sinf(a));
        AddLine(previous, point, colour);
        previous = point;
    }
}

void CDebugInfo::AddSphere(const D3DXVECTOR3& centre, float radius, const D3DXCOLOR& colour)
{
    // Three circles around the x, y and z axes make a wire sphere.
    AddCircle(centre, D3DXVECTOR3(1, 0, 0), radius, colour);
    AddCircle(centre, D3DXVECTOR3(0, 1, 0), radius, colour);
    AddCircle(centre, D3DXVECTOR3(0, 0, 1), radius, colour);
}

void CDebugInfo::AddDiamond(const D3DXVECTOR3& centre, float size, const D3DXCOLOR& colour)
{
    // A square of side size lies in the plane z = centre.z, with apexes 1.5 h above and below;
    // size 2 puts them at z offsets 1.5 and -1.5. Each corner gets one square edge and two apex
    // lines, 12 lines in all.
    const float h = size / 2;
    const D3DXVECTOR3 square[4] = {centre + D3DXVECTOR3(-h, -h, 0), centre + D3DXVECTOR3(-h, h, 0),
                                   centre + D3DXVECTOR3(h, h, 0), centre + D3DXVECTOR3(h, -h, 0)};
    const D3DXVECTOR3 apexes[2] = {centre + D3DXVECTOR3(0, 0, 1.5f * h), centre + D3DXVECTOR3(0, 0, -1.5f * h)};
    for (int i = 0; i < 4; ++i)
    {
        AddLine(square[i], square[(i + 1) % 4], colour);
        for (const D3DXVECTOR3& apex : apexes)
            AddLine(apex, square[i], colour);
    }
}

void CDebugInfo::AddCone(const D3DXVECTOR3& base, float, float, const D3DXCOLOR& colour)
{
    // The cone always points along +z: its tip is base + (0, 0, 1) and its ring has radius 0.1
    // around base.
    const D3DXVECTOR3 d(0, 0, 1);
    const D3DXVECTOR3 u = Normalised(Cross(d, D3DXVECTOR3(0, 1, 0)));
    const D3DXVECTOR3 v = Normalised(Cross(d, u));
    D3DXVECTOR3 previous;
    // 21 points at steps of pi/10 make the ring. Point 20 coincides with point 0, so the ring
    // closes after 20 segments, and each point also gets a line to the tip.
    for (int i = 0; i <= 20; ++i)
    {
        const float a = i * kPi / 10;
        const D3DXVECTOR3 point = base + 0.1f * (u * cosf(a) + v * sinf(a));
        if (i >= 1)
            AddLine(previous, point, colour);
        AddLine(base + d, point, colour);
        previous = point;
    }
}

void CDebugInfo::AddCylinder(const D3DXVECTOR3& base, const D3DXVECTOR3& axis, float radius, float length,
                             bool spokesToTop, bool spokesToBase, const D3DXCOLOR& colour, float startAngle)
{
    const D3DXVECTOR3 reference = axis.z > 0.9f ? D3DXVECTOR3(0, 1, 0) : D3DXVECTOR3(0, 0, 1);
    const D3DXVECTOR3 u = Cross(axis, reference);
    const D3DXVECTOR3 v = Cross(axis, u);
    auto ring = [&](int step) {
        // 80 steps of pi/40, 4.5 degrees each, make one full turn starting at startAngle.
        const float a = startAngle + step * kPi / 40;
        return base + radius * (u * cosf(a) + v * sinf(a));
    };
    for (int step = 0; step < 80; ++step)
    {
        const D3DXVECTOR3 p = ring(step), next = ring(step + 1);
        const D3DXVECTOR3 t = p + length * axis, nextTop = next + length * axis;
        // Per step: one base ring segment, one top ring segment and one side line along axis.
        AddLine(p, next, colour);
        AddLine(t, nextTop, colour);
        AddLine(p, t, colour);
        // Both spoke options start at the base centre: spokesToBase ends at the base ring point
        // and spokesToTop at the matching top point.
        if (spokesToBase)
            AddLine(base, p, colour);
        if (spokesToTop)
            AddLine(base, t, colour);
    }
}

void CDebugInfo::AddArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float, const D3DXCOLOR& colour)
{
    const D3DXVECTOR3 d = Normalised(to - from);
    // The reference axis switches when d is near +z so the cross product stays clear of zero; s
    // and t are then unit vectors at right angles to d and to each other.
    const D3DXVECTOR3 s = Normalised(Cross(d, d.z < 0.99f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0)));
    const D3DXVECTOR3 t = Normalised(Cross(d, s));
    // One step below the single-precision 0.1.
    const float w = 0.099999994f;
    // The shaft is two crossed flat strips, each made of two triangles and 2w wide, one along s
    // and one along t.
    for (const D3DXVECTOR3& side : {s, t})
    {
        AddTriangle(from - side * w, from + side * w, to + side * w, colour);
        AddTriangle(from - side * w, to + side * w, to - side * w, colour);
    }
    // The head is two crossed triangles one unit wide, with the tip one unit beyond to along d.
    for (const D3DXVECTOR3& side : {s, t})
        AddTriangle(to - 0.5f * side, to + 0.5f * side, to + d, colour);
}
