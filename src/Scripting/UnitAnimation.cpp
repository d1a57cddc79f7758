// A unit's layer over its animation controller: the animations scripts
// start, the collision animation, speed-dependent playing speeds, the
// animation set, and the script coroutines resumed once per frame.
#include "Scripting/Unit.h"

#include "Platform/LogFile.h"
#include "SceneGraph/GeomObject.h"
#include "Scripting/LuaBounds.h"
#include "Scripting/LuaClass.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/SceneLuaState.h"
#include "Scripting/ScriptLimits.h"
#include "Text/DebugInfo.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace
{
const char* const kCoroutineMakerKey = "Scripting.unitCoroutineMaker";
// Indexing the unit's script object happens inside the protected call, so
// a missing or non-indexable global is an error logged, never raised
// through the program.
const char* const kCoroutineMaker = "return function(create, object, name) return create(object[name]) end\n";

void PushCoroutineMaker(lua_State* L)
{
    // The helper is compiled once per Lua state and cached in the registry. Every call leaves
    // exactly one function on the stack.
    lua_getfield(L, LUA_REGISTRYINDEX, kCoroutineMakerKey);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    luaL_loadbuffer(L, kCoroutineMaker, strlen(kCoroutineMaker), CLuaBounds::kBindingsChunk);
    lua_call(L, 0, 1);
    // The function is duplicated so that one copy goes into the registry and the other stays on
    // the stack for the caller.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kCoroutineMakerKey);
}
}

void CUnit::AddSkeletalAnimation(const std::string& name, const std::string& animatedName,
                                 const std::string& skinnedName, int startFrame, int endFrame)
{
    // Each add goes through the script animation limit first. Mesh animations target m_pGeomObject
    // and matrix animations target m_pRootDummy, so those must be set beforehand.
    if (CScriptLimits::MayAddAnimation(*m_pAnimationController, name, "Unit::AddSkeletalAnimation"))
        m_pAnimationController->AddSkeletalAnimation(name, startFrame, endFrame, m_pScene, animatedName, skinnedName);
}

void CUnit::AddMeshAnimation(const std::string& name, int startFrame, int endFrame)
{
    if (CScriptLimits::MayAddAnimation(*m_pAnimationController, name, "Unit::AddMeshAnimation"))
        m_pAnimationController->AddMeshAnimation(name, m_pGeomObject, startFrame, endFrame);
}

void CUnit::AddMatrixAnimation(const std::string& name, int startFrame, int endFrame)
{
    if (CScriptLimits::MayAddAnimation(*m_pAnimationController, name, "Unit::AddMatrixAnimation"))
        m_pAnimationController->AddMatrixAnimation(name, m_pRootDummy, startFrame, endFrame);
}

bool CUnit::StartUnblockedAnimation(const std::string& name, int cycles, bool bStartChildren, bool bResetOnEnd)
{
    // This is the same as the blending variant with a blend time of zero.
    return StartUnblockedAnimationBlending(name, cycles, 0.0f, bStartChildren, bResetOnEnd);
}

bool CUnit::StartUnblockedAnimationBlending(const std::string& name, int cycles, float blendTime, bool bStartChildren,
                                            bool bResetOnEnd)
{
    AnimationParameters parameters;
    parameters.name = name;
    parameters.nLoopCount = cycles;
    parameters.fBlendTime = blendTime;
    parameters.bRecursive = bStartChildren;
    parameters.bStopAtStart = bResetOnEnd;
    if (!m_pAnimationController->StartWithParameters(parameters))
    {
        LogPrintf(&g_MainLog, "\tFailed to start animation \"%s\" for unit \"%s\"\n", name.c_str(), m_Name.c_str());
        return false;
    }
    // The parameters are remembered only after a successful start, so that
    // UpdateCollisionAnimation can restart this animation once the unit is no longer blocked.
    m_UnblockedAnimation = parameters;
    return true;
}

// The second argument is ignored.
void CUnit::StopAnimation(const std::string& name, bool)
{
    m_pAnimationController->Stop(name);
}

