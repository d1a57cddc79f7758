// xpcall's handler, called once the error's stack has unwound.

#include "LuaGuards.h"

#include "Scripting/LuaBounds.h"

namespace LuaGuards
{
namespace
{
const char* const kErrorInErrorHandling = "error in error handling";
}

// As LuaJIT calls a handler from its error handling, a C function: a
// handler that yields fails there, as one that raises or finds no room.
int CallHandler(lua_State* L)
{
    if (!CLuaBounds::HasStackRoom(L))
        return Refuse(L, kErrorInErrorHandling);
    lua_settop(L, 2);
    if (lua_pcall(L, 1, 1, 0) != 0)
        return Refuse(L, kErrorInErrorHandling);
    return Results(L, 1);
}
}
