// What the water surface offers beyond drawing itself: heights, the
// spectrum file, a text dump, an arrow towards a surface out of sight,
// the triangles inside a volume and groups of objects over the water.
#include "Ocean/FFTWater.h"

#include "Ocean/FFTWaterSpectrum.h"
#include "SceneGraph/GeomObject.h"
#include "Graphics/Mesh.h"
#include "Platform/LogFile.h"
#include "Render/DXUtil.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "Text/DebugInfo.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>

namespace
{
// File name that DumpInfo appends to the log folder.
const char* const kDumpName = "FFTWater.txt";
const char* const kVisibleBufferTag = "FFTWater_custom";
const D3DXCOLOR kMarkerColour(1.0f, 0.5f, 0.5f, 0.85f);
const D3DXCOLOR kGroupColour(1.0f, 1.0f, 1.0f, 1.0f);
// Arrow size in pixels: the distance from tip to base, and half the base's width.
constexpr float kArrowDepth = 25.0f;
constexpr float kArrowHalfWidth = 12.5f;
// Circle sample spacing for DrawGroups, which gives 18 segments per circle.
constexpr float kGroupStepDegrees = 20.0f;

// Layout of a D3DFVF_XYZRHW vertex: screen pixels, depth and reciprocal w, which is given as 1.
struct TScreenPoint
{
    float x, y, z, rhw;
};
static_assert(sizeof(TScreenPoint) == 16, "XYZRHW vertices are 16 bytes");

// The six planes of a mesh's box corners, each facing into the box.
const int kClipFaces[6][3] = {{7, 6, 3}, {0, 2, 5}, {0, 7, 2}, {5, 4, 6}, {0, 5, 7}, {4, 2, 1}};
}

// The height is the spectrum point's z times m_fHeightScale, multiplied by GetStabFactor when
// attenuated; it is 0 without a spectrum.
float CFFTWater::GetHeight(int x, int y, bool bAttenuate) const
{
    if (!m_pSpectrum)
        return 0.0f;
    const float fHeight = m_pSpectrum->GetPoint(x, y).z * m_fHeightScale;
    return bAttenuate ? fHeight * GetStabFactor(x, y) : fHeight;
}

// Maps a world point to a cell as is done for mesh vertices: origin (100, 0), cell length 2 and
// point (107, 3) give cell (3, 1), which is read attenuated.
float CFFTWater::GetHeightAt(const D3DXVECTOR2& point) const
{
    return GetHeight(CellCoordinate(point.x - m_Origin.x), CellCoordinate(point.y - m_Origin.y), true);
}

// False when there is no spectrum or its save fails.
bool CFFTWater::SaveSpectrum(const std::string& fileName) const
{
    return m_pSpectrum && m_pSpectrum->SaveSpectrum(fileName);
}

// Writes the vertex buffer's positions to the log folder. Returns false when there is no folder or
// the stream fails. Without a vertex buffer, only the header and a count of 0 are written.
bool CFFTWater::DumpInfo() const
{
    const std::string folder = GetLogFolder();
    if (folder.empty())
        return false;
    std::ofstream out(folder + kDumpName);
    const uint8_t* pData = m_pVertexBuffer ? m_pVertexBuffer->GetData() : nullptr;
    const size_t count = m_pVertexBuffer ? m_pVertexBuffer->GetSize() / sizeof(WaterVertex) : 0;
    out << "FFTWater information\n";
    out << "Vertices: " << count << "\n";
    out << "Vertex size: " << sizeof(WaterVertex) << "\n";
    for (size_t i = 0; pData && i < count; ++i)
    {
        const D3DXVECTOR3& p = reinterpret_cast<const WaterVertex*>(pData)[i].Position;
        out << i << ":(" << p.x << ", " << p.y << ", " << p.z << ")\n";
    }
    return static_cast<bool>(out);
}

