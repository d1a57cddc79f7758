/*
 * Binds a scene Object to scripts. The method table maps script names to member functions, each of
 * which reads its arguments by popping from the top, so the last argument is read first. On bad
 * input a method logs and returns no result, or raises a type error when given another class's
 * userdata. Most methods use m_pObject and m_pScene without checking them, so SetObject comes
 * before any script call. Animation calls go to the controller the object owns, and DrawDebugInfo
 * draws only after OutputDebugInfo has turned debug output on.
 */
#include "Scripting/LuaObject.h"

#include "Scripting/LuaHelpers.h"
#include "Scripting/ScriptLimits.h"
#include "Scripting/Unit.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "SceneGraph/AnimationController.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "Text/DebugInfo.h"

#include "ScreenPoint.h"

#include <cmath>
#include <utility>

namespace
{
// Multiplies degrees into radians for the rotations in Transform; scaling uses its value as given.
constexpr float kDegreesToRadians = 0.017453294f;
// A line of the hierarchy left out once the scripts' share of messages is
// spent takes up to the time of 50 instructions besides its text; the
// share's own lines are few (ScriptLog.h).
constexpr long long kHierarchyLineCost = 50;

// Gives the frame a local matrix sits in: the parent's world matrix, or identity at the root.
D3DXMATRIX ParentWorld(const Object* pObject)
{
    D3DXMATRIX world;
    if (pObject->GetParent())
        world = pObject->GetParent()->GetWorldMatrix();
    else
        D3DXMatrixIdentity(&world);
    return world;
}
}

const char* const lua_Object::kClassName = "lua_Object";

// Built once on first use; StartUnblockedAnimation runs the same member as StartAnimation.
const std::vector<LuaMethod<lua_Object>>& lua_Object::GetMethodTable()
{
    static const std::vector<LuaMethod<lua_Object>> methods = {
        {"GetPosition", &lua_Object::GetPosition},
        {"SetPosition", &lua_Object::SetPosition},
        {"AddAnimation", &lua_Object::AddAnimation},
        {"StartAnimation", &lua_Object::StartAnimation},
        {"StopAnimation", &lua_Object::StopAnimation},
        {"Link", &lua_Object::Link},
        {"Unlink", &lua_Object::Unlink},
        {"Clone", &lua_Object::Clone},
        {"GetName", &lua_Object::GetName},
        {"IsAnimationStarted", &lua_Object::IsAnimationStarted},
        {"StartUnblockedAnimation", &lua_Object::StartAnimation},
        {"OutputDebugInfo", &lua_Object::OutputDebugInfo},
        {"SetBoundingBoxSize", &lua_Object::SetBoundingBoxSize},
        {"SetStartAnimationFromParent", &lua_Object::SetStartAnimationFromParent},
        {"GetDistanceToUnit", &lua_Object::GetDistanceToUnit},
        {"GetDistanceToCamera", &lua_Object::GetDistanceToCamera},
        {"SetAnimationSpeed", &lua_Object::SetAnimationSpeed},
        {"PrintHierarchyToLog", &lua_Object::PrintHierarchyToLog},
        {"SetMatrixFromObject", &lua_Object::SetMatrixFromObject},
        {"SetMatrixFromObjectAbs", &lua_Object::SetMatrixFromObjectAbs},
        {"RotateX", &lua_Object::RotateX},
        {"RotateY", &lua_Object::RotateY},
        {"RotateZ", &lua_Object::RotateZ},
        {"RotateParentZ", &lua_Object::RotateParentZ},
        {"SetScale", &lua_Object::SetScale},
        {"GetEulerAngles", &lua_Object::GetEulerAngles},
        {"GetParentName", &lua_Object::GetParentName},
    };
    return methods;
}

// The controller is made here, so the animation methods use it without a null check.
lua_Object::lua_Object() : m_pAnimationController(std::make_unique<AnimationController>())
{
}

lua_Object::~lua_Object()
{
    // Logs only when debug output is on and an object is attached; KIND_OBJECT gets one tab, any
    // other kind gets two.
    if (m_bOutputDebugInfo && m_pObject)
        LogPrintf(&g_MainLog,
                  m_nKind == KIND_OBJECT ? "\tLuaObject \"%s\" deleted.\n" : "\t\tLuaObject \"%s\" deleted.\n",
                  m_pObject->GetName().c_str());
}

