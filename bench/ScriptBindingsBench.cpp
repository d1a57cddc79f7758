// What scene scripts put into the main log and make through the bindings,
// each in the program's own state over a device-less scene of a hundred
// plain objects "Fish1".."Fish100" and a geometry object "Rock":
// - what a plain frame that reads and moves every object logs and counts;
// - the longest runner call of each script that logs from a loop, with what
//   it added to the log, and the size of a log file after many frames of a
//   failing script;
// - the longest runner call of each script that grows the program's memory
//   through the bindings, with what it made before it was refused;
// - the fields a script object holds after frames that store new ones for
//   ever, array or hash, and the worst frame;
// - the longest of three frames of calls whose work is the scene's names or
//   hierarchy, over 4,000 clones.

#include "BenchClock.h"
#include "Platform/LogFile.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "Scripting/LuaProxy.h"
#include "Scripting/SceneLuaState.h"
#include "Scripting/ScriptLimits.h"
#include "Scripting/ScriptLog.h"
#include "Scripting/UnitManager.h"
#include "Tuning/TuningControl.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr int kObjects = 100;

const char* const kPlainFrame = "function Proxy:Render() for i = 1, 100 do local o = MainScene:GetObject('Fish' .. i) "
                                "local p = o:GetPosition() o:SetPosition(p[1] + 0.01, p[2], p[3]) end end";

size_t CountNodes(const Object* pNode)
{
    size_t count = 1;
    for (const Object* pChild : pNode->GetChildren())
        count += CountNodes(pChild);
    return count;
}

// A fresh scene and state with the scene's script classes, a unit manager
// without units and a tuning tree.
class CScriptedScene
{
public:
    CScriptedScene() : m_Scene(nullptr)
    {
        for (int i = 1; i <= kObjects; ++i)
            m_Scene.AddObject(new Object(("Fish" + std::to_string(i)).c_str()));
        m_Scene.AddObject(new GeomObject("Rock"));
        m_Scene.Update();
        L = InitLuaState();
        m_pProxy = RegisterSceneClasses(L);
        m_pProxy->SetScene(&m_Scene);
        m_pProxy->SetTuningControl(&m_Tuning);
        m_pUnits->SetScene(&m_Scene);
        m_pUnits->RegisterLua(L);
        LuaRunScript(L, "MainScene = Proxy:GetScene()", "bench");
    }

    ~CScriptedScene()
    {
        m_pUnits.reset();
        m_pProxy->DeleteScene();
        lua_close(L);
    }

    // Seconds of the longest of the frames.
    double Frames(const char* script, int frames)
    {
        LuaRunScript(L, script, "bench");
        double longest = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            const double start = Now();
            m_pProxy->Render();
            longest = std::max(longest, Now() - start);
        }
        return longest;
    }

    double Text(const char* script)
    {
        const double start = Now();
        LuaRunScript(L, script, "bench");
        return Now() - start;
    }

    Scene m_Scene;
    TuningControl m_Tuning;
    std::unique_ptr<UnitManager> m_pUnits = std::make_unique<UnitManager>();
    lua_State* L = nullptr;
    lua_Proxy* m_pProxy = nullptr;
};

size_t LogSize()
{
    return g_MainLog.GetContents().size();
}
}

