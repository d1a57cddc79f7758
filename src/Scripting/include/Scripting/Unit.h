#pragma once
// One creature of a scene as its unit manager sees it: the root dummy with
// its hierarchy, the geometry object that is drawn, an animation controller
// and the settings with which scripts move it. Units are made, cloned and
// deleted only by their UnitManager, which owns them; the objects belong to
// the scene.
//
// A unit does not move by itself: a script coroutine calls one path
// operation per frame (FollowPathTo with the same destination until
// HasArrived), and each call moves the unit by one frame of its own timer,
// keeps it apart from the other units of its manager (pushing, walking
// around on an arc, veering from head-on meetings) and writes its root
// dummy's matrix. Operations that can fail log their message and answer
// false; none of them throws. Main thread only.

#include "Platform/LocalTimer.h"
#include "SceneGraph/AnimationController.h"
#include "Scripting/Path.h"

#include <d3dx9.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GeomObject;
class Object;
class Scene;
class UnitManager;
class WalkableSurface;
class lua_Object;
struct NetNode;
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

    // Coroutines a unit resumes every frame, its own included.
    static constexpr size_t kMaxCoroutines = 16;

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
    // Also rewrites the matrix at the current height.
    void SetScale(float scale);
    float GetBoundingBoxScale() const { return m_BoundingBoxScale; }
    void SetBoundingBoxScale(float scale) { m_BoundingBoxScale = scale; }
    void SetOutputDebugInfo(bool bOutput) { m_OutputDebugInfo = bOutput; }

    static constexpr float kNoValue = 3.4028235e38f;

    // Update, visibility, variables and the debug overlay (Unit.cpp)
    // Also the path's surface and the height change speed (the mean cell
    // size of the surface's net). A null surface is logged and refused.
    bool SetSurface(WalkableSurface* pSurface);
    WalkableSurface* GetSurface() const { return m_pSurface; }
    // The per-frame step: culling, bone binding, debug overlay. Movement
    // happens in the path operations.
    void Update(lua_State* L);
    // Whether some corner lies inside each plane of the active camera.
    bool IsInFrustum() const;
    // The last culling result while culling is on, else a fresh test.
    bool LyingInFrustum() const;
    // Off shows the mesh object and enables the skinning modifiers again.
    void SetUsageFrustumCulling(bool bUse);
    // Only when the mesh object is a geometry object.
    void SetVisible(bool bVisible);
    void SetVariable(const std::string& name, const std::string& value);
    bool GetVariable(const std::string& name, std::string& value) const;
    // A line of the next debug overlay only.
    void AddDebugString(const std::string& text);
    const std::list<std::string>& GetDebugStrings() const { return m_DebugStrings; }
    void DrawDebugInfo();
    CLocalTimer& GetTimer() { return m_Timer; }

    // Movement along paths (UnitMovement.cpp)
    // Follows a path searched on the surface; a destination within
    // 1.1920929e-7 in x and y of the current one is the same destination.
    void FollowPathTo(const D3DXVECTOR3& point);
    // A straight segment to the point; destinations compare exactly.
    void MoveToPoint(const D3DXVECTOR3& point);
    // The turn from the position through a and b.
    void FollowRoundPathTo(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
    // One step along whatever path the unit has, without collision tests.
    void Advance();
    // Builds the path to the point without moving; false when none exists.
    bool SetTarget(const D3DXVECTOR3& point);
    // Refused (logged, false) when occupied or off the surface.
    bool SetPosition(const D3DXVECTOR3& point);
    void ForceSetPosition(const D3DXVECTOR3& point);
    // Up to ten random points on the circle around the centre.
    bool SetRandomPosition(float radius, const D3DXVECTOR3& centre);
    // Up to five random nodes; pOut keeps the last one tried.
    bool FindRandomSurfacePosition(D3DXVECTOR3* pOut);
    D3DXVECTOR3 GetRandomSurfacePositionEx(const D3DXVECTOR3& centre, float innerRadius, float outerRadius);
    bool SetPositionOnPath(float distance);
    // A copy of the manager's custom path of that name.
    void SetCustomPath(const std::string& name);
    // A blend from the present path onto the named custom path; value goes
    // in as the blend length and comes out as the distance on the new path.
    bool BuildIntermediatePath(const std::string& name, float& value);
    float GetPositionOnPath() const { return m_PathDistance; }
    float GetPathLength();
    CPath& GetPath() { return m_Path; }
    void SetPathLoop(bool bLoop);
    void SetUseSmoothPath(bool bSmooth);
    const D3DXVECTOR3& GetTarget() const { return m_Target; }

    // Speed and orientation (UnitSpeed.cpp)
    // The speed of this frame from the acceleration settings.
    void UpdateSpeed();
    // The heading after one frame's turn toward the target heading.
    float SmoothRotate(float targetHeading);
    float SmoothRotateAccelerated(float targetHeading);
    // Writes the root dummy's matrix; z0 is the height before this step.
    void UpdateTransform(float z0);
    // True once the turn toward the point is complete.
    bool TurnToPoint(const D3DXVECTOR3& point);
    bool TurnToPathDirection(const D3DXVECTOR3& point);
    void TurnToPositionAtOnce(const D3DXVECTOR3& point);
    void TurnByAngle(float radians);
    void TurnLeft();
    void TurnRight();
    void RotateDirection(float radians);
    void SetPositionFromObject(const lua_Object* pObject);
    // Moves the object under the root dummy (or back under the scene's
    // root), keeping its world placement.
    void Link(lua_Object* pObject);
    void Unlink(lua_Object* pObject);
    // Into [-pi, pi]; NaN for an infinite angle.
    static float WrapAngle(float radians);
    // The angle about z that the unit's matrix uses for a direction, in
    // [0, 2pi); pi/2 for a direction without horizontal length, NaN for one
    // that is not finite. The turns take NaN as nothing to turn to: the
    // heading stays and the turn is done.
    static float GetHeadingOf(const D3DXVECTOR3& direction);
    float GetHeading() const { return m_Heading; }
    void SetUseAcceleration(bool bUse);
    void SetUseRotAcceleration(bool bUse);
    void SetAccelerationDist(float distance);
    void SetDecelerationDist(float distance);
    void SetDestSpeed(float speed);
    // "Automatic" or "Manual"; anything else is logged and refused.
    bool SetAccelerationType(const std::string& type);
    int GetAccelerationType() const { return m_AccelerationType; }
    void SetMaxSpeed(float speed) { m_MaxSpeed = speed; }
    void SetMinSpeed(float speed) { m_MinSpeed = speed; }
    void SetMaxRotSpeed(float radiansPerSecond) { m_MaxRotSpeed = radiansPerSecond; }
    void SetMinRotSpeed(float radiansPerSecond) { m_MinRotSpeed = radiansPerSecond; }
    void SetRotAccelerationDist(float radians) { m_RotAccelerationDist = radians; }
    void SetRotDecelerationDist(float radians) { m_RotDecelerationDist = radians; }
    float GetMinSpeed() const { return m_MinSpeed; }
    float GetAccelerationDist() const { return m_AccelerationDist; }
    float GetDecelerationDist() const { return m_DecelerationDist; }
    float GetDestSpeed() const { return m_DestSpeed; }
    float GetMaxRotSpeed() const { return m_MaxRotSpeed; }
    float GetMinRotSpeed() const { return m_MinRotSpeed; }
    float GetRotAccelerationDist() const { return m_RotAccelerationDist; }
    float GetRotDecelerationDist() const { return m_RotDecelerationDist; }
    bool GetUseRotAcceleration() const { return m_UseRotAcceleration; }
    void SetUseSmoothRotation(bool bUse) { m_UseSmoothRotation = bUse; }
    // Degrees per second in and out; kept in radians.
    void SetRotationSpeed(float degreesPerSecond);
    float GetRotationSpeed() const;
    // A negative speed is logged and refused.
    bool SetZPosChangeSpeed(float speed);
    float GetZPosChangeSpeed() const { return m_ZChangeSpeed; }
    void SetRadius(float radius) { m_Radius = radius; }
    // Also the path's stick-to-surface flag.
    void SetPositionFromSurface(bool bFromSurface);
    // Degrees.
    void SetUserAngles(float x, float y, float z);
    void SetUserAngleX(float degrees);
    void SetUserAngleY(float degrees);
    void SetUserAngleZ(float degrees);
    // Radians.
    D3DXVECTOR3 GetUserAngles() const { return D3DXVECTOR3(m_UserAngles); }

    // Collisions, resolving and avoidance (UnitCollisions.cpp)
    // Fills the colliding and contact lists from the other units.
    bool DetectCollisions();
    bool CanPush(const CUnit& other) const;
    bool TryPushUnit(CUnit& other);
    // Called on the pushed unit: false when the place is taken.
    bool TryPlaceAt(const D3DXVECTOR3& position);
    void StartResolve(float step);
    bool BuildAvoidArc(float step, CUnit& other, int side);
    // 1 when the other unit lies on the right, 2 on the left; stored.
    int ComputeSide(const CUnit& other);
    CUnit* FindHeadOnUnit() const;
    bool IsHeadOn(const CUnit& other) const;
    bool IsInFOV(const CUnit* pOther) const;
    CUnit* GetResolvePartner() const;
    // Out of the contact and collision lists, for a unit being deleted.
    void ForgetNeighbour(CUnit* pOther);
    // Seconds to go the distance at the unit's speed: none for no distance,
    // endless (infinity) without speed.
    float GetTravelTime(float distance) const;
    void SlowDown(float factor);
    void Halt();
    void Resume();
    void StepAside(const D3DXVECTOR3& offset);
    void FollowEscapePath(const std::vector<D3DXVECTOR3>& points);
    bool WasCollisionDetected() const { return m_CollisionDetected; }
    bool IsSlowedDown() const { return m_SlowedDown; }
    bool IsOnEscapePath() const { return m_OnEscapePath; }
    float GetSavedSpeed() const { return m_SavedSpeed; }
    void SetFieldOfView(float radians) { m_FieldOfView = radians; }
    void SetAvoidCollisions(bool bAvoid) { m_AvoidCollisions = bAvoid; }
    void SetAllowPriorityWhileResolving(bool bAllow) { m_AllowPriorityWhileResolving = bAllow; }
    void SetPushLowerPriorityFromPath(bool bPush) { m_PushLowerPriorityFromPath = bPush; }
    bool GetAvoidCollisions() const { return m_AvoidCollisions; }
    bool GetAllowPriorityWhileResolving() const { return m_AllowPriorityWhileResolving; }
    bool GetPushLowerPriorityFromPath() const { return m_PushLowerPriorityFromPath; }

    // Animation, animation sets and coroutines (UnitAnimation.cpp)
    struct UnitCoroutine
    {
        std::string name;
        int nRef;
        // Never created: skipped by the resumes, its failure logged once.
        bool bDead;
    };
    struct SpeedDependentAnimation
    {
        AnimationController::AnimationRecord* pRecord;
        float fReferenceSpeed;
    };
    // Speeds of a set animation at progress 0 and 1.
    struct SetAnimationSpeeds
    {
        float fStart = 0.0f;
        float fEnd = 0.0f;
    };

    AnimationController* GetAnimationController() const { return m_pAnimationController.get(); }
    void AddSkeletalAnimation(const std::string& name, const std::string& animatedName, const std::string& skinnedName,
                              int startFrame, int endFrame);
    void AddMeshAnimation(const std::string& name, int startFrame, int endFrame);
    void AddMatrixAnimation(const std::string& name, int startFrame, int endFrame);
    // Logs "\tFailed to start animation ..." when the controller refuses.
    bool StartUnblockedAnimation(const std::string& name, int cycles, bool bStartChildren, bool bResetOnEnd);
    bool StartUnblockedAnimationBlending(const std::string& name, int cycles, float blendTime, bool bStartChildren,
                                         bool bResetOnEnd);
    // The flag is taken and has no effect.
    void StopAnimation(const std::string& name, bool bFlag);
    void SetAnimationSpeed(const std::string& name, float speed);
    // 0 for an animation the controller does not have.
    float GetAnimationSpeed(const std::string& name) const;
    float GetAnimationLength(const std::string& name) const;
    // An empty name asks whether any animation plays.
    bool IsAnimationStarted(const std::string& name) const;
    // Played whenever it stops while the unit is blocked; also enables it.
    void SetCollisionAnimation(const std::string& name, int cycles, float blendTime, bool bStartChildren,
                               bool bResetOnEnd);
    void EnableCollisionAnimation(bool bEnable) { m_CollisionAnimationEnabled = bEnable; }
    bool IsCollisionAnimationEnabled() const { return m_CollisionAnimationEnabled; }
    // Playing speed = unit speed / reference speed (/ scale).
    void AddSpeedDependentAnimation(const std::string& name, float referenceSpeed);
    const std::vector<SpeedDependentAnimation>& GetSpeedDependentAnimations() const
    {
        return m_SpeedDependentAnimations;
    }

    // Switching the set on disables the collision animation.
    void SetUseAnimationSet(bool bUse);
    // Only animations the controller knows; the current entry becomes the
    // first.
    void AddAnimationToSet(const std::string& name);
    void ClearAnimationSet()
    {
        m_AnimationSet.clear();
        m_CurrentSetAnimation = 0;
    }
    void SetAnimationSetLoop(bool bLoop);
    bool GetAnimationSetLoop() const { return m_AnimationSetLoop; }
    void SetSetAnimationParameters(const std::string& name, float speedAtStart, float speedAtEnd);
    // Inserts {0, 0} for a new name.
    SetAnimationSpeeds& GetSetAnimationParameters(const std::string& name);
    // Empty at the end of the set.
    std::string GetCurrentSetAnimationName() const;
    int GetNumAnimationsInSet() const { return static_cast<int>(m_AnimationSet.size()); }
    // Consecutive entries equal to the name from the current one on.
    int CountCurrentSetAnimation(const std::string& name) const;

    // The main coroutine (global "<name>_coroutine") and further ones
    // ("<name>_coroutine2", ...), each running the named function of the
    // unit's script object. One that cannot be made is logged and kept as
    // dead; one past kMaxCoroutines is logged and not made.
    void CreateCoroutine(lua_State* L, const std::string& function);
    void AddCoroutine(lua_State* L, const std::string& function);
    // Resumes each coroutine with the unit's script object; errors are
    // logged, never raised.
    void ResumeCoroutines(lua_State* L);
    const std::vector<UnitCoroutine>& GetCoroutines() const { return m_Coroutines; }
    // Registry reference of the unit's script object; -1 = none yet.
    int GetScriptRef() const { return m_ScriptRef; }
    void SetScriptRef(int ref) { m_ScriptRef = ref; }
    // Lets the coroutines and the script object go: the object's program
    // pointer is cleared, so its methods log instead of reaching a deleted
    // unit.
    void ReleaseScript(lua_State* L);

    // Steps 1, 5 and 6 of the per-frame update.
    void UpdateAnimationSet();
    void UpdateSpeedDependentAnimations();
    void UpdateCollisionAnimation();
    bool IsBlocked() const { return m_Blocked; }
    void SetResumeAnimation(bool bResume) { m_ResumeAnimation = bResume; }

    // Script class "Unit" (LuaUnit*.cpp): each method takes its arguments
    // from the top of the stack, the last one first, logs a bad one and
    // returns its number of results.
    static const char* const kClassName;
    static const std::vector<LuaMethod<CUnit>>& GetMethodTable();
    // A unit that no manager has set up (a script's bare Unit()) serves no
    // method.
    bool IsBound() const { return m_pUnitManager != nullptr; }
    int lua_SetPosition(lua_State* L);
    int lua_ForceSetPosition(lua_State* L);
    int lua_SetRandomPosition(lua_State* L);
    int lua_GetPosition(lua_State* L);
    int lua_GetDirection(lua_State* L);
    int lua_GetName(lua_State* L);
    int lua_AddSkeletalAnimation(lua_State* L);
    int lua_AddMeshAnimation(lua_State* L);
    int lua_AddMatrixAnimation(lua_State* L);
    int lua_StartUnblockedAnimation(lua_State* L);
    int lua_StartUnblockedAnimationBlending(lua_State* L);
    int lua_GetAnimationLength(lua_State* L);
    int lua_StopAnimation(lua_State* L);
    int lua_IsAnimationStarted(lua_State* L);
    int lua_BuildPath(lua_State* L);
    int lua_FollowPath(lua_State* L);
    int lua_FollowRoundPath(lua_State* L);
    int lua_FollowRoundPathPos(lua_State* L);
    int lua_MoveTo(lua_State* L);
    int lua_Move(lua_State* L);
    int lua_OnPosition(lua_State* L);
    int lua_TurnToObject(lua_State* L);
    int lua_c_TurnToUnit(lua_State* L);
    int lua_TurnToPosition(lua_State* L);
    int lua_TurnToPositionAtOnce(lua_State* L);
    int lua_TurnToPathDirection(lua_State* L);
    int lua_GetDistanceToUnit(lua_State* L);
    int lua_GetDistanceToObject(lua_State* L);
    int lua_Link(lua_State* L);
    int lua_Unlink(lua_State* L);
    int lua_SetSpeed(lua_State* L);
    int lua_GetSpeed(lua_State* L);
    int lua_SetUseSmoothRotation(lua_State* L);
    int lua_SetRotationSpeed(lua_State* L);
    int lua_GetRotationSpeed(lua_State* L);
    int lua_SetZPosChangeSpeed(lua_State* L);
    int lua_GetZPosChangeSpeed(lua_State* L);
    int lua_GetRadius(lua_State* L);
    int lua_SetRadius(lua_State* L);
    int lua_SetGetPositionFromSurface(lua_State* L);
    int lua_SetAllowPriorityWhileResolving(lua_State* L);
    int lua_SetAnimationSpeed(lua_State* L);
    int lua_OutputDebugInfo(lua_State* L);
    int lua_AddDebugString(lua_State* L);
    int lua_AllowAvoidingCollisions(lua_State* L);
    int lua_SetVisible(lua_State* L);
    int lua_SetMaxSpeed(lua_State* L);
    int lua_SetMinSpeed(lua_State* L);
    int lua_SetAccelerationDist(lua_State* L);
    int lua_SetDecelerationDist(lua_State* L);
    int lua_SetUseAcceleration(lua_State* L);
    int lua_SetAccelerationType(lua_State* L);
    int lua_SetDestSpeed(lua_State* L);
    int lua_SetMaxRotSpeed(lua_State* L);
    int lua_SetMinRotSpeed(lua_State* L);
    int lua_SetRotAccelerationDist(lua_State* L);
    int lua_SetRotDecelerationDist(lua_State* L);
    int lua_SetUseRotAcceleration(lua_State* L);
    int lua_IsValidSurfacePosition(lua_State* L);
    int lua_PushLowerPriorityFromPath(lua_State* L);
    int lua_SetUsageFrustumCulling(lua_State* L);
    int lua_LyingInFrustum(lua_State* L);
    int lua_SetBoundingBoxScale(lua_State* L);
    int lua_GetRandomSurfacePosition(lua_State* L);
    int lua_GetRandomSurfacePositionEx(lua_State* L);
    int lua_GetPathLength(lua_State* L);
    int lua_GetPositionOnPath(lua_State* L);
    int lua_SetPositionOnPath(lua_State* L);
    int lua_SetCustomPath(lua_State* L);
    int lua_SetPathLoop(lua_State* L);
    int lua_BuildIntermediatePath(lua_State* L);
    int lua_AddSpeedDependentAnimation(lua_State* L);
    int lua_GetNearestUnit(lua_State* L);
    int lua_IsInFOV(lua_State* L);
    int lua_SetFOV(lua_State* L);
    int lua_GetGeomObjectName(lua_State* L);
    int lua_GetRootDummyName(lua_State* L);
    int lua_SetVariable(lua_State* L);
    int lua_GetVariable(lua_State* L);
    int lua_SetCollisionExternalAnimation(lua_State* L);
    int lua_EnableCollisionExtarnalAnimation(lua_State* L);
    int lua_GetRandomSurfacePositionCollection(lua_State* L);
    int lua_SetUseSmoothPath(lua_State* L);
    int lua_SetScale(lua_State* L);
    int lua_GetScale(lua_State* L);
    int lua_SetUseAnimationSet(lua_State* L);
    int lua_AddAnimationToSet(lua_State* L);
    int lua_ClearAnimationSet(lua_State* L);
    int lua_AddSetAnimationParameters(lua_State* L);
    int lua_GetAnimationSpeed(lua_State* L);
    int lua_SetAnimationSetLoop(lua_State* L);
    int lua_GetNumAnimationsInSet(lua_State* L);
    int lua_GetNumAnimationsInSetName(lua_State* L);
    int lua_GetCurrentSetAnimation(lua_State* L);
    int lua_AddCoroutine(lua_State* L);
    int lua_GetUnitState(lua_State* L);
    int lua_WasCollisionDetected(lua_State* L);
    int lua_SetUserAngles(lua_State* L);
    int lua_SetUserAngleX(lua_State* L);
    int lua_SetUserAngleY(lua_State* L);
    int lua_SetUserAngleZ(lua_State* L);
    int lua_TurnByAngle(lua_State* L);
    int lua_SetPositionFromObject(lua_State* L);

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

    // Update, visibility, variables and the debug overlay
    // The mesh object with its geometry children, and the skinning.
    void ShowMesh(bool bShow);
    // Freshly cloned meshes bind their bones before they are first drawn.
    void BindFreshBones();
    // The box corners under the root dummy's world matrix.
    void GetWorldCorners(D3DXVECTOR3 corners[8]) const;
    // The root dummy and, recursively, its geometry children.
    void ShowHierarchy(bool bVisible);
    WalkableSurface* m_pSurface = nullptr;
    bool m_InFrustum = true;
    float m_FieldOfView = D3DX_PI / 2.0f;
    std::map<std::string, std::string> m_Variables;
    std::list<std::string> m_DebugStrings;

    // Movement along paths
    // Where a step began, put back when the step runs into another unit.
    struct TStepStart
    {
        float distance;
        D3DXVECTOR3 position;
        D3DXVECTOR3 direction;
    };
    float Now();
    float FrameDelta();
    void ClearTarget();
    // Inside a wait the path operations do nothing at all.
    bool IsWaiting();
    TStepStart SaveStep() const;
    void RestoreStep(const TStepStart& start);
    // Position and direction at m_PathDistance; false at the path's end.
    bool TakePathPosition();
    // After a step: push the first unit in the way, or go around it.
    void ResolveCollisions(const TStepStart& start, float step);
    // Units that stay blocked shrink their collision distance, then crawl.
    void UpdateCongestion();
    // One step in the current state; rebuild makes the path to the
    // destination again after going around a unit.
    void StepOnPath(const D3DXVECTOR3& end, const std::function<bool()>& rebuild, bool bAvoidHeadOn);
    void StepAvoiding(float step);
    bool IsOccupiedByOther(const D3DXVECTOR3& point) const;
    // Onto the surface when the unit follows it; false when off it.
    bool ProjectOnSurface(D3DXVECTOR3& point) const;
    void LogNameLine() const;
    CPath m_Path;
    float m_PathDistance = 0.0f;
    NetNode* m_pTargetNode = nullptr;
    D3DXVECTOR3 m_RoundPathFrom = D3DXVECTOR3(kNoValue, kNoValue, kNoValue);
    D3DXVECTOR3 m_RoundPathTo = D3DXVECTOR3(kNoValue, kNoValue, kNoValue);
    float m_SpeedFactor = 1.0f;
    bool m_BlockedThisFrame = false;
    float m_StopTime = 0.0f;
    float m_WaitTime = 0.0f;

    // Speed and orientation
    // Steps 1 and 2 of heading stepping: an unset heading takes the target,
    // both into [0, 2pi).
    void PrepareHeadings(float& target);
    // The root dummy's matrix from scale, user angles, heading, position.
    void WriteMatrix();
    // Turns toward the heading of m_Direction; true once it is reached.
    bool FinishTurn();
    // Whether the point lies in a horizontal direction from the unit.
    bool HasDirectionTo(const D3DXVECTOR3& point) const;
    // The script object's scene object, or null after logging why not.
    Object* GetLinkedObject(lua_Object* pObject, const char* function) const;
    // Under the new parent with the same world placement.
    static void Reparent(Object* pChild, Object* pParent, const D3DXMATRIX& parentMatrix, const char* function);
    bool m_UseSmoothRotation = true;
    int m_AccelerationType = 1;
    float m_ReachedSpeed = 10.0f;
    float m_DestSpeed = 10.0f;
    D3DXVECTOR3 m_RotationStartDir = D3DXVECTOR3(kNoValue, kNoValue, kNoValue);
    float m_UserAngles[3] = {0.0f, 0.0f, 0.0f};

    // Collisions, resolving and avoidance
    std::list<CUnit*> m_Colliding;
    std::set<CUnit*> m_Contacts;
    bool m_CollisionDetected = false;
    float m_SavedSpeed = 0.0f;
    bool m_SlowedDown = false;
    bool m_OnEscapePath = false;

    // Animation, animation sets and coroutines
    std::string NextSetAnimation();
    void DrawAnimationSetInfo(const std::string& name, float progress);
    void MakeCoroutine(lua_State* L, const std::string& function, const std::string& globalName, const char* operation);
    std::vector<SpeedDependentAnimation> m_SpeedDependentAnimations;
    bool m_Blocked = false;
    bool m_ResumeAnimation = false;
    AnimationParameters m_UnblockedAnimation;
    bool m_CollisionAnimationEnabled = false;
    AnimationParameters m_CollisionAnimation;
    std::vector<std::string> m_AnimationSet;
    size_t m_CurrentSetAnimation = 0;
    std::map<std::string, SetAnimationSpeeds> m_SetAnimationParameters;
    AnimationParameters m_SetAnimation;
    bool m_UseAnimationSet = false;
    bool m_SetAnimationStarted = false;
    bool m_AnimationSetLoop = false;
    std::vector<UnitCoroutine> m_Coroutines;
    int m_ScriptRef = -1;
};
