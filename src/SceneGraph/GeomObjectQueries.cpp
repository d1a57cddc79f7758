/*
 * Spatial queries and debug drawing for GeomObject. Bounding boxes are built from the meshes,
 * either in world space, optionally including geometry children, or in local space. Boxes are
 * seeded inverted with plus or minus the largest float, so an object without meshes returns an
 * inverted box. Picking casts a ray through a screen pixel, and GetScreenRect finds the pixel
 * rectangle of the world box as clipped to the view. Debug names, axes, normals and local boxes
 * are drawn through the debug info overlay.
 */
#include "SceneGraph/GeomObject.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeometricTests.h"
#include "Graphics/Mesh.h"
#include "Render/DXUtil.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "Text/DebugInfo.h"

#include <algorithm>

namespace
{
constexpr float kFloatMax = 3.4028235e38f;
// Shared by every object and changed through SetDebugAxisLength.
float g_fDebugAxisLength = 30.0f;

const D3DXCOLOR kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const D3DXCOLOR kOffscreenName(1.0f, 0.7f, 0.7f, 1.0f);

// Corner i of a box: bit 0 picks x, bit 1 y, bit 2 z from the maximum.
D3DXVECTOR3 BoxCorner(const D3DXVECTOR3& min, const D3DXVECTOR3& max, int i)
{
    // For example, i = 5 sets bits 0 and 2 and gives (max.x, min.y, max.z).
    return D3DXVECTOR3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
}

// The 12 edges of a box as pairs of BoxCorner indices.
const int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

D3DXVECTOR3 Minimum(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVECTOR3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

D3DXVECTOR3 Maximum(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVECTOR3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

D3DVIEWPORT9 CurrentViewport()
{
    // Without a device the viewport stays zeroed, so picking sees a width of 0 and returns false.
    D3DVIEWPORT9 viewport = {};
    if (IDirect3DDevice9* pDevice = GetRenderDevice()->GetDevice())
        pDevice->GetViewport(&viewport);
    return viewport;
}
}

void GeomObject::SetDebugAxisLength(float fLength)
{
    g_fDebugAxisLength = fLength;
}

// Each mesh reports its minimum under the world matrix, and geometry children are folded in when
// recursive.
D3DXVECTOR3 GeomObject::GetBoundingBoxMin(bool bRecursive) const
{
    D3DXVECTOR3 result(kFloatMax, kFloatMax, kFloatMax);
    for (Mesh* pMesh : m_Meshes)
    {
        D3DXVECTOR3 point(kFloatMax, kFloatMax, kFloatMax);
        pMesh->ComputeMinPoint(&point, m_WorldMatrix);
        result = Minimum(result, point);
    }
    if (bRecursive)
    {
        for (Object* pChild : m_Children)
        {
            if (pChild->GetObjectType() == OBJECT_GEOMETRY)
                result = Minimum(result, static_cast<GeomObject*>(pChild)->GetBoundingBoxMin(true));
        }
    }
    return result;
}

D3DXVECTOR3 GeomObject::GetBoundingBoxMax(bool bRecursive) const
{
    D3DXVECTOR3 result(-kFloatMax, -kFloatMax, -kFloatMax);
    for (Mesh* pMesh : m_Meshes)
    {
        D3DXVECTOR3 point(-kFloatMax, -kFloatMax, -kFloatMax);
        pMesh->ComputeMaxPoint(&point, m_WorldMatrix);
        result = Maximum(result, point);
    }
    if (bRecursive)
    {
        for (Object* pChild : m_Children)
        {
            if (pChild->GetObjectType() == OBJECT_GEOMETRY)
                result = Maximum(result, static_cast<GeomObject*>(pChild)->GetBoundingBoxMax(true));
        }
    }
    return result;
}

D3DXVECTOR3 GeomObject::GetLocalBoundingBoxMin() const
{
    // The identity matrix keeps mesh points in the object's own space; children are not included.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 result(kFloatMax, kFloatMax, kFloatMax);
    for (Mesh* pMesh : m_Meshes)
    {
        D3DXVECTOR3 point(kFloatMax, kFloatMax, kFloatMax);
        pMesh->ComputeMinPoint(&point, identity);
        result = Minimum(result, point);
    }
    return result;
}

D3DXVECTOR3 GeomObject::GetLocalBoundingBoxMax() const
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 result(-kFloatMax, -kFloatMax, -kFloatMax);
    for (Mesh* pMesh : m_Meshes)
    {
        D3DXVECTOR3 point(-kFloatMax, -kFloatMax, -kFloatMax);
        pMesh->ComputeMaxPoint(&point, identity);
        result = Maximum(result, point);
    }
    return result;
}

D3DXVECTOR3 GeomObject::GetLocalSize() const
{
    return GetLocalBoundingBoxMax() - GetLocalBoundingBoxMin();
}

// Keeps the hit nearest to the origin among all meshes; pHit is written only on a hit.
bool GeomObject::IntersectRay(D3DXVECTOR3* pHit, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction) const
{
    bool bHit = false;
    float nearest = 0.0f;
    for (Mesh* pMesh : m_Meshes)
    {
        D3DXVECTOR3 hit;
        if (!pMesh->IntersectRay(&hit, nullptr, origin, direction, m_WorldMatrix))
            continue;
        const D3DXVECTOR3 offset = hit - origin;
        const float distance = D3DXVec3Length(&offset);
        if (!bHit || distance < nearest)
        {
            nearest = distance;
            *pHit = hit;
            bHit = true;
        }
    }
    return bHit;
}

bool GeomObject::IsInFrustum()
{
    // Every mesh is tested against the device's current transforms after the world transform is
    // set here.
    GetRenderDevice()->SetTransform(D3DTS_WORLD, &m_WorldMatrix);
    bool bInside = false;
    for (Mesh* pMesh : m_Meshes)
        bInside = pMesh->IsInFrustum(false) || bInside;
    return bInside;
}

// Pixel to normalised coordinates: on an 800-pixel-wide view x = 0 maps to -1 and x = 800 to 1,
// and y is flipped. The result is the first mesh in list order that the ray hits, not the nearest
// one.
bool GeomObject::PickAtScreenPoint(int x, int y, float* pDistance)
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    const D3DXMATRIX view(*pRenderDevice->GetTransformSlot(D3DTS_VIEW));
    const D3DXMATRIX projection(*pRenderDevice->GetTransformSlot(D3DTS_PROJECTION));
    const D3DVIEWPORT9 viewport = CurrentViewport();
    if (viewport.Width == 0 || viewport.Height == 0)
        return false;
    D3DXMATRIX viewProjection = view * projection, inverseViewProjection, inverseView;
    if (!D3DXMatrixInverse(&inverseViewProjection, nullptr, &viewProjection) ||
        !D3DXMatrixInverse(&inverseView, nullptr, &view))
        return false;
    // A point at normalised depth 2 lies behind the eye of a perspective
    // view, so the eye minus it points into the view through the pixel.
    const D3DXVECTOR3 screen(x / static_cast<float>(viewport.Width) * 2.0f - 1.0f,
                             1.0f - y / static_cast<float>(viewport.Height) * 2.0f, 2.0f);
    const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 point, eye;
    D3DXVec3TransformCoord(&point, &screen, &inverseViewProjection);
    D3DXVec3TransformCoord(&eye, &zero, &inverseView);
    const D3DXVECTOR3 direction = eye - point;

