/*
 * Binds a scene geometry node to Lua methods, each taking its arguments from the Lua stack, last
 * argument first. When an argument is bad or a check fails, the method logs the error to the main
 * log and returns without acting. Otherwise it works on the node, its meshes or the shared
 * animation controller. Cloning is limited by CScriptLimits. The mesh-indexed methods share
 * InMeshRange to turn a script number into a mesh index.
 */
#include "Scripting/LuaGeomObject.h"

#include "Scripting/LuaHelpers.h"
#include "Scripting/ScriptLimits.h"

#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "SceneGraph/AnimationController.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"

#include <cmath>

const char* const lua_GeomObject::kClassName = "lua_GeomObject";

namespace
{
// What a recursive GeomObject::Clone copies: the node and, below it, every
// geometry child's copy.
void CollectGeometry(Object* pNode, std::vector<Object*>& nodes)
{
    nodes.push_back(pNode);
    for (Object* pChild : pNode->GetChildren())
    {
        // A child that is not geometry ends the walk down that branch, so geometry below it is not
        // collected.
        if (pChild->GetObjectType() == Object::OBJECT_GEOMETRY)
            CollectGeometry(pChild, nodes);
    }
}
}

const std::vector<LuaMethod<lua_GeomObject>>& lua_GeomObject::GetMethodTable()
{
    // Built once, on the first call. "StartUnblockedAnimation" binds the same member as
    // "StartAnimation", so the two names behave alike.
    static const std::vector<LuaMethod<lua_GeomObject>> methods = {
        {"GetPosition", &lua_GeomObject::GetPosition},
        {"SetPosition", &lua_GeomObject::SetPosition},
        {"AddAnimation", &lua_GeomObject::AddAnimation},
        {"StartAnimation", &lua_GeomObject::StartAnimation},
        {"StopAnimation", &lua_GeomObject::StopAnimation},
        {"Link", &lua_GeomObject::Link},
        {"Unlink", &lua_GeomObject::Unlink},
        {"Clone", &lua_GeomObject::Clone},
        {"IsVisible", &lua_GeomObject::IsVisible},
        {"SetVisible", &lua_GeomObject::SetVisible},
        {"AddMeshAnimation", &lua_GeomObject::AddMeshAnimation},
        {"AddSkeletalAnimation", &lua_GeomObject::AddSkeletalAnimation},
        {"GetName", &lua_GeomObject::GetName},
        {"IsAnimationStarted", &lua_GeomObject::IsAnimationStarted},
        {"StartUnblockedAnimation", &lua_GeomObject::StartAnimation},
        {"SetStartAnimationFromParent", &lua_GeomObject::SetStartAnimationFromParent},
        {"SetMaterial", &lua_GeomObject::SetMaterial},
        {"GetMaterialName", &lua_GeomObject::GetMaterialName},
        {"GetDistanceToUnit", &lua_GeomObject::GetDistanceToUnit},
        {"GetEulerAngles", &lua_GeomObject::GetEulerAngles},
        {"GetParentName", &lua_GeomObject::GetParentName},
    };
    return methods;
}

lua_GeomObject::lua_GeomObject()
{
    m_nKind = KIND_GEOM_OBJECT;
}

lua_GeomObject::~lua_GeomObject()
{
    // Logs only when debug output is on and a node is still bound.
    if (m_bOutputDebugInfo && m_pObject)
        LogPrintf(&g_MainLog, "\tLuaGeomObject \"%s\" deleted.\n", m_pObject->GetName().c_str());
}

GeomObject* lua_GeomObject::GetGeomObject() const
{
    // The scene binds this handle only to geometry nodes.
    return static_cast<GeomObject*>(m_pObject);
}

int lua_GeomObject::Clone(lua_State* L)
{
    std::string postfix, parentName;
    // The parent name is the last script argument, so it is popped first: the script calls
    // Clone(postfix, parentName). On failure nothing is cloned and nothing is returned to Lua.
    if (!LuaPopString(L, -1, parentName) || !LuaPopString(L, -1, postfix))
    {
        LogPrintf(&g_MainLog, "Object Error: bad parameters at function lua_GeomObject::Clone\n");
        LogNameLine(false);
        return 0;
    }
    Object* pParent = m_pScene->GetObject(parentName, Object::OBJECT_PLAIN);
    // The recursive clone would go on cloning its own clones.
    if (IsInSubtree(m_pObject, pParent))
    {
        LogPrintf(&g_MainLog, "Error at function lua_GeomObject::Clone, \"%s\" lies in the cloned hierarchy.\n",
                  parentName.c_str());
        return 0;
    }
    std::vector<Object*> sources;
    // Every geometry node the clone will copy is listed, so TakeClones can take them all before
    // any copy is made.
    CollectGeometry(m_pObject, sources);
    // The checks short-circuit: TakeClones is not reached when the postfix is refused.
    if (!CScriptLimits::IsKeepable(postfix, "lua_GeomObject::Clone") ||
        !CScriptLimits::TakeClones(L, sources, true, "lua_GeomObject::Clone"))
        return 0;
    GetGeomObject()->Clone(postfix, m_pScene, pParent, true, true, true, true);
    return 0;
}

int lua_GeomObject::IsVisible(lua_State* L)
{
    // Always returns exactly one boolean.
    lua_pushboolean(L, m_pObject->IsVisible());
    return 1;
}

