/*
 * Models a vertical cylinder around a scene object, with its axis through the object's world
 * position. All tests ignore height and work in the horizontal plane. Every query reads the world
 * position again, so an object that moves is followed.
 */
#include "Product/CylinderObstacle.h"

#include "SceneGraph/GeomObject.h"
#include "Text/DebugInfo.h"

#include "VectorMath.h"

#include <cmath>

namespace
{
const float kHalfPi = 1.5707964f;
const D3DXVECTOR3 kUp(0.0f, 0.0f, 1.0f);
const D3DXCOLOR kWhite(1.0f, 1.0f, 1.0f, 1.0f);

D3DXVECTOR3 Horizontal(const D3DXVECTOR3& v)
{
    return D3DXVECTOR3(v.x, v.y, 0.0f);
}
} // namespace

CylinderObstacle::CylinderObstacle(GeomObject* pObject) : m_pObject(pObject)
{
    const D3DXVECTOR3 boxMin = pObject->GetBoundingBoxMin(false);
    const D3DXVECTOR3 boxMax = pObject->GetBoundingBoxMax(false);
    m_Position = pObject->GetWorldPosition();
    m_Height = boxMax.z - boxMin.z;
    // The radius comes from the y extent alone, so a box wider in x gives a cylinder narrower than
    // the box.
    m_Radius = (boxMax.y - boxMin.y) * 0.5f;
}

void CylinderObstacle::RefreshPosition()
{
    m_Position = m_pObject->GetWorldPosition();
}

float CylinderObstacle::HorizontalDistanceToAxis(const D3DXVECTOR3& position) const
{
    const D3DXVECTOR3 offset = Horizontal(position - m_Position);
    return Length(offset);
}

bool CylinderObstacle::IsOnCourse(const D3DXVECTOR3& position, const D3DXVECTOR3& heading)
{
    RefreshPosition();
    const D3DXVECTOR3 toAxis = Horizontal(m_Position - position);
    const float distance = D3DXVec3Length(&toAxis);
    // On the axis every heading leads inside: the limit is a right angle.
    const float limit = distance > 0.0f ? atanf(m_Radius / distance) : kHalfPi;
    return AngleBetween(Normalised(toAxis), Horizontal(heading)) <= limit;
}

bool CylinderObstacle::IsInside(const D3DXVECTOR3& position)
{
    RefreshPosition();
    return HorizontalDistanceToAxis(position) < m_Radius;
}

D3DXVECTOR3 CylinderObstacle::GetAvoidDirection(const D3DXVECTOR3& position, const D3DXVECTOR3& heading)
{
    RefreshPosition();
    const D3DXVECTOR3 away = Normalised(Horizontal(position - m_Position));
    const D3DXVECTOR3 side = Normalised(Cross(Normalised(Horizontal(heading)), kUp));
    // Of the two horizontal perpendiculars to the heading, this picks the one pointing away from
    // the axis.
    return AngleBetween(-away, side) > kHalfPi ? side : -side;
}

float CylinderObstacle::GetDistance(const D3DXVECTOR3& position)
{
    RefreshPosition();
    // Negative inside the cylinder and zero on its wall.
    return HorizontalDistanceToAxis(position) - m_Radius;
}

void CylinderObstacle::DebugDraw()
{
    RefreshPosition();
    CDebugInfo* pDebug = GetDebugInfo();
    const D3DXVECTOR3 rise(0.0f, 0.0f, m_Height);
    D3DXVECTOR3 bottom(m_Position.x + m_Radius, m_Position.y, m_Position.z);
    // 18 steps of 20 degrees close the circle; the last point, at 360 degrees, is the start.
    for (int step = 1; step <= 18; ++step)
    {
        const float angle = D3DXToRadian(20.0f * step);
        const D3DXVECTOR3 next(m_Position.x + cosf(angle) * m_Radius, m_Position.y + sinf(angle) * m_Radius,
                               m_Position.z);
        pDebug->AddLine(next, next + rise, kWhite);
        pDebug->AddLine(bottom, next, kWhite);
        pDebug->AddLine(bottom + rise, next + rise, kWhite);
        bottom = next;
    }
}
