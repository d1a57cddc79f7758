#pragma once
// The trail reader embedded in a velunar: its displayed positions, newest
// first.

#include "Product/TrajectoryFunctorInterface.h"

class CVelunar;

class VelunareTrajectoryFunctor : public CTrajectoryFunctorInterface
{
public:
    D3DXVECTOR3 GetIntersection(float radius, const D3DXVECTOR3& centre) override;
    D3DXVECTOR3 GetDirection(float distance) override;
    void Reset() override { m_Cursor = 0; }

    void SetVelunar(CVelunar* pVelunar) { m_pVelunar = pVelunar; }

private:
    CVelunar* m_pVelunar = nullptr;
    int m_Cursor = 0;
};