// Bounds all vertex positions and projects the two box corners with the device's current world,
// view and projection. It averages their screen points and clamps the result into the viewport. An
// arrow is drawn only when the clamped centre lies on an edge: in an 800-pixel viewport, corners
// at x -300 and -100 average -200, clamp to 0 and give a left arrow. Left and right are tested
// before top and bottom.
void CFFTWater::DrawOffscreenMarker()
{
    IDirect3DDevice9* pDevice = m_pDevice->GetDevice();
    const uint8_t* pData = m_pVertexBuffer ? m_pVertexBuffer->GetData() : nullptr;
    // 64 bytes a vertex for both grids: the ring grid's format declares
    // only the first 32 of them.
    const size_t stride = sizeof(WaterVertex);
    const size_t count = pData ? m_pVertexBuffer->GetSize() / stride : 0;
    if (!pDevice || count == 0)
        return;
    D3DXVECTOR3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (size_t i = 0; i < count; ++i)
    {
        const D3DXVECTOR3& p = *reinterpret_cast<const D3DXVECTOR3*>(pData + i * stride);
        D3DXVec3Minimize(&low, &low, &p);
        D3DXVec3Maximize(&high, &high, &p);
    }
    D3DXMATRIX world, view, projection;
    pDevice->GetTransform(D3DTS_WORLD, &world);
    pDevice->GetTransform(D3DTS_VIEW, &view);
    pDevice->GetTransform(D3DTS_PROJECTION, &projection);
    const D3DXMATRIX transform = world * view * projection;
    D3DXVECTOR4 a, b;
    D3DXVec3Transform(&a, &low, &transform);
    D3DXVec3Transform(&b, &high, &transform);
    D3DVIEWPORT9 viewport = {};
    pDevice->GetViewport(&viewport);
    const float w = static_cast<float>(viewport.Width), h = static_cast<float>(viewport.Height);
    // The screen x of a corner is (x / w + 1) * 0.5 * width; y is flipped because screen y grows
    // downward.
    const float cx =
        std::min(std::max(((a.x / a.w + 1.0f) * 0.5f * w + (b.x / b.w + 1.0f) * 0.5f * w) * 0.5f, 0.0f), w);
    const float cy =
        std::min(std::max(((1.0f - a.y / a.w) * 0.5f * h + (1.0f - b.y / b.w) * 0.5f * h) * 0.5f, 0.0f), h);
    if (cx <= FLT_EPSILON)
        DrawEdgeArrow(kMarkerColour, EDGE_LEFT, cx, cy);
    else if (cx >= w - FLT_EPSILON)
        DrawEdgeArrow(kMarkerColour, EDGE_RIGHT, cx, cy);
    else if (cy <= FLT_EPSILON)
        DrawEdgeArrow(kMarkerColour, EDGE_TOP, cx, cy);
    else if (cy >= h - FLT_EPSILON)
        DrawEdgeArrow(kMarkerColour, EDGE_BOTTOM, cx, cy);
}

// The tip is at (x, y), and the base lies 25 pixels towards the screen's inside and is 25 pixels
// wide. Device states are pushed before the draw and popped after it, so the caller's states come
// back. The colour and its alpha come from the texture factor, blended over the scene.
void CFFTWater::DrawEdgeArrow(const D3DXCOLOR& colour, EEdge edge, float x, float y)
{
    IDirect3DDevice9* pDevice = m_pDevice->GetDevice();
    if (!pDevice)
        return;
    // The base, 25 pixels inwards from the tip.
    const float d = kArrowDepth, half = kArrowHalfWidth;
    TScreenPoint triangle[3] = {};
    switch (edge)
    {
    case EDGE_LEFT:
        triangle[0] = {x + d, y - half, 0.0f, 1.0f};
        triangle[1] = {x + d, y + half, 0.0f, 1.0f};
        break;
    case EDGE_TOP:
        triangle[0] = {x + half, y + d, 0.0f, 1.0f};
        triangle[1] = {x - half, y + d, 0.0f, 1.0f};
        break;
    case EDGE_RIGHT:
        triangle[0] = {x - d, y - half, 0.0f, 1.0f};
        triangle[1] = {x - d, y + half, 0.0f, 1.0f};
        break;
    case EDGE_BOTTOM:
        triangle[0] = {x + half, y - d, 0.0f, 1.0f};
        triangle[1] = {x - half, y - d, 0.0f, 1.0f};
        break;
    }
    triangle[2] = {x, y, 0.0f, 1.0f};

    RenderDevice* rd = m_pDevice;
    rd->PushStates();
    rd->SetRenderState(D3DRS_TEXTUREFACTOR, DXUtil::PackColor(colour));
    rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    rd->SetRenderState(D3DRS_LIGHTING, FALSE);
    rd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    rd->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pDevice->SetFVF(D3DFVF_XYZRHW);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetPixelShader(nullptr);
    pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(TScreenPoint));
    rd->PopStates();
}

// Vertex position transformed by m_World, which the constructor sets to identity; the index must
// be below the vertex count.
D3DXVECTOR3 CFFTWater::WorldVertex(unsigned index) const
{
    D3DXVECTOR3 world;
    D3DXVec3TransformCoord(&world, &GetVertices()[index].Position, &m_World);
    return world;
}

// Rebuilds from nothing on each call: a volume without a mesh or without eight box corners leaves
// no buffer and a count of 0. A triangle is kept only if all three corners lie inside all six
// planes, and a buffer is made only when at least one triangle is kept.
void CFFTWater::BuildVisibleIndices(const GeomObject& volume)
{
    m_pVisibleIndexBuffer.reset();
    m_NumVisibleIndices = 0;
    m_ClipPlanes.clear();
    const Mesh* pMesh = volume.GetMeshCount() > 0 ? volume.GetMesh(0) : nullptr;
    if (!pMesh || pMesh->GetBoxCorners().size() < 8)
        return;
    D3DXVECTOR3 corners[8];
    for (int i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&corners[i], &pMesh->GetBoxCorners()[i], &volume.GetWorldMatrix());
    for (const int* face : kClipFaces)
    {
        D3DXPLANE plane;
        D3DXPlaneFromPoints(&plane, &corners[face[0]], &corners[face[1]], &corners[face[2]]);
        m_ClipPlanes.push_back(plane);
    }

    std::vector<WORD> kept;
    for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
    {
        if (IsInsideClipPlanes(WorldVertex(m_Indices[t])) && IsInsideClipPlanes(WorldVertex(m_Indices[t + 1])) &&
            IsInsideClipPlanes(WorldVertex(m_Indices[t + 2])))
            kept.insert(kept.end(), {WORD(m_Indices[t]), WORD(m_Indices[t + 1]), WORD(m_Indices[t + 2])});
    }
    if (kept.empty())
        return;
    m_pVisibleIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        static_cast<UINT>(kept.size() * sizeof(WORD)), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
        kVisibleBufferTag);
    std::copy(kept.begin(), kept.end(), static_cast<WORD*>(m_pVisibleIndexBuffer->Lock()));
    m_NumVisibleIndices = static_cast<int>(kept.size());
}

