// The bounds of scene scripts against what scripts do, in the program's own
// state over a device-less scene of a hundred plain objects and a scripted
// unit on a walkable surface:
// - how many frames of a script that reads and moves every object fit in
//   one entry's instruction budget, and what one such frame costs;
// - what the charges stand for: the time of an instruction, of a binding
//   call, of a matcher step and of a full collection, and for the calls
//   charged by their work what each was charged against its time;
// - the worst frame of each runaway script, against the plain frame: the
//   stutter a script that never ends costs;
// - how large a table's hash part grows over frames, and its worst frame;
// - the longest single store of number keys that share one chain, and the
//   worst frame of a script that stores them, against ordinary keys;
// - how deep each path that nests the machine stack goes before "C stack
//   overflow", and the stack each level takes.

#include "BenchClock.h"
#include "Platform/LogFile.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "Scripting/LuaBounds.h"
#include "Scripting/LuaProxy.h"
#include "Scripting/SceneLuaState.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"
#include "Tuning/TuningControl.h"

#include "HashGrowthScripts.h"
#include "MapSurface.h"
#include "ScriptedSceneFile.h"
#include "TestSceneFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kObjects = 100;

const char* const kFrame = "for i = 1, 100 do local o = MainScene:GetObject('Fish' .. i) local p = o:GetPosition() "
                           "o:SetPosition(p[1] + 0.01, p[2], p[3]) end";

// The binding tests' scene without its light, a hundred plain objects and
// the scripted unit "Diver1", in a state of its own.
class CBenchScene
{
public:
    explicit CBenchScene(const TestSceneFolder& folder) : m_Scene(nullptr)
    {
        m_Scene.LoadSceneFile("Bench.SSS", nullptr);
        for (int i = 1; i <= kObjects; ++i)
            m_Scene.AddObject(new Object(("Fish" + std::to_string(i)).c_str()));
        m_Scene.Update();
        LoadMapSurface(m_Surface, folder, std::vector<std::string>(31, std::string(31, '#')));
        L = InitLuaState();
        m_pProxy = RegisterSceneClasses(L);
        m_pProxy->SetScene(&m_Scene);
        m_pProxy->SetTuningControl(&m_Tuning);
        m_pUnits = std::make_unique<UnitManager>();
        m_pUnits->SetScene(&m_Scene);
        m_pUnits->SetSurface(&m_Surface);
        m_pUnits->RegisterLua(L);
        Run("MainScene = Proxy:GetScene() function Unit:Wander() while true do coroutine.yield() end end");
        m_pUnits->CreateScriptedUnit("Diver", "DiverBody", "Diver1", "Wander", L);
    }

    ~CBenchScene()
    {
        m_pUnits.reset();
        m_pProxy->DeleteScene();
        lua_close(L);
    }

    CBenchScene(const CBenchScene&) = delete;
    CBenchScene& operator=(const CBenchScene&) = delete;

    bool Run(const std::string& text) { return LuaRunScript(L, text, "bench"); }

    Scene m_Scene;
    WalkableSurface m_Surface;
    TuningControl m_Tuning;
    lua_State* L = nullptr;
    lua_Proxy* m_pProxy = nullptr;
    std::unique_ptr<UnitManager> m_pUnits;
};

double SecondsOf(const std::string& script, CBenchScene& scene)
{
    const double start = Now();
    scene.Run(script);
    return Now() - start;
}

// A runner call of the frame repeated, and whether it stayed in the budget.
bool RunFrames(CBenchScene& scene, int frames)
{
    return scene.Run("for frame = 1, " + std::to_string(frames) + " do " + kFrame + " end");
}

// The host's entry of one frame; Text runs the global Text as the scene
// text.
enum class EEntry
{
    Render,
    Units,
    Values,
    Text,
};

void Enter(CBenchScene& scene, EEntry entry)
{
    switch (entry)
    {
    case EEntry::Render:
        scene.m_pProxy->Render();
        break;
    case EEntry::Units:
        scene.m_pUnits->Update(scene.L);
        break;
    case EEntry::Values:
        scene.m_pProxy->UpdateCtrlValues(scene.L);
        break;
    case EEntry::Text:
    {
        lua_getfield(scene.L, LUA_GLOBALSINDEX, "Text");
        const std::string text = lua_isstring(scene.L, -1) ? lua_tostring(scene.L, -1) : "";
        lua_pop(scene.L, 1);
        scene.Run(text);
        break;
    }
    }
}

double WorstFrame(CBenchScene& scene, EEntry entry, int frames)
{
    double worst = 0.0;
    for (int frame = 0; frame < frames; ++frame)
    {
        const double start = Now();
        Enter(scene, entry);
        worst = std::max(worst, Now() - start);
    }
    return worst;
}

