// Scene scripts over a small device-less scene (the binding tests' scene
// file without its light, the plain objects "Marker", "Proxy" and "Vector",
// a flat walkable surface) with two scripted units "Diver1" and "Diver1_2":
// each input gets a fresh scene and Lua state, runs its script, the proxy's
// Init, Render and CameraChanged, the units' update and a change of the
// tuning values, tears the scene down (DeleteScene) and deletes the scene,
// runs more calls on the handles left over and on the unit manager, which
// goes last, and closes everything. Scripts run under the bounds of the
// program's own state (InitLuaState), so those that never end or nest
// without end stop there, and what they make through the bindings is
// bounded (ScriptLimits.h).
//
// An input starting with "--" is the script itself; a line "--teardown"
// splits it into the part run over the live scene and the part run after
// the scene's teardown (fuzz/seeds/SceneScript holds the lifetime cases in
// this form). Any other input chooses the calls of a generated script
// (GeneratedScript.h): receivers, method names, argument counts and values,
// also of the calls in the proxy's Init, Render and CameraChanged and in the
// units' coroutine Unit:Wander (else it only yields), and now and then a
// shape of work that hides inside one call or spreads over many runner
// calls (GenerateBudgetShapes): pattern searches, collections and sorts,
// many coroutines, control values, long strings through the calls charged
// by their bytes, and name patterns over a scene grown by clones. An input whose first byte is 3 modulo 4
// makes loops of binding calls instead (GenerateBindingLoops).
//
// Besides the sanitizers, a fault is: a stack left unbalanced by the
// runners, or a method of a handle whose scene was torn down returning
// anything (they log and return nothing).
#include "Scripting/LuaGeomObject.h"
#include "Scripting/LuaObject.h"
#include "Scripting/LuaProxy.h"
#include "Scripting/LuaScene.h"
#include "Scripting/SceneLuaState.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"

#include "Platform/LogFile.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "Storage/MainStorage.h"
#include "Tuning/TuningControl.h"

#include "FuzzStorage.h"
#include "GeneratedScript.h"
#include "ScriptedSceneFile.h"
#include "SurfaceFileBytes.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const int kMaxCalls = 200;
const char kTeardownLine[] = "\n--teardown\n";

