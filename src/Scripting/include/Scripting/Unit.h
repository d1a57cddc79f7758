#pragma once
// One creature of a scene as its unit manager sees it: the root dummy with
// its hierarchy, the geometry object that is drawn, an animation controller
// and the settings with which scripts move it. Units are made, cloned and
// deleted only by their UnitManager, which owns them; the objects belong to
// the scene. Main thread only.

#include "Platform/LocalTimer.h"

#include <d3dx9.h>

#include <memory>
#include <string>
#include <vector>

class AnimationController;
class GeomObject;
class Object;
class Scene;
class UnitManager;
struct lua_State;
template <class T>
struct LuaMethod;

class CUnit
{
public:
    enum EUnitState
    {
        UNIT_MOVING = 1,
        UNIT_RESOLVE = 2,
        UNIT_AVOID = 3,
    };

    CUnit();
    // Hides the root dummy and its geometry and leaves the manager's list.
    ~CUnit();
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;

    // Also takes the dummy's world position as the unit's.
    void SetRootDummy(Object* pDummy);
    // Radius from the larger horizontal half extent of the object's world
    // box, then the unit's box corners.
    void SetGeomObject(GeomObject* pObject);
    // The movement, rotation, flag and scale settings of a clone's source;
    // name, objects, position, target and path stay.
    void CopySettings(const CUnit& source);
    // The eight corners of the local box grown about its centre by the box
    // scale: the min-z face counter-clockwise, then the max-z face.
    void UpdateBoundingBox();

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    Object* GetRootDummy() const { return m_pRootDummy; }
    GeomObject* GetGeomObject() const { return m_pGeomObject; }
    void SetScene(Scene* pScene) { m_pScene = pScene; }
    void SetUnitManager(UnitManager* pManager) { m_pUnitManager = pManager; }
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority) { m_Priority = priority; }
    float GetRadius() const { return m_Radius; }
    const D3DXVECTOR3& GetPosition() const { return m_Position; }
    const D3DXVECTOR3& GetDirection() const { return m_Direction; }
    const D3DXVECTOR3& GetBoundingBoxCorner(int index) const { return m_BoundingBoxCorners[index]; }
    bool HasTarget() const { return m_Target.x != kNoValue; }
    bool HasArrived() const { return m_Arrived; }
    int GetState() const { return m_State; }
    // "Moving", "Resolve", "Avoid", else empty.
    std::string GetStateName() const;
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    float GetScale() const { return m_Scale; }
    void SetScale(float scale) { m_Scale = scale; }
    float GetBoundingBoxScale() const { return m_BoundingBoxScale; }
    void SetBoundingBoxScale(float scale) { m_BoundingBoxScale = scale; }
    void SetOutputDebugInfo(bool bOutput) { m_OutputDebugInfo = bOutput; }

    static constexpr float kNoValue = 3.4028235e38f;

    // Script class "Unit" (LuaUnit*.cpp): each method takes its arguments
    // from the top of the stack, the last one first, logs a bad one and
    // returns its number of results.
    static const char* const kClassName;
    static const std::vector<LuaMethod<CUnit>>& GetMethodTable();
    // A unit that no manager has set up (a script's bare Unit()) serves no
    // method.
    bool IsBound() const { return m_pUnitManager != nullptr; }
    int lua_GetPosition(lua_State* L);
    int lua_GetDirection(lua_State* L);
    int lua_GetName(lua_State* L);
    int lua_OnPosition(lua_State* L);
    int lua_GetDistanceToUnit(lua_State* L);
    int lua_GetDistanceToObject(lua_State* L);
    int lua_SetSpeed(lua_State* L);
    int lua_GetSpeed(lua_State* L);
    int lua_GetRadius(lua_State* L);
    int lua_OutputDebugInfo(lua_State* L);
    int lua_SetBoundingBoxScale(lua_State* L);
    int lua_GetGeomObjectName(lua_State* L);
    int lua_GetRootDummyName(lua_State* L);
    int lua_SetScale(lua_State* L);
    int lua_GetScale(lua_State* L);
    int lua_GetUnitState(lua_State* L);

private:
    std::string m_Name;
    Object* m_pRootDummy = nullptr;
    GeomObject* m_pGeomObject = nullptr;
    Scene* m_pScene = nullptr;
    std::unique_ptr<AnimationController> m_pAnimationController;
    UnitManager* m_pUnitManager = nullptr;
    float m_Radius = 0.0f;
    float m_Speed = 10.0f;
    int m_Priority = 0;
    float m_ResolveTimeLeft = 0.0f;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Target = D3DXVECTOR3(kNoValue, kNoValue, kNoValue);
    D3DXVECTOR3 m_Direction;
    CLocalTimer m_Timer;
    float m_WaitUntil = 0.0f;
    bool m_Arrived = true;
    float m_Heading = kNoValue;
    float m_RotationSpeed = D3DX_PI / 2.0f;
    float m_ZChangeSpeed = 0.0f;
    int m_State = UNIT_MOVING;
    int m_Side = 1;
    bool m_PositionFromSurface = true;
    bool m_AllowPriorityWhileResolving = false;
    bool m_OutputDebugInfo = false;
    bool m_AvoidCollisions = false;
    float m_AvoidUntil = 0.0f;
    bool m_UseAcceleration = false;
    float m_MaxSpeed = 10.0f;
    float m_MinSpeed = 1.0f;
    float m_AccelerationDist = 10.0f;
    float m_DecelerationDist = 10.0f;
    bool m_UseRotAcceleration = false;
    float m_MaxRotSpeed = D3DX_PI / 2.0f;
    float m_MinRotSpeed = 0.15707964f;
    float m_RotAccelerationDist = D3DX_PI / 4.0f;
    float m_RotDecelerationDist = D3DX_PI / 4.0f;
    bool m_PushLowerPriorityFromPath = false;
    bool m_UseFrustumCulling = false;
    float m_BoundingBoxScale = 1.0f;
    D3DXVECTOR3 m_BoundingBoxCorners[8];
    float m_Scale = 1.0f;
};