// The levels a recursion reached, counted in N, and what stopped it, kept
// in E.
int LevelsOf(CBenchScene& scene, const char* script, std::string& stop)
{
    scene.Run(std::string("N, E = 0, nil ") + script);
    lua_getfield(scene.L, LUA_GLOBALSINDEX, "N");
    lua_getfield(scene.L, LUA_GLOBALSINDEX, "E");
    const int levels = static_cast<int>(lua_tointeger(scene.L, -2));
    stop = lua_isstring(scene.L, -1) ? lua_tostring(scene.L, -1) : "?";
    lua_pop(scene.L, 2);
    return levels;
}

void PrintFrameAndBudget(CBenchScene& scene, double& frameSeconds)
{
    // The largest count of frames a budget holds, by halving the gap.
    int fits = 1, fails = 2;
    while (RunFrames(scene, fails))
    {
        fits = fails;
        fails *= 2;
    }
    while (fails - fits > 1)
    {
        const int middle = (fits + fails) / 2;
        (RunFrames(scene, middle) ? fits : fails) = middle;
    }
    scene.Run(std::string("function Proxy:Render() ") + kFrame + " end");
    constexpr int kTimedFrames = 200;
    const double start = Now();
    for (int frame = 0; frame < kTimedFrames; ++frame)
        scene.m_pProxy->Render();
    frameSeconds = (Now() - start) / kTimedFrames;
    printf("frame reading and moving %d objects: %.3f ms, %d fit in a budget of %d instructions "
           "(about %d instructions each)\n",
           kObjects, frameSeconds * 1e3, fits, CLuaBounds::kInstructionBudget, CLuaBounds::kInstructionBudget / fits);
}