    for (Mesh* pMesh : m_Meshes)
    {
        // A mesh with culling enabled that lies outside the frustum is skipped.
        if (pMesh->IsCullingEnabled() && !pMesh->IsInFrustum(false))
            continue;
        D3DXVECTOR3 hit;
        if (!pMesh->IntersectRay(&hit, nullptr, eye, direction, m_WorldMatrix))
            continue;
        if (pDistance)
        {
            const D3DXVECTOR3 toHit = hit - eye;
            const D3DXVECTOR3 toPoint = point - eye;
            const float distance = D3DXVec3Length(&toHit);
            *pDistance = D3DXVec3Dot(&toHit, &toPoint) >= 0.0f ? -distance : distance;
        }
        return true;
    }
    return false;
}

// The box is already in world space, so only view * projection is used. Box corners inside the
// frustum are projected. When some corner is outside, each edge with an outside end adds its
// crossings with the side planes, clamped to the viewport. With nothing visible the rectangle
// stays inverted.
void GeomObject::GetScreenRect(Camera* pCamera, float* pLeft, float* pTop, float* pRight, float* pBottom) const
{
    *pLeft = *pTop = kFloatMax;
    *pRight = *pBottom = -kFloatMax;
    const D3DVIEWPORT9 viewport = CurrentViewport();
    const float width = static_cast<float>(viewport.Width);
    const float height = static_cast<float>(viewport.Height);
    const D3DXMATRIX m = pCamera->GetViewMatrix() * pCamera->GetProjectionMatrix();
    D3DXPLANE planes[FRUSTUM_PLANES];
    ExtractFrustumPlanes(planes, m);
    const D3DXVECTOR3 boxMin = GetBoundingBoxMin(false);
    const D3DXVECTOR3 boxMax = GetBoundingBoxMax(false);

    auto widen = [&](const D3DXVECTOR3& point, bool bClamp) {
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &point, &m);
        // Clip to pixels: x / w = -1 maps to 0 and +1 to the width, while y / w = +1 maps to 0,
        // the top row.
        float sx = (clip.x / clip.w * 0.5f + 0.5f) * width;
        float sy = (0.5f - clip.y / clip.w * 0.5f) * height;
        if (bClamp)
        {
            sx = std::min(std::max(sx, static_cast<float>(viewport.X)), static_cast<float>(viewport.X) + width);
            sy = std::min(std::max(sy, static_cast<float>(viewport.Y)), static_cast<float>(viewport.Y) + height);
        }
        *pLeft = std::min(*pLeft, sx);
        *pRight = std::max(*pRight, sx);
        *pTop = std::min(*pTop, sy);
        *pBottom = std::max(*pBottom, sy);
    };

    D3DXVECTOR3 corners[8];
    bool inside[8];
    bool bAllInside = true;
    for (int i = 0; i < 8; ++i)
    {
        corners[i] = BoxCorner(boxMin, boxMax, i);
        // A corner counts as inside when no plane gives it a negative value.
        inside[i] = std::none_of(planes, planes + FRUSTUM_PLANES,
                                 [&](const D3DXPLANE& plane) { return PlaneDotCoord(plane, corners[i]) < 0.0f; });
        bAllInside = bAllInside && inside[i];
        if (inside[i])
            widen(corners[i], false);
    }
    if (bAllInside)
        return;
    // Where the box leaves the view, its edges cross the side planes.
    for (const int* edge : kBoxEdges)
    {
        if (inside[edge[0]] && inside[edge[1]])
            continue;
        // Only planes whose enum values lie from FRUSTUM_LEFT to FRUSTUM_BOTTOM are intersected;
        // crossings not in front of the near plane are skipped, since projecting them flips their
        // position.
        for (int p = FRUSTUM_LEFT; p <= FRUSTUM_BOTTOM; ++p)
        {
            D3DXVECTOR3 crossing;
            if (IntersectSegmentPlane(corners[edge[0]], corners[edge[1]], planes[p], &crossing) &&
                PlaneDotCoord(planes[FRUSTUM_NEAR], crossing) > 0.0f)
                widen(crossing, true);
        }
    }
}