void lua_Object::SetObject(Object* pObject, Scene* pScene)
{
    // Only stores the two pointers; nothing is checked here.
    m_pObject = pObject;
    m_pScene = pScene;
}

bool lua_Object::IsInSubtree(const Object* pRoot, const Object* pNode)
{
    // Walks up from pNode through its parents, so the result is true when pRoot is pNode itself or
    // one of its ancestors. With B under A under R, IsInSubtree(A, B) is true and IsInSubtree(B,
    // A) is false.
    for (const Object* p = pNode; p; p = p->GetParent())
    {
        if (p == pRoot)
            return true;
    }
    return false;
}

void lua_Object::LogNameLine(bool bGeomForm) const
{
    // Follows an error message and names the object; bGeomForm only picks the wording.
    LogPrintf(&g_MainLog, bGeomForm ? "\tlua_GeomObject name: \"%s\"\n" : "\tObject name: \"%s\"\n",
              m_pObject->GetName().c_str());
}

D3DXVECTOR3 lua_Object::ComputeEulerAngles(const D3DXMATRIX& world)
{
    // The first angle is asin(_13) and the second is atan2(_21, _22), negated unless _13 is
    // exactly 1; the third is always 0. The identity matrix gives (0, -0, 0), in radians.
    const float roll = atan2f(world._21, world._22);
    return D3DXVECTOR3(asinf(world._13), world._13 == 1.0f ? roll : -roll, 0.0f);
}

void lua_Object::DrawDebugInfo()
{
    if (!m_bOutputDebugInfo || !m_pObject)
        return;
    const D3DXVECTOR3 position = m_pObject->GetWorldPosition();
    const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
    D3DXVECTOR2 pixel;
    // The name is drawn only where the projection succeeds; the box, a cube with sides of
    // m_fBoundingBoxSize, is drawn at the world position in any case.
    if (ProjectToViewport(position, &pixel))
        GetDebugInfo()->AddText(static_cast<unsigned>(pixel.x), static_cast<unsigned>(pixel.y),
                                m_pObject->GetName().c_str(), white, 0.0f, false);
    GetDebugInfo()->AddBox(position, m_fBoundingBoxSize, m_fBoundingBoxSize, m_fBoundingBoxSize, white);
}

int lua_Object::GetPosition(lua_State* L)
{
    LuaPushVector(L, m_pObject->GetWorldPosition());
    return 1;
}

int lua_Object::SetPosition(lua_State* L)
{
    float x, y, z;
    // The arguments are x, y and z, so z is popped first.
    if (!LuaPopFloat(L, z) || !LuaPopFloat(L, y) || !LuaPopFloat(L, x))
    {
        LogPrintf(&g_MainLog, "Object Error: bad parameters at function Object::SetPosition\n");
        LogNameLine(false);
        return 0;
    }
    D3DXMATRIX local;
    // The whole local matrix is replaced, so any rotation or scale set before is lost. The
    // position is relative to the parent, while GetPosition reads the world position.
    D3DXMatrixTranslation(&local, x, y, z);
    m_pObject->SetLocalMatrix(local);
    // Recomputes the world matrix from the parent's frame so that it matches the new local matrix.
    m_pObject->Update(ParentWorld(m_pObject));
    return 0;
}

int lua_Object::AddAnimation(lua_State* L)
{
    // The controller reads its own arguments from the stack; the object is passed so the animation
    // can act on it.
    m_pAnimationController->lua_AddAnimation(L, m_pObject);
    return 0;
}

int lua_Object::StartAnimation(lua_State* L)
{
    m_pAnimationController->lua_Start(L);
    return 0;
}

int lua_Object::StopAnimation(lua_State* L)
{
    m_pAnimationController->lua_Stop(L);
    return 0;
}

int lua_Object::Link(lua_State* L)
{
    // Link puts the argument under this object, while Unlink puts it under the scene root.
    return Reparent(L, "lua_Object::Link", false);
}

int lua_Object::Unlink(lua_State* L)
{
    return Reparent(L, "lua_Object::Unlink", true);
}

