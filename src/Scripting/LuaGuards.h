#pragma once
// The program's side of the library functions a scene state replaces
// (CLuaBounds::GuardLibraries): those that work through a string or a table
// inside one call, where the instruction count does not run, and those
// that call back. Each subject has a file of its own: the answers here
// (LuaGuardAnswers.cpp), the pattern functions (LuaGuardPatterns.cpp), the
// charges of calls by their size (LuaGuardCharges.cpp), format's texts
// (LuaGuardFormat.cpp), print (LuaGuardPrint.cpp) and xpcall's handler
// (LuaGuardHandler.cpp).
//
// These functions never raise a script error: they answer true and their
// results, false and a message to raise at the caller's line, or nil and
// an error to pass on as it is (a callback's), and a small Lua function
// raises it once they have returned (see LuaClass.h for why). They read and
// push values as program code, after checking what they push against the
// memory cap; a gsub callback runs as script code.

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

namespace LuaGuards
{
extern const char* const kNotEnoughMemory;
// The registry's function that reads t[k] with its metamethods, which may
// run script code.
extern const char* const kIndexKey;
// In instructions' time (SceneScriptBench): a comparison of table.sort
// (n log2 n of them) and an element of table.concat, whose bytes are
// counted first; a number that concat writes as text takes 60 to 135 more.
// An element that table.insert moves, unpack or string.byte pushes takes
// less than one.
constexpr int kSortComparisonCost = 10;
constexpr int kConcatElementCost = 15;
constexpr long long kConcatNumberCost = 140;

// Answers for the Lua side's finish: the `count` values at the top.
int Results(lua_State* L, int count);
// The text must not live on the stack.
int Refuse(lua_State* L, const char* text);
// The error at the top, passed on unchanged.
int PassOn(lua_State* L);
// A bad argument, named as the script's call names the function.
int RefuseArgument(lua_State* L, int index, const char* text);
int RefuseType(lua_State* L, int index, const char* expected);
// A string argument, a number made text in place as the library does.
const char* StringArgument(lua_State* L, int index, size_t& length);
// An optional number argument: false when it is there and not a number;
// the value stays when it is absent.
bool OptionalNumber(lua_State* L, int index, double& value);
// A double made int32 as LuaJIT does on x64: out of range is INT32_MIN.
int32_t ToInt32(double value);
// luaL_optint: through 64 bits (out of range is INT64_MIN), then the low 32.
int ToOptInt(double value);

// The length of a value's text: a string's, or a number's as Lua writes
// it, found without writing it (the longest there is for one that is no
// integer).
size_t TextLength(lua_State* L, int index);
// A string of `bytes` made, each byte as `weight` copied: its copying
// (none for a short one) and its allocation, both charged before it is
// made. No string passes the memory cap, which refuses one too long.
bool ChargeMade(lua_State* L, double bytes, double weight = 1);

// The functions the guards' Lua side is given; each says its arguments.
int Find(lua_State* L);
int Match(lua_State* L);
int Gmatch(lua_State* L);
int Gsub(lua_State* L);
int CollectGarbage(lua_State* L);
int SortWork(lua_State* L);
int CompareStrings(lua_State* L);
int ChargeRep(lua_State* L);
int ChargeText(lua_State* L);
int ChargeBytes(lua_State* L);
int ChargeConcat(lua_State* L);
int ChargeWork(lua_State* L);
int FormatArguments(lua_State* L);
// The error of a refused charge, worded as the hook words it.
int Spent(lua_State* L);
int Print(lua_State* L);
// (handler, error): true and the handler's first result, or false and
// "error in error handling".
int CallHandler(lua_State* L);
}