void GeomObject::DrawDebugName()
{
    CDebugInfo* pDebug = GetDebugInfo();
    D3DXVECTOR3 screen;
    const D3DXVECTOR3 position = GetWorldPosition();
    DXUtil::ProjectToScreen(&screen, &position);
    // Nothing is drawn when the projected depth is not positive.
    if (screen.z <= 0.0f)
        return;
    const D3DVIEWPORT9 viewport = CurrentViewport();
    const int width = static_cast<int>(viewport.Width);
    const int height = static_cast<int>(viewport.Height);
    const int x = static_cast<int>(screen.x);
    const int y = static_cast<int>(screen.y);
    // An on-screen name needs DEBUG_NAME; an off-screen one needs DEBUG_OFFSCREEN_NAME.
    if (x >= 0 && x < width && y >= 0 && y < height)
    {
        if (m_nDebugFlags & DEBUG_NAME)
            pDebug->AddText(static_cast<unsigned>(x), static_cast<unsigned>(y), m_strName.c_str(), kWhite, 0.0f, false);
        return;
    }
    if (!(m_nDebugFlags & DEBUG_OFFSCREEN_NAME))
        return;
    // Held at the edge of the view, turned inwards near the right and bottom.
    const int clampedX = std::min(std::max(x, 0), width);
    const int clampedY = std::min(std::max(y, 0), height);
    // For example, a width of 800, x clamped to 800 and a 60-pixel-wide text give 860 > 800, so
    // alignment 1 is used; the line height decides the same way at the bottom.
    const float alignX = clampedX + pDebug->GetTextWidth(m_strName.c_str()) > width ? 1.0f : 0.0f;
    const float alignY = clampedY + pDebug->GetLineHeight() > height ? 1.0f : 0.0f;
    pDebug->AddAlignedText(static_cast<unsigned>(clampedX), static_cast<unsigned>(clampedY), alignX, alignY,
                           m_strName.c_str(), kOffscreenName, 0.0f, false);
}