int lua_Object::Reparent(lua_State* L, const char* function, bool bToRoot)
{
    // The argument is the top value; when it is no lua_Object binding the type error is raised and
    // the argument stays beneath the message.
    const LuaBinding* pBinding = LuaClass<lua_Object>::ToBinding(L, -1);
    if (!pBinding)
        return LuaRaiseTypeError(L, 1, kClassName);
    const lua_Object* pHandle = pBinding->Get<lua_Object>();
    // The argument is popped before the checks, so every later return leaves it off the stack.
    lua_pop(L, 1);
    if (!pHandle)
    {
        LogPrintf(&g_MainLog, "%s wrong argument passed\n", function);
        return 0;
    }
    Object* pChild = pHandle->m_pObject;
    if (!pChild)
    {
        LogPrintf(&g_MainLog, "%s lua_Object does not have attached Object\n", function);
        return 0;
    }
    // Unlink uses this object only to reach its scene.
    Object* pParent = bToRoot ? static_cast<Object*>(m_pScene->GetRoot()) : m_pObject;
    // A node under itself would make the hierarchy a loop.
    if (IsInSubtree(pChild, pParent))
    {
        LogPrintf(&g_MainLog, "%s \"%s\" cannot be put under itself\n", function, pChild->GetName().c_str());
        return 0;
    }
    D3DXMATRIX toParent;
    // A singular parent matrix, such as one with a zero scale, is refused before anything changes.
    if (!D3DXMatrixInverse(&toParent, nullptr, &pParent->GetWorldMatrix()))
    {
        LogPrintf(&g_MainLog, "%s the matrix of \"%s\" cannot be inverted\n", function, pParent->GetName().c_str());
        return 0;
    }
    // Keeps the child's world placement: new local = local × old parent world × inverse of new
    // parent world. With the old parent at x = 10, a child local at x = 1 (world 11) and the new
    // parent at x = 5, the new local is x = 6, and 6 + 5 = 11.
    pChild->SetLocalMatrix(pChild->GetLocalMatrix() * ParentWorld(pChild) * toParent);
    // The child is detached from its old parent before it is attached, so it has only one parent
    // at a time.
    if (pChild->GetParent())
        pChild->GetParent()->DetachChild(pChild);
    pParent->AttachChild(pChild);
    return 0;
}

int lua_Object::Clone(lua_State* L)
{
    std::string postfix;
    // The one argument is the suffix of the copy's name.
    if (!LuaPopString(L, -1, postfix))
    {
        LogPrintf(&g_MainLog, "Object Error: bad parameters at function lua_Object::Clone\n");
        return 0;
    }
    // The copy is a plain object: no meshes.
    if (!CScriptLimits::IsKeepable(postfix, "lua_Object::Clone") ||
        !CScriptLimits::TakeClones(L, {m_pObject}, false, "lua_Object::Clone"))
        return 0;
    // For an object named "Door" and the suffix "_2", the copy is named "Door_2"; it is added to
    // the scene and not returned to the script.
    m_pScene->AddObject(new Object(*m_pObject, m_pObject->GetName() + postfix));
    return 0;
}

int lua_Object::GetName(lua_State* L)
{
    lua_pushstring(L, m_pObject->GetName().c_str());
    return 1;
}

int lua_Object::IsAnimationStarted(lua_State* L)
{
    std::string name;
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog,
                  "Object Error: bad parameter(1) at function lua_Object::IsAnimationStarted. expected string\n");
        LogNameLine(false);
        // The script receives a boolean even for a bad argument.
        lua_pushboolean(L, false);
        return 1;
    }
    lua_pushboolean(L, m_pAnimationController->IsAnimationStarted(name));
    return 1;
}

int lua_Object::OutputDebugInfo(lua_State* L)
{
    const int top = lua_gettop(L);
    // Pops straight into the member, which keeps its old value when the argument is no boolean.
    if (!LuaPopBool(L, m_bOutputDebugInfo))
    {
        LogPrintf(&g_MainLog, "Object Error: bad parameters at function lua_Object::OutputDebugInfo\n");
        return 0;
    }
    LuaStackCheck(L, "lua_Object::OutputDebugInfo", top - 1);
    return 0;
}

int lua_Object::SetBoundingBoxSize(lua_State* L)
{
    const int top = lua_gettop(L);
    // The size becomes the side of the cube that DrawDebugInfo draws.
    if (!LuaPopFloat(L, m_fBoundingBoxSize))
    {
        LogPrintf(&g_MainLog, "Object Error: bad parameters at function lua_Object::SetBoundingBoxSize\n");
        return 0;
    }
    LuaStackCheck(L, "lua_Object::SetBoundingBoxSize", top - 1);
    return 0;
}