int main()
{
    const double plain = [] {
        CScriptedScene scene;
        scene.Frames(kPlainFrame, 10);
        const size_t before = LogSize();
        const double seconds = scene.Frames(kPlainFrame, 100);
        printf("plain frame reading and moving %d objects: %.3f ms at most, %zu bytes logged in 100 frames, "
               "%lld script objects, %lld clones, %lld tuning values\n",
               kObjects, seconds * 1e3, LogSize() - before,
               CScriptLimits::GetCount(scene.L, CScriptLimits::KIND_OBJECTS),
               CScriptLimits::GetCount(scene.L, CScriptLimits::KIND_CLONES),
               CScriptLimits::GetCount(scene.L, CScriptLimits::KIND_TUNING_VALUES));
        return seconds;
    }();
    printf("log: at most %d messages of %zu characters a host entry from scripts; file and memory keep %zu KB, "
           "then the last %zu KB\n",
           kScriptLogMessages, kScriptLogLineLength, CLogFile::kMaxBytes >> 10, CLogFile::kTailBytes >> 10);

    const char* const floods[] = {
        "Name = string.rep('x', 20000) function Proxy:Render() for i = 1, 1e7 do MainScene:GetObject(Name) end end",
        "function Proxy:Render() for i = 1, 1e9 do MainScene:HasObject(false) end end",
        "function Proxy:Render() for i = 1, 1e9 do Proxy:SendMessage() end end",
        "function Proxy:Render() error(string.rep('e', 1e6)) end",
    };
    for (const char* script : floods)
    {
        CScriptedScene scene;
        const size_t before = LogSize();
        const double seconds = scene.Frames(script, 3);
        printf("%.1f ms (%.0f plain frames), %zu bytes logged in 3 frames: %s\n", seconds * 1e3, seconds / plain,
               LogSize() - before, script);
    }

    {
        // Hours of a script that fails every frame, into a log file.
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        const std::string path = std::string(folder) + "ScriptBindingsBench.log";
        g_MainLog.Open(path.c_str());
        CScriptedScene scene;
        const char* const failing = "function Proxy:Render() for i = 1, 100 do MainScene:HasObject(false) end "
                                    "error(string.rep('e', 1e4)) end";
        const size_t before = LogSize();
        scene.Frames(failing, 1);
        const size_t frameBytes = LogSize() - before;
        constexpr int kFrames = 20000;
        scene.Frames(failing, kFrames - 1);
        WIN32_FILE_ATTRIBUTE_DATA file = {};
        GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &file);
        printf("%d frames of a failing script, %zu bytes each (%.1f MB in all): log file %lu KB, in memory %zu KB\n",
               kFrames, frameBytes, frameBytes * static_cast<double>(kFrames) / (1 << 20), file.nFileSizeLow >> 10,
               LogSize() >> 10);
        g_MainLog.Close();
        DeleteFileA(path.c_str());
    }

    const struct
    {
        const char* script;
        const char* made;
    } growths[] = {
        {"local o = MainScene:GetObject('Rock') for i = 1, 1e9 do o:Clone('') end", "nodes"},
        {"local o = MainScene:GetObject('Rock') for i = 1, 1e9 do o:Clone('_' .. i) end", "nodes"},
        {"local g = MainScene:GetGeomObject('Rock') for i = 1, 1e9 do g:Clone('_' .. i, '') end", "nodes"},
        {"Keep = {} for i = 1, 1e9 do Keep[i] = lua_Object() end", "script objects"},
        {"Keep = {} for i = 1, 1e9 do Keep[i] = Unit() end", "script objects"},
        {"for i = 1, 1e9 do Proxy:GetCtrlValue('Junk.' .. i) end", "tuning values"},
        {"for i = 1, 1e9 do UnitManager:AddCustomPathPoint(i, 0, 0) end", "path points"},
    };
    for (const auto& g : growths)
    {
        CScriptedScene scene;
        const size_t nodes = CountNodes(scene.m_Scene.GetRoot());
        const double seconds = scene.Text(g.script);
        const std::string made = g.made;
        const long long count =
            made == "nodes"            ? static_cast<long long>(CountNodes(scene.m_Scene.GetRoot()) - nodes)
            : made == "script objects" ? CScriptLimits::GetCount(scene.L, CScriptLimits::KIND_OBJECTS)
            : made == "tuning values"  ? CScriptLimits::GetCount(scene.L, CScriptLimits::KIND_TUNING_VALUES)
                                       : static_cast<long long>(scene.m_pUnits->GetCustomPathPoints().size());
        printf("%.1f ms (%.0f plain frames), %lld %s made: %s\n", seconds * 1e3, seconds / plain, count, g.made,
               g.script);
    }

    // A script object's fields stored for ever: what the object holds after
    // the frames, what the state holds, and the worst frame.
    const struct
    {
        const char* what;
        const char* key;
    } fieldGrowths[] = {{"array", "N + 1"}, {"hash", "-N - 1"}};
    for (const auto& g : fieldGrowths)
    {
        CScriptedScene scene;
        constexpr int kFrames = 40;
        const std::string script = std::string("T, N = lua_Object(), 0 function Proxy:Render() while true do T[") +
                                   g.key + "] = N N = N + 1 end end";
        const double seconds = scene.Frames(script.c_str(), kFrames);
        lua_getfield(scene.L, LUA_GLOBALSINDEX, "N");
        const long long fields = lua_tointeger(scene.L, -1);
        lua_pop(scene.L, 1);
        printf("%.1f ms (%.0f plain frames), %lld %s fields of one script object in %d frames, state %d KB\n",
               seconds * 1e3, seconds / plain, fields, g.what, kFrames, lua_gc(scene.L, LUA_GCCOUNT, 0));
    }

    // Calls whose work is the scene's names or hierarchy, over the scene and
    // 4,000 clones of the rock under the first fish.
    const struct
    {
        const char* setup;
        const char* script;
    } works[] = {
        {"", "P = string.rep('.*', 1300) T = {} "
             "function Proxy:Render() while true do MainScene:FillTableWithObjectNames(T, P) end end"},
        {"local g = MainScene:GetGeomObject('Rock') for i = 1, 4000 do g:Clone('_' .. i, 'Fish1') end",
         "P = string.rep('.*', 1300) T = {} "
         "function Proxy:Render() while true do MainScene:FillTableWithGeomObjectNames(T, P) end end"},
        {"local g = MainScene:GetGeomObject('Rock') for i = 1, 4000 do g:Clone('_' .. i, 'Fish1') end",
         "local o = MainScene:GetObject('Fish1') "
         "function Proxy:Render() while true do o:PrintHierarchyToLog() end end"},
        {"local g = MainScene:GetGeomObject('Rock') for i = 1, 4000 do g:Clone('_' .. i, 'Fish1') end "
         "for i = 1, 4000 do MainScene:GetGeomObject('Rock_' .. i) end",
         "function Proxy:Render() while true do MainScene:GetObject('Fish1') end end"},
    };
    for (const auto& w : works)
    {
        CScriptedScene scene;
        scene.Text(w.setup);
        const size_t nodes = CountNodes(scene.m_Scene.GetRoot());
        const size_t before = LogSize();
        const double seconds = scene.Frames(w.script, 3);
        printf("%.1f ms (%.0f plain frames), %zu bytes logged in 3 frames over %zu nodes: %s\n", seconds * 1e3,
               seconds / plain, LogSize() - before, nodes, w.script);
    }
    return 0;
}
