/*
 * Supplies the C functions that scripts call (text output, log output, library loading and reads
 * of the variable table) plus the setters that prepare them. All of them share one function-local
 * static ExpansionState rather than state tied to a lua_State. A caller sets the storage and
 * library patterns once. On each update it then clears the loaded-library set, installs a variable
 * map, names the file and begins each block. Scripts append to the print buffer and record unknown
 * variable names, which the caller reads back before installing the next map.
 */
#include "Effects/LuaExpansion.h"

#include "StateTables.h"
#include "Storage/IStorage.h"
#include "Platform/LogFile.h"

#include <exception>

#include <algorithm>
#include <vector>

namespace
{
struct ExpansionState
{
    std::string printBuffer;
    std::string fileName;
    int blockIndex = 0;
    const LuaVariableMap* pVariables = nullptr;
    std::set<std::string> missingVariables;
    // Holds the expanded file names already run since the last ClearLoadedLuaLibraries. A name
    // stays here even if no storage file matched it.
    std::set<std::string> loadedLibraries;
    std::vector<std::string> libraryPatterns;
    Storage::IStorage* pStorage = nullptr;
};

ExpansionState& State()
{
    static ExpansionState state;
    return state;
}

// Every argument must be a string or a number; raises "incorrect argument"
// at the first one that is not.
template <typename Action> void ForEachTextArgument(lua_State* L, Action action)
{
    int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        // Numbers pass this test, and lua_tostring turns them into text.
        if (!lua_isstring(L, i))
            luaL_error(L, "incorrect argument");
        action(lua_tostring(L, i));
    }
}
}

int LuaMetaTextPrint(lua_State* L)
{
    // Arguments are appended with no separator, so calling with "a" and 1 adds "a1".
    ForEachTextArgument(L, [](const char* text) { State().printBuffer += text; });
    return 0;
}

int PrintToLog(lua_State* L)
{
    ForEachTextArgument(L, [](const char* text) {
        // Each argument gets its own log line, prefixed with the current file name and block
        // index.
        LogPrintf(&g_MainLog, "%s(%i) ", State().fileName.c_str(), State().blockIndex);
        LogPrintf(&g_MainLog, "- %s \n", text);
    });
    return 0;
}

namespace
{
// Names of the storage equal to the library file name, case ignored. The
// name comes from a script, so it is compared as it stands: compiled as a
// pattern, a long or deeply nested one would overflow the stack.
std::vector<std::string> FindLibraryFiles(Storage::IStorage* pStorage, const std::string& fileName)
{
    std::vector<std::string> names;
    if (!pStorage)
        return names;
    try
    {
        // Lists every name in storage and filters afterwards. If Find throws, the list is empty
        // and nothing is loaded.
        pStorage->Find(".*", names);
    }
    catch (const std::exception&)
    {
        names.clear();
    }
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& name) { return !EqualsIgnoreCase(name, fileName); }),
                names.end());
    return names;
}

void RunLibraryFile(lua_State* L, Storage::IStorage* pStorage, const std::string& name)
{
    Storage::IStorageFile* pFile = pStorage->Open(name);
    if (!pFile)
        return;
    std::string text(pFile->GetSize(), '\0');
    // An empty file skips Read and counts as read, so it is loaded as an empty chunk.
    bool bRead = text.empty() || pFile->Read(&text[0], static_cast<uint32_t>(text.size()));
    pStorage->Close(pFile);
    int top = lua_gettop(L);
    // The chunk runs in the global table, so its definitions stay visible to later blocks in the
    // same state. Any results or error message are dropped by restoring the saved stack top.
    if (!bRead || luaL_loadstring(L, text.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        LogPrintf(&g_MainLog, "Error LoadLuaLibraries in file '%s' = %i \n", name.c_str(), 1);
    lua_settop(L, top);
}

void RunLibraryScripts(lua_State* L, const std::string& libraryName)
{
    ExpansionState& state = State();
    for (const std::string& pattern : state.libraryPatterns)
    {
        std::string fileName = ExpandLibraryPattern(pattern, libraryName);
        // insert fails for a name seen before, so each expanded library name runs at most once
        // between clears, even across several LoadLuaLibraries calls.
        if (!state.loadedLibraries.insert(fileName).second)
            continue;
        for (const std::string& name : FindLibraryFiles(state.pStorage, fileName))
            RunLibraryFile(L, state.pStorage, name);
    }
}
}

int LoadLuaLibraries(lua_State* L)
{
    int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        if (!lua_isstring(L, i))
            luaL_error(L, "incorrect argument");
        RunLibraryScripts(L, lua_tostring(L, i));
    }
    return 0;
}

int VariableIndex(lua_State* L)
{
    // Called as the __index metamethod, with the table at index 1 and the key at index 2. A
    // non-string key is returned as its own value.
    if (!lua_isstring(L, 2))
    {
        lua_pushvalue(L, 2);
        return 1;
    }
    std::string name = lua_tostring(L, 2);
    ExpansionState& state = State();
    const LuaVariableMap* pVariables = state.pVariables;
    auto found = pVariables ? pVariables->find(name) : LuaVariableMap::const_iterator();
    if (pVariables && found != pVariables->end())
    {
        // A null value pointer in the map reads as 0.
        lua_pushnumber(L, found->second ? static_cast<lua_Number>(*found->second) : 0);
        return 1;
    }
    // Unknown names read as 0 and are remembered for the caller to report.
    state.missingVariables.insert(name);
    lua_pushnumber(L, 0);
    return 1;
}

std::string NormalizeLineEnds(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Only a newline not already preceded by a carriage return gets one, so "a\nb\r\nc"
        // becomes "a\r\nb\r\nc".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

std::string ExpandLibraryPattern(const std::string& pattern, const std::string& name)
{
    std::string result;
    for (char c : pattern)
    {
        // Every '?' becomes the library name, so the pattern "lib/?.lua" with "util" gives
        // "lib/util.lua".
        if (c == '?')
            result += name;
        else
            result += c;
    }
    return result;
}

void SetLuaMainStorage(Storage::IStorage* pStorage)
{
    State().pStorage = pStorage;
}

void AddLuaLibraryPattern(const std::string& pattern)
{
    // Every manager adds the same patterns; one entry of each is enough.
    std::vector<std::string>& patterns = State().libraryPatterns;
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
        patterns.push_back(pattern);
}

void ClearLoadedLuaLibraries()
{
    State().loadedLibraries.clear();
}

void SetCurrentVariableMap(const LuaVariableMap* pVariables)
{
    State().pVariables = pVariables;
    // Because the set is cleared here, GetMissingVariables must be read before the next map is
    // installed.
    State().missingVariables.clear();
}

const std::set<std::string>& GetMissingVariables()
{
    return State().missingVariables;
}

void SetLuaCurrentFileName(const std::string& fileName)
{
    State().fileName = fileName;
}

void BeginLuaBlock(int index)
{
    State().printBuffer.clear();
    State().blockIndex = index;
}

const std::string& GetLuaPrintBuffer()
{
    return State().printBuffer;
}