int lua_GeomObject::SetVisible(lua_State* L)
{
    bool bVisible;
    if (!LuaPopBool(L, bVisible))
    {
        LogPrintf(&g_MainLog, "Object Error: bad parameters at function lua_GeomObject::SetVisible\n");
        return 0;
    }
    // The recursive form stops at nodes that are not geometry, as asked.
    GetGeomObject()->SetVisible(bVisible, true);
    return 0;
}

int lua_GeomObject::AddMeshAnimation(lua_State* L)
{
    // The stack height is saved before popping, so the check below can confirm all three arguments
    // were removed.
    const int top = lua_gettop(L);
    float start, end;
    std::string name;
    // Popped in reverse order, so the script calls AddMeshAnimation(name, start, end), for example
    // ("walk", 0, 30).
    if (!LuaPopFloat(L, end) || !LuaPopFloat(L, start) || !LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "lua_GeomObject Error: bad parameters at function lua_GeomObject::AddMeshAnimation\n");
        LogNameLine(true);
        return 0;
    }
    // When the limit refuses, nothing is added, but the stack check still runs.
    if (CScriptLimits::MayAddAnimation(*m_pAnimationController, name, "lua_GeomObject::AddMeshAnimation"))
        m_pAnimationController->AddMeshAnimation(name, GetGeomObject(), LuaTruncate(start), LuaTruncate(end));
    LuaStackCheck(L, "lua_GeomObject::AddMeshAnimation", top - 3);
    return 0;
}

int lua_GeomObject::AddSkeletalAnimation(lua_State* L)
{
    const int top = lua_gettop(L);
    float start, end;
    std::string name, source;
    // The script passes (name, source, start, end), and all four are removed, as checked against
    // top - 4.
    if (!LuaPopFloat(L, end) || !LuaPopFloat(L, start) || !LuaPopString(L, -1, source) || !LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog,
                  "lua_GeomObject Error: bad parameters at function lua_GeomObject::AddSkeletalAnimation\n");
        LogNameLine(true);
        return 0;
    }
    if (CScriptLimits::MayAddAnimation(*m_pAnimationController, name, "lua_GeomObject::AddSkeletalAnimation"))
        m_pAnimationController->AddSkeletalAnimation(name, LuaTruncate(start), LuaTruncate(end), m_pScene, source,
                                                     m_pObject->GetName());
    LuaStackCheck(L, "lua_GeomObject::AddSkeletalAnimation", top - 4);
    return 0;
}

bool lua_GeomObject::InMeshRange(float number, const char* function, unsigned& index) const
{
    const size_t count = GetGeomObject()->GetMeshCount();
    // Truncated first, so -0.5 is mesh 0; compared before converting, so a
    // huge number never reaches the cast.
    const float whole = std::trunc(number);
    // With 3 meshes, 2.7 gives whole 2 and index 2, while 3.0 fails. -0.5 truncates to -0.0, which
    // compares >= 0.0, so it becomes index 0. NaN fails both comparisons and is rejected.
    if (whole >= 0.0f && whole < static_cast<float>(count))
    {
        index = static_cast<unsigned>(whole);
        return true;
    }
    // With no meshes, the stated range is [0, -1].
    LogPrintf(&g_MainLog, "Error at function lua_GeomObject::%s, mesh number must be in range [%d, %d].\n", function, 0,
              static_cast<int>(count) - 1);
    return false;
}

int lua_GeomObject::SetMaterial(lua_State* L)
{
    const int top = lua_gettop(L);
    float number;
    std::string name;
    // The number is popped first, so the script calls SetMaterial(name, meshNumber). Each failed
    // pop names the parameter it expected.
    if (!LuaPopFloat(L, number))
    {
        LogPrintf(&g_MainLog,
                  "lua_GeomObject Error: bad parameter 2 at function lua_GeomObject::SetMaterial expected number.\n");
        LogNameLine(true);
        return 0;
    }
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog,
                  "lua_GeomObject Error: bad parameter 1 at function lua_GeomObject::SetMaterial expected string.\n");
        LogNameLine(true);
        return 0;
    }
    Material* pMaterial = m_pScene->GetMaterial(name);
    unsigned index = 0;
    // A missing material is logged and the mesh range is not checked. On every path that gets
    // here, the stack is checked for two removed values.
    if (!pMaterial)
        LogPrintf(&g_MainLog, "Error at function lua_GeomObject::SetMaterial, no material with name %s.\n",
                  name.c_str());
    else if (InMeshRange(number, "SetMaterial", index))
        GetGeomObject()->GetMesh(index)->SetMaterial(pMaterial);
    LuaStackCheck(L, "lua_GeomObject::SetMaterial", top - 2);
    return 0;
}

int lua_GeomObject::GetMaterialName(lua_State* L)
{
    const int top = lua_gettop(L);
    float number;
    if (!LuaPopFloat(L, number))
    {
        LogPrintf(
            &g_MainLog,
            "lua_GeomObject Error: bad parameter 1 at function lua_GeomObject::GetMaterialName expected number.\n");
        LogNameLine(true);
        return 0;
    }
    unsigned index = 0;
    const Material* pMaterial = nullptr;
    // An out-of-range number, or a mesh with no material, leaves pMaterial null, and the script
    // gets an empty string.
    if (InMeshRange(number, "GetMaterialName", index))
        pMaterial = GetGeomObject()->GetMesh(index)->GetMaterial();
    lua_pushstring(L, pMaterial ? pMaterial->GetName().c_str() : "");
    // One value is popped and one is pushed, so the height must equal the saved top.
    LuaStackCheck(L, "lua_GeomObject::GetMaterialName", top);
    return 1;
}
