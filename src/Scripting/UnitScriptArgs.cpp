/*
 * Reads a Unit script method's arguments from the top of the Lua stack, last argument first.
 * m_nNext starts at the argument count and is decremented only after a successful pop, so a
 * failure reports the position of the argument that failed. The message uses one of four forms and
 * is followed by the unit's name. Unit and ObjectHandle build on the Handle template and also log
 * a handle whose program object is gone.
 */
#include "UnitScriptArgs.h"

#include "Scripting/LuaHelpers.h"
#include "Scripting/LuaObject.h"
#include "Scripting/Unit.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"

// m_nNext starts at count because the top of the stack holds the last argument, and that argument
// is taken first.
CUnitScriptArgs::CUnitScriptArgs(lua_State* L, const CUnit& unit, const char* method, int count, EForm form)
    : m_pLuaState(L), m_Unit(unit), m_Method(method), m_nNext(count), m_Form(form)
{
}

bool CUnitScriptArgs::Number(float& out)
{
    if (!LuaPopFloat(m_pLuaState, out))
    {
        Fail("number");
        return false;
    }
    --m_nNext;
    return true;
}

bool CUnitScriptArgs::String(std::string& out)
{
    if (!LuaPopString(m_pLuaState, -1, out))
    {
        Fail("string");
        return false;
    }
    --m_nNext;
    return true;
}

bool CUnitScriptArgs::StrictString(std::string& out)
{
    // Checks the raw Lua type before String pops, so only a real string value passes, and an empty
    // stack counts as a failure.
    if (lua_gettop(m_pLuaState) == 0 || lua_type(m_pLuaState, -1) != LUA_TSTRING)
    {
        Fail("string");
        return false;
    }
    return String(out);
}

bool CUnitScriptArgs::Boolean(bool& out)
{
    if (!LuaPopBool(m_pLuaState, out))
    {
        Fail("boolean");
        return false;
    }
    --m_nNext;
    return true;
}

bool CUnitScriptArgs::Point(D3DXVECTOR3& out)
{
    // The components are taken z first because z is the last argument. The && stops at the first
    // bad one, and components already read stay written to out.
    return Number(out.z) && Number(out.y) && Number(out.x);
}

CUnit* CUnitScriptArgs::Unit(bool& bRaise)
{
    const int position = m_nNext;
    CUnit* pUnit = Handle<CUnit>(bRaise);
    // An unchanged m_nNext means Handle popped nothing and has already logged or set bRaise. A
    // popped handle whose object is unusable is logged at the saved position, because m_nNext has
    // already moved past it.
    if (m_nNext == position || (pUnit && pUnit->IsBound()))
        return pUnit;
    Log(position, CUnit::kClassName);
    return nullptr;
}

lua_Object* CUnitScriptArgs::ObjectHandle(bool& bRaise)
{
    const int position = m_nNext;
    lua_Object* pHandle = Handle<lua_Object>(bRaise);
    if (m_nNext == position || (pHandle && pHandle->GetObject()))
        return pHandle;
    Log(position, lua_Object::kClassName);
    return nullptr;
}

int CUnitScriptArgs::RaiseWrongClass(const char* className)
{
    return LuaRaiseTypeError(m_pLuaState, m_nNext, className);
}

void CUnitScriptArgs::Log(int position, const char* expected)
{
    switch (m_Form)
    {
    case FORM_NUMBERED:
        LogPrintf(&g_MainLog, "Units Error: bad parameter(%d) at function Unit::%s expected %s \n", position, m_Method,
                  expected);
        break;
    case FORM_NUMBERED_TIGHT:
        LogPrintf(&g_MainLog, "Units Error: bad parameter(%d) at function Unit::%s expected %s\n", position, m_Method,
                  expected);
        break;
    case FORM_GENERAL:
        LogPrintf(&g_MainLog, "Units Error: bad parameters at function Unit::%s\n", m_Method);
        break;
    case FORM_OPERATION:
        LogPrintf(&g_MainLog, "Error at function CUnit::%s bad parameter %d, expected %s.\n", m_Method, position,
                  expected);
        break;
    }
    // The unit's name line follows every form.
    LogPrintf(&g_MainLog, "\tUnit name: \"%s\"\n", m_Unit.GetName().c_str());
}
