/*
 * Runs Lua chunks against the proxy of a ScriptedScene fixture. Each check looks at the text Eval
 * returns, at the lines a LogCapture collects while it lives, and, after failures, at whether
 * lua_gettop(L) is back to zero. The host side is driven directly through m_pProxy (RunInit,
 * Render, OnCameraChanged, UpdateCtrlValues, AddChangedValue, DeleteScene) and the script side
 * through the global Proxy. Each test therefore sets up script state with Run first and then calls
 * into the host. Tuning tests hand a TuningControl to SetTuningControl before any script registers
 * a value.
 */
#include "Scripting/LuaProxy.h"

#include "Tuning/TuningControl.h"

#include "ScriptedScene.h"

#include <cstdio>

namespace
{
class LuaProxyTest : public ScriptedScene
{
};

// Keeps every message the proxy delivers, in arrival order, so a test can compare the whole
// sequence with one vector.
class RecordingListener : public lua_Proxy::CMessageListener
{
public:
    void OnMessage(const std::string& text) override { m_Messages.push_back(text); }
    std::vector<std::string> m_Messages;
};
}

TEST_F(LuaProxyTest, TheProxyIsAScriptObjectWithItsOwnFields)
{
    char address[32];
    // The expected text is built from the host pointer itself, so the check proves that tostring
    // names this very object; 32 bytes holds the "%p" text of a pointer.
    snprintf(address, sizeof(address), "%p", static_cast<void*>(m_pProxy));
    EXPECT_EQ(Eval("return tostring(Proxy)"), std::string("lua_Proxy (") + address + ")");
    EXPECT_EQ(Eval("Proxy.x = 5 return Proxy.x"), "5");
    // Setting the field to nil does not hide the method, because lookup still finds a function
    // afterwards.
    EXPECT_EQ(Eval("Proxy.GetTime = nil return type(Proxy.GetTime)"), "function");
    EXPECT_EQ(Eval("return type(Proxy:GetTime())..' '..type(Proxy:GetElapsedTime())"), "number number");
    EXPECT_EQ(Eval("return tostring(MainScene):match('^lua_Scene %(') ~= nil"), "true");
    // rawequal skips __eq, so this shows GetScene hands back the very userdata the global
    // MainScene holds, not a new one.
    EXPECT_EQ(Eval("return rawequal(Proxy:GetScene(), MainScene)"), "true");
    // A proxy a script makes for itself serves nothing.
    LogCapture log;
    EXPECT_EQ(Eval("return lua_Proxy():GetScene()"), "nil");
    EXPECT_TRUE(log.Contains("Error at function lua_Proxy::GetScene, the script object has no program object."));
}

