/*
 * Checks how Lua handles to scene objects, scenes and the proxy behave as the globals, the scene
 * and the state behind them go away. Each test runs script through the ScriptedScene fixture, then
 * deletes the scene, collects garbage or closes the state while a LogCapture records the log.
 * Deletion lines are counted as whole lines, so each handle must log its deletion once whatever
 * order the steps come in, and handles left without a program object must log an error and return
 * nothing.
 */
#include "Scripting/LuaScene.h"

#include "ScriptedScene.h"

#include <algorithm>

namespace
{
class LuaLifetimeTest : public ScriptedScene
{
protected:
    // Counts exact whole-line matches rather than substrings, so a handle deleted twice shows as 2
    // where a Contains check would still pass.
    static size_t CountLines(const LogCapture& log, const std::string& line)
    {
        const std::vector<std::string> lines = log.Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
};
}

TEST_F(LuaLifetimeTest, HandlesOutliveTheGlobalsThatHeldThem)
{
    // GetObject also stores the handle under a global named after the node, as the last test
    // shows, so clearing Rock, Other, Proxy and MainScene leaves no script reference before the
    // collection; Render, called from C++ below, must still reach the scene through self.
    ASSERT_TRUE(Run("function Proxy:Render() Name = self:GetScene():GetObject('Rock'):GetName() end "
                    "local keep = MainScene:GetObject('Rock') Other = keep Rock = nil Other = nil "
                    "Proxy = nil MainScene = nil collectgarbage('collect')"));
    LogCapture log;
    m_pProxy->Render();
    EXPECT_EQ(Eval("return Name"), "Rock");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(LuaLifetimeTest, EachHandleIsDeletedOnceWhicheverGlobalsRemain)
{
    // Rock is held by a global, Other, a local and a geometry handle, and Marker's global is
    // overwritten by 7; OutputDebugInfo(true) is called on both handles whose deletion lines are
    // counted below.
    ASSERT_TRUE(Run("local o = MainScene:GetObject('Rock') o:OutputDebugInfo(true) Other = o "
                    "local g = MainScene:GetGeomObject('Rock') "
                    "MainScene:GetObject('Marker'):OutputDebugInfo(true) Rock = nil Other = nil Marker = 7 "
                    "collectgarbage('collect')"));
    LogCapture log;
    // Each of these three steps could delete a handle; a count of 1 for each means no step deletes
    // one a second time.
    m_pProxy->DeleteScene();
    Run("collectgarbage('collect')");
    CloseState();
    EXPECT_EQ(CountLines(log, "\tLuaObject \"Rock\" deleted."), 1u) << log.Text();
    EXPECT_EQ(CountLines(log, "\tLuaObject \"Marker\" deleted."), 1u);
    EXPECT_EQ(CountLines(log, "Lua proxy deleted."), 1u);
}

TEST_F(LuaLifetimeTest, ClosingTheStateAloneDeletesEveryHandleOnce)
{
    // Saved holds Rock and Diver in a table as well as in their globals, so closing the state
    // meets them through two references.
    ASSERT_TRUE(Run("for _, name in ipairs({'Rock', 'Diver', 'Spine'}) do "
                    "MainScene:GetObject(name):OutputDebugInfo(true) end Saved = {Rock, Diver}"));
    LogCapture log;
    // The state is closed with no earlier collection or scene deletion, and L is nulled so the
    // fixture keeps no pointer to it.
    lua_close(L);
    L = nullptr;
    for (const char* name : {"Rock", "Diver", "Spine"})
        EXPECT_EQ(CountLines(log, std::string("\tLuaObject \"") + name + "\" deleted."), 1u) << name;
    EXPECT_EQ(CountLines(log, "Lua proxy deleted."), 1u);
}

TEST_F(LuaLifetimeTest, MethodsOfDeletedHandlesLogAndReturnNothing)
{
    m_pProxy->AddScene(m_pScene.get(), "Second");
    ASSERT_TRUE(Run("Kept = MainScene:GetObject('Marker') KeptGeom = MainScene:GetGeomObject('Rock') "
                    "Second = Proxy:GetSceneByName('Second') Second:GetObject('Rock')"));
    m_pProxy->DeleteScene();
    // select('#', ...) tells a call that returns nothing (0) from one that returns nil (1); the
    // last two cases show the handle is still an ordinary Lua value.
    const ScriptCase cases[] = {
        // No way leads to the scenes again.
        {"local s = Proxy:GetScene() return s and s:GetObject('Marker'):GetName()", "nil",
         "Error at function lua_Proxy::GetScene, the proxy has no scene."},
        {"local s = Proxy:GetSceneByName('Second') return s and s:GetObject('Rock'):GetName()", "nil", ""},
        {"return select('#', Second:GetObject('Rock'))", "0",
         "Error at function lua_Scene::GetObject, the script object has no program object."},
        {"return select('#', Kept:GetName())", "0",
         "Error at function lua_Object::GetName, the script object has no program object."},
        {"return select('#', KeptGeom:SetMaterial('Dark', 0))", "0",
         "Error at function lua_GeomObject::SetMaterial, the script object has no program object."},
        {"return select('#', MainScene:GetObject('Marker'))", "0",
         "Error at function lua_Scene::GetObject, the script object has no program object."},
        {"return tostring(Kept):match('^lua_Object %(') ~= nil", "true", ""},
        {"Kept.note = 'still a table' return Kept.note", "still a table", ""},
    };
    for (const ScriptCase& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(Eval(c.chunk), c.result) << c.chunk;
        // An empty logLine skips the log check; it does not demand an empty log.
        if (*c.logLine)
        {
            EXPECT_TRUE(log.Contains(c.logLine)) << c.chunk << "\n" << log.Text();
        }
    }
}

TEST_F(LuaLifetimeTest, NodeNamesDoNotOverwriteTheGlobalsScriptsRelyOn)
{
    ASSERT_TRUE(Run("Vector = {}"));
    for (const char* name : {"Proxy", "coroutine", "math", "Vector", "MainScene", "lua_Object"})
    {
        m_pScene->AddObject(new Object(name));
        LogCapture log;
        // GetObject runs twice under one LogCapture and the refusal must be logged once, not once
        // per call.
        EXPECT_EQ(Eval(std::string("return MainScene:GetObject('") + name + "'):GetName()"), name);
        EXPECT_EQ(Eval(std::string("return MainScene:GetObject('") + name + "'):GetName()"), name);
        EXPECT_EQ(CountLines(log, std::string("Error in function Scene:GetObject the global \"") + name +
                                      "\" is in use; the object is not stored under that name."),
                  1u)
            << log.Text();
    }
    // Each global still holds its own value: the proxy handle, the coroutine and math libraries,
    // Vector as metatable of positions, the scene handle and the lua_Object table.
    const std::pair<const char*, const char*> intact[] = {
        {"return tostring(Proxy):match('^lua_Proxy') ~= nil", "true"},
        {"return type(coroutine.create)", "function"},
        {"return math.floor(2.5)", "2"},
        {"return getmetatable(MainScene:GetObject('Rock'):GetPosition()) == Vector", "true"},
        {"return tostring(MainScene):match('^lua_Scene') ~= nil", "true"},
        {"return type(lua_Object.new)", "function"},
    };
    for (const auto& [chunk, expected] : intact)
        EXPECT_EQ(Eval(chunk), expected) << chunk;
}