// A point on a plane counts as inside; with no planes, every point is inside.
bool CFFTWater::IsInsideClipPlanes(const D3DXVECTOR3& point) const
{
    return std::all_of(m_ClipPlanes.begin(), m_ClipPlanes.end(),
                       [&](const D3DXPLANE& plane) { return PlaneDotCoord(plane, point) >= 0.0f; });
}

// Negative groups and null objects are ignored. The list grows to fit, with empty groups in
// between, and the group is marked so its triangles are collected again.
void CFFTWater::AddGroupObject(int group, const Object* pObject)
{
    if (group < 0 || !pObject)
        return;
    if (static_cast<size_t>(group) >= m_Groups.size())
        m_Groups.resize(group + 1);
    m_Groups[group].Objects.push_back(pObject);
    m_Groups[group].bValid = false;
}

// Mean of the objects' world positions; both callers skip empty groups first.
D3DXVECTOR3 CFFTWater::GroupCentre(const TObjectGroup& group) const
{
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    for (const Object* pObject : group.Objects)
        sum += pObject->GetWorldPosition();
    return sum / static_cast<float>(group.Objects.size());
}

// A triangle is collected when any corner lies within fRadius of the centre in x and y, ignoring
// z; bValid is true only if at least one was collected.
void CFFTWater::CollectGroupTriangles(int group, float fRadius)
{
    if (group < 0 || static_cast<size_t>(group) >= m_Groups.size())
        return;
    TObjectGroup& entry = m_Groups[group];
    entry.Triangles.clear();
    entry.bValid = false;
    if (m_Indices.empty() || entry.Objects.empty())
        return;
    const D3DXVECTOR3 centre = GroupCentre(entry);
    auto inRadius = [&](unsigned index) {
        const D3DXVECTOR3 p = WorldVertex(index);
        return std::sqrt((p.x - centre.x) * (p.x - centre.x) + (p.y - centre.y) * (p.y - centre.y)) <= fRadius;
    };
    for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
    {
        if (inRadius(m_Indices[t]) || inRadius(m_Indices[t + 1]) || inRadius(m_Indices[t + 2]))
            entry.Triangles.insert(entry.Triangles.end(),
                                   {WORD(m_Indices[t]), WORD(m_Indices[t + 1]), WORD(m_Indices[t + 2])});
    }
    entry.bValid = !entry.Triangles.empty();
}

void CFFTWater::GetGroupCrossing(D3DXVECTOR3* pOut, int group, float fRadius)
{
    *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    if (group < 0 || static_cast<size_t>(group) >= m_Groups.size())
        return;
    // One radius is remembered for all groups: a valid group is collected again only when asked
    // for with a different radius.
    if (m_Groups[group].bValid && fRadius == m_fGroupRadius)
        return;
    CollectGroupTriangles(group, fRadius);
    // The radius is kept only when triangles were found.
    if (m_Groups[group].bValid)
        m_fGroupRadius = fRadius;
}

// For each group with objects, draws a fence of radius m_fGroupRadius around its centre: 18 posts
// of height r, joined at bottom and top. Angles run from 20 to 360 degrees, so the last point
// meets the first at 0 degrees.
void CFFTWater::DrawGroups(bool bEnabled)
{
    if (!bEnabled)
        return;
    CDebugInfo* pDebug = GetDebugInfo();
    const float r = m_fGroupRadius;
    const D3DXVECTOR3 up(0.0f, 0.0f, r);
    for (const TObjectGroup& group : m_Groups)
    {
        if (group.Objects.empty())
            continue;
        const D3DXVECTOR3 centre = GroupCentre(group);
        D3DXVECTOR3 previous = centre + D3DXVECTOR3(r, 0.0f, 0.0f);
        for (float degrees = kGroupStepDegrees; degrees <= 360.0f; degrees += kGroupStepDegrees)
        {
            const float a = D3DXToRadian(degrees);
            const D3DXVECTOR3 point = centre + D3DXVECTOR3(r * std::cos(a), r * std::sin(a), 0.0f);
            pDebug->AddLine(point, point + up, kGroupColour);
            pDebug->AddLine(previous, point, kGroupColour);
            pDebug->AddLine(previous + up, point + up, kGroupColour);
            previous = point;
        }
    }
}