TEST_F(LuaProxyTest, InitRunsAsACoroutineAndReportsFailure)
{
    LogCapture log;
    // No Proxy:Init is defined yet, so RunInit fails and logs the failure with the "LUA: " prefix.
    EXPECT_FALSE(m_pProxy->RunInit());
    EXPECT_TRUE(log.Contains("LUA: "));
    // Init yields once, so RunInit runs only up to the yield: Started becomes true, Finished stays
    // nil, and the suspended thread is kept in the global Proxy_Coroutine.
    ASSERT_TRUE(Run("function Proxy:Init() Started = self == Proxy coroutine.yield() Finished = true end"));
    EXPECT_TRUE(m_pProxy->RunInit());
    EXPECT_EQ(Eval("return Started"), "true");
    EXPECT_EQ(Eval("return Finished"), "nil");
    EXPECT_EQ(Eval("return type(Proxy_Coroutine)"), "thread");
    ASSERT_TRUE(Run("function Proxy:Init() error('no start') end"));
    EXPECT_FALSE(m_pProxy->RunInit());
    EXPECT_TRUE(log.Contains("LUA: [string \"test\"]:1: no start"));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaProxyTest, AFailedRenderIsLoggedAndRunsAgainNextFrame)
{
    ASSERT_TRUE(Run("Frames = 0 function Proxy:Render() Frames = Frames + 1 error('frame ' .. Frames) end"));
    LogCapture log;
    m_pProxy->Render();
    // The second call raises again with "frame 2", so a failed Render is neither disabled nor
    // skipped, and each failure is logged on its own.
    m_pProxy->Render();
    EXPECT_EQ(Eval("return Frames"), "2");
    EXPECT_TRUE(log.Contains("Proxy:Render() failed : [string \"test\"]:1: frame 1"));
    EXPECT_TRUE(log.Contains("Proxy:Render() failed : [string \"test\"]:1: frame 2"));
    EXPECT_FALSE(log.Contains("ERROR stack size is changing."));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaProxyTest, ARenderThatYieldsIsAbandoned)
{
    // Over two calls Frames reaches 2 and never 100, so the rest of a yielded Render is never
    // resumed, and the yield itself is not logged as a failure.
    ASSERT_TRUE(Run("Frames = 0 function Proxy:Render() Frames = Frames + 1 coroutine.yield() Frames = 100 end"));
    LogCapture log;
    m_pProxy->Render();
    m_pProxy->Render();
    EXPECT_EQ(Eval("return Frames"), "2");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(LuaProxyTest, AMissingCameraChangedIsSilent)
{
    LogCapture log;
    m_pProxy->OnCameraChanged(L);
    EXPECT_EQ(log.Text(), "");
    ASSERT_TRUE(Run("function Proxy:CameraChanged() Changed = true end"));
    m_pProxy->OnCameraChanged(L);
    EXPECT_EQ(Eval("return Changed"), "true");
    ASSERT_TRUE(Run("function Proxy:CameraChanged() error('lost') end"));
    m_pProxy->OnCameraChanged(L);
    EXPECT_TRUE(log.Contains("LUA: [string \"test\"]:1: lost"));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaProxyTest, RunnersDoNotDependOnGlobalsAScriptCanReplace)
{
    // Frames already exists, and __newindex only fires for absent keys, so the locked _G still
    // lets Render bump it while the globals coroutine and Proxy are gone.
    ASSERT_TRUE(Run("Frames = 0 function Proxy:Render() Frames = Frames + 1 end "
                    "setmetatable(_G, {__newindex = function() error('no globals') end}) coroutine = nil Proxy = nil"));
    // A full collection before Render shows that the proxy and its Render survive without the
    // Proxy global.
    Run("collectgarbage('collect')");
    LogCapture log;
    m_pProxy->Render();
    EXPECT_EQ(Eval("return Frames"), "1");
    EXPECT_EQ(log.Text(), "");
}

// Each F registers a value whose G runs at once; the values registered
// while the values are updated wait for the next update.
TEST_F(LuaProxyTest, ValuesRegisteredDuringAnUpdateTakeEffectFromTheNext)
{
    // Trace: the setup loop registers v1..v8 with F, and each F runs at once and registers one G
    // value, so 16 values alternate F, G. An update runs F ("F"), its new G runs at once ("G"),
    // then the old G runs ("G"), giving "FGG" eight times, 24 characters.
    TuningControl tuning;
    m_pProxy->SetTuningControl(&tuning);
    ASSERT_TRUE(Run("Runs = '' Long = string.rep('v', 120) "
                    "function F() Runs = Runs .. 'F' Proxy:RegisterInCtrl(Long .. #Runs, 'x', true, 'G') end "
                    "function G() Runs = Runs .. 'G' end "
                    "for i = 1, 8 do Proxy:RegisterInCtrl('v' .. i, 'x', true, 'F') end"));
    ASSERT_TRUE(Run("Runs = ''"));
    m_pProxy->UpdateCtrlValues(L);
    std::string expected;
    for (int i = 0; i < 8; ++i)
        expected += "FGG";
    EXPECT_EQ(Eval("return Runs"), expected);
    // Now 24 values: 8 F, each with a new G, and 16 G.
    ASSERT_TRUE(Run("Runs = ''"));
    // Second pass over 24 values: each of the 8 F gives "FG" and each of the 16 G gives "G", so 8
    // × 2 + 16 = 32.
    m_pProxy->UpdateCtrlValues(L);
    EXPECT_EQ(Eval("return #Runs"), "32");
}

TEST_F(LuaProxyTest, RegisterInCtrlSetsTheGlobalAndRunsTheFunction)
{
    TuningControl tuning;
    *tuning.GetValuePtrWithDefault("LuaVariables.Speed", 3.0f) = 3.0f;
    m_pProxy->SetTuningControl(&tuning);
    ASSERT_TRUE(Run("function OnSpeed(value) Seen = value coroutine.yield() Seen = -1 end "
                    "Proxy:RegisterInCtrl('Speed', 'Speed', true, 'OnSpeed') "
                    "Proxy:RegisterInCtrl('Depth', 'Fish.Depth', false, 'Nothing')"));
    EXPECT_EQ(Eval("return Speed"), "3");
    EXPECT_EQ(Eval("return Seen"), "3");
    // The callback runs as a coroutine kept in the global named after the function plus
    // "_coroutine"; it stopped at its yield, so Seen is still 3 and not -1.
    EXPECT_EQ(Eval("return type(OnSpeed_coroutine)"), "thread");
    // The newly created key starts at 0 and so does its global; with false and an undefined
    // function, no coroutine global appears.
    EXPECT_EQ(Eval("return Depth"), "0");
    EXPECT_TRUE(tuning.HasValue("LuaVariables.Fish.Depth"));
    EXPECT_EQ(Eval("return Nothing_coroutine"), "nil");

    *tuning.GetValuePtr("LuaVariables.Speed") = 4.0f;
    m_pProxy->UpdateCtrlValues(L);
    // Seen is 4, not -1, so the change starts the callback again with the new value instead of
    // resuming the yielded run.
    EXPECT_EQ(Eval("return Speed..' '..Seen"), "4 4");
    EXPECT_EQ(Eval("return Proxy:GetCtrlValue('LuaVariables.Speed')"), "4");

    LogCapture log;
    ASSERT_TRUE(Run("function Broken() error('bad value') end Proxy:RegisterInCtrl('B', 'B', true, 'Broken')"));
    EXPECT_TRUE(log.Contains("Error while updating ctrl values (coroutine Broken_coroutine)."));
    EXPECT_TRUE(log.Contains("LUA: [string \"test\"]:1: bad value"));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaProxyTest, RegisterInCtrlNamesTheFirstBadParameterFromTheEnd)
{
    TuningControl tuning;
    m_pProxy->SetTuningControl(&tuning);
    // Arguments are checked from the fourth back to the first, so the highest bad index is
    // reported: both ({}, {}, 1, {}) and the empty call name (4).
    const std::pair<const char*, const char*> cases[] = {
        {"Proxy:RegisterInCtrl('v', 't', true, {})", "(4) at function lua_Proxy::RegisterInCtrl expected string"},
        {"Proxy:RegisterInCtrl('v', 't', 'yes', 'f')", "(3) at function lua_Proxy::RegisterInCtrl expected boolean"},
        {"Proxy:RegisterInCtrl('v', {}, true, 'f')", "(2) at function lua_Proxy::RegisterInCtrl expected string"},
        {"Proxy:RegisterInCtrl({}, 't', true, 'f')", "(1) at function lua_Proxy::RegisterInCtrl expected string"},
        {"Proxy:RegisterInCtrl({}, {}, 1, {})", "(4) at function lua_Proxy::RegisterInCtrl expected string"},
        {"Proxy:RegisterInCtrl()", "(4) at function lua_Proxy::RegisterInCtrl expected string"},
    };
    for (const auto& [chunk, message] : cases)
    {
        LogCapture log;
        EXPECT_TRUE(Run(chunk));
        // Run still succeeds, so a bad parameter is logged rather than raised, and it is the only
        // log line.
        EXPECT_EQ(log.Lines(), std::vector<std::string>{std::string("Error: Bad parameter") + message}) << chunk;
    }
}

TEST_F(LuaProxyTest, TuningFunctionsNeedTheTuningControl)
{
    // No tuning control is set here, so each tuning call logs and returns nil; the bad-argument
    // line for GetCtrlValue names lua_Proxy::GetLuaString.
    const ScriptCase cases[] = {
        {"return Proxy:GetCtrlValue('LuaVariables.Speed')", "nil",
         "Error at function lua_Proxy::GetCtrlValue TunningControl is not set."},
        {"return Proxy:ValueChanged('LuaVariables.Speed')", "nil",
         "Error at function lua_Proxy::ValueChanged TunningControl is not set."},
        {"return Proxy:GetCtrlValue({})", "nil",
         "Error: Bad parameter(1) at function lua_Proxy::GetLuaString expected string."},
        {"return Proxy:ValueChanged()", "nil",
         "Error: Bad parameter(1) at function lua_Proxy::ValueChanged expected string."},
        {"Proxy:RegisterInCtrl('v', 't', false, 'f') return v", "nil",
         "Error at function LuaCtrlValue::Update TunningControl is not set."},
        {"return Proxy:GetSceneByName({})", "nil",
         "Error: Bad parameter(1) at function lua_Proxy::GetSceneByName expected string."},
        {"Proxy:SendMessage({})", "nil", "Error: Bad parameter(1) at function lua_Proxy::SendMessage expected string."},
    };
    for (const ScriptCase& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(Eval(c.chunk), c.result) << c.chunk;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.chunk << "\n" << log.Text();
    }
}

TEST_F(LuaProxyTest, TheHundredAndFirstChangedValueIsDropped)
{
    TuningControl tuning;
    m_pProxy->SetTuningControl(&tuning);
    // Only 100 names are kept: Value100 is stored and the 101st is dropped.
    for (int i = 1; i <= 101; ++i)
        m_pProxy->AddChangedValue("Value" + std::to_string(i));
    EXPECT_TRUE(m_pProxy->IsValueChanged("Value100"));
    EXPECT_FALSE(m_pProxy->IsValueChanged("Value101"));
    EXPECT_EQ(Eval("return tostring(Proxy:ValueChanged('Value1'))..' '..tostring(Proxy:ValueChanged('Value101'))"),
              "true false");
    // Render empties the list of changed names, so Value1 reads false afterwards.
    m_pProxy->Render();
    EXPECT_EQ(Eval("return Proxy:ValueChanged('Value1')"), "false");
}

TEST_F(LuaProxyTest, NamedScenesAndMessagesReachTheirOwners)
{
    // AddScene under "Surface" also gives scripts a global of that name, the same userdata
    // GetSceneByName returns.
    Scene other(nullptr);
    other.AddObject(new Object("Buoy"));
    m_pProxy->AddScene(&other, "Surface");
    RecordingListener first, second;
    m_pProxy->AddListener(&first);
    m_pProxy->AddListener(&second);
    m_pProxy->RemoveListener(&second);
    EXPECT_EQ(Eval("return Proxy:GetSceneByName('Surface'):GetObject('Buoy'):GetName()"), "Buoy");
    EXPECT_EQ(Eval("return rawequal(Proxy:GetSceneByName('Surface'), Surface)"), "true");
    EXPECT_EQ(Eval("return Proxy:GetSceneByName('Deep')"), "nil");
    // A number sent as a message arrives as its text, "42".
    ASSERT_TRUE(Run("Proxy:SendMessage('hello') Proxy:SendMessage(42)"));
    EXPECT_EQ(first.m_Messages, (std::vector<std::string>{"hello", "42"}));
    EXPECT_TRUE(second.m_Messages.empty());
    // The named scene's handles go with DeleteScene, before the scene.
    m_pProxy->DeleteScene();
    // Buoy is the global handle made by GetObject above; after DeleteScene its methods return nil
    // instead of reaching the deleted object.
    EXPECT_EQ(Eval("return Buoy:GetName()"), "nil");
}