// The fuzzer's bytes as the generator's random numbers, two at a time; zero
// once they run out, so that every input makes one script.
class CInputRandom
{
public:
    CInputRandom(const uint8_t* pData, size_t size) : m_pData(pData), m_nSize(size) {}
    uint32_t operator()()
    {
        uint32_t value = 0;
        for (int i = 0; i < 2 && m_nPos < m_nSize; ++i)
            value = (value << 8) | m_pData[m_nPos++];
        return value;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

CFuzzStorage& SceneStorage()
{
    static CFuzzStorage* pStorage = [] {
        auto* p = new CFuzzStorage;
        // Lights and cameras program the device, and there is none.
        ScenePack::Scene file = ScriptedSceneFile();
        file.clear_light();
        p->Add("Fuzz.SSS", file.SerializeAsString());
        p->Add("Map.surface", MapSurfaceBytes(std::vector<std::string>(16, std::string(16, '#'))));
        GetMainStorage()->AddStorage(p, false);
        // Only the last messages are kept: the log would grow for ever.
        g_MainLog.SetMaxLines(0);
        return p;
    }();
    return *pStorage;
}

bool Run(lua_State* L, const std::string& text)
{
    return LuaRunScript(L, text, "fuzz");
}

void Check(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

// Every method of the class on the handle held under the reference, with
// the given argument count: nothing may come back.
template <class T>
void ExpectDeadHandle(lua_State* L, int nRef, int nArguments)
{
    const std::string methodsKey = std::string(T::kClassName) + ".methods";
    for (const LuaMethod<T>& entry : T::GetMethodTable())
    {
        const int top = lua_gettop(L);
        lua_getfield(L, LUA_REGISTRYINDEX, methodsKey.c_str());
        lua_getfield(L, -1, entry.name);
        lua_remove(L, -2);
        lua_rawgeti(L, LUA_REGISTRYINDEX, nRef);
        for (int i = 0; i < nArguments; ++i)
            lua_pushnumber(L, i);
        Check(lua_pcall(L, 1 + nArguments, LUA_MULTRET, 0) == 0);
        Check(lua_gettop(L) == top);
    }
}

// Work that hides from the instruction count or spreads over many runner
// calls, each shape once in a statement of its own; the bounds must end
// every one with a logged error at most.

// Pattern-heavy calls: patterns of random items (backtracking repeats,
// captures, back-references, balances, frontiers, anchors and malformed
// ends) over subjects of repeated characters, by find, match, gmatch and
// gsub with every kind of replacement, plain searches of long strings, and
// the same in loops.
template <class Random>
std::string GeneratePatternCalls(Random& random)
{
    static const char* const items[] = {"a*",    "a-",   "a+", "a?", ".",    ".-",     "%a",  "[a-c]*",
                                        "[^b]-", "(a*)", "()", "%1", "%b()", "%f[%w]", "^",   "$",
                                        "b",     "%",    "[",  "(",  ")",    "%z",     "[%]]"};
    static const char* const subjects[] = {"a", "ab", "(", "()", "a(b)", " ", "\\0"};
    static const char* const replacements[] = {"'%1'",
                                               "'%0%0'",
                                               "'%9'",
                                               "'%'",
                                               "{}",
                                               "{a = 'x'}",
                                               "print",
                                               "function(...) return ... end",
                                               "function() return {} end",
                                               "function() error('x') end",
                                               "function() while true do end end",
                                               "5"};
    static const char* const calls[] = {"string.find(S, P)", "string.find(S, P, -3)", "string.find(S, P, 1, true)",
                                        "string.match(S, P)", "string.match(S, P, 10)"};
    std::ostringstream pattern;
    for (int i = random() % 12; i >= 0; --i)
        pattern << items[random() % std::size(items)];
    std::ostringstream script;
    script << "S = string.rep('" << subjects[random() % std::size(subjects)] << "', " << random() % 3000 << ") .. '"
           << subjects[random() % std::size(subjects)] << "' P = [==[" << pattern.str() << "]==] ";
    const char* loop = random() % 2 ? "for i = 1, 1e6 do " : "do ";
    switch (random() % 4)
    {
    case 0:
        script << loop << "pcall(function() return " << calls[random() % std::size(calls)] << " end) end\n";
        break;
    case 1:
        script << loop << "pcall(function() for a, b in string.gmatch(S, P) do end end) end\n";
        break;
    case 2:
        script << loop << "pcall(string.gsub, S, P, " << replacements[random() % std::size(replacements)] << ", "
               << static_cast<int>(random() % 5) - 1 << ") end\n";
        break;
    default:
        script << "local s = string.rep(S, " << random() % 500 << ") " << loop << "pcall(string.find, s, s:sub("
               << random() % 3000 << ") .. 'b', 1, true) end\n";
        break;
    }
    return script.str();
}

// Collection and sort loops, and the other library calls that work through
// a table or a string in one call, over data a loop made first.
template <class Random>
std::string GenerateCollectionAndSortLoops(Random& random)
{
    static const char* const data[] = {"{}", "i", "(i * 7919) % 1009", "'s' .. i", "string.rep('x', i % 100)"};
    static const char* const calls[] = {"collectgarbage()",
                                        "collectgarbage('step', 1e6)",
                                        "collectgarbage('count')",
                                        "collectgarbage('stop')",
                                        "collectgarbage('setpause', 1)",
                                        "table.sort(T)",
                                        "table.sort(T, function(a, b) return true end)",
                                        "table.sort(T, function(a, b) return tostring(a) > tostring(b) end)",
                                        "table.insert(T, 1, 0)",
                                        "table.concat(T, ',')",
                                        "table.maxn(T)",
                                        "unpack(T, 1, 7999)",
                                        "string.rep('y', 7999):byte(1, -1)"};
    std::ostringstream script;
    script << "T = {} for i = 1, " << random() % 300000 << " do T[i] = " << data[random() % std::size(data)] << " end "
           << (random() % 2 ? "while true do " : "for i = 1, 10 do ") << "pcall(function() return "
           << calls[random() % std::size(calls)] << " end) end T = nil\n";
    return script.str();
}

// Many coroutines of a unit, each counting, failing or adding more.
template <class Random>
std::string GenerateManyCoroutines(Random& random)
{
    static const char* const bodies[] = {
        "while true do local n = 0 for i = 1, 4e6 do n = n + 1 end coroutine.yield() end",
        "while true do Diver1:AddCoroutine('Spin') coroutine.yield() end",
        "error('spin')",
        "while true do coroutine.yield() end",
    };
    std::ostringstream script;
    script << "function Diver1:Spin() " << bodies[random() % std::size(bodies)] << " end for i = 1, " << random() % 200
           << " do Diver1:AddCoroutine('Spin') end\n";
    return script.str();
}

// Control values that grow: many of them, functions that register more or
// loop, names around the length the proxy keeps.
template <class Random>
std::string GenerateValueGrowth(Random& random)
{
    static const char* const functions[] = {
        "function F(v) Proxy:RegisterInCtrl('v', 't', true, 'F') end",
        "function F(v) Proxy:RegisterInCtrl('v' .. v, 't' .. math.random(9), true, 'F') end",
        "function F() if Go then while true do end end end",
        "function F() end",
    };
    std::ostringstream script;
    script << functions[random() % std::size(functions)] << " Name = string.rep('n', " << 250 + random() % 12
           << ") for i = 1, " << random() % 400 << " do pcall(Proxy.RegisterInCtrl, Proxy, "
           << (random() % 2 ? "Name" : "'v' .. i") << ", 'x', true, 'F') end Go = true\n";
    return script.str();
}

// Calls whose work is the length of long strings: sorts and comparisons of
// strings that differ at their ends, strings made again that are there
// already, gsub with long replacements, and table.insert at positions
// outside the table.
template <class Random>
std::string GenerateLongStrings(Random& random)
{
    static const char* const lengths[] = {"10", "5000", "1e5", "1e6", "2 ^ 24"};
    static const char* const calls[] = {"table.sort(T)",
                                        "table.sort(T, function(a, b) return a < b end)",
                                        "local c = T[1] < T[#T] or T[1] <= T[1]",
                                        "local s = string.rep(S, N)",
                                        "local s = string.rep(S, 2, R)",
                                        "local s = string.format('%s%q', S, R)",
                                        "local s = S:sub(2, -2) .. S:sub(1, -1)",
                                        "local s = S:lower():upper():reverse()",
                                        "local s = table.concat(T, R)",
                                        "local s = S .. ''",
                                        "local s = S:gsub('', R)",
                                        "local s = S:gsub('.', R, N)",
                                        "local s = S:gsub('(x+)', '%1' .. R .. '%0')",
                                        "local s = R:gsub('', function() return S end)",
                                        "table.insert(T, 2 ^ 31, S)",
                                        "table.insert(T, 0 / 0, S)",
                                        "table.insert(T, -N, S)",
                                        "table.insert(T, #T + 1 + N, S)",
                                        "table.insert(T, '1', S)",
                                        "print(S, R)"};
    std::ostringstream script;
    script << "S = string.rep('x', " << lengths[random() % std::size(lengths)] << ") R = string.rep('y', "
           << random() % 2000 << ") N = " << random() % 100 << " T = {} for i = 1, " << random() % 64
           << " do T[i] = S .. i end " << (random() % 2 ? "while true do " : "for i = 1, 10 do ") << "pcall(function() "
           << calls[random() % std::size(calls)] << " end) end T, S, R = nil, nil, nil\n";
    return script.str();
}

// Name patterns of large programs over a scene grown by clones: side by
// side, or each under the one before, or a unit's hierarchy; and the
// hierarchy printed.
template <class Random>
std::string GenerateNamePatterns(Random& random)
{
    static const char* const clones[] = {
        "pcall(g.Clone, g, '_' .. i, 'Marker')",
        "pcall(g.Clone, g, '_' .. i, '')",
        "pcall(g.Clone, g, '_' .. i, 'Rock_' .. (i - 1))",
        "pcall(o.Clone, o, '_' .. i)",
        "pcall(MainScene.CloneUnitObject, MainScene, 'DiverBody', '_' .. i)",
    };
    static const char* const patterns[] = {"string.rep('.*', 1300)",
                                           "'Rock.*'",
                                           "'(a|b|.)*_[0-9]+'",
                                           "string.rep('(.?)', 30)",
                                           "'[^_]*_[0-9]+'",
                                           "string.rep('x', 300)",
                                           "'('",
                                           "'a{1000}'",
                                           "''"};
    static const char* const calls[] = {
        "MainScene:FillTableWithObjectNames(T, P)", "MainScene:FillTableWithGeomObjectNames(T, P)",
        "MainScene:GetObject('Marker'):PrintHierarchyToLog()", "MainScene:GetObject('Rock'):PrintHierarchyToLog()"};
    std::ostringstream script;
    script << "local g, o = MainScene:GetGeomObject('Rock'), MainScene:GetObject('Rock') for i = 1, " << random() % 2500
           << " do " << clones[random() % std::size(clones)] << " end P = " << patterns[random() % std::size(patterns)]
           << " T = {} " << (random() % 2 ? "while true do " : "for i = 1, 10 do ") << "pcall(function() "
           << calls[random() % std::size(calls)] << " end) end T = nil\n";
    return script.str();
}

// One of the shapes above, now and then, or none (also once the input's
// bytes have run out).
template <class Random>
std::string GenerateBudgetShapes(Random& random)
{
    switch (random() % 8)
    {
    case 1:
        return GeneratePatternCalls(random);
    case 2:
        return GenerateCollectionAndSortLoops(random);
    case 3:
        return GenerateManyCoroutines(random);
    case 4:
        return GenerateValueGrowth(random);
    case 5:
        return GenerateLongStrings(random);
    case 6:
        return GenerateNamePatterns(random);
    default:
        return "";
    }
}

int Reference(lua_State* L, const char* chunk)
{
    const int top = lua_gettop(L);
    Check(luaL_loadstring(L, chunk) == 0 && lua_pcall(L, 0, 1, 0) == 0 && !lua_isnil(L, -1));
    const int nRef = luaL_ref(L, LUA_REGISTRYINDEX);
    Check(lua_gettop(L) == top);
    return nRef;
}

// One binding call repeated in a loop of up to 30,000 (past every limit of
// ScriptLimits.h), as a script that goes wrong repeats it: calls that log
// (bad arguments, missing or long names, the errors the runners log) and
// calls that make program objects, clones, names and list entries. "i" is
// the loop's count, Long a long string.
std::string GenerateBindingLoop(CInputRandom& random)
{
    static const char* const calls[] = {
        // Logging.
        "MainScene:GetObject(Long)",
        "MainScene:HasObject(false)",
        "Proxy:SendMessage()",
        "UnitManager:GetUnit(Long)",
        "MainScene:GetObject('Marker'):PrintHierarchyToLog()",
        "MainScene:GetObject('Rock'):Clone('')",
        "Diver1:AddCoroutine(Long)",
        "error(Long)",
        // Growing.
        "Keep[#Keep + 1] = lua_Object()",
        "Keep[#Keep + 1] = Unit()",
        "Keep[#Keep + 1] = lua_GeomObject.new()",
        "UnitManager:AddCustomPathPoint(i, 0, 0)",
        "Proxy:GetCtrlValue('Junk.' .. i)",
        "Proxy:GetCtrlValue(Long)",
        "MainScene:GetObject('Rock'):Clone('_' .. i)",
        "MainScene:GetObject('Rock'):Clone(Long)",
        "MainScene:GetGeomObject('Rock'):Clone('_' .. i, '')",
        "MainScene:CloneUnitObject('DiverBody', '_' .. i)",
        "UnitManager:AddUnit('Diver', 'DiverBody', 'Diver1', 'Wander')",
        "UnitManager:AddUnit('Diver', 'DiverBody', 'U' .. i, 'Wander')",
        "UnitManager:AddUnit('Diver', 'DiverBody', Long, 'Wander')",
        "UnitManager:Clone('Diver1', '_' .. i, 'Wander')",
        "local U = Unit Unit = function() end UnitManager:AddUnit('Diver', 'DiverBody', 'Diver1', 'Wander') Unit = U",
        "MainScene:GetObject('Rock'):AddAnimation('a' .. i, 0, 10)",
        "MainScene:GetGeomObject('Rock'):AddMeshAnimation('m' .. i, 0, 10)",
        "Diver1:AddMatrixAnimation('a' .. i, 0, 10)",
        "Diver1:AddAnimationToSet('a1')",
        "Diver1:AddSetAnimationParameters('s' .. i, 1, 2)",
        "Diver1:SetVariable('v' .. i, Long)",
        "Diver1:SetVariable(Long, 'x')",
        "Diver1:AddDebugString(Long)",
        "UnitManager:AddCustomPathPoint(0, 0, 0) UnitManager:AddCustomPathPoint(i, 1, 0) "
        "UnitManager:BuildCustomPath('p' .. i, 'Points')",
        "UnitManager:AddNodesToCollectionByPosition('c' .. i, 1, 1, 0, 1)",
        "UnitManager:AddNodesToCollectionByPosition('c', 8, 8, 0, 100)",
    };
    static const char* const counts[] = {"10", "1000", "30000"};
    std::string loop = std::string("for i = 1, ") + counts[random() % std::size(counts)] + " do pcall(function() " +
                       calls[random() % std::size(calls)] + " end) end\n";
    return loop;
}

// Scripts of binding loops in every entry point: the script text, the
// proxy's Init, Render and CameraChanged, and the units' coroutine.
void GenerateBindingLoops(CInputRandom& random, std::string& live, std::string& wander)
{
    static const char* const lengths[] = {"0", "300", "20000", "1e6"};
    live = std::string("Long = string.rep('x', ") + lengths[random() % std::size(lengths)] + ") Keep = {}\n" +
           GenerateBindingLoop(random);
    for (const char* entry : {"Init", "Render", "CameraChanged"})
        live += std::string("function Proxy:") + entry + "()\n" + GenerateBindingLoop(random) + "end\n";
    wander = "while true do\n" + GenerateBindingLoop(random) + "coroutine.yield() end\n";
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::string> methods = ScriptMethodNames();
    SceneStorage();

    std::string wander = "while true do coroutine.yield() end", live, afterTeardown;
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.compare(0, 2, "--") == 0)
    {
        const size_t split = input.find(kTeardownLine);
        live = input.substr(0, split);
        if (split != std::string::npos)
            afterTeardown = input.substr(split + sizeof(kTeardownLine) - 1);
    }
    else if (size > 0 && data[0] % 4 == 3)
    {
        CInputRandom random(data + 1, size - 1);
        GenerateBindingLoops(random, live, wander);
    }
    else
    {
        CInputRandom random(data, size);
        const int calls = static_cast<int>(std::min<size_t>(kMaxCalls, size / 8 + 1));
        live = GenerateScript(random, methods, calls) + GenerateBudgetShapes(random);
        // The runners' entry points make calls of their own, inside the
        // coroutines.
        for (const char* entry : {"Init", "Render", "CameraChanged"})
            live += std::string("function Proxy:") + entry + "()\n" + GenerateScript(random, methods, calls / 8 + 1) +
                    GenerateBudgetShapes(random) + "end\n";
        wander = "while true do\n" + GenerateScript(random, methods, calls / 8 + 1) + GenerateBudgetShapes(random) +
                 "coroutine.yield() end\n";
        afterTeardown = GenerateScript(random, methods, calls / 4 + 1);
    }

    auto pScene = std::make_unique<Scene>(nullptr);
    Check(pScene->LoadSceneFile("Fuzz.SSS", nullptr));
    // Plain objects, two named like globals that scripts rely on.
    for (const char* name : {"Marker", "Proxy", "Vector"})
        pScene->AddObject(new Object(name));
    pScene->Update();
    WalkableSurface surface;
    Check(surface.Load("Map.surface", nullptr, 0, 0));
    TuningControl tuning;

    lua_State* L = InitLuaState();
    Check(L != nullptr);
    lua_Proxy* pProxy = RegisterSceneClasses(L);
    pProxy->SetScene(pScene.get());
    pProxy->SetTuningControl(&tuning);
    auto pUnits = std::make_unique<UnitManager>();
    pUnits->SetScene(pScene.get());
    pUnits->SetSurface(&surface);
    pUnits->RegisterLua(L);
    Check(Run(L, "MainScene = Proxy:GetScene() function Unit:Wander() " + wander + " end"));
    Check(pUnits->CreateScriptedUnit("Diver", "DiverBody", "Diver1", "Wander", L) != nullptr);
    Check(pUnits->CloneScriptedUnit("Diver1", "_2", "Wander", L) != nullptr);
    const int sceneRef = Reference(L, "return MainScene");
    const int objectRef = Reference(L, "return MainScene:GetObject('Marker')");
    const int geomRef = Reference(L, "return MainScene:GetGeomObject('Pebble')");

    Run(L, live);
    pProxy->RunInit();
    for (int frame = 0; frame < 2; ++frame)
    {
        pProxy->Render();
        pUnits->Update(L);
        pProxy->OnCameraChanged(L);
        pScene->Update();
        Check(lua_gettop(L) == 0);
    }
    pProxy->UpdateCtrlValues(L);
    Check(lua_gettop(L) == 0);

    // What a script reaches after the teardown is gone for good, also
    // through the unit manager, which the host deletes last.
    pProxy->DeleteScene();
    pScene.reset();
    for (int nArguments : {0, 3})
    {
        ExpectDeadHandle<lua_Scene>(L, sceneRef, nArguments);
        ExpectDeadHandle<lua_Object>(L, objectRef, nArguments);
        ExpectDeadHandle<lua_GeomObject>(L, geomRef, nArguments);
    }
    Run(L, afterTeardown);
    pProxy->Render();
    pUnits->Update(L);
    pProxy->OnCameraChanged(L);
    pProxy->UpdateCtrlValues(L);
    Check(lua_gettop(L) == 0);
    pUnits.reset();

    lua_close(L);
    return 0;
}