// What the charges stand for, in the time of an interpreter instruction.
double PrintCharges(CBenchScene& scene)
{
    const double loop = SecondsOf("while true do end", scene);
    const double instruction = loop / CLuaBounds::kInstructionBudget;
    printf("one instruction: %.2f ns (a budget: %.1f ms)\n", instruction * 1e9, loop * 1e3);

    // A call of a plain function, and of a binding method, each a loop step.
    constexpr int kCalls = 20000;
    const std::string count = std::to_string(kCalls);
    const double plain = SecondsOf("local function f() end for i = 1, " + count + " do f() end", scene);
    const double binding = SecondsOf("local p = Proxy for i = 1, " + count + " do p:GetTime() end", scene);
    printf("binding call: %.0f ns, the time of %.0f instructions (charged %d)\n", (binding - plain) / kCalls * 1e9,
           (binding - plain) / kCalls / instruction, CLuaBounds::kBindingCallCost);
    const double made = SecondsOf("for i = 1, " + count + " do lua_Object() end", scene);
    printf("script object made and dropped: %.0f ns, the time of %.0f instructions (charged %d)\n",
           (made - plain) / kCalls * 1e9, (made - plain) / kCalls / instruction,
           CLuaBounds::kBindingCallCost + CLuaBounds::kNewObjectCost);

    // Library calls that work through their arguments, made outside the
    // bounds, per unit of the work they are charged by.
    const struct
    {
        const char* what;
        const char* setup;
        const char* call;
        double units;
    } works[] = {
        {"table.sort of 100,000 numbers in order, per n log2 n", "T = {} for i = 1, 100000 do T[i] = i end",
         "table.sort(T)", 100000 * 17.0},
        {"table.sort of 100,000 numbers shuffled, per n log2 n",
         "T = {} for i = 1, 100000 do T[i] = (i * 7919) % 100003 end", "table.sort(T)", 100000 * 17.0},
        {"table.insert at 1 of 1 million, per element moved", "T = {} for i = 1, 1000000 do T[i] = i end",
         "table.insert(T, 1, 0)", 1000000},
        {"table.concat of 1 million '', per element", "T = {} for i = 1, 1000000 do T[i] = '' end", "table.concat(T)",
         1000000},
        {"table.concat of 1 million numbers, per element", "T = {} for i = 1, 1000000 do T[i] = i end",
         "table.concat(T)", 1000000},
        {"unpack of 7,999, per value", "T = {} for i = 1, 7999 do T[i] = i end", "for i = 1, 100 do unpack(T) end",
         799900},
        {"string.byte of 7,999, per value", "S = string.rep('x', 7999)", "for i = 1, 100 do S:byte(1, -1) end", 799900},
        {"gsub of 100,000 by a library function, per call", "S = string.rep('x', 1e5)", "S:gsub('.', tonumber)",
         100000},
        {"loadstring of 1 MB of statements, per byte", "S = string.rep('x = 1 ', 174763)", "loadstring(S)",
         174763 * 6.0},
        {"loadstring of a 1 MB string constant, per byte", "S = 'x = [[' .. string.rep('y', 2 ^ 20) .. ']]'",
         "loadstring(S)", 1048576},
        {"100,000 tables kept, per table", "", "local t = {} for i = 1, 100000 do t[i] = {} end", 100000},
        {"100,000 tables made and dropped, per table", "", "for i = 1, 100000 do local t = {} end", 100000},
        {"20 strings of 1 MB kept, per byte", "", "local t = {} for i = 1, 20 do t[i] = string.rep('x', 1e6) .. i end",
         20e6},
        {"find of 4 'a*' and 'b' in 40 a's, per step", "",
         "string.find(string.rep('a', 40), string.rep('a*', 4) .. 'b')", 0},
    };
    for (const auto& work : works)
    {
        luaL_dostring(scene.L, work.setup);
        const double start = Now();
        luaL_dostring(scene.L, work.call);
        const double seconds = Now() - start;
        if (work.units > 0)
            printf("%-56s %6.2f ms, the time of %5.2f instructions each\n", work.what, seconds * 1e3,
                   seconds / instruction / work.units);
        else
        {
            // The steps are what the same search is charged in a budget.
            double stopped = Now();
            scene.Run(std::string("local n = 0 while true do ") + work.call + " n = n + 1 Searches = n end");
            stopped = Now() - stopped;
            lua_getfield(scene.L, LUA_GLOBALSINDEX, "Searches");
            const double searches = lua_tonumber(scene.L, -1);
            lua_pop(scene.L, 1);
            printf("%-56s %6.2f ms, %.0f fit in a budget (%.1f ms)\n", work.what, seconds * 1e3, searches,
                   stopped * 1e3);
        }
        luaL_dostring(scene.L, "T, S = nil, nil");
    }

    // Full collections of live data of different shapes.
    const struct
    {
        const char* what;
        const char* setup;
    } heaps[] = {
        {"200,000 tables", "T = {} for i = 1, 200000 do T[i] = {} end"},
        {"2 million numbers", "T = {} for i = 1, 2000000 do T[i] = i end"},
        {"200,000 strings", "T = {} for i = 1, 200000 do T[i] = 'string ' .. i end"},
        {"40 strings of 1 MB", "T = {} for i = 1, 40 do T[i] = string.rep('x', 1e6) .. i end"},
    };
    for (const auto& heap : heaps)
    {
        // Made outside the budget, as the program's own data would be.
        luaL_dostring(scene.L, heap.setup);
        const int kilobytes = lua_gc(scene.L, LUA_GCCOUNT, 0);
        const double start = Now();
        lua_gc(scene.L, LUA_GCCOLLECT, 0);
        const double seconds = Now() - start;
        double charged = Now();
        scene.Run("local n = 0 while true do collectgarbage() n = n + 1 Collections = n end");
        charged = Now() - charged;
        lua_getfield(scene.L, LUA_GLOBALSINDEX, "Collections");
        const int collections = static_cast<int>(lua_tointeger(scene.L, -1));
        lua_pop(scene.L, 1);
        printf("full collection of %-20s (%6d KB): %6.2f ms, the time of %9.0f instructions; "
               "%3d fit in a budget (%.1f ms)\n",
               heap.what, kilobytes, seconds * 1e3, seconds / instruction, collections, charged * 1e3);
        luaL_dostring(scene.L, "T = nil Collections = nil");
        lua_gc(scene.L, LUA_GCCOLLECT, 0);
    }
    return instruction;
}

