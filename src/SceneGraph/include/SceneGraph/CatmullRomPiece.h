#pragma once
// One Catmull-Rom curve piece from p1 to p2 with a small arc-length table,
// so that equal steps of the evaluation parameter give (nearly) equal steps
// along the curve. Built once from its control points; main thread only.

#include <d3dx9.h>

#include <cstdint>
#include <vector>

class CatmullRomPiece
{
public:
    CatmullRomPiece(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3);

    // The point at the fraction u in [0, 1] of the piece's length; remembers
    // the unit direction of travel there. A u above the table logs
    // "Error! <u>" and gives p2.
    D3DXVECTOR3 Evaluate(float u);
    float GetLength() const { return m_fLength; }
    const std::vector<float>& GetTable() const { return m_Table; }
    const D3DXVECTOR3& GetTangent() const { return m_Tangent; }

    // Draws the piece directly on the render device as a line list.
    void DebugDraw(const D3DXCOLOR& colour) const;

private:
    D3DXVECTOR3 PointAt(float t) const;

    uint32_t m_nSteps = 10;
    D3DXVECTOR3 m_P0, m_P1, m_P2, m_P3;
    float m_fLength = 0.0f;
    std::vector<float> m_Table;
    D3DXVECTOR3 m_Tangent = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};