void CUnit::SetAnimationSpeed(const std::string& name, float speed)
{
    m_pAnimationController->SetAnimationSpeed(name, speed);
}

float CUnit::GetAnimationSpeed(const std::string& name) const
{
    const AnimationController::AnimationRecord* pRecord = m_pAnimationController->FindAnimation(name);
    // An unknown name reports a speed of 0.
    return pRecord ? pRecord->fSpeed : 0.0f;
}

float CUnit::GetAnimationLength(const std::string& name) const
{
    return m_pAnimationController->GetAnimationLength(name);
}

bool CUnit::IsAnimationStarted(const std::string& name) const
{
    // An empty name asks whether any animation is started at all.
    if (name.empty())
        return m_pAnimationController->IsAnyAnimationStarted();
    return m_pAnimationController->IsAnimationStarted(name);
}

void CUnit::SetCollisionAnimation(const std::string& name, int cycles, float blendTime, bool bStartChildren,
                                  bool bResetOnEnd)
{
    // This replaces any earlier collision animation and enables it. SetUseAnimationSet(true)
    // switches it off again.
    m_CollisionAnimation = AnimationParameters();
    m_CollisionAnimation.name = name;
    m_CollisionAnimation.nLoopCount = cycles;
    m_CollisionAnimation.fBlendTime = blendTime;
    m_CollisionAnimation.bRecursive = bStartChildren;
    m_CollisionAnimation.bStopAtStart = bResetOnEnd;
    m_CollisionAnimationEnabled = true;
}

void CUnit::AddSpeedDependentAnimation(const std::string& name, float referenceSpeed)
{
    // Written as a negated comparison so that NaN is rejected as well as zero and negative speeds.
    if (!(referenceSpeed > 0.0f))
    {
        LogPrintf(&g_MainLog, "Failed to add speed dependent animation, unit speed must be > 0.\n");
        return;
    }
    // Very small positive speeds are raised to 0.001 so the division in
    // UpdateSpeedDependentAnimations stays bounded.
    referenceSpeed = std::max(referenceSpeed, 0.001f);
    AnimationController::AnimationRecord* pRecord = m_pAnimationController->FindAnimation(name);
    if (!pRecord)
    {
        LogPrintf(&g_MainLog, "Failed to add speed dependent animation, no animation with name %s at unit %s.\n",
                  name.c_str(), m_Name.c_str());
        return;
    }
    // Adding the same animation again only updates its reference speed, so each record appears at
    // most once.
    for (SpeedDependentAnimation& entry : m_SpeedDependentAnimations)
    {
        if (entry.pRecord == pRecord)
        {
            entry.fReferenceSpeed = referenceSpeed;
            return;
        }
    }
    m_SpeedDependentAnimations.push_back({pRecord, referenceSpeed});
}

void CUnit::UpdateSpeedDependentAnimations()
{
    for (const SpeedDependentAnimation& entry : m_SpeedDependentAnimations)
    {
        // The playing speed is the unit speed divided by the reference speed and by the scale. For
        // example, speed 3, reference 2 and scale 1.5 give 1. A scale of zero or less is not
        // applied.
        float speed = m_Speed / entry.fReferenceSpeed;
        if (m_Scale > 0.0f)
            speed /= m_Scale;
        m_pAnimationController->SetRecordSpeed(entry.pRecord, speed);
    }
}

void CUnit::UpdateCollisionAnimation()
{
    // Runs only while blocked or on the frame after unblocking, and only when a collision
    // animation is set.
    if (!(m_Blocked || m_ResumeAnimation) || !m_CollisionAnimationEnabled)
        return;
    // Resuming wins over blocking: the last unblocked animation is restarted once and the flag is
    // cleared.
    if (m_ResumeAnimation)
    {
        m_pAnimationController->StartWithParameters(m_UnblockedAnimation);
        m_ResumeAnimation = false;
    }
    else if (!m_pAnimationController->IsAnimationStarted(m_CollisionAnimation.name))
        m_pAnimationController->StartWithParameters(m_CollisionAnimation);
}

void CUnit::SetUseAnimationSet(bool bUse)
{
    m_UseAnimationSet = bUse;
    // Enabling the set disables the collision animation. Disabling the set does not turn it back
    // on.
    if (bUse)
        m_CollisionAnimationEnabled = false;
}

