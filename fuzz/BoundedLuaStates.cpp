// Linked into the meta-effect expansion's target (-Wl,--wrap=luaL_newstate):
// an effect script may loop for ever, so every new state runs in the
// interpreter and stops with an error after a bounded number of
// instructions. Scene scripts need none of this: their state has bounds of
// its own (Scripting/LuaBounds.h).
#include <lua.hpp>

extern "C" lua_State* __real_luaL_newstate();

namespace
{
const int kInstructionLimit = 1000000;

// Once over the limit every further instruction raises, so that scripts
// catching the error in a loop still end.
void StopRunawayScript(lua_State* L, lua_Debug*)
{
    lua_sethook(L, StopRunawayScript, LUA_MASKCOUNT, 1);
    luaL_error(L, "instruction limit");
}
}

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
