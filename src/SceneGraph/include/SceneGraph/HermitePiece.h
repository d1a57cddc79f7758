#pragma once
// One Hermite curve piece from V1 to V2 with the tangents T1 and T2, and an
// arc-length table with one entry per wanted step length, so that equal
// steps of the evaluation parameter give (nearly) equal steps along the
// curve. Lookups start where the last one succeeded, which makes a walk
// along the piece cheap. Built once; main thread only.
//
//   HermitePiece piece(v1, t1, v2, t2, 0.5f);
//   D3DXVECTOR3 p = piece.Evaluate(0.25f);    // a quarter of the way along
//   D3DXVECTOR3 d = piece.GetTangent();       // unit direction there

#include <d3dx9.h>

#include <vector>

class HermitePiece
{
public:
    // A piece shorter than one step has a table of its two ends.
    HermitePiece(const D3DXVECTOR3& v1, const D3DXVECTOR3& t1, const D3DXVECTOR3& v2, const D3DXVECTOR3& t2,
                 float fStepLength);

    // The point at the fraction u of the piece's length (above the table:
    // its end); V1 when no table interval holds u.
    D3DXVECTOR3 Evaluate(float u);
    // The unit direction of travel at the point last evaluated.
    D3DXVECTOR3 GetTangent() const;
    float GetLength() const { return m_fLength; }
    const std::vector<float>& GetTable() const { return m_Table; }

    // Draws the piece directly on the render device: the lines between its
    // points at each table entry's parameter.
    void DebugDraw(const D3DXCOLOR& colour) const;

private:
    D3DXVECTOR3 PointAt(float t) const;

    D3DXVECTOR3 m_V1, m_T1, m_V2, m_T2;
    std::vector<float> m_Table;
    int m_nCursor = 0;
    int m_nCount = 0;
    float m_fLength = 0.0f;
    // Towards the point 0.001 further on, not normalised.
    D3DXVECTOR3 m_Tangent = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};
