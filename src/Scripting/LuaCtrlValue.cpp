/*
 * Binds a tuning control's value to a script global. Each Update reads the float at the tuning
 * path, marks it used and sets it as the global. When asked to, it then starts the named function
 * as a fresh coroutine and resumes it once with that value. Failures are logged rather than
 * raised, and the stack ends where it began.
 */
#include "Scripting/LuaCtrlValue.h"

#include "Scripting/LuaBounds.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/SceneLuaState.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Tuning/TuningControl.h"

LuaCtrlValue::LuaCtrlValue(const std::string& variableName, const std::string& tuningPath,
                           const std::string& functionName, bool bRunFunction, TuningControl* pTuningControl)
    : m_strVariableName(variableName), m_strTuningPath(tuningPath), m_strFunctionName(functionName),
      m_bRunFunction(bRunFunction), m_pTuningControl(pTuningControl)
{
}

void LuaCtrlValue::Update(lua_State* L)
{
    const int top = lua_gettop(L);
    if (!m_pTuningControl)
    {
        LogPrintf(&g_MainLog, "Error at function LuaCtrlValue::Update TunningControl is not set.\n");
        return;
    }
    TuningControl::CValue& leafValue = m_pTuningControl->GetLeafFinder().GetLeaf(m_strTuningPath)->GetFirstValue();
    leafValue.MarkUsed();
    const float value = leafValue.GetFloat();
    lua_pushnumber(L, value);
    LuaSetGlobal(L, m_strVariableName.c_str());
    if (m_bRunFunction)
    {
        lua_getfield(L, LUA_REGISTRYINDEX, kLuaCoroutineCreateKey);
        LuaGetGlobal(L, m_strFunctionName.c_str());
        // Calls the registry's coroutine.create with the function; on success the new coroutine is
        // the one result left on the stack.
        if (CLuaBounds::Call(L, 1, 1) != 0)
            LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
        else
        {
            const std::string coroutineName = m_strFunctionName + "_coroutine";
            // A copy is stored as the global "<function>_coroutine", and the original stays at the
            // index saved next for the resume.
            lua_pushvalue(L, -1);
            LuaSetGlobal(L, coroutineName.c_str());
            const int coroutine = lua_gettop(L);
            lua_getfield(L, LUA_REGISTRYINDEX, kLuaCoroutineResumeKey);
            lua_pushvalue(L, coroutine);
            lua_pushnumber(L, value);
            if (CLuaBounds::Call(L, 2, LUA_MULTRET) != 0)
                LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
            else if (lua_gettop(L) - coroutine == 2 && lua_type(L, coroutine + 1) == LUA_TBOOLEAN &&
                     !lua_toboolean(L, coroutine + 1))
            {
                LogPrintf(&g_MainLog, "Error while updating ctrl values (coroutine %s).\n", coroutineName.c_str());
                LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
            }
        }
        // Drops the coroutine and any results or error text in one step.
        lua_settop(L, top);
    }
    LuaStackCheck(L, "LuaCtrlValue::Update", top);
}