// Calls charged by their work, each run once in an entry of its own after
// its data was made outside the bounds: what it was charged, against the
// time it took counted in instructions.
void PrintWorkCharges(CBenchScene& scene, double instruction)
{
    const struct
    {
        const char* what;
        const char* setup;
        const char* call;
    } works[] = {
        {"table.sort of 8 strings of 1 MB differing at the end",
         "T = {} for i = 1, 8 do T[i] = string.rep('x', 1e6) .. (9 - i) end", "table.sort(T)"},
        {"string.rep of a 16 MB string already made", "S = string.rep('x', 2 ^ 24)",
         "local s = string.rep('x', 2 ^ 24)"},
        {"string.format of a 16 MB string", "S = string.rep('x', 2 ^ 24)", "local s = string.format('%s', S)"},
        {"string.sub of a 16 MB string, whole", "S = string.rep('x', 2 ^ 24)", "local s = S:sub(1, -1)"},
        {"string.lower of a 16 MB string already lower", "S = string.rep('x', 2 ^ 24)", "local s = S:lower()"},
        {"table.concat of a 16 MB string", "T = {string.rep('x', 2 ^ 24)}", "local s = table.concat(T)"},
        {"table.concat of 50,000 numbers", "T = {} for i = 1, 50000 do T[i] = i end", "local s = table.concat(T)"},
        {"string.rep of 1 MB", "", "local s = string.rep('x', 2 ^ 20)"},
        {"gsub of '' by 600 b's in 10,000 a's (6 MB)", "S, T = string.rep('a', 1e4), string.rep('b', 600)",
         "local s = S:gsub('', T)"},
        {"FillTableWithObjectNames of '.*' 1,300 times", "S, T = string.rep('.*', 1300), {}",
         "MainScene:FillTableWithObjectNames(T, S)"},
        {"PrintHierarchyToLog of 2,000 clones",
         "local g = MainScene:GetGeomObject('Rock') for i = 1, 1000 do g:Clone('_' .. i, 'Fish1') end "
         "T = MainScene:GetObject('Fish1')",
         "T:PrintHierarchyToLog()"},
        {"collectgarbage('step', 1e6) with 50,000 live tables", "T = {} for i = 1, 50000 do T[i] = {} end",
         "collectgarbage('step', 1e6)"},
    };
    for (const auto& work : works)
    {
        luaL_dostring(scene.L, work.setup);
        const CLuaBounds::CEntry entry(scene.L);
        luaL_loadstring(scene.L, work.call);
        const long long before = CLuaBounds::InstructionsLeft(scene.L);
        const double start = Now();
        const bool bRan = CLuaBounds::Call(scene.L, 0, 0) == 0;
        const double seconds = Now() - start;
        const long long charged = before - CLuaBounds::InstructionsLeft(scene.L);
        printf("%-52s %7.2f ms, the time of %9.0f instructions, charged %9lld%s\n", work.what, seconds * 1e3,
               seconds / instruction, charged, bRan ? "" : " (stopped)");
        lua_settop(scene.L, 0);
        luaL_dostring(scene.L, "T, S = nil, nil");
        lua_gc(scene.L, LUA_GCCOLLECT, 0);
    }
}

// What the log says since the given size: whether the time limit ended an
// entry, or only the budget or nothing.
const char* EndedByTime(size_t logged)
{
    const std::string& log = g_MainLog.GetContents();
    return log.find(CLuaBounds::kTimeExceeded, std::min(logged, log.size())) != std::string::npos ? " (time limit)"
                                                                                                  : "";
}

// Runaway scripts: set up (outside the timing), then frames of the host's
// entry. Each runs in a fresh state.
struct Runaway
{
    const char* what;
    const char* setup;
    const char* script;
    EEntry entry;
};

