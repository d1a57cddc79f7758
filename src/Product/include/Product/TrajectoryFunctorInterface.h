#pragma once
// Reads a creature's trail for the body that follows it.

#include <d3dx9.h>

class CTrajectoryFunctorInterface
{
public:
    virtual ~CTrajectoryFunctorInterface() = default;
    // The trail's point at that distance from the centre, searching on
    // from where the last search stopped; zero when there is none.
    virtual D3DXVECTOR3 GetIntersection(float radius, const D3DXVECTOR3& centre) = 0;
    // The unit direction (towards the newest end) of the trail segment that
    // holds the point that far along the trail; zero past its end.
    virtual D3DXVECTOR3 GetDirection(float distance) = 0;
    // The next search starts at the newest point.
    virtual void Reset() = 0;
};