int lua_Object::SetStartAnimationFromParent(lua_State* L)
{
    const int top = lua_gettop(L);
    bool bFlag, bRecursive;
    // The arguments are (flag, recursive), so recursive is popped first; when the flag then fails,
    // recursive has already been taken.
    if (!LuaPopBool(L, bRecursive))
    {
        LogPrintf(&g_MainLog,
                  "Error at function lua_Object::SetStartAnimationFromParent bad parameter 2 expected boolean.\n");
        return 0;
    }
    if (!LuaPopBool(L, bFlag))
    {
        LogPrintf(&g_MainLog,
                  "Error at function lua_Object::SetStartAnimationFromParent bad parameter 1 expected boolean.\n");
        return 0;
    }
    m_pObject->SetStartAnimationFromParent(bFlag, bRecursive);
    LuaStackCheck(L, "lua_Object::SetStartAnimationFromParent", top - 2);
    return 0;
}

int lua_Object::GetDistanceToUnit(lua_State* L)
{
    const int top = lua_gettop(L);
    // Another class's userdata is a script error; any other value is logged.
    if (lua_isuserdata(L, -1) && !LuaClass<CUnit>::ToBinding(L, -1))
        return LuaRaiseTypeError(L, 1, CUnit::kClassName);
    const LuaBinding* pBinding = LuaClass<CUnit>::ToBinding(L, -1);
    const CUnit* pUnit = pBinding ? pBinding->Get<CUnit>() : nullptr;
    if (!pUnit || !pUnit->IsBound())
    {
        LogPrintf(&g_MainLog, "Error at function lua_Object::GetDistanceToUnit bad parameter 1, expected unit.\n");
        LogNameLine(false);
        // Only a unit binding is popped; any other bad value stays under the 0 that is returned.
        if (pBinding)
            lua_pop(L, 1);
        lua_pushnumber(L, 0);
        return 1;
    }
    lua_pop(L, 1);
    const D3DXVECTOR3 position = pUnit->GetPosition();
    lua_pushnumber(L, m_pObject->GetDistanceToWorldPosition(position.x, position.y, position.z));
    LuaStackCheck(L, "lua_Object::GetDistanceToUnit", top);
    return 1;
}

int lua_Object::GetDistanceToCamera(lua_State* L)
{
    const Object* pCamera = m_pScene->GetCurrentCamera();
    if (!pCamera)
    {
        LogPrintf(&g_MainLog, "Error at function lua_Object::GetDistanceToCamera, the scene has no camera.\n");
        // Without a camera the script receives 0 after the message is logged.
        lua_pushnumber(L, 0);
        return 1;
    }
    const D3DXVECTOR3 eye = pCamera->GetWorldPosition();
    lua_pushnumber(L, m_pObject->GetDistanceToWorldPosition(eye.x, eye.y, eye.z));
    return 1;
}

int lua_Object::SetAnimationSpeed(lua_State* L)
{
    float speed;
    std::string name;
    // The arguments are (name, speed), so speed is popped first.
    if (!LuaPopFloat(L, speed))
    {
        LogPrintf(&g_MainLog, "Error: bad parameter(2) at function lua_Object::SetAnimationSpeeed. expected number\n");
        LogNameLine(false);
        return 0;
    }
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Error: bad parameter(1) at function lua_Object::SetAnimationSpeeed. expected string\n");
        LogNameLine(false);
        return 0;
    }
    m_pAnimationController->SetAnimationSpeed(name, speed);
    return 0;
}

int lua_Object::PrintHierarchyToLog(lua_State* L)
{
    // Depth-first pre-order without recursion: children pushed in reverse.
    std::vector<std::pair<const Object*, size_t>> lines, pending = {{m_pObject, 0}};
    long long cost = 0;
    while (!pending.empty())
    {
        const auto [pNode, depth] = pending.back();
        pending.pop_back();
        lines.emplace_back(pNode, depth);
        // Each line costs 50 plus (depth + name length) / kBytesPerInstruction. A node at depth 2
        // with a 10-byte name adds 50 + 12 / kBytesPerInstruction.
        cost += kHierarchyLineCost +
                static_cast<long long>((depth + pNode->GetName().size()) / CLuaBounds::kBytesPerInstruction);
        const std::vector<Object*>& children = pNode->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.emplace_back(*it, depth + 1);
    }
    // The whole cost is charged before anything is logged, so a refused charge writes no line and
    // goes back to the script as an error.
    if (!CLuaBounds::Charge(L, cost))
        return LuaRaise(L, CLuaBounds::SpentError(L));
    LogPrintf(&g_MainLog, "Hierarchy.\n");
    for (const auto& [pNode, depth] : lines)
        LogPrintf(&g_MainLog, "%s\"%s\"\n", std::string(depth, '-').c_str(), pNode->GetName().c_str());
    return 0;
}

