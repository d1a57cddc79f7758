#pragma once
// A 3D curve through key points, parameterised by distance travelled along
// it: Catmull-Rom pieces between neighbouring keys, each with an arc-length
// table. Build gives every key its distance from the first one; the first
// GetPosition or GetLength after a key change builds by itself.
//
//   CSpline spline;
//   spline.AddKey({0, D3DXVECTOR3(0, 0, 0)});
//   spline.AddKey({0, D3DXVECTOR3(10, 0, 0)});
//   D3DXVECTOR3 p;
//   if (spline.GetPosition(5.0f, &p)) direction = spline.GetTangent();
//
// Fewer than two keys: Build logs an error and GetPosition returns false.
// A value owned by its user; main thread only.

#include "SceneGraph/CatmullRomPiece.h"

#include <d3dx9.h>

#include <memory>
#include <vector>

class CSpline
{
public:
    struct TSplineKey
    {
        float time;
        D3DXVECTOR3 position;
    };

    struct TSplineSegment
    {
        float start;
        float end;
        CatmullRomPiece curve;
    };

    CSpline() = default;

    void AddKey(const TSplineKey& key);
    void RemoveKey(size_t index);
    // Removes keys and segments; the changed flag stays as it was.
    void Clear();
    void Build();

    // The point at distance t; false (output untouched) when t lies outside
    // [0, length] or the spline cannot be built.
    bool GetPosition(float t, D3DXVECTOR3* pOut);
    // The last key's time after building, 0 without keys.
    float GetLength();
    // The first point beyond distance t whose straight-line distance from the
    // point at t is r; the last key's position when the curve ends first.
    D3DXVECTOR3 FindPointAtDistance(float t, float r);

    void DebugDraw(const D3DXCOLOR& colour);
    void DrawTangent(float t, float length, const D3DXCOLOR& colour);

    // The unit direction of travel at the point last returned by GetPosition.
    const D3DXVECTOR3& GetTangent() const { return m_Tangent; }
    const std::vector<TSplineKey>& GetKeys() const { return m_Keys; }
    const std::vector<std::shared_ptr<TSplineSegment>>& GetSegments() const { return m_Segments; }
    bool IsDirty() const { return m_bDirty; }

private:
    void AddSegment(size_t i0, size_t i1, size_t i2, size_t i3);

    std::vector<TSplineKey> m_Keys;
    D3DXVECTOR3 m_Tangent = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    std::vector<std::shared_ptr<TSplineSegment>> m_Segments;
    bool m_bDirty = true;
};

// A lies at distance d1 from C and B at d2 (d1 <= r <= d2): the point on the
// line beyond A towards B at distance r from C. With A at C, A moved by r
// towards B.
D3DXVECTOR3 PointOnLineAtDistance(const D3DXVECTOR3& a, float d1, const D3DXVECTOR3& b, float d2, const D3DXVECTOR3& c,
                                  float r);
