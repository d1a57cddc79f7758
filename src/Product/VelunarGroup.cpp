/*
 * Builds a flock of velunars from scene units and moves them together. CreateUnits loads one unit
 * and clones it. For each unit it records the root dummy, that dummy's first child and the mesh,
 * and it gives every mesh part its own material copy. CreateVelunars must follow it, because it
 * makes one CVelunar per record. ApplyQuality reads the flock area, the subdivision counts and the
 * shared steering factors from tuning values and pushes the factors to every existing velunar. The
 * area box, the cell grid, the trails and the obstacles are also drawn for debugging.
 */
#include "Product/VelunarGroup.h"

#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Platform/FormatString.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"
#include "Text/DebugInfo.h"
#include "Tuning/TuningControl.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace
{
const D3DXCOLOR kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// The debug drawing shows no more cells a side than the overlay can draw
// (64 cubed boxes); the cells themselves are as many as the designer says.
const int kMostDrawnCellsPerSide = 64;
} // namespace

CVelunarGroup::CVelunarGroup() = default;

CVelunarGroup::~CVelunarGroup()
{
    // The velunars take their modifiers off the units' objects first; the
    // fin handlers that reach into them go with them.
    m_Velunars.clear();
    if (m_pTuning)
        CVelunar::RemoveFinHandlers(m_pTuning);
}

void CVelunarGroup::ApplyQuality(TuningControl* pTuning, int quality)
{
    // These three components are read with no default, unlike the flock factors below, so the .x,
    // .y and .z tuning values must exist.
    const auto vector = [pTuning](const std::string& prefix) {
        const float x = *pTuning->GetValuePtr(prefix + ".x");
        const float y = *pTuning->GetValuePtr(prefix + ".y");
        const float z = *pTuning->GetValuePtr(prefix + ".z");
        return D3DXVECTOR3(x, y, z);
    };
    m_AreaDimension = vector("Velunarss.Area.Dimension");
    m_AreaPosition = vector("Velunarss.Area.Position");
    // Subdivisions are stored as floats; GetCellCount turns each one into a whole count of at
    // least one.
    m_NumSubdivisions = vector("Velunarss.Area.NumSubdivisions");

    // A missing tuning value falls back to the default given here.
    const auto value = [pTuning](const char* name, float defaultValue) {
        return *pTuning->GetValuePtrWithDefault(std::string("Velunarss.Boids.SetToAll.") + name, defaultValue);
    };
    // SetToAll only reaches velunars already in m_Velunars, so calling this before CreateVelunars
    // leaves later velunars without these factors.
    SetToAllCenterOfMassFactor(value("CenterOfMassFactor", 1.0f));
    SetToAllFlockSpeedFactor(value("FlockSpeedFactor", 1.0f));
    SetToAllCollisionFactor(value("CollisionFactor", 2.0f));
    SetToAllCollisionCheckRadius(value("CollisionCheckRadius", 50.0f));
    SetToAllAreaDimensionsFactor(value("AreaDimensionsFactor", 1.0f));
    SetToAllFlockDirectionFactor(value("FlockDirectionFactor", 20.0f));
    SetToAllFlockDirectionCheckRadius(value("FlockDirectionCheckRadius", 0.0f));
    SetToAllZAxizMovementFactor(value("ZAxizMovementFactor", 1.0f));
    SetToAllObstacleCheckDistance(value("ObstacleCheckDistance", 1.0f));
    SetToAllObstacleCorrectionFactor(value("ObstacleCorrectionFactor", 1.0f));
    for (const auto& pVelunar : m_Velunars)
        pVelunar->ApplyTuning(pTuning, quality);
}