void CUnit::AddAnimationToSet(const std::string& name)
{
    // The animation must already exist in the controller. Each successful add moves the cursor
    // back to the first entry.
    if (!m_pAnimationController->FindAnimation(name))
    {
        LogPrintf(&g_MainLog, "Error at CUnit::AddAnimationToSet failed to add animation %s to set,\n", name.c_str());
        LogPrintf(&g_MainLog, " animation with given name was not added to controller\n");
        return;
    }
    if (!CScriptLimits::HasRoomIn(m_AnimationSet.size(), "animations in the set", "Unit::AddAnimationToSet"))
        return;
    m_AnimationSet.push_back(name);
    m_CurrentSetAnimation = 0;
}

void CUnit::SetAnimationSetLoop(bool bLoop)
{
    m_AnimationSetLoop = bLoop;
    m_CurrentSetAnimation = 0;
}

void CUnit::SetSetAnimationParameters(const std::string& name, float speedAtStart, float speedAtEnd)
{
    // Existing names are overwritten freely. A new name must pass the name check and find room
    // first.
    if (!m_SetAnimationParameters.count(name) &&
        !(CScriptLimits::IsKeepable(name, "Unit::AddSetAnimationParameters") &&
          CScriptLimits::HasRoomIn(m_SetAnimationParameters.size(), "set animation parameters",
                                   "Unit::AddSetAnimationParameters")))
        return;
    m_SetAnimationParameters[name] = {speedAtStart, speedAtEnd};
}

CUnit::SetAnimationSpeeds& CUnit::GetSetAnimationParameters(const std::string& name)
{
    // An unknown name inserts a default entry through the map's operator[].
    return m_SetAnimationParameters[name];
}

std::string CUnit::GetCurrentSetAnimationName() const
{
    // Returns an empty string once the cursor is past the end, and for an empty set.
    return m_CurrentSetAnimation < m_AnimationSet.size() ? m_AnimationSet[m_CurrentSetAnimation] : std::string();
}

int CUnit::CountCurrentSetAnimation(const std::string& name) const
{
    int count = 0;
    // Counts consecutive repeats of the name starting at the cursor. For example, the set [walk,
    // walk, run] with the cursor at 0 gives 2 for walk and 0 for run.
    for (size_t i = m_CurrentSetAnimation; i < m_AnimationSet.size() && m_AnimationSet[i] == name; ++i)
        ++count;
    return count;
}

// A looping set wraps to its first entry; otherwise each played entry
// leaves the set.
std::string CUnit::NextSetAnimation()
{
    if (m_AnimationSetLoop)
    {
        ++m_CurrentSetAnimation;
        if (m_CurrentSetAnimation >= m_AnimationSet.size())
            m_CurrentSetAnimation = 0;
    }
    else
    {
        // For example, [a, b] becomes [b] and b is returned. Erasing the last entry returns an
        // empty string, which makes UpdateAnimationSet stop.
        if (!m_AnimationSet.empty())
            m_AnimationSet.erase(m_AnimationSet.begin());
        m_CurrentSetAnimation = 0;
    }
    return GetCurrentSetAnimationName();
}