int lua_Object::SetMatrixFromObject(lua_State* L)
{
    return CopyMatrix(L, "lua_Object::SetMatrixFromObject", false);
}

int lua_Object::SetMatrixFromObjectAbs(lua_State* L)
{
    return CopyMatrix(L, "lua_Object::SetMatrixFromObjectAbs", true);
}

int lua_Object::CopyMatrix(lua_State* L, const char* function, bool bWorld)
{
    const int top = lua_gettop(L);
    // The source object is the top value; another value raises the type error.
    const LuaBinding* pBinding = LuaClass<lua_Object>::ToBinding(L, -1);
    if (!pBinding)
        return LuaRaiseTypeError(L, 1, kClassName);
    const lua_Object* pOther = pBinding->Get<lua_Object>();
    lua_pop(L, 1);
    if (!pOther || !pOther->m_pObject)
    {
        LogPrintf(&g_MainLog, "%s lua_Object does not have attached Object\n", function);
        return 0;
    }
    const Object* pSource = pOther->m_pObject;
    // The Abs form copies the source's world matrix into this object's local one, so the two
    // coincide in world space only when this object's parent frame is the identity; the other form
    // copies the source's local matrix.
    m_pObject->SetLocalMatrix(bWorld ? pSource->GetWorldMatrix() : pSource->GetLocalMatrix());
    LuaStackCheck(L, function, top - 1);
    return 0;
}

int lua_Object::RotateX(lua_State* L)
{
    return Transform(L, "RotateX", 0, false);
}

int lua_Object::RotateY(lua_State* L)
{
    return Transform(L, "RotateY", 1, false);
}

int lua_Object::RotateZ(lua_State* L)
{
    return Transform(L, "RotateZ", 2, false);
}

int lua_Object::RotateParentZ(lua_State* L)
{
    return Transform(L, "RotateParentZ", 2, true);
}

int lua_Object::SetScale(lua_State* L)
{
    return Transform(L, "SetScale", 3, false);
}

// Axis 0, 1 and 2 rotate by degrees about x, y and z; 3 scales all three axes by the raw value.
// Changes add up: two RotateX(30) calls turn 60 degrees.
int lua_Object::Transform(lua_State* L, const char* function, int axis, bool bParentFrame)
{
    const int top = lua_gettop(L);
    float value;
    if (!LuaPopFloat(L, value))
    {
        LogPrintf(&g_MainLog, "Object Error: bad parameter (1) at function lua_Object::%s expected number\n", function);
        return 0;
    }
    D3DXMATRIX change;
    const float angle = value * kDegreesToRadians;
    if (axis == 0)
        D3DXMatrixRotationX(&change, angle);
    else if (axis == 1)
        D3DXMatrixRotationY(&change, angle);
    else if (axis == 2)
        D3DXMatrixRotationZ(&change, angle);
    else
        D3DXMatrixScaling(&change, value, value, value);
    const D3DXMATRIX& local = m_pObject->GetLocalMatrix();
    // With D3DX row vectors, change × local applies the change about the object's own axes before
    // its local transform, while local × change applies it afterwards in the parent's frame, which
    // is what RotateParentZ uses.
    m_pObject->SetLocalMatrix(bParentFrame ? local * change : change * local);
    LuaStackCheck(L, (std::string("lua_Object::") + function).c_str(), top - 1);
    return 0;
}

int lua_Object::GetEulerAngles(lua_State* L)
{
    const int top = lua_gettop(L);
    // The angles come from the world matrix, so the parents' rotations are included.
    LuaPushVector(L, ComputeEulerAngles(m_pObject->GetWorldMatrix()));
    LuaStackCheck(L, "lua_Object::GetEulerAngles", top + 1);
    return 1;
}

int lua_Object::GetParentName(lua_State* L)
{
    lua_pushstring(L, m_pObject->GetParentName().c_str());
    return 1;
}
