#pragma once
// The pod of velunars: the box of water they keep to, the units they are
// drawn with (made and cloned by its own unit manager), the velunars, their
// common centre, the obstacles they avoid, how many share a depth level and
// the skins they may wear.
//
//   CVelunarGroup pod;
//   pod.ApplyQuality(&tuning, quality);          // the area
//   pod.CreateUnits(&unitsScene, 19);            // the model and 19 clones
//   pod.CreateVelunars(&tuning, &unitsScene, 2);
//   pod.ApplyQuality(&tuning, quality);          // now every velunar too
//   pod.Update(0.01f);                           // every step
//
// The pod owns its velunars, units and obstacles; it must be destroyed
// before the scenes whose objects they use. Main thread only.

#include "Product/IObstacle.h"
#include "Product/ObstacleFactory.h"
#include "Product/Velunar.h"

#include <d3dx9.h>

#include <memory>
#include <string>
#include <vector>

class GeomObject;
class Material;
class Object;
class Scene;
class TuningControl;
class UnitManager;

struct TVelunarUnit
{
    Object* m_pDummy;
    Object* m_pDummyChild; // null when the root has no children
    GeomObject* m_pMesh;
};

class CVelunarGroup
{
public:
    CVelunarGroup();
    ~CVelunarGroup();
    CVelunarGroup(const CVelunarGroup&) = delete;
    CVelunarGroup& operator=(const CVelunarGroup&) = delete;

    // The area and the shared values into every velunar, then each
    // velunar's own values for the quality.
    void ApplyQuality(TuningControl* pTuning, int quality);
    // The model's unit "Velunare" and clones "_0" .. "_<n-1>", each mesh
    // with its own copy of its material; the number of units. The scene is
    // also where obstacles are looked for by name.
    int CreateUnits(Scene* pScene, int cloneCount);
    // A velunar per unit, velunarsPerLevel (at least 1) to a depth level.
    // The velunars' fin handlers stay on the tuning control until the pod
    // goes.
    void CreateVelunars(TuningControl* pTuning, Scene* pScene, int velunarsPerLevel);
    // A velunar made by the caller, in unit order.
    void AddVelunar(std::unique_ptr<CVelunar> pVelunar);
    void Update(float dt);
    void ComputeCenter();
    // Strictly inside on all three axes.
    bool IsInsideArea(const D3DXVECTOR3& point) const;
    // The area cut into the subdivisions (at least one a side, at most 64):
    // a cell's size, and the centre of cell (i, j, k).
    D3DXVECTOR3 GetCellSize() const;
    D3DXVECTOR3 GetCellCenter(int i, int j, int k) const;
    // Debug overlay, white: the area's edges; the area with, when asked,
    // its cells (the first 64 along each side), then every velunar's trail
    // and every obstacle; the obstacles alone. The frame draws none of them.
    void DrawArea() const;
    void DrawDebug(bool bDrawCells) const;
    void DrawObstacles() const;
    // A cylinder around the object of that name, in the units' scene or the
    // given one; a missing object is logged and adds nothing (as does a
    // name before the units exist).
    void AddCylinderObstacle(const std::string& name);
    void AddCylinderObstacle(const std::string& name, Scene* pScene);
    void AddSkinMaterial(Material* pMaterial) { m_SkinMaterials.push_back(pMaterial); }
    // Null without skins.
    Material* GetRandomSkin() const;

    D3DXVECTOR3 GetAreaDimension() const { return m_AreaDimension; }
    D3DXVECTOR3 GetAreaPosition() const { return m_AreaPosition; }
    D3DXVECTOR3 GetNumSubdivisions() const { return m_NumSubdivisions; }
    void SetAreaPosition(const D3DXVECTOR3& position) { m_AreaPosition = position; }
    const D3DXVECTOR3& GetCenter() const { return m_Center; }
    int GetUnitCount() const { return static_cast<int>(m_UnitRecords.size()); }
    const TVelunarUnit& GetUnit(int index) const { return m_UnitRecords[index]; }
    int GetVelunarCount() const { return static_cast<int>(m_Velunars.size()); }
    // Null outside the range.
    CVelunar* GetVelunar(int index) const;
    int GetObstacleCount() const { return static_cast<int>(m_Obstacles.size()); }
    IObstacle* GetObstacle(int index) const;
    int GetVelunarsPerLevel() const { return m_VelunarsPerLevel; }
    void SetVelunarsPerLevel(int count) { m_VelunarsPerLevel = count; }
    int GetSkinCount() const { return static_cast<int>(m_SkinMaterials.size()); }

    void SetToAllCenterOfMassFactor(float value);
    void SetToAllFlockSpeedFactor(float value);
    void SetToAllCollisionFactor(float value);
    void SetToAllCollisionCheckRadius(float value);
    void SetToAllAreaDimensionsFactor(float value);
    void SetToAllFlockDirectionFactor(float value);
    void SetToAllFlockDirectionCheckRadius(float value);
    void SetToAllZAxizMovementFactor(float value);
    void SetToAllObstacleCorrectionFactor(float value);
    void SetToAllObstacleCheckDistance(float value);
    void SetToAllScale(float value);

private:
    void SetToAll(void (CVelunar::*setter)(float), float value);
    // Null adds nothing.
    void AddObstacle(IObstacle* pObstacle);
    // Cells along the axis: the subdivisions, at least one.
    int GetCellCount(int axis) const;

    D3DXVECTOR3 m_AreaDimension = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_AreaPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_NumSubdivisions = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    std::unique_ptr<UnitManager> m_pUnitManager;
    std::vector<TVelunarUnit> m_UnitRecords;
    std::vector<std::unique_ptr<CVelunar>> m_Velunars;
    D3DXVECTOR3 m_Center = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    std::unique_ptr<CObstacleFactory> m_pObstacleFactory;
    std::vector<std::unique_ptr<IObstacle>> m_Obstacles;
    int m_VelunarsPerLevel = 1;
    std::vector<Material*> m_SkinMaterials;
    // Where the velunars' fin handlers are registered.
    TuningControl* m_pTuning = nullptr;
};