int CVelunarGroup::CreateUnits(Scene* pScene, int cloneCount)
{
    // Each call replaces the factory and the unit manager, and the previous ones are released.
    m_pObstacleFactory = std::make_unique<CObstacleFactory>(pScene);
    m_pUnitManager = std::make_unique<UnitManager>();
    m_pUnitManager->SetScene(pScene);
    m_pUnitManager->CreateUnit("Velunar01Dummy01", "Velunar01", "Velunare");
    // Clones take suffixes _0, _1 and so on; a cloneCount of 3 gives _0, _1 and _2.
    for (int i = 0; i < cloneCount; ++i)
        m_pUnitManager->CloneUnit("Velunare", FormatString("_%d", i));
    for (int i = 0; i < m_pUnitManager->GetUnitCount(); ++i)
    {
        const CUnit* pUnit = m_pUnitManager->GetUnitAt(i);
        Object* pDummy = pUnit->GetRootDummy();
        GeomObject* pMesh = pUnit->GetGeomObject();
        // The child slot is null when the dummy has no children.
        m_UnitRecords.push_back({pDummy, pDummy->HasChildren() ? pDummy->GetChildren().front() : nullptr, pMesh});
        // Every velunar's own material copies, so effect values can differ.
        for (size_t m = 0; m < pMesh->GetMeshCount(); ++m)
        {
            Mesh* pPart = pMesh->GetMesh(static_cast<unsigned>(m));
            if (!pPart->GetMaterial())
                continue;
            // The copy's name joins the material name, the mesh name and a two-digit part index,
            // so part 3 gets the suffix _03. The scene registers the copy under that name and the
            // part is switched to it.
            const std::string name = FormatString("%s_%s_%02i", pPart->GetMaterial()->GetName().c_str(),
                                                  pMesh->GetName().c_str(), static_cast<int>(m));
            Material* pCopy = new Material(*pPart->GetMaterial(), name);
            pScene->SetMaterial(name, pCopy);
            pPart->SetMaterial(pCopy);
        }
    }
    return GetUnitCount();
}

void CVelunarGroup::CreateVelunars(TuningControl* pTuning, Scene* pScene, int velunarsPerLevel)
{
    // The tuning control is kept so the destructor can remove the fin handlers from it.
    m_pTuning = pTuning;
    // Fewer than one velunar to a level would leave no level to share.
    velunarsPerLevel = std::max(1, velunarsPerLevel);
    for (int k = 0; k < GetUnitCount(); ++k)
    {
        const TVelunarUnit& unit = m_UnitRecords[k];
        AddVelunar(std::make_unique<CVelunar>(this, unit.m_pDummy, unit.m_pDummyChild, unit.m_pMesh));
        CVelunar* pVelunar = m_Velunars.back().get();
        pVelunar->BindBones(pScene, k - 1);
        // Consecutive velunars share a level; with 3 per level, k 0 to 2 get level 0 and k 3 to 5
        // get level 1.
        pVelunar->InitBody(pTuning, pScene, k / velunarsPerLevel);
    }
}

void CVelunarGroup::AddVelunar(std::unique_ptr<CVelunar> pVelunar)
{
    m_Velunars.push_back(std::move(pVelunar));
}

void CVelunarGroup::ComputeCenter()
{
    // With no velunars the centre keeps its old value, which also avoids dividing by zero.
    if (m_Velunars.empty())
        return;
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    for (const auto& pVelunar : m_Velunars)
        sum += pVelunar->GetPosition();
    m_Center = sum / static_cast<float>(m_Velunars.size());
}

void CVelunarGroup::Update(float dt)
{
    // The centre is computed before any velunar moves, so every velunar sees the same centre this
    // frame.
    ComputeCenter();
    for (const auto& pVelunar : m_Velunars)
        pVelunar->Update(dt);
}

bool CVelunarGroup::IsInsideArea(const D3DXVECTOR3& point) const
{
    const D3DXVECTOR3 low = m_AreaPosition - m_AreaDimension / 2.0f;
    const D3DXVECTOR3 high = m_AreaPosition + m_AreaDimension / 2.0f;
    // The bounds are strict, so a point exactly on a face is outside; with position 0 and
    // dimension 10, x must lie strictly between -5 and 5.
    return low.x < point.x && point.x < high.x && low.y < point.y && point.y < high.y && low.z < point.z &&
           point.z < high.z;
}

int CVelunarGroup::GetCellCount(int axis) const
{
    // The count is limited to 1..INT_MAX, which keeps the divisor in GetCellSize above zero.
    return TruncateToRange(m_NumSubdivisions[axis], 1, INT_MAX);
}

D3DXVECTOR3 CVelunarGroup::GetCellSize() const
{
    D3DXVECTOR3 size;
    for (int axis = 0; axis < 3; ++axis)
        size[axis] = m_AreaDimension[axis] / static_cast<float>(GetCellCount(axis));
    return size;
}

D3DXVECTOR3 CVelunarGroup::GetCellCenter(int i, int j, int k) const
{
    const D3DXVECTOR3 cell = GetCellSize();
    const D3DXVECTOR3 index(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
    D3DXVECTOR3 centre;
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] =
            m_AreaPosition[axis] - m_AreaDimension[axis] / 2.0f + index[axis] * cell[axis] + cell[axis] / 2.0f;
    return centre;
}

