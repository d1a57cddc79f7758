#pragma once
// The script handle "lua_Object" of one scene node: moves, turns, scales,
// links and clones the node, drives its animations through the handle's own
// controller and draws its debug name and box. Handles are made by their
// lua_Scene, which owns them; the scene and its nodes must outlive them.
// Bad arguments are logged and answered with the method's fallback result.
// Main thread only.

#include "Scripting/LuaClass.h"

#include <d3dx9.h>

#include <memory>
#include <string>
#include <vector>

class AnimationController;
class Object;
class Scene;

class lua_Object
{
public:
    enum EKind
    {
        KIND_OBJECT = 1,
        KIND_GEOM_OBJECT = 2,
    };

    static const char* const kClassName;
    static const std::vector<LuaMethod<lua_Object>>& GetMethodTable();

    lua_Object();
    virtual ~lua_Object();
    lua_Object(const lua_Object&) = delete;
    lua_Object& operator=(const lua_Object&) = delete;

    // Per frame while output debug info is set: the name on screen and a
    // box around the node.
    virtual void DrawDebugInfo();

    bool IsBound() const { return m_pObject != nullptr; }
    void SetObject(Object* pObject, Scene* pScene);
    Object* GetObject() const { return m_pObject; }
    int GetKind() const { return m_nKind; }
    // Radians from the world matrix: {asin(W13), -atan2(W21, W22), 0}.
    static D3DXVECTOR3 ComputeEulerAngles(const D3DXMATRIX& world);
    // Whether the node is the root or lies below it: such a node cannot
    // become the root's parent without making the hierarchy a loop.
    static bool IsInSubtree(const Object* pRoot, const Object* pNode);

    int GetPosition(lua_State* L);
    int SetPosition(lua_State* L);
    int AddAnimation(lua_State* L);
    int StartAnimation(lua_State* L);
    int StopAnimation(lua_State* L);
    int Link(lua_State* L);
    int Unlink(lua_State* L);
    int Clone(lua_State* L);
    int GetName(lua_State* L);
    int IsAnimationStarted(lua_State* L);
    int OutputDebugInfo(lua_State* L);
    int SetBoundingBoxSize(lua_State* L);
    int SetStartAnimationFromParent(lua_State* L);
    int GetDistanceToUnit(lua_State* L);
    int GetDistanceToCamera(lua_State* L);
    int SetAnimationSpeed(lua_State* L);
    int PrintHierarchyToLog(lua_State* L);
    int SetMatrixFromObject(lua_State* L);
    int SetMatrixFromObjectAbs(lua_State* L);
    int RotateX(lua_State* L);
    int RotateY(lua_State* L);
    int RotateZ(lua_State* L);
    int RotateParentZ(lua_State* L);
    int SetScale(lua_State* L);
    int GetEulerAngles(lua_State* L);
    int GetParentName(lua_State* L);

protected:
    // "\tObject name: ..." (or the GeomObject form) after a bad argument.
    void LogNameLine(bool bGeomForm) const;

    bool m_bOutputDebugInfo = false;
    float m_fBoundingBoxSize = 50.0f;
    Object* m_pObject = nullptr;
    Scene* m_pScene = nullptr;
    std::unique_ptr<AnimationController> m_pAnimationController;
    int m_nKind = KIND_OBJECT;

private:
    // Moves the child under the new parent, keeping its world transform.
    int Reparent(lua_State* L, const char* function, bool bToRoot);
    // local = turn x local (own frame) or local x turn (parent's frame).
    int Transform(lua_State* L, const char* function, int axis, bool bParentFrame);
    int CopyMatrix(lua_State* L, const char* function, bool bWorld);
};