void CUnit::UpdateAnimationSet()
{
    if (!m_UseAnimationSet || m_AnimationSet.empty())
        return;
    AnimationController& controller = *m_pAnimationController;
    std::string name = GetCurrentSetAnimationName();
    const AnimationController::AnimationRecord* pRecord = controller.FindAnimation(name);
    if (!pRecord)
        return;
    const float dt = static_cast<float>(m_Timer.GetFrameDelta());
    const float length = controller.GetRecordLength(pRecord);
    bool bStart = false;
    float offset = 0.0f;
    // This branch handles the current animation while it is still running; the else branch handles
    // one that has ended or was never started.
    if (controller.GetCurrentAnimation() && controller.IsRecordStarted(pRecord, true))
    {
        // The remaining time comes from progress. With length 2 and progress 0.9, 0.2 is left, and
        // a frame delta of 0.5 gives an overflow of 0.3, which the next animation at speed 2
        // starts 0.6 into.
        const float left = length - controller.GetRecordProgress(pRecord) * length;
        if (left < dt)
        {
            // It ends within this frame: the next one starts as far in as
            // this frame reaches past the end.
            m_SetAnimationStarted = false;
            const float overflow = dt - left;
            name = NextSetAnimation();
            if (name.empty())
                return;
            const AnimationController::AnimationRecord* pNext = controller.FindAnimation(name);
            offset = pNext ? overflow * pNext->fSpeed : overflow;
            bStart = true;
        }
    }
    else
    {
        if (m_SetAnimationStarted)
        {
            // When the animation already ended, the carry-over is how far playing ran past the end
            // plus this frame, at its speed. For example, 2.1 played of length 2 at speed 1 with a
            // delta of 0.05 gives 0.15.
            const float played = controller.GetTime() - m_SetAnimation.fStartTime;
            offset = (played - length) * pRecord->fSpeed + dt * pRecord->fSpeed;
            m_SetAnimationStarted = false;
            name = NextSetAnimation();
            if (name.empty())
                return;
        }
        // An animation that was never started begins at offset 0.
        bStart = true;
    }
    if (bStart)
    {
        m_SetAnimation = AnimationParameters();
        m_SetAnimation.name = name;
        // Set entries play once each and start child objects too. The set itself does the
        // sequencing.
        m_SetAnimation.nLoopCount = 1;
        m_SetAnimation.fStartOffset = offset;
        m_SetAnimation.bRecursive = true;
        controller.StartWithParameters(m_SetAnimation);
        m_SetAnimationStarted = true;
    }
    const float progress = controller.GetAnimationProgress(name);
    const SetAnimationSpeeds& speeds = GetSetAnimationParameters(name);
    // The unit speed moves linearly from the start speed to the end speed as the animation plays.
    // For example, 1 to 3 at progress 0.25 gives 1.5, and negative results are clamped to 0.
    m_Speed = std::max(0.0f, (1.0f - progress) * speeds.fStart + progress * speeds.fEnd);
    if (m_OutputDebugInfo)
        DrawAnimationSetInfo(name, progress);
}

void CUnit::DrawAnimationSetInfo(const std::string& name, float progress)
{
    // Each unit keeps its own screen column for the process lifetime. The first unit gets x 310,
    // the next 640, and so on in steps of 330.
    static std::map<const CUnit*, unsigned> s_Columns;
    static unsigned s_NextColumn = 10;
    auto column = s_Columns.find(this);
    if (column == s_Columns.end())
    {
        column = s_Columns.emplace(this, s_NextColumn + 300).first;
        s_NextColumn += 330;
    }
    const unsigned x = column->second;
    const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
    CDebugInfo* pDebug = GetDebugInfo();
    pDebug->AddText(x, 90, m_Name.c_str(), white, 0.0f, false);
    pDebug->AddText(x, 100, ("Num animations in set: " + std::to_string(m_AnimationSet.size())).c_str(), white, 0.0f,
                    false);
    std::string bar = "[[[";
    for (int i = 0; i < 100; ++i)
        bar += static_cast<float>(i) <= progress * 100.0f ? '|' : ' ';
    bar += "]]]";
    pDebug->AddText(x, 110, (name + ", progress: " + bar).c_str(), white, 0.0f, false);
    for (size_t i = 0; i < m_AnimationSet.size(); ++i)
    {
        char line[256];
        snprintf(line, sizeof(line), "%s (%f)", m_AnimationSet[i].c_str(), GetAnimationSpeed(m_AnimationSet[i]));
        pDebug->AddText(x, static_cast<unsigned>(130 + 10 * i), line, white, 0.0f, false);
    }
}

