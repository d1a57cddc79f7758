#include "Scripting/SceneLuaState.h"

#include "Scripting/LuaBounds.h"
#include "Scripting/LuaGeomObject.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/LuaObject.h"
#include "Scripting/LuaProxy.h"
#include "Scripting/LuaScene.h"
#include "Scripting/ScriptLimits.h"
#include "Scripting/ScriptLog.h"
#include "Scripting/Unit.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"

#include <cstdlib>

const char* const kLuaCoroutineCreateKey = "Scripting.coroutine.create";
const char* const kLuaCoroutineResumeKey = "Scripting.coroutine.resume";

namespace
{
const char* const kRefusedChunk = "precompiled chunks are refused";

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

// The chunk at the top of the stack compiled, or nil and the reason.
int LoadText(lua_State* L, const char* text, size_t length, const char* chunkName)
{
    if (length > 0 && text[0] == LUA_SIGNATURE[0])
    {
        lua_pushnil(L);
        lua_pushstring(L, kRefusedChunk);
        return 2;
    }
    if (CLuaBounds::Load(L, text, length, chunkName) != 0)
    {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

int SafeLoadString(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    return LoadText(L, text, length, luaL_optstring(L, 2, text));
}

// nil and the reason, as a load that fails answers.
int RefuseLoad(lua_State* L, const char* reason)
{
    lua_pushnil(L);
    lua_pushstring(L, reason);
    return 2;
}

// load(string or reader function [, chunk name]): the reader's pieces are
// joined first, so the refusal sees the chunk's first byte. A reader that
// fails fails the load, as in Lua's own; each of its calls nests the machine
// stack, and it may load again. Each call and its piece are charged (a
// library function as reader runs no instruction), and a spent entry fails
// the load with its error.
int SafeLoad(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TSTRING)
        return SafeLoadString(L);
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    if (!CLuaBounds::HasStackRoom(L))
        return RefuseLoad(L, CLuaBounds::kStackOverflow);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (;;)
    {
        lua_pushvalue(L, 1);
        if (lua_pcall(L, 0, 1, 0) != 0)
        {
            lua_pushnil(L);
            lua_insert(L, -2);
            return 2;
        }
        const size_t length = lua_isstring(L, -1) ? lua_objlen(L, -1) : 0;
        if (!CLuaBounds::Charge(L, CLuaBounds::kCallbackCost +
                                       static_cast<long long>(length / CLuaBounds::kBytesPerInstruction)))
            return RefuseLoad(L, CLuaBounds::SpentError(L));
        if (lua_isnil(L, -1) || (lua_isstring(L, -1) && length == 0))
        {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1))
            return RefuseLoad(L, "reader function must return a string");
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return LoadText(L, text, length, chunkName);
}

void KeepCoroutineFunction(lua_State* L, const char* name, const char* key)
{
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_COLIBNAME);
    lua_getfield(L, -1, name);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
    lua_pop(L, 1);
}
}

const char* LuaErrorText(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (!text)
        return "(error object is not a string)";
    if (length <= kScriptLogLineLength)
        return text;
    const int at = index < 0 ? lua_gettop(L) + index + 1 : index;
    lua_pushlstring(L, text, kScriptLogLineLength);
    lua_replace(L, at);
    return lua_tostring(L, at);
}

lua_State* InitLuaState()
{
    lua_State* L = CLuaBounds::NewState();
    if (!L)
        return nullptr;
    const int top = lua_gettop(L);
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    OpenLibrary(L, luaopen_bit, LUA_BITLIBNAME);
    // newproxy's finalizers run with hooks off, out of the budget's reach.
    for (const char* name : {"dofile", "loadfile", "newproxy"})
    {
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    lua_pushcfunction(L, SafeLoad);
    lua_setfield(L, LUA_GLOBALSINDEX, "load");
    lua_pushcfunction(L, SafeLoadString);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadstring");
    KeepCoroutineFunction(L, "create", kLuaCoroutineCreateKey);
    KeepCoroutineFunction(L, "resume", kLuaCoroutineResumeKey);
    CLuaBounds::GuardLibraries(L);
    CScriptLimits::Attach(L);

    // A small whole number: the seed's conversion cannot overflow.
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_MATHLIBNAME);
    lua_getfield(L, -1, "randomseed");
    lua_remove(L, -2);
    lua_pushinteger(L, rand());
    if (lua_pcall(L, 1, 0, 0) != 0)
    {
        LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
        lua_pop(L, 1);
    }
    LuaStackCheck(L, "InitLuaState", top);
    return L;
}

lua_Proxy* RegisterSceneClasses(lua_State* L)
{
    LuaClass<lua_Proxy>::Register(L);
    LuaBinding* pBinding = LuaClass<lua_Proxy>::New(L);
    lua_pushvalue(L, -1);
    const int selfRef = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaSetGlobal(L, "Proxy");
    auto* pProxy = pBinding->Get<lua_Proxy>();
    pProxy->Attach(L, selfRef);
    LuaClass<lua_Scene>::Register(L);
    LuaClass<lua_Object>::Register(L);
    LuaClass<lua_GeomObject>::Register(L);
    LuaClass<CUnit>::Register(L);
    return pProxy;
}

bool LuaRunScript(lua_State* L, const std::string& text, const std::string& chunkName)
{
    const int top = lua_gettop(L);
    // The text's compile and its run share one entry's budget and time.
    const CLuaBounds::CEntry entry(L);
    const bool bLoaded = LoadText(L, text.data(), text.size(), chunkName.c_str()) == 1;
    const bool bRan = bLoaded && CLuaBounds::Call(L, 0, 0) == 0;
    if (!bRan)
        LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
    lua_settop(L, top);
    return bRan;
}