const Runaway kRunaways[] = {
    {"Render looping for ever", "", "function Proxy:Render() while true do end end", EEntry::Render},
    // The handler's error raised by the count, where no hook fires.
    {"xpcall's handler looping for ever", "",
     "function Proxy:Render() xpcall(function() while true do end end, function(e) while true do end end) end",
     EEntry::Render},
    {"xpcall's handler of 2e8 additions", "",
     "function Proxy:Render() xpcall(function() while true do end end, "
     "function(e) local n = 0 for i = 1, 2e8 do n = n + 1 end end) end",
     EEntry::Render},
    {"Render making tables for ever", "", "function Proxy:Render() while true do local t = {} end end", EEntry::Render},
    {"Render keeping tables for ever", "", "function Proxy:Render() local t = {} for i = 1, 1e9 do t[i] = {} end end",
     EEntry::Render},
    {"Render calling a binding for ever", "", "function Proxy:Render() while true do Proxy:GetTime() end end",
     EEntry::Render},
    {"Render with a 20,000-character name for ever", "Name = string.rep('x', 20000)",
     "function Proxy:Render() while true do MainScene:HasObject(Name) end end", EEntry::Render},
    {"find of 8 'a*' and 'b' in 200 a's", "",
     "function Proxy:Render() string.find(string.rep('a', 200), string.rep('a*', 8) .. 'b') end", EEntry::Render},
    {"the same find caught in a loop", "",
     "function Proxy:Render() while true do pcall(string.find, string.rep('a', 200), string.rep('a*', 8) .. 'b') "
     "end end",
     EEntry::Render},
    {"gsub of '%b()' over 100,000 '('", "S = string.rep('(', 1e5)", "function Proxy:Render() S:gsub('%b()', '') end",
     EEntry::Render},
    {"plain find of 512 KB in 1 MB", "S = string.rep('a', 2 ^ 20) P = S:sub(2 ^ 19) .. 'b'",
     "function Proxy:Render() while true do S:find(P, 1, true) end end", EEntry::Render},
    {"collectgarbage() with 200,000 live tables", "T = {} for i = 1, 200000 do T[i] = {} end",
     "function Proxy:Render() while true do collectgarbage() end end", EEntry::Render},
    {"table.sort of 2 million numbers", "T = {} for i = 1, 2000000 do T[i] = i end",
     "function Proxy:Render() while true do table.sort(T) end end", EEntry::Render},
    {"table.sort of 100,000 numbers", "T = {} for i = 1, 100000 do T[i] = i end",
     "function Proxy:Render() while true do table.sort(T) end end", EEntry::Render},
    {"next over 2 million empty slots", "T = {} for i = 1, 2e6 do T[i] = i end for i = 2, 2e6 do T[i] = nil end",
     "function Proxy:Render() while true do next(T, 1) end end", EEntry::Render},
    {"100 unit coroutines counting to 4 million", "",
     "function Diver1:Spin() while true do local n = 0 for i = 1, 4e6 do n = n + 1 end coroutine.yield() end end "
     "for i = 1, 100 do Diver1:AddCoroutine('Spin') end",
     EEntry::Units},
    {"100 control values looping", "",
     "function F() if Go then while true do end end end "
     "for i = 1, 100 do Proxy:RegisterInCtrl('v' .. i, 'x', true, 'F') end Go = true",
     EEntry::Values},
    {"self-registering control values", "",
     "function F(v) Proxy:RegisterInCtrl('v', 't', true, 'F') end Proxy:RegisterInCtrl('v', 't', true, 'F')",
     EEntry::Values},
    {"RegisterInCtrl with a 64 KB name for ever", "",
     "function Proxy:Render() local s = string.rep('x', 65536) for i = 1, 1e9 do "
     "Proxy:RegisterInCtrl('v', 'x', false, s) end end",
     EEntry::Render},
    {"40 MB dropped, then 100 KB a frame", "Big = {} for i = 1, 40 do Big[i] = string.rep('x', 1e6) .. i end",
     "collectgarbage() Big = nil Frames = 0 "
     "function Proxy:Render() Frame = string.rep('y', 1e5) .. Proxy:GetTime() .. Frames Frames = Frames + 1 end",
     EEntry::Render},
    // Library calls whose work is the length of long strings, or that make
    // a string already there (nothing allocated).
    {"table.sort of 32 strings of 1 MB", "Big = {} for i = 1, 32 do Big[i] = string.rep('x', 1e6) .. i end",
     "function Proxy:Render() while true do table.sort(Big) end end", EEntry::Render},
    {"string.rep of a 16 MB string already made", "S = string.rep('x', 2 ^ 24)",
     "function Proxy:Render() while true do local s = string.rep('x', 2 ^ 24) end end", EEntry::Render},
    {"string.format of a 16 MB string", "S = string.rep('x', 2 ^ 24)",
     "function Proxy:Render() while true do local s = string.format('%s', S) end end", EEntry::Render},
    {"string.lower of a 16 MB string", "S = string.rep('x', 2 ^ 24)",
     "function Proxy:Render() while true do local s = S:lower() end end", EEntry::Render},
    {"table.concat of a 16 MB string", "T = {string.rep('x', 2 ^ 24)}",
     "function Proxy:Render() while true do local s = table.concat(T) end end", EEntry::Render},
    {"string.rep of 30 MB", "", "function Proxy:Render() local s = string.rep('a', 3e7) end", EEntry::Render},
    {"table.concat of 600,000 numbers", "T = {} for i = 1, 600000 do T[i] = i end",
     "function Proxy:Render() local s = table.concat(T) end", EEntry::Render},
    {"a table's array grown each frame", "T = {}", "function Proxy:Render() for i = 1, 1e9 do T[#T + 1] = i end end",
     EEntry::Render},
    {"gsub of '' by 600 b's in 100,000 a's", "S = string.rep('a', 1e5) R = string.rep('b', 600)",
     "function Proxy:Render() local r = S:gsub('', R) end", EEntry::Render},
    {"table.insert at 2^31 and at 0/0", "T = {1, 2, 3}",
     "function Proxy:Render() pcall(table.insert, T, 2 ^ 31, 0) table.insert(T, 0 / 0, 0) end", EEntry::Render},
    {"collectgarbage('step', 1e6) with 200,000 live tables", "T = {} for i = 1, 200000 do T[i] = {} end",
     "function Proxy:Render() while true do collectgarbage('step', 1e6) end end", EEntry::Render},
    {"print of a 1 MB string for ever", "S = string.rep('x', 1e6)",
     "function Proxy:Render() while true do print(S) end end", EEntry::Render},
    // Readers that never end, called from program code.
    {"load(math.random)", "", "function Proxy:Render() load(math.random) end", EEntry::Render},
    {"load(gcinfo)", "", "function Proxy:Render() load(gcinfo) end", EEntry::Render},
};