void CUnit::MakeCoroutine(lua_State* L, const std::string& function, const std::string& globalName,
                          const char* operation)
{
    // Each is resumed every frame.
    if (!CScriptLimits::HasRoomIn(m_Coroutines.size(), "coroutines", ("Unit::" + std::string(operation)).c_str(),
                                  kMaxCoroutines))
        return;
    const int top = lua_gettop(L);
    PushCoroutineMaker(L);
    // The stack holds the maker, the coroutine create function, the unit's script global and the
    // method name. The maker indexes the unit object inside the protected call.
    lua_getfield(L, LUA_REGISTRYINDEX, kLuaCoroutineCreateKey);
    LuaGetGlobal(L, m_Name.c_str());
    lua_pushlstring(L, function.data(), function.size());
    if (CLuaBounds::Call(L, 3, 1) != 0)
    {
        LogPrintf(&g_MainLog, "Error in CUnit::%s (unit: %s, coroutine: %s).\n", operation, m_Name.c_str(),
                  function.c_str());
        LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
        // A failed creation still adds a dead entry with no reference. It counts toward the limit
        // and toward the numbering used by AddCoroutine.
        m_Coroutines.push_back({globalName, LUA_NOREF, true});
        lua_settop(L, top);
        return;
    }
    lua_pushvalue(L, -1);
    // The coroutine is stored both as a Lua global under globalName and as a registry reference
    // held in m_Coroutines.
    LuaSetGlobal(L, globalName.c_str());
    m_Coroutines.push_back({globalName, luaL_ref(L, LUA_REGISTRYINDEX), false});
    lua_settop(L, top);
}

void CUnit::CreateCoroutine(lua_State* L, const std::string& function)
{
    // Always uses the same global name, so a second call rebinds that global while both coroutines
    // stay in the list.
    MakeCoroutine(L, function, m_Name + "_coroutine", "CreateCoroutine");
}

void CUnit::AddCoroutine(lua_State* L, const std::string& function)
{
    // Names are numbered from the list size, so a unit with two entries gets "<name>_coroutine3".
    MakeCoroutine(L, function, m_Name + "_coroutine" + std::to_string(m_Coroutines.size() + 1), "AddCoroutine");
}

void CUnit::ResumeCoroutines(lua_State* L)
{
    // By index and by copy: a script may add coroutines, or delete the unit
    // and so let them go, while one runs.
    for (size_t i = 0; i < m_Coroutines.size(); ++i)
    {
        const UnitCoroutine coroutine = m_Coroutines[i];
        if (coroutine.bDead)
            continue;
        const int top = lua_gettop(L);
        // Each resume is called with the coroutine and the unit's script object as arguments.
        lua_getfield(L, LUA_REGISTRYINDEX, kLuaCoroutineResumeKey);
        lua_rawgeti(L, LUA_REGISTRYINDEX, coroutine.nRef);
        // The unit's script global is looked up once and then kept as a registry reference for
        // later frames.
        if (m_ScriptRef == -1)
        {
            LuaGetGlobal(L, m_Name.c_str());
            m_ScriptRef = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ScriptRef);
        const bool bRaised = CLuaBounds::Call(L, 2, LUA_MULTRET) != 0;
        // Failure is either a raised error or the resume returning exactly two values with false
        // first. In both cases the message is at the top of the stack.
        if (bRaised || (lua_gettop(L) - top == 2 && lua_type(L, top + 1) == LUA_TBOOLEAN && !lua_toboolean(L, top + 1)))
        {
            LogPrintf(&g_MainLog, "Error while updating units (coroutine %s).\n", coroutine.name.c_str());
            LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
        }
        // The stack is restored to its entry height after every coroutine, whatever it returned.
        lua_settop(L, top);
    }
}

void CUnit::ReleaseScript(lua_State* L)
{
    for (const UnitCoroutine& coroutine : m_Coroutines)
        luaL_unref(L, LUA_REGISTRYINDEX, coroutine.nRef);
    m_Coroutines.clear();
    if (m_ScriptRef == -1)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ScriptRef);
    LuaBinding* pBinding = LuaClass<CUnit>::ToBinding(L, -1);
    // The script object is detached only if it still points at this unit, so the Lua side no
    // longer refers to it.
    if (pBinding && pBinding->pObject == this)
        pBinding->pObject = nullptr;
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, m_ScriptRef);
    // Reset so that a later resume looks the unit's global up again.
    m_ScriptRef = -1;
}
