#pragma once
// Binds a program class T to a script class named T::kClassName: a methods
// table (the global of that name, callable as the constructor), a metatable
// kept from scripts, and per script object a userdata holding the native
// object and a table of the script's own fields.
//
//   LuaClass<lua_Scene>::Register(L);
//   lua_Scene* pScene = LuaClass<lua_Scene>::New(L)->Get<lua_Scene>();  // userdata on the stack
//
// T provides kClassName, GetMethodTable() (name and member function pairs,
// in registration order) and IsBound() (false: its methods log and return
// nothing). A member function returns its number of results, or
// LuaRaise(...) to raise a script error.
//
// No script error is ever raised from a C++ frame: under LuaJIT on Windows
// x64 raising unwinds the machine stack, which skips C++ destructors and,
// under Wine, can leave the interpreter's frames broken. Every method, the
// constructor and the field store therefore run inside a small Lua function
// that calls the C++ side, which answers true and its results or false and
// a message, and raises the message itself once the C++ side has returned.
// The C++ side runs as program code (LuaBounds.h), out of the memory cap;
// each method and constructor call and each field stored is charged to the
// budget (CLuaBounds::ChargeCall), the fields' growth as the script's own
// tables' is (charged and capped), and a method with too little stack left
// answers "C stack overflow".
//
// Ownership: an object made by a script belongs to its userdata, whose
// collector deletes it; the program takes one over with SetOwnedByScript
// (false) and clears the binding's pointer when it deletes the object, after
// which the userdata's methods log and return nothing. Main thread only.

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Scripting/LuaBounds.h"
#include "Scripting/ScriptLimits.h"

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

template <class T>
struct LuaMethod
{
    const char* name;
    int (T::*method)(lua_State* L);
};

// The userdata block of every script object.
struct LuaBinding
{
    void* pObject;
    int nInstanceRef;
    bool bOwnedByScript;

    template <class T>
    T* Get() const
    {
        return static_cast<T*>(pObject);
    }
};

// Pushes "bad argument #narg (expected expected, got <type of the top>)"
// and returns the code that makes the method raise it.
int LuaRaiseTypeError(lua_State* L, int narg, const char* expected);
// Pushes the text and returns the code that makes the method raise it.
int LuaRaise(lua_State* L, const char* text);
constexpr int kLuaRaiseError = -1;
// Pushes a Lua function that calls the function at the top (replacing it)
// and raises the message when that answers false.
void LuaWrapRaising(lua_State* L);
// The C++ side's answers to the wrapper of LuaWrapRaising.
int LuaAnswer(lua_State* L, int nResults);

template <class T>
class LuaClass
{
public:
    // Leaves the stack as it was.
    static void Register(lua_State* L)
    {
        lua_newtable(L);
        const int methods = lua_gettop(L);
        lua_pushvalue(L, methods);
        lua_setfield(L, LUA_REGISTRYINDEX, MethodsKey());
        lua_pushvalue(L, methods);
        lua_setfield(L, LUA_GLOBALSINDEX, T::kClassName);

        luaL_newmetatable(L, T::kClassName);
        const int meta = lua_gettop(L);
        lua_pushvalue(L, methods);
        lua_setfield(L, meta, "__metatable");
        lua_pushvalue(L, methods);
        lua_pushcclosure(L, Index, 1);
        lua_setfield(L, meta, "__index");
        lua_pushcfunction(L, Store);
        LuaWrapRaising(L);
        lua_setfield(L, meta, "__newindex");
        lua_pushcfunction(L, ToText);
        lua_setfield(L, meta, "__tostring");
        lua_pushcfunction(L, Collect);
        lua_setfield(L, meta, "__gc");

        lua_newtable(L);
        lua_pushcfunction(L, Construct);
        LuaWrapRaising(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "__call");
        lua_setfield(L, methods, "new");
        lua_setmetatable(L, methods);

        for (const LuaMethod<T>& entry : T::GetMethodTable())
        {
            lua_pushlightuserdata(L, const_cast<LuaMethod<T>*>(&entry));
            lua_pushcclosure(L, Thunk, 1);
            LuaWrapRaising(L);
            lua_setfield(L, methods, entry.name);
        }
        lua_pop(L, 2);
    }

    // Pushes a new script object holding a new T, owned by the script;
    // counted until collected (ScriptLimits.h).
    static LuaBinding* New(lua_State* L)
    {
        CScriptLimits::Add(L, CScriptLimits::KIND_OBJECTS, 1);
        auto* pBinding = static_cast<LuaBinding*>(lua_newuserdata(L, sizeof(LuaBinding)));
        pBinding->pObject = nullptr;
        pBinding->nInstanceRef = LUA_NOREF;
        pBinding->bOwnedByScript = true;
        luaL_getmetatable(L, T::kClassName);
        lua_setmetatable(L, -2);
        lua_newtable(L);
        pBinding->nInstanceRef = luaL_ref(L, LUA_REGISTRYINDEX);
        pBinding->pObject = new T();
        return pBinding;
    }