// Normals are drawn for the given mesh only, and the name once per object, with mesh 0. The axes
// are rows 0 to 2 of the world matrix, normalised so scaling does not change their drawn length.
// The box is the local box carried by the world matrix, so it turns with the object.
void GeomObject::DrawDebug(unsigned meshIndex)
{
    CDebugInfo* pDebug = GetDebugInfo();
    if ((m_nDebugFlags & DEBUG_NORMALS) && meshIndex < m_Meshes.size())
        m_Meshes[meshIndex]->DrawDebugNormals(GetRenderDevice()->GetDevice(),
                                              [pDebug](const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                                                       const D3DXCOLOR& colour) { pDebug->AddLine(from, to, colour); });
    if (m_nDebugFlags & DEBUG_AXES)
    {
        const D3DXVECTOR3 position = GetWorldPosition();
        const D3DXCOLOR colours[3] = {D3DXCOLOR(1, 0, 0, 1), D3DXCOLOR(0, 1, 0, 1), D3DXCOLOR(0, 0, 1, 1)};
        for (int axis = 0; axis < 3; ++axis)
        {
            D3DXVECTOR3 direction(m_WorldMatrix(axis, 0), m_WorldMatrix(axis, 1), m_WorldMatrix(axis, 2));
            D3DXVec3Normalize(&direction, &direction);
            pDebug->AddLine(position, position + direction * g_fDebugAxisLength, colours[axis]);
        }
    }
    if ((m_nDebugFlags & (DEBUG_NAME | DEBUG_OFFSCREEN_NAME)) && meshIndex == 0)
        DrawDebugName();
    if (m_nDebugFlags & DEBUG_BOX)
    {
        D3DXVECTOR3 corners[8];
        for (int i = 0; i < 8; ++i)
        {
            const D3DXVECTOR3 local = BoxCorner(m_LocalBoxMin, m_LocalBoxMax, i);
            D3DXVec3TransformCoord(&corners[i], &local, &m_WorldMatrix);
        }
        for (const int* edge : kBoxEdges)
            pDebug->AddLine(corners[edge[0]], corners[edge[1]], kWhite);
    }
}
