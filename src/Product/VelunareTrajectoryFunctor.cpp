/*
 * Finds where a velunar's recorded trail of points crosses a sphere, and which way the trail runs
 * at a given distance along it. GetIntersection starts from m_Cursor and leaves it at the segment
 * it last examined, so the next call continues from there. Both methods return the zero vector
 * when the trail gives no answer.
 */
#include "Product/VelunareTrajectoryFunctor.h"

#include "Product/Velunar.h"

#include "VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kEpsilon = 1.1920929e-7f;

// The point of the segment from near (inside the sphere) to far (outside)
// at the sphere's radius: the larger root of |near - c + t (far - near)| = r.
D3DXVECTOR3 LeaveSphere(const D3DXVECTOR3& nearPoint, const D3DXVECTOR3& farPoint, const D3DXVECTOR3& centre,
                        float radius)
{
    const D3DXVECTOR3 d = farPoint - nearPoint;
    const D3DXVECTOR3 f = nearPoint - centre;
    const float a = D3DXVec3Dot(&d, &d);
    const float b = 2.0f * D3DXVec3Dot(&f, &d);
    const float c = D3DXVec3Dot(&f, &f) - radius * radius;
    // The discriminant is clamped at zero against rounding, and t is clamped to [0,1] to stay on
    // the segment. For example, near (0,0,0), far (10,0,0), centre at the origin and r 4 give a =
    // 100, b = 0, c = -16 and t = 80/200 = 0.4, which is the point (4,0,0).
    const float t = (-b + sqrtf(std::max(0.0f, b * b - 4.0f * a * c))) / (2.0f * a);
    return nearPoint + d * std::min(1.0f, std::max(0.0f, t));
}
} // namespace

D3DXVECTOR3 VelunareTrajectoryFunctor::GetIntersection(float radius, const D3DXVECTOR3& centre)
{
    const std::deque<D3DXVECTOR3>& trail = m_pVelunar->GetTrail();
    const int count = static_cast<int>(trail.size());
    // A cursor at or past the end of the trail means there is nothing left to search.
    if (m_Cursor >= count)
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 a = trail[m_Cursor];
    float distanceA = Length(centre - a);
    // The first pass pairs the cursor point with itself; both distances are equal, so the crossing
    // test cannot succeed on it.
    for (int i = m_Cursor; i < count; ++i)
    {
        const D3DXVECTOR3 b = trail[i];
        const float distanceB = Length(centre - b);
        // The two ends are ordered by distance, so the test works whichever way the trail runs
        // through the sphere.
        const bool aNear = distanceA <= distanceB;
        const D3DXVECTOR3& nearPoint = aNear ? a : b;
        const D3DXVECTOR3& farPoint = aNear ? b : a;
        const float nearDistance = aNear ? distanceA : distanceB;
        const float farDistance = aNear ? distanceB : distanceA;
        // The cursor is stored before the test, so a found crossing leaves it on this segment.
        m_Cursor = i;
        if (nearDistance <= radius && radius < farDistance)
        {
            // When the near point sits on the centre, the crossing is simply one radius along the
            // segment.
            if (nearDistance < kEpsilon)
                return nearPoint + Normalised(farPoint - nearPoint) * radius;
            return LeaveSphere(nearPoint, farPoint, centre, radius);
        }
        a = b;
        distanceA = distanceB;
    }
    return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

D3DXVECTOR3 VelunareTrajectoryFunctor::GetDirection(float distance)
{
    const std::deque<D3DXVECTOR3>& trail = m_pVelunar->GetTrail();
    for (size_t i = 1; i < trail.size(); ++i)
    {
        // Each segment points from trail[i] back toward trail[i - 1], the earlier entry in the
        // deque.
        const D3DXVECTOR3 segment = trail[i - 1] - trail[i];
        const float length = D3DXVec3Length(&segment);
        if (distance <= length)
            return Normalised(segment);
        // Distance is used up segment by segment; with lengths 2 and 3 and a distance of 4, the
        // first step leaves 2, which falls in the second segment. A distance past the whole trail
        // gives zero.
        distance -= length;
    }
    return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}
