#include "Scripting/UnitManager.h"

#include "Scripting/Unit.h"

#include <cmath>

namespace
{
float HorizontalDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return hypotf(a.x - b.x, a.y - b.y);
}
} // namespace

bool UnitManager::IsPositionOccupied(const D3DXVECTOR3& position, const CUnit* pUnit) const
{
    for (const CUnit* pOther : m_Units)
    {
        if (pOther != pUnit &&
            HorizontalDistance(pOther->GetPosition(), position) < pOther->GetRadius() + pUnit->GetRadius())
            return true;
    }
    return false;
}

bool UnitManager::IsUnitOverlapping(const CUnit* pUnit) const
{
    return IsPositionOccupied(pUnit->GetPosition(), pUnit);
}
