#pragma once
// The process-wide state shared by every Lua text expansion, and the
// functions that the blocks see. Not re-entrant: one expansion at a time.

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Storage
{
class IStorage;
}

// The integer values a block can read through the Variable table; a null
// pointer reads as 0.
typedef std::map<std::string, const int32_t*> LuaVariableMap;

// "print": appends its arguments to the print buffer.
int LuaMetaTextPrint(lua_State* L);
// "PrintToLog": one log line per argument, naming the file and block.
int PrintToLog(lua_State* L);
// "require": runs library scripts found in the library storage.
int LoadLuaLibraries(lua_State* L);
// "__index" of the Variable table.
int VariableIndex(lua_State* L);

std::string NormalizeLineEnds(const std::string& text);
std::string ExpandLibraryPattern(const std::string& pattern, const std::string& name);

void SetLuaMainStorage(Storage::IStorage* pStorage);
void AddLuaLibraryPattern(const std::string& pattern);
void ClearLoadedLuaLibraries();
void SetCurrentVariableMap(const LuaVariableMap* pVariables);
const std::set<std::string>& GetMissingVariables();
void SetLuaCurrentFileName(const std::string& fileName);

// Used by CLuaMetaText around each block.
void BeginLuaBlock(int index);
const std::string& GetLuaPrintBuffer();
