#pragma once
// Something the creatures steer around. Positions and directions are scene
// vectors; the queries look at the horizontal plane only.

#include <d3dx9.h>

class IObstacle
{
public:
    IObstacle() = default;
    virtual ~IObstacle() = default;
    IObstacle(const IObstacle&) = delete;
    IObstacle& operator=(const IObstacle&) = delete;

    // Whether the heading from the position points into the obstacle.
    virtual bool IsOnCourse(const D3DXVECTOR3& position, const D3DXVECTOR3& heading) = 0;
    virtual bool IsInside(const D3DXVECTOR3& position) = 0;
    // A horizontal direction across the heading, away from the obstacle;
    // callers normalise it.
    virtual D3DXVECTOR3 GetAvoidDirection(const D3DXVECTOR3& position, const D3DXVECTOR3& heading) = 0;
    // Negative inside.
    virtual float GetDistance(const D3DXVECTOR3& position) = 0;
    virtual void DebugDraw() {}
    // The reference point as last stored or refreshed by a query.
    virtual D3DXVECTOR3 GetPosition() const { return m_Position; }
    virtual void SetPosition(const D3DXVECTOR3& position) { m_Position = position; }

protected:
    int m_Active = 1;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};
