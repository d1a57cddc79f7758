/*
 * Stores four corners from each registered object's box and, on each Update, places them in the
 * world, drops those wholly outside any frustum plane, and for the rest builds five planes: one
 * through the corners and one through the eye and each edge. GetActiveOccluderPlanes hands these
 * out by index. The active set is rebuilt on every Update and stays empty until the first
 * AddOccluder enables the manager.
 */
#include "SceneGraph/OccluderManager.h"

#include "SceneGraph/Object.h"
#include "Render/GeometryHelpers.h"

#include <algorithm>

namespace
{
D3DXPLANE PlaneThrough(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c)
{
    D3DXPLANE plane;
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    return plane;
}
}

void OccluderManager::AddOccluder(Object* pObject, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax)
{
    Occluder occluder = {};
    // Corners stay in object space; Update transforms a copy of them each time.
    occluder.corners[0] = D3DXVECTOR3(boxMin.x, boxMin.y, boxMin.z);
    occluder.corners[1] = D3DXVECTOR3(boxMin.x, boxMax.y, boxMax.z);
    occluder.corners[2] = D3DXVECTOR3(boxMax.x, boxMax.y, boxMax.z);
    occluder.corners[3] = D3DXVECTOR3(boxMax.x, boxMin.y, boxMax.z);
    occluder.pObject = pObject;
    m_Occluders.push_back(occluder);
    m_bEnabled = true;
}

void OccluderManager::RemoveOccluder(Object* pObject)
{
    // Both lists are filtered, so planes built in the last Update are no longer handed out for
    // this object.
    auto sameObject = [pObject](const Occluder& occluder) { return occluder.pObject == pObject; };
    m_Occluders.erase(std::remove_if(m_Occluders.begin(), m_Occluders.end(), sameObject), m_Occluders.end());
    m_ActiveOccluders.erase(std::remove_if(m_ActiveOccluders.begin(), m_ActiveOccluders.end(), sameObject),
                            m_ActiveOccluders.end());
    if (m_pCamera == pObject)
        m_pCamera = nullptr;
}

void OccluderManager::Update(Object* pCamera)
{
    if (!m_bEnabled)
        return;
    m_ActiveOccluders.clear();
    m_pCamera = pCamera;
    const D3DXPLANE* frustum = GetFrustumPlanes();
    m_Eye = pCamera->GetWorldPosition();
    for (const Occluder& source : m_Occluders)
    {
        Occluder occluder = source;
        D3DXVECTOR3* w = occluder.corners;
        // w aliases the copy's corners, so after the loop it holds world positions.
        for (D3DXVECTOR3& corner : occluder.corners)
            D3DXVec3TransformCoord(&corner, &corner, &source.pObject->GetWorldMatrix());
        // Wholly outside one frustum plane: the camera cannot see it.
        bool bVisible = true;
        for (int p = 0; p < FRUSTUM_PLANES && bVisible; ++p)
        {
            // Example: with all four corners at or behind plane p, any_of is false and the
            // occluder is skipped this frame.
            bVisible = std::any_of(w, w + 4, [&](const D3DXVECTOR3& c) { return PlaneDotCoord(frustum[p], c) > 0.0f; });
        }
        if (!bVisible)
            continue;
        // The eye always ends on the positive side of the occluder's own plane.
        const D3DXPLANE facing = PlaneThrough(w[0], w[3], w[1]);
        // The two branches wind all five planes in opposite directions, chosen by which side of
        // the corner plane the eye lies on.
        if (PlaneDotCoord(facing, m_Eye) <= 0.0f)
        {
            occluder.planes[0] = PlaneThrough(w[0], w[1], w[3]);
            occluder.planes[1] = PlaneThrough(m_Eye, w[2], w[3]);
            occluder.planes[2] = PlaneThrough(m_Eye, w[0], w[1]);
            occluder.planes[3] = PlaneThrough(m_Eye, w[1], w[2]);
            occluder.planes[4] = PlaneThrough(m_Eye, w[3], w[0]);
        }
        else
        {
            occluder.planes[0] = PlaneThrough(w[0], w[3], w[1]);
            occluder.planes[1] = PlaneThrough(m_Eye, w[1], w[0]);
            occluder.planes[2] = PlaneThrough(m_Eye, w[3], w[2]);
            occluder.planes[3] = PlaneThrough(m_Eye, w[2], w[1]);
            occluder.planes[4] = PlaneThrough(m_Eye, w[0], w[3]);
        }
        m_ActiveOccluders.push_back(occluder);
    }
}

const D3DXPLANE* OccluderManager::GetActiveOccluderPlanes(size_t index) const
{
    // index must be below the number of active occluders from the latest Update; planes 0 to 4 are
    // those that Update filled.
    return m_ActiveOccluders[index].planes;
}
