#pragma once
// A school of fish: its members (CBoid), the box they keep to, the
// obstacles they steer around, and the stepping with the frame time. A long
// frame may be split into several smaller steps whose size adapts to the
// measured cost of one step.
//
//   CBoidsFlock flock(pScene);
//   flock.SetAreaPosition(centre);
//   flock.SetAreaDimension(size);
//   flock.AddBoid("Fish01", "Fish01");   // mesh and dummy by name
//   flock.AdvanceTime();                  // once per frame
//
// The flock owns its members and obstacles, not the scene objects they
// drive. Member lookups that find nothing give null and log nothing; a
// missing obstacle object is logged. Main thread only.

#include "Platform/LocalTimer.h"
#include "Platform/MultimediaTimer.h"

#include <d3dx9math.h>

#include <memory>
#include <string>
#include <vector>

class CBoid;
class CObstacleFactory;
class GeomObject;
class IObstacle;
class Object;
class Scene;

class CBoidsFlock
{
public:
    explicit CBoidsFlock(Scene* pScene);
    ~CBoidsFlock();
    CBoidsFlock(const CBoidsFlock&) = delete;
    CBoidsFlock& operator=(const CBoidsFlock&) = delete;

    // A new member on the scene objects of those names, at a random point of
    // the box; null when either is missing.
    CBoid* AddBoid(const std::string& meshName, const std::string& dummyName);
    // The same on objects the caller found (or cloned) itself.
    CBoid* AddBoid(GeomObject* pMesh, Object* pDummy);

    // A cylinder around the scene object of that name (in the flock's scene
    // or the given one); a missing object is logged and adds nothing.
    void AddCylinderObstacle(const std::string& objectName);
    void AddCylinderObstacle(Scene* pScene, const std::string& objectName);

    // One step of dt seconds for every member, after the centre.
    void Update(float dt);
    // One frame: the step cost measured when asked, then the frame delta of
    // the flock's timer in one step or, smoothed, in several.
    void AdvanceTime();
    // The steps a frame of dt seconds is taken in: one of dt, or with
    // smoothing and dt above the largest step, whole largest steps and the
    // rest, or the most steps allowed of equal length. Without a positive
    // largest step the frame is one step.
    std::vector<float> SplitFrame(float dt) const;
    // Times one step of 0 s on the wall clock; the largest step grows to
    // twice that cost.
    void MeasureUpdateCost();

    // Uniform in the box, x first.
    D3DXVECTOR3 GetRandomPointInArea() const;
    // Strictly inside on all three axes: the boundary is outside.
    bool IsInsideArea(const D3DXVECTOR3& p) const;
    // Debug overlay: the box's edges; every obstacle's own drawing.
    void DrawArea() const;
    void DrawObstacles() const;

    void SetAreaPosition(const D3DXVECTOR3& position) { m_AreaPosition = position; }
    void SetAreaDimension(const D3DXVECTOR3& dimension) { m_AreaDimension = dimension; }
    void SetUsageSmoothedUpdate(bool bSmoothed) { m_SmoothedUpdate = bSmoothed; }
    // Also asks for a new cost measurement at the next frame.
    void SetMaxUpdateDelta(float fSeconds);
    // At least 1.
    void SetMaxUpdates(int nUpdates);

    // Each writes into every current member.
    void SetToAllCenterOfMassFactor(float f);
    void SetToAllFlockSpeedFactor(float f);
    void SetToAllCollisionFactor(float f);
    void SetToAllCollisionCheckRadius(float f);
    void SetToAllAreaDimensionsFactor(float f);
    void SetToAllFlockDirectionFactor(float f);
    void SetToAllFlockDirectionCheckRadius(float f);
    void SetToAllZAxizMovementFactor(float f);
    void SetToAllObstacleCorrectionFactor(float f);
    void SetToAllObstacleCheckDistance(float f);
    void SetToAllSpeed(float f);
    void SetToAllAcceleration(float fAcceleration, float fAccelerationTimeMax, float fAccelerationTimeMin,
                              float fDeceleration, float fDecelerationTimeMax, float fDecelerationTimeMin,
                              float fMaxSpeed, float fMinSpeed);
    // A random scale in [min, max] for each member.
    void SetToAllScale(float fMin, float fMax);
    void SetToAllNoiseScale(const D3DXVECTOR3& scale);
    void SetToAllNoiseFrequency(const D3DXVECTOR3& frequency);
    void EnableNoiseForAll();

    const D3DXVECTOR3& GetAreaPosition() const { return m_AreaPosition; }
    const D3DXVECTOR3& GetAreaDimension() const { return m_AreaDimension; }
    const D3DXVECTOR3& GetCenter() const { return m_Center; }
    size_t GetBoidCount() const { return m_Boids.size(); }
    // Null outside the range.
    CBoid* GetBoid(size_t index) const;
    size_t GetObstacleCount() const { return m_Obstacles.size(); }
    IObstacle* GetObstacle(size_t index) const;
    float GetUpdateCost() const { return m_UpdateCost; }
    float GetMaxUpdateDelta() const { return m_MaxUpdateDelta; }
    int GetMaxUpdates() const { return m_MaxUpdates; }

private:
    void AddObstacle(IObstacle* pObstacle);
    void ComputeCenter();
    template <class TSet>
    void SetToAll(const TSet& set);

    Scene* m_pScene;
    std::vector<std::unique_ptr<CBoid>> m_Boids;
    D3DXVECTOR3 m_AreaPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_AreaDimension = D3DXVECTOR3(300.0f, 300.0f, 200.0f);
    D3DXVECTOR3 m_Center = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    std::unique_ptr<CObstacleFactory> m_pObstacleFactory;
    std::vector<std::unique_ptr<IObstacle>> m_Obstacles;
    // Wall clock for the cost of one step.
    CMultimediaTimer m_CostClock;
    CLocalTimer m_Timer;
    bool m_MeasureCost = true;
    bool m_SmoothedUpdate = false;
    float m_UpdateCost = 0.0f;
    float m_MaxUpdateDelta = 0.1f;
    int m_MaxUpdates = 10;
};