template <size_t N>
void PrintStutters(const TestSceneFolder& folder, double frameSeconds, const std::string& what,
                   const Runaway (&runaways)[N])
{
    constexpr int kFrames = 6;
    printf("worst of %d frames of %s, against the plain frame of %.3f ms:\n", kFrames, what.c_str(),
           frameSeconds * 1e3);
    for (const Runaway& runaway : runaways)
    {
        CBenchScene scene(folder);
        // Made outside the bounds, as the program's own data would be.
        luaL_dostring(scene.L, runaway.setup);
        scene.Run(runaway.script);
        const size_t logged = g_MainLog.GetContents().size();
        const double worst = WorstFrame(scene, runaway.entry, kFrames);
        printf("  %-52s %7.1f ms, %6.0f plain frames%s\n", runaway.what, worst * 1e3, worst / frameSeconds,
               EndedByTime(logged));
    }
}

// Coroutines that yield 20,000 pcalls at each resume, then a function (F)
// or tostring and its value (T).
const char* const kHeldPcalls =
    "local function chain(n, ...) if n == 0 then return ... end "
    "return chain(n - 4, pcall, pcall, pcall, pcall, ...) end "
    "local function loop(...) while true do coroutine.yield(...) end end "
    "F, T = coroutine.create(loop), coroutine.create(loop) "
    "coroutine.resume(F, chain(20000, function() end)) coroutine.resume(T, chain(20000, tostring, 1))";

// What only the time limit ends: instructions and calls of milliseconds
// each, which the count passes between its looks, and compiles, which run
// no instruction. Chains of elseif or "or" compile in time that grows with
// the square of their length.
const Runaway kTimeLimitRunaways[] = {
    {"s < s on a 30 MB string, in a loop", "S = string.rep('x', 3e7)",
     "function Proxy:Render() while true do local b = S < S end end", EEntry::Render},
    {"a 99-level __index chain, in a loop",
     "T = {} local t = T for i = 1, 98 do local n = {} setmetatable(t, {__index = n}) t = n end",
     "function Proxy:Render() while true do local v = T.x end end", EEntry::Render},
    // Each select(i, ...) copies the 7,999 arguments in one instruction.
    {"calls with 7,999 arguments, in a loop", "A = {} for i = 1, 7999 do A[i] = i end",
     "local function f(...) for i = 1, select('#', ...) do local v = select(i, ...) end end "
     "function Proxy:Render() while true do f(unpack(A)) end end",
     EEntry::Render},
    // A pcall given pcalls calls the next with the rest moved up a slot, and
    // the hook's error is named at the script's line past every level. The
    // values come from a coroutine that holds them, made outside the bounds.
    {"a chain of 20,000 pcalls, in a loop", kHeldPcalls,
     "function Proxy:Render() while true do pcall(select(2, coroutine.resume(F))) end end", EEntry::Render},
    {"a chain of 20,000 pcalls ending in tostring, in a loop", kHeldPcalls,
     "function Proxy:Render() while true do pcall(select(2, coroutine.resume(T))) end end", EEntry::Render},
    {"a chain of 7,990 pcalls from unpack, in a loop",
     "P = {} for i = 1, 7990 do P[i] = pcall end P[7991] = function() end",
     "function Proxy:Render() while true do pcall(unpack(P)) end end", EEntry::Render},
    {"a chain of 7,990 pcalls from unpack ending in tostring",
     "P = {} for i = 1, 7990 do P[i] = pcall end P[7991] = tostring",
     "function Proxy:Render() while true do pcall(unpack(P)) end end", EEntry::Render},
    {"a 100 KB chain of 20,000 or given to load, each frame", "C = 'local a local x = a' .. string.rep(' or a', 20000)",
     "function Proxy:Render() load(C) end", EEntry::Render},
    {"a 294 KB elseif chain given to load, each frame",
     "C = 'local x if x then ' .. string.rep('elseif x then ', 21000) .. 'end'", "function Proxy:Render() load(C) end",
     EEntry::Render},
    {"the scene text an elseif chain of 42,000 branches",
     "Text = 'local x if x then ' .. string.rep('elseif x then ', 42000) .. 'end'", "", EEntry::Text},
    {"the scene text an elseif chain of 84,000 branches",
     "Text = 'local x if x then ' .. string.rep('elseif x then ', 84000) .. 'end'", "", EEntry::Text},
};

