#pragma once
// Something that velunars and fish steer around. Positions and directions
// are world-space; the obstacle follows its scene object, so every query
// but GetPosition looks at where the object is now.

#include <d3dx9math.h>

class IObstacle
{
public:
    virtual ~IObstacle() = default;

    // Whether the heading from p points into the obstacle.
    virtual bool IsOnCourse(const D3DXVECTOR3& p, const D3DXVECTOR3& heading) = 0;
    virtual bool IsInside(const D3DXVECTOR3& p) = 0;
    // A direction away from the obstacle across the heading; not normalised.
    virtual D3DXVECTOR3 GetAvoidDirection(const D3DXVECTOR3& p, const D3DXVECTOR3& heading) = 0;
    // From p to the obstacle's surface; negative inside.
    virtual float GetDistance(const D3DXVECTOR3& p) = 0;
    virtual void DebugDraw() {}
    // The reference point as the last query left it.
    virtual D3DXVECTOR3 GetPosition() { return m_Position; }
    virtual void SetPosition(const D3DXVECTOR3& position) { m_Position = position; }

protected:
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};