void CVelunarGroup::DrawArea() const
{
    GetDebugInfo()->AddBox(m_AreaPosition, m_AreaDimension.x, m_AreaDimension.y, m_AreaDimension.z, kWhite);
}

void CVelunarGroup::DrawDebug(bool bDrawCells) const
{
    DrawArea();
    if (bDrawCells)
    {
        const D3DXVECTOR3 cell = GetCellSize();
        int drawn[3];
        for (int axis = 0; axis < 3; ++axis)
            drawn[axis] = std::min(GetCellCount(axis), kMostDrawnCellsPerSide);
        for (int i = 0; i < drawn[0]; ++i)
            for (int j = 0; j < drawn[1]; ++j)
                for (int k = 0; k < drawn[2]; ++k)
                    GetDebugInfo()->AddBox(GetCellCenter(i, j, k), cell.x, cell.y, cell.z, kWhite);
    }
    for (const auto& pVelunar : m_Velunars)
        pVelunar->DrawTrail();
    DrawObstacles();
}

void CVelunarGroup::DrawObstacles() const
{
    for (const auto& pObstacle : m_Obstacles)
        pObstacle->DebugDraw();
}

void CVelunarGroup::AddCylinderObstacle(const std::string& name)
{
    // The factory exists only after CreateUnits; before that this overload adds nothing.
    if (m_pObstacleFactory)
        AddObstacle(m_pObstacleFactory->CreateCylinderObstacle(name));
}

void CVelunarGroup::AddCylinderObstacle(const std::string& name, Scene* pScene)
{
    // This overload creates the obstacle from the given scene, so it does not depend on
    // CreateUnits.
    AddObstacle(CreateCylinderObstacle(pScene, name));
}

void CVelunarGroup::AddObstacle(IObstacle* pObstacle)
{
    // Null results are ignored; otherwise the group owns the obstacle from here on.
    if (pObstacle)
        m_Obstacles.emplace_back(pObstacle);
}

Material* CVelunarGroup::GetRandomSkin() const
{
    if (m_SkinMaterials.empty())
        return nullptr;
    // The skin index is rand() modulo the number of skins; an empty list gives null.
    return m_SkinMaterials[rand() % m_SkinMaterials.size()];
}

CVelunar* CVelunarGroup::GetVelunar(int index) const
{
    if (index < 0 || index >= GetVelunarCount())
        return nullptr;
    return m_Velunars[index].get();
}

IObstacle* CVelunarGroup::GetObstacle(int index) const
{
    if (index < 0 || index >= GetObstacleCount())
        return nullptr;
    return m_Obstacles[index].get();
}

// Calls the given member setter on each velunar in turn; with no velunars it does nothing.
void CVelunarGroup::SetToAll(void (CVelunar::*setter)(float), float value)
{
    for (const auto& pVelunar : m_Velunars)
        (pVelunar.get()->*setter)(value);
}

void CVelunarGroup::SetToAllCenterOfMassFactor(float value)
{
    SetToAll(&CVelunar::SetCenterOfMassFactor, value);
}

void CVelunarGroup::SetToAllFlockSpeedFactor(float value)
{
    SetToAll(&CVelunar::SetFlockSpeedFactor, value);
}

void CVelunarGroup::SetToAllCollisionFactor(float value)
{
    SetToAll(&CVelunar::SetCollisionFactor, value);
}

void CVelunarGroup::SetToAllCollisionCheckRadius(float value)
{
    SetToAll(&CVelunar::SetCollisionCheckRadius, value);
}

void CVelunarGroup::SetToAllAreaDimensionsFactor(float value)
{
    SetToAll(&CVelunar::SetAreaDimensionsFactor, value);
}

void CVelunarGroup::SetToAllFlockDirectionFactor(float value)
{
    SetToAll(&CVelunar::SetFlockDirectionFactor, value);
}

void CVelunarGroup::SetToAllFlockDirectionCheckRadius(float value)
{
    SetToAll(&CVelunar::SetFlockDirectionCheckRadius, value);
}

void CVelunarGroup::SetToAllZAxizMovementFactor(float value)
{
    SetToAll(&CVelunar::SetZAxizMovementFactor, value);
}

void CVelunarGroup::SetToAllObstacleCorrectionFactor(float value)
{
    SetToAll(&CVelunar::SetObstacleCorrectionFactor, value);
}

void CVelunarGroup::SetToAllObstacleCheckDistance(float value)
{
    SetToAll(&CVelunar::SetObstacleCheckDistance, value);
}

void CVelunarGroup::SetToAllScale(float value)
{
    SetToAll(&CVelunar::SetScale, value);
}