// Tables whose hash part grows each frame, each in a fresh state: the keys
// it holds after the frames (its slots are the power of two at or above),
// what the state holds, and the worst frame.
void PrintHashGrowth(const TestSceneFolder& folder, double frameSeconds)
{
    constexpr int kFrames = 20;
    printf("a table grown for %d frames (the largest hash part: %d slots):\n", kFrames, CLuaBounds::kLargestHashPart);
    for (const HashGrowthScript& growth : kHashGrowthScripts)
    {
        CBenchScene scene(folder);
        scene.Run(std::string("T = {} ") + growth.script);
        const double worst = WorstFrame(scene, EEntry::Render, kFrames);
        luaL_dostring(scene.L, "local n = 0 for _ in next, T do n = n + 1 end Keys = n");
        lua_getfield(scene.L, LUA_GLOBALSINDEX, "Keys");
        const int keys = static_cast<int>(lua_tointeger(scene.L, -1));
        lua_pop(scene.L, 1);
        printf("  %-30s %8d keys, state %6d KB, worst frame %6.1f ms, %5.0f plain frames\n", growth.what, keys,
               lua_gc(scene.L, LUA_GCCOUNT, 0), worst * 1e3, worst / frameSeconds);
    }
}

// Number keys that share one chain in every hash part (HashGrowthScripts.h),
// against ordinary ones: the longest single store, timed at each doubling of
// the hash part, the table filled outside the bounds up to it; and the worst
// frame of a script that makes the keys in its first frame and stores them
// for ever after, with the keys it stored.
void PrintCollidingKeys(const TestSceneFolder& folder, double frameSeconds)
{
    const struct
    {
        const char* what;
        std::string keys;
    } kinds[] = {
        {"colliding keys", kCollidingKeys},
        {"ordinary keys", "K = {} for i = 1, 65536 do K[i] = 2 + i / 65537 end"},
    };
    constexpr int kFrames = 60;
    printf("number keys stored in one table (the largest hash part: %d slots), worst of %d frames:\n",
           CLuaBounds::kLargestHashPart, kFrames);
    for (const auto& kind : kinds)
    {
        double worstStore = 0.0;
        int worstKey = 0;
        {
            CBenchScene scene(folder);
            luaL_dostring(scene.L, (kind.keys + " T, N = {}, 0").c_str());
            for (int keys = 1 << 10; keys <= CLuaBounds::kLargestHashPart; keys *= 2)
            {
                luaL_dostring(scene.L,
                              ("while N < " + std::to_string(keys) + " do N = N + 1 T[K[N]] = true end").c_str());
                const double store = SecondsOf("T[K[N + 1]] = true N = N + 1", scene);
                if (store > worstStore)
                {
                    worstStore = store;
                    worstKey = keys + 1;
                }
            }
        }
        CBenchScene scene(folder);
        scene.Run("N = 0 function Proxy:Render() if not T then " + kind.keys +
                  " T = {} return end while true do T[K[N + 1]] = true N = N + 1 end end");
        const size_t logged = g_MainLog.GetContents().size();
        const double worstFrame = WorstFrame(scene, EEntry::Render, kFrames);
        lua_getfield(scene.L, LUA_GLOBALSINDEX, "N");
        const int stored = static_cast<int>(lua_tointeger(scene.L, -1));
        lua_pop(scene.L, 1);
        printf("  %-16s worst single store %7.1f ms (key %5d); worst frame %7.1f ms, %5.0f plain frames, %5d keys "
               "stored%s\n",
               kind.what, worstStore * 1e3, worstKey, worstFrame * 1e3, worstFrame / frameSeconds, stored,
               EndedByTime(logged));
    }
}

