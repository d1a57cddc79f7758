// print, writing to the main log within the scripts' share.

#include "LuaGuards.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Scripting/LuaBounds.h"
#include "Scripting/ScriptLog.h"

#include <string>

namespace LuaGuards
{
namespace
{
// A line print writes, besides the calls that make its text.
const long long kPrintLineCost = 200;

// The values' texts at 1 .. count joined by tabs, logged as one message of
// the main log, which the scripts' share (ScriptLog.h) cuts to its length
// or leaves out: no more of the texts is joined than the share keeps.
void WritePrinted(lua_State* L, int count)
{
    std::string line;
    for (int i = 1; i <= count && line.size() < kScriptLogLineLength; ++i)
    {
        if (i > 1)
            line += '\t';
        size_t length = 0;
        const char* text = lua_tolstring(L, i, &length);
        // The log holds no NUL: each is written as its escape.
        for (size_t j = 0; j < length && line.size() < kScriptLogLineLength; ++j)
        {
            if (text[j] == '\0')
                line += "\\0";
            else
                line += text[j];
        }
    }
    LogPrintf(&g_MainLog, "%s\n", line.c_str());
}
}

// As the library's print: each value made text by the global tostring,
// called from here so that print nesting through __tostring nests the
// machine stack and ends on its bound, as the library's does. Each call
// and the line are charged, and the line bounded (WritePrinted).
int Print(lua_State* L)
{
    if (!CLuaBounds::HasStackRoom(L))
        return Refuse(L, CLuaBounds::kStackOverflow);
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        if (!CLuaBounds::Charge(L, CLuaBounds::kCallbackCost))
            return Refuse(L, CLuaBounds::SpentError(L));
        {
            const CLuaBounds::CProgramCode programCode(L);
            // Raw: a metatable of the globals would run script code here.
            lua_pushliteral(L, "tostring");
            lua_rawget(L, LUA_GLOBALSINDEX);
            lua_pushvalue(L, i);
        }
        if (lua_pcall(L, 1, 1, 0) != 0)
            return PassOn(L);
        if (!lua_isstring(L, -1))
            return Refuse(L, "'tostring' must return a string to 'print'");
        lua_replace(L, i);
    }
    if (!CLuaBounds::Charge(L, kPrintLineCost))
        return Refuse(L, CLuaBounds::SpentError(L));
    WritePrinted(L, count);
    return Results(L, 0);
}
}
