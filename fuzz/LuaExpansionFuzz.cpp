// Lua expansion of a meta-effect's text: blocks, print, require and the
// Variable table, with two library scripts in the storage. A script may loop
// for ever, so every new state runs in the interpreter and stops with an
// error after a bounded number of instructions.
#include "Effects/LuaExpansion.h"
#include "Effects/LuaMetaText.h"
#include "Effects/LuaState.h"
#include "FuzzStorage.h"

extern "C" lua_State* __real_luaL_newstate();

namespace
{
const int kInstructionLimit = 1000000;

void StopRunawayScript(lua_State* L, lua_Debug*)
{
    luaL_error(L, "instruction limit");
}
}

// Linked in place of luaL_newstate (-Wl,--wrap=luaL_newstate).
extern "C" lua_State* __wrap_luaL_newstate()
{
    lua_State* L = __real_luaL_newstate();
    if (L)
    {
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        lua_sethook(L, StopRunawayScript, LUA_MASKCOUNT, kInstructionLimit);
    }
    return L;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzStorage storage;
    static CLuaState* pState = nullptr;
    if (!pState)
    {
        storage.Add("BumpVS.lua", "function Coordinates(n) return 'TexCoord' .. n end\n");
        storage.Add("Broken.lua", "this is not lua");
        SetLuaMainStorage(&storage);
        AddLuaLibraryPattern("?.lua");
        AddLuaLibraryPattern("?");
        pState = new CLuaState;
        pState->SetTableName("Variable");
        pState->RegisterFunction(PrintToLog, "PrintToLog");
        pState->RegisterFunction(LoadLuaLibraries, "require");
        pState->RegisterFunction(LuaMetaTextPrint, "print");
    }
    int32_t channel = 2, negative = -1;
    LuaVariableMap variables = {{"Channel", &channel}, {"Negative", &negative}, {"Absent", nullptr}};
    CLuaMetaText text;
    text.SetLuaState(pState);
    text.SetSource(reinterpret_cast<const char*>(data), size);
    text.Parse();
    text.Update(variables);
    return 0;
}
