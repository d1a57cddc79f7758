#pragma once
// Takes the arguments of a method of the script class "Unit" from the top of
// the stack, the last one first, and at the first bad one logs the method's
// message and the unit's name line ("\tUnit name: \"%s\"\n"). The message
// names the argument by its position in the call, so the first one taken
// carries the highest number:
//
//   CUnitScriptArgs args(L, *this, "SetMaxSpeed", 1);
//   float speed;
//   if (!args.Number(speed))       // "Units Error: bad parameter(1) at function Unit::SetMaxSpeed expected number \n"
//       return 0;
//
// Script objects ("lua_Object" handles and units) are checked as the
// class-binding template checks its receivers: a userdata of another class
// is a script error, which the method raises with RaiseWrongClass. Never
// raises itself.

#include "Scripting/LuaClass.h"

#include <d3dx9.h>

#include <string>

class CUnit;
class lua_Object;

class CUnitScriptArgs
{
public:
    enum EForm
    {
        // "Units Error: bad parameter(N) at function Unit::M expected T \n"
        FORM_NUMBERED,
        // The same without the space before the line end.
        FORM_NUMBERED_TIGHT,
        // "Units Error: bad parameters at function Unit::M\n"
        FORM_GENERAL,
        // "Error at function CUnit::M bad parameter N, expected T.\n"
        FORM_OPERATION,
    };

    // count: the number of arguments the method takes.
    CUnitScriptArgs(lua_State* L, const CUnit& unit, const char* method, int count, EForm form = FORM_NUMBERED);

    bool Number(float& out);
    bool String(std::string& out);
    // A string only: a number is refused.
    bool StrictString(std::string& out);
    bool Boolean(bool& out);
    // z, then y, then x.
    bool Point(D3DXVECTOR3& out);
    // The script object of the class at the top, popped, with its program
    // object (null, unlogged, when that is gone). A userdata of another
    // class sets bRaise: the method raises with RaiseWrongClass. Any other
    // value is logged as a bad argument.
    template <class T>
    T* Handle(bool& bRaise)
    {
        bRaise = false;
        const LuaBinding* pBinding = LuaClass<T>::ToBinding(m_pLuaState, -1);
        if (!pBinding)
        {
            bRaise = lua_isuserdata(m_pLuaState, -1) != 0;
            if (!bRaise)
                Fail(T::kClassName);
            return nullptr;
        }
        lua_pop(m_pLuaState, 1);
        --m_nNext;
        return pBinding->Get<T>();
    }
    // As Handle, and a unit that is gone or has no manager is logged too.
    CUnit* Unit(bool& bRaise);
    // As Handle for "lua_Object", and a handle without its scene object is
    // logged too.
    lua_Object* ObjectHandle(bool& bRaise);
    // A method of one number, boolean or string: apply gets the value when
    // it is good. No results.
    template <class F>
    static int TakeNumber(lua_State* L, const CUnit& unit, const char* method, F apply)
    {
        float value;
        if (CUnitScriptArgs(L, unit, method, 1).Number(value))
            apply(value);
        return 0;
    }
    template <class F>
    static int TakeBoolean(lua_State* L, const CUnit& unit, const char* method, F apply)
    {
        bool value;
        if (CUnitScriptArgs(L, unit, method, 1).Boolean(value))
            apply(value);
        return 0;
    }
    template <class F>
    static int TakeString(lua_State* L, const CUnit& unit, const char* method, F apply)
    {
        std::string value;
        if (CUnitScriptArgs(L, unit, method, 1).String(value))
            apply(value);
        return 0;
    }

    // Raises "bad argument #N (<class> expected, got <type>)" for the
    // argument about to be taken; the method returns the code.
    int RaiseWrongClass(const char* className);
    // Logs the message for the argument about to be taken.
    void Fail(const char* expected) { Log(m_nNext, expected); }

private:
    void Log(int position, const char* expected);

    lua_State* m_pLuaState;
    const CUnit& m_Unit;
    const char* m_Method;
    int m_nNext;
    EForm m_Form;
};
