#pragma once
// The Lua state of scene scripts and their loading. Scripts run in a
// sandbox: the base library without dofile, loadfile and newproxy, and with
// load and loadstring refusing precompiled chunks and compiling under the
// entry's budget and time limit; table, string, math, coroutine and bit. No
// io, os, package, debug, jit or ffi: a script can neither open a file, run
// a command nor load a library. The state has the bounds of LuaBounds.h, and
// every runner call is one of CLuaBounds::Call. Errors are logged with
// "LUA: ".

#include <lua.hpp>

#include <string>

class lua_Proxy;

// Null when no state could be made.
lua_State* InitLuaState();
// Registers lua_Proxy, lua_Scene, lua_Object, lua_GeomObject and Unit and
// makes the global "Proxy"; the returned proxy lives until the state closes.
// A scene with units adds its manager's table "UnitManager" after this
// (UnitManager::RegisterLua) and deletes the manager before closing.
lua_Proxy* RegisterSceneClasses(lua_State* L);
// Loads and runs a script's text as one host entry, its compile charged
// and timed with its run (CLuaBounds::Load); false (logged) for a
// precompiled chunk, a syntax error, an entry spent while compiling or an
// error while it runs.
bool LuaRunScript(lua_State* L, const std::string& text, const std::string& chunkName);

// Registry keys of coroutine.create and coroutine.resume as the state began
// with them, so that scripts replacing "coroutine" cannot break the runners.
extern const char* const kLuaCoroutineCreateKey;
extern const char* const kLuaCoroutineResumeKey;

// The message of the error at the index, also for errors that are not text;
// a longer one is cut in place to the length of a script's log line.
const char* LuaErrorText(lua_State* L, int index);