// Library functions that program code calls again and again where no
// instruction runs between, as __tostring of what format writes and as
// __concat of a `..`, here next over the largest emptied table the bounds
// let a script make over many frames: its array part, or its hash part.
// One call of format or one `..` a frame, each as long as can be written.
void PrintCallsOverEmptiedTables(const TestSceneFolder& folder, double frameSeconds)
{
    const struct
    {
        const char* part;
        // A new key of T after the K - 1 made so far.
        const char* key;
    } tables[] = {{"array", "K"}, {"hash part", "K + 0.5"}};
    // The longest `..` compiles only as a chunk's own statement.
    std::string join = "local x = T";
    for (int i = 1; i < CLuaBounds::kMostConcatCalls; ++i)
        join += " .. T";
    join += " .. nil";
    for (const auto& table : tables)
    {
        CBenchScene scene(folder);
        scene.Run(std::string("T, K = {}, 1 function Proxy:Render() while true do T[") + table.key +
                  "] = true K = K + 1 end end");
        int keys = 0;
        for (int frame = 0; frame < 100; ++frame)
        {
            scene.m_pProxy->Render();
            lua_getfield(scene.L, LUA_GLOBALSINDEX, "K");
            const int made = static_cast<int>(lua_tointeger(scene.L, -1)) - 1;
            lua_pop(scene.L, 1);
            if (made == keys && frame > 10)
                break;
            keys = made;
        }
        // Emptied outside the bounds; next then walks every slot.
        luaL_dostring(scene.L,
                      "for k in next, T do T[k] = nil end setmetatable(T, {__tostring = next, __concat = next}) "
                      "Values = {} for i = 1, 7990 do Values[i] = T end collectgarbage()");
        luaL_loadstring(scene.L, join.c_str());
        lua_setfield(scene.L, LUA_GLOBALSINDEX, "Join");
        const struct
        {
            std::string what;
            std::string frame;
        } calls[] = {
            {"string.format of 7,990 %q", "string.format(string.rep('%q', 7990), unpack(Values))"},
            {"a `..` of " + std::to_string(CLuaBounds::kMostConcatCalls + 1) + " operands", "Join()"},
        };
        printf("next over the %s of a table emptied of %d keys, the most frames made:\n", table.part, keys);
        for (const auto& call : calls)
        {
            scene.Run("function Proxy:Render() " + call.frame + " end");
            const size_t logged = g_MainLog.GetContents().size();
            const double worst = WorstFrame(scene, EEntry::Render, 6);
            printf("  %-52s %7.1f ms, %6.0f plain frames%s\n", call.what.c_str(), worst * 1e3, worst / frameSeconds,
                   EndedByTime(logged));
        }
    }
}

void PrintNestings(CBenchScene& scene)
{
    // The stack's bottom is the base of the reservation that holds a frame.
    MEMORY_BASIC_INFORMATION memory;
    VirtualQuery(&memory, &memory, sizeof(memory));
    const size_t above =
        static_cast<size_t>(reinterpret_cast<const char*>(&memory) - static_cast<const char*>(memory.AllocationBase)) -
        CLuaBounds::kStackReserve;
    const size_t room = std::min(above, CLuaBounds::kStackRoom);
    printf("machine stack left to scripts here: %zu KB of an entry's %zu KB, above a reserve of %zu KB\n", room >> 10,
           CLuaBounds::kStackRoom >> 10, CLuaBounds::kStackReserve >> 10);
    const struct
    {
        const char* path;
        const char* script;
    } nestings[] = {
        {"coroutine.resume", "local function f() N = N + 1 local ok, e = coroutine.resume(coroutine.create(f)) "
                             "E = E or e end f()"},
        {"string.gsub", "local function f(s) N = N + 1 return (s:gsub('.', f)) end E = select(2, pcall(f, 'a'))"},
        {"table.sort", "local function f(a, b) N = N + 1 table.sort({3, 2, 1}, f) return false end "
                       "E = select(2, pcall(f))"},
        {"load's reader", "local function r() N = N + 1 local f, e = load(r) E = E or e end pcall(load, r)"},
    };
    for (const auto& n : nestings)
    {
        std::string stop;
        const int levels = LevelsOf(scene, n.script, stop);
        printf("%-30s %6d levels, %5zu bytes each, stopped by \"%s\"\n", n.path, levels, levels > 0 ? room / levels : 0,
               stop.c_str());
    }
}
}

int main()
{
    TestSceneFolder folder;
    // Lights and cameras program the device, and there is none.
    ScenePack::Scene file = ScriptedSceneFile();
    file.clear_light();
    folder.Write("Bench.SSS", file);

    double frameSeconds = 0.0;
    {
        CBenchScene scene(folder);
        PrintFrameAndBudget(scene, frameSeconds);
        const double instruction = PrintCharges(scene);
        PrintWorkCharges(scene, instruction);
        printf("script building strings for ever, stopped after %.1f ms\n",
               SecondsOf("local s for i = 1, 1e9 do s = string.rep('x', 65536) .. i end", scene) * 1e3);
        PrintNestings(scene);
    }
    PrintHashGrowth(folder, frameSeconds);
    PrintCollidingKeys(folder, frameSeconds);
    PrintStutters(folder, frameSeconds, "each runaway", kRunaways);
    PrintStutters(folder, frameSeconds,
                  "what the time limit of " + std::to_string(CLuaBounds::kEntryMilliseconds) + " ms ends",
                  kTimeLimitRunaways);
    PrintCallsOverEmptiedTables(folder, frameSeconds);
    return 0;
}
