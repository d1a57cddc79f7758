#pragma once
// An endlessly tall vertical cylinder around a scene object, sized once from
// the object's world box (radius from its y extent, height for drawing
// only) and following the object: every query first takes the object's
// current world position.

#include "Product/IObstacle.h"

class GeomObject;

class CylinderObstacle : public IObstacle
{
public:
    explicit CylinderObstacle(GeomObject* pObject);

    bool IsOnCourse(const D3DXVECTOR3& position, const D3DXVECTOR3& heading) override;
    bool IsInside(const D3DXVECTOR3& position) override;
    D3DXVECTOR3 GetAvoidDirection(const D3DXVECTOR3& position, const D3DXVECTOR3& heading) override;
    float GetDistance(const D3DXVECTOR3& position) override;
    // White lines: 18 posts and the rims at the bottom and the top.
    void DebugDraw() override;

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }

private:
    void RefreshPosition();
    float HorizontalDistanceToAxis(const D3DXVECTOR3& position) const;

    GeomObject* m_pObject;
    float m_Height;
    float m_Radius;
};