    // The binding of the value at the index when it is a script object of
    // this class, else null. Never raises.
    static LuaBinding* ToBinding(lua_State* L, int index)
    {
        auto* pBinding = static_cast<LuaBinding*>(lua_touserdata(L, index));
        if (!pBinding || !lua_getmetatable(L, index))
            return nullptr;
        luaL_getmetatable(L, T::kClassName);
        const bool bSame = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        return bSame ? pBinding : nullptr;
    }

private:
    static const char* MethodsKey()
    {
        static const std::string key = std::string(T::kClassName) + ".methods";
        return key.c_str();
    }

    // T(...) passes the class table first, T.new(...) need not: the
    // arguments are not used either way. Over the state's limit: nil.
    // Charged as a method call and the object it makes.
    static int Construct(lua_State* L)
    {
        const CLuaBounds::CProgramCode programCode(L);
        if (!CLuaBounds::ChargeCall(L) || !CLuaBounds::Charge(L, CLuaBounds::kNewObjectCost))
            return LuaAnswer(L, LuaRaise(L, CLuaBounds::SpentError(L)));
        lua_settop(L, 0);
        if (CScriptLimits::HasRoom(L, CScriptLimits::KIND_OBJECTS, 1, T::kClassName))
            New(L);
        else
            lua_pushnil(L);
        return LuaAnswer(L, 1);
    }

    static int Thunk(lua_State* L)
    {
        const CLuaBounds::CProgramCode programCode(L);
        // The method may run script code again, a level deeper.
        if (!CLuaBounds::HasStackRoom(L))
            return LuaAnswer(L, LuaRaise(L, CLuaBounds::kStackOverflow));
        // Its work counts against the budget, so a loop of calls ends on it.
        if (!CLuaBounds::ChargeCall(L))
            return LuaAnswer(L, LuaRaise(L, CLuaBounds::SpentError(L)));
        const auto* pEntry = static_cast<const LuaMethod<T>*>(lua_touserdata(L, lua_upvalueindex(1)));
        const LuaBinding* pBinding = ToBinding(L, 1);
        if (!pBinding)
        {
            lua_settop(L, 1);
            return LuaAnswer(L, LuaRaiseTypeError(L, 1, T::kClassName));
        }
        T* pObject = pBinding->Get<T>();
        if (!pObject || !pObject->IsBound())
        {
            LogPrintf(&g_MainLog, "Error at function %s::%s, the script object has no program object.\n", T::kClassName,
                      pEntry->name);
            return LuaAnswer(L, 0);
        }
        lua_remove(L, 1);
        return LuaAnswer(L, (pObject->*(pEntry->method))(L));
    }

    static int Index(lua_State* L)
    {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
        const auto* pBinding = static_cast<const LuaBinding*>(lua_touserdata(L, 1));
        lua_rawgeti(L, LUA_REGISTRYINDEX, pBinding->nInstanceRef);
        if (!lua_istable(L, -1))
            return 0;
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        return 1;
    }

    // A nil or NaN key raises as it would for a table; a string that reads
    // as a number ("nan") is a string key. Charged as a method call; the
    // fields grow as a table of the script's would, under the same bounds.
    static int Store(lua_State* L)
    {
        const CLuaBounds::CProgramCode programCode(L);
        if (!CLuaBounds::ChargeCall(L))
            return LuaAnswer(L, LuaRaise(L, CLuaBounds::SpentError(L)));
        const auto* pBinding = static_cast<const LuaBinding*>(lua_touserdata(L, 1));
        if (lua_isnil(L, 2) || (lua_type(L, 2) == LUA_TNUMBER && lua_tonumber(L, 2) != lua_tonumber(L, 2)))
            return LuaAnswer(L, LuaRaise(L, lua_isnil(L, 2) ? "table index is nil" : "table index is NaN"));
        lua_rawgeti(L, LUA_REGISTRYINDEX, pBinding->nInstanceRef);
        if (!lua_istable(L, -1))
        {
            lua_settop(L, 0);
            return LuaAnswer(L, 0);
        }
        lua_replace(L, 1);
        lua_settop(L, 3);
        if (programCode.RawSetAsCaller(1) != 0)
            return LuaAnswer(L, kLuaRaiseError);
        lua_settop(L, 0);
        return LuaAnswer(L, 0);
    }

    static int ToText(lua_State* L)
    {
        const CLuaBounds::CProgramCode programCode(L);
        const auto* pBinding = static_cast<const LuaBinding*>(lua_touserdata(L, 1));
        char address[32];
        snprintf(address, sizeof(address), "%p", pBinding->pObject);
        lua_pushfstring(L, "%s (%s)", T::kClassName, address);
        return 1;
    }

    static int Collect(lua_State* L)
    {
        const CLuaBounds::CProgramCode programCode(L);
        auto* pBinding = static_cast<LuaBinding*>(lua_touserdata(L, 1));
        luaL_unref(L, LUA_REGISTRYINDEX, pBinding->nInstanceRef);
        pBinding->nInstanceRef = LUA_NOREF;
        if (pBinding->bOwnedByScript)
            delete pBinding->Get<T>();
        pBinding->pObject = nullptr;
        CScriptLimits::Give(L, CScriptLimits::KIND_OBJECTS, 1);
        return 0;
    }
};
