/*
 * Binds one Lua state to the host program. A pointer to the proxy sits in the registry so Of can
 * find it from any call, and scripts call the methods listed in the method table. The main scene
 * and scenes given to AddScene are wrapped in lua_Scene userdata only when a script first asks;
 * registry references keep those wrappers alive until DeleteScene. The Init, Render and
 * CameraChanged functions are read from the table m_nSelfRef refers to, and each runs in a fresh
 * coroutine, so Attach must come before any of them. Names given to AddChangedValue are visible to
 * ValueChanged until Render ends, and registered control values are refreshed by UpdateCtrlValues.
 */
#include "Scripting/LuaProxy.h"

#include "Scripting/LuaBounds.h"
#include "Scripting/LuaCtrlValue.h"
#include "Scripting/LuaHelpers.h"
#include "Scripting/LuaScene.h"
#include "Scripting/SceneLuaState.h"
#include "Scripting/UnitManager.h"
#include "Scripting/ScriptLimits.h"

#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Platform/Timer.h"
#include "Tuning/TuningControl.h"

#include <algorithm>

const char* const lua_Proxy::kClassName = "lua_Proxy";

// Built once on first call and shared by every proxy; the strings are the names scripts call.
const std::vector<LuaMethod<lua_Proxy>>& lua_Proxy::GetMethodTable()
{
    static const std::vector<LuaMethod<lua_Proxy>> methods = {
        {"GetScene", &lua_Proxy::GetScene},
        {"RegisterInCtrl", &lua_Proxy::RegisterInCtrl},
        {"GetTime", &lua_Proxy::GetTime},
        {"GetElapsedTime", &lua_Proxy::GetElapsedTime},
        {"GetCtrlValue", &lua_Proxy::GetCtrlValue},
        {"ValueChanged", &lua_Proxy::ValueChanged},
        {"GetSceneByName", &lua_Proxy::GetSceneByName},
        {"SendMessage", &lua_Proxy::SendMessage},
    };
    return methods;
}

lua_Proxy::lua_Proxy() : m_Clock(1.0f, 0.0f, GetGlobalTimer())
{
    m_Clock.Reset(0.0f);
}

// DeleteScene does nothing unless Attach has run, so a proxy that was never attached only drops
// its values here.
lua_Proxy::~lua_Proxy()
{
    DeleteScene();
    m_CtrlValues.clear();
    LogPrintf(&g_MainLog, "Lua proxy deleted.\n");
}

namespace
{
const char* const kProxyKey = "Scripting.proxy";
}

// Stores the state and self reference that PushScene and the entry points use. A second proxy
// attached to the same state replaces this one in the registry.
void lua_Proxy::Attach(lua_State* L, int nSelfRef)
{
    m_pLuaState = L;
    m_nSelfRef = nSelfRef;
    lua_pushlightuserdata(L, this);
    lua_setfield(L, LUA_REGISTRYINDEX, kProxyKey);
}

// Returns null when no proxy was attached to L, since lua_touserdata gives null for the nil the
// registry then holds.
lua_Proxy* lua_Proxy::Of(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kProxyKey);
    auto* pProxy = static_cast<lua_Proxy*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return pProxy;
}

void lua_Proxy::AddUnitManager(UnitManager* pManager)
{
    m_UnitManagers.push_back(pManager);
}

void lua_Proxy::RemoveUnitManager(UnitManager* pManager)
{
    // Removes every copy of the pointer, while RemoveListener removes only the first.
    m_UnitManagers.erase(std::remove(m_UnitManagers.begin(), m_UnitManagers.end(), pManager), m_UnitManagers.end());
}

void lua_Proxy::AddScene(Scene* pScene, const std::string& name)
{
    // No script-side object exists yet; PushScene makes it and its reference on first use.
    m_NamedScenes.push_back(std::make_unique<NamedScene>(NamedScene{pScene, nullptr, nullptr, LUA_NOREF, name}));
}

void lua_Proxy::AddChangedValue(const std::string& name)
{
    // Names past kMaxChangedValues are dropped silently, and repeats are kept, so one busy name
    // can fill the list.
    if (m_ChangedValues.size() < kMaxChangedValues)
        m_ChangedValues.push_back(name);
}

bool lua_Proxy::IsValueChanged(const std::string& name) const
{
    return std::find(m_ChangedValues.begin(), m_ChangedValues.end(), name) != m_ChangedValues.end();
}

void lua_Proxy::AddListener(CMessageListener* pListener)
{
    m_Listeners.push_back(pListener);
}

void lua_Proxy::RemoveListener(CMessageListener* pListener)
{
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), pListener);
    if (it != m_Listeners.end())
        m_Listeners.erase(it);
}

void lua_Proxy::SendMessage(const std::string& text)
{
    // Listeners run in the order they were added, and each gets the same text.
    for (CMessageListener* pListener : m_Listeners)
        pListener->OnMessage(text);
}

void lua_Proxy::UpdateCtrlValues(lua_State* L)
{
    const CLuaBounds::CEntry entry(L);
    // A value's function may register more values, which grow the list
    // under the walk: they take effect from the next walk.
    const size_t count = m_CtrlValues.size();
    for (size_t i = 0; i < count; ++i)
        m_CtrlValues[i]->Update(L);
}

void lua_Proxy::DeleteNamedScene(NamedScene& entry)
{
    // An entry never pushed to a script has nothing to free.
    if (!entry.pLuaScene)
        return;
    entry.pLuaScene->DeleteLuaObjects(m_pLuaState);
    // Clearing the binding's object first means a script that still holds the userdata finds no
    // scene behind it, not a deleted one.
    entry.pBinding->pObject = nullptr;
    delete entry.pLuaScene;
    entry.pLuaScene = nullptr;
    // Dropping the registry reference lets Lua collect the userdata once the script lets go of it
    // too.
    luaL_unref(m_pLuaState, LUA_REGISTRYINDEX, entry.nRef);
    entry.nRef = LUA_NOREF;
}

void lua_Proxy::DeleteScene()
{
    if (!m_pLuaState)
        return;
    const int top = lua_gettop(m_pLuaState);
    DeleteNamedScene(m_MainScene);
    for (const auto& pEntry : m_NamedScenes)
        DeleteNamedScene(*pEntry);
    // The host may delete the scenes next: no script reaches them again.
    m_MainScene.pScene = nullptr;
    m_NamedScenes.clear();
    // Every registered unit manager is detached too, after the scene handles are gone.
    for (UnitManager* pManager : m_UnitManagers)
        pManager->DetachScene();
    LuaStackCheck(m_pLuaState, "lua_Proxy::DeleteScene", top);
}

// After the first call, the same userdata comes back from the registry each time. The first call
// makes host-owned userdata (bOwnedByScript is false, and DeleteNamedScene deletes it). It keeps
// one copy by reference and stores one under a global named after the entry, leaving the userdata
// on the stack.
void lua_Proxy::PushScene(lua_State* L, NamedScene& entry)
{
    if (entry.pLuaScene)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, entry.nRef);
        return;
    }
    entry.pBinding = LuaClass<lua_Scene>::New(L);
    entry.pBinding->bOwnedByScript = false;
    entry.pLuaScene = entry.pBinding->Get<lua_Scene>();
    entry.pLuaScene->SetScene(entry.pScene);
    lua_pushvalue(L, -1);
    entry.nRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, -1);
    LuaSetGlobal(L, entry.name.c_str());
}

void lua_Proxy::PushEntryPoint(lua_State* L, const char* name)
{
    // Reads the function from the table m_nSelfRef refers to, then removes that table so only the
    // function, or nil, is left.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_nSelfRef);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
}

// Wraps the named function in a coroutine with the create function stored in the registry, keeps
// it in the global Proxy_Coroutine, and resumes it with the self table as argument. An error
// raised is logged plainly, while a resume that returns false and a message is logged with
// failedFormat. The stack goes back to its height on entry either way.
void lua_Proxy::RunEntryPoint(lua_State* L, const char* name, const char* failedFormat)
{
    const CLuaBounds::CEntry entry(L);
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kLuaCoroutineCreateKey);
    PushEntryPoint(L, name);
    if (CLuaBounds::Call(L, 1, 1) != 0)
        LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
    lua_pushvalue(L, -1);
    LuaSetGlobal(L, "Proxy_Coroutine");
    const int coroutine = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kLuaCoroutineResumeKey);
    lua_pushvalue(L, coroutine);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_nSelfRef);
    if (CLuaBounds::Call(L, 2, LUA_MULTRET) != 0)
        LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
    else if (lua_gettop(L) - coroutine == 2 && lua_type(L, coroutine + 1) == LUA_TBOOLEAN &&
             !lua_toboolean(L, coroutine + 1))
        LogPrintf(&g_MainLog, failedFormat, LuaErrorText(L, -1));
    lua_settop(L, top);
}

// Same sequence as RunEntryPoint for "Init", except that a failure to create the coroutine returns
// at once. Either kind of failure is logged the same way and makes the result false.
bool lua_Proxy::RunInit()
{
    lua_State* L = m_pLuaState;
    const CLuaBounds::CEntry entry(L);
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kLuaCoroutineCreateKey);
    PushEntryPoint(L, "Init");
    if (CLuaBounds::Call(L, 1, 1) != 0)
    {
        LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
        lua_settop(L, top);
        return false;
    }
    lua_pushvalue(L, -1);
    LuaSetGlobal(L, "Proxy_Coroutine");
    const int coroutine = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kLuaCoroutineResumeKey);
    lua_pushvalue(L, coroutine);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_nSelfRef);
    const bool bRaised = CLuaBounds::Call(L, 2, LUA_MULTRET) != 0;
    const bool bFailed = bRaised || (lua_gettop(L) - coroutine == 2 && lua_type(L, coroutine + 1) == LUA_TBOOLEAN &&
                                     !lua_toboolean(L, coroutine + 1));
    if (bFailed)
        LogPrintf(&g_MainLog, "LUA: %s\n", LuaErrorText(L, -1));
    lua_settop(L, top);
    return !bFailed;
}

void lua_Proxy::Render()
{
    lua_State* L = m_pLuaState;
    if (m_MainScene.pLuaScene)
        m_MainScene.pLuaScene->DrawDebugInfo();
    const int top = lua_gettop(L);
    // The stack height should be the same in every frame; INT_MAX marks that no frame has run yet,
    // so the first Render only records it.
    if (m_nRenderStackTop != INT_MAX && m_nRenderStackTop != top)
        LogPrintf(&g_MainLog, "ERROR stack size is changing.");
    m_nRenderStackTop = top;
    RunEntryPoint(L, "Render", "Proxy:Render() failed : %s\n");
    // Names marked changed since the last frame are visible to ValueChanged during this Render and
    // cleared after it.
    ClearChangedValues();
}

// Runs CameraChanged only when the script defines it, so a script without one gets no coroutine
// made over nil.
void lua_Proxy::OnCameraChanged(lua_State* L)
{
    const int top = lua_gettop(L);
    PushEntryPoint(L, "CameraChanged");
    const bool bDefined = !lua_isnil(L, -1);
    lua_settop(L, top);
    if (!bDefined)
        return;
    RunEntryPoint(L, "CameraChanged", "LUA: %s\n");
    LuaStackCheck(L, "lua_Proxy::OnCameraChanged", top);
}

int lua_Proxy::GetScene(lua_State* L)
{
    if (!m_MainScene.pScene)
    {
        LogPrintf(&g_MainLog, "Error at function lua_Proxy::GetScene, the proxy has no scene.\n");
        lua_pushnil(L);
        return 1;
    }
    PushScene(L, m_MainScene);
    return 1;
}

int lua_Proxy::RegisterInCtrl(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string variableName, tuningName, functionName;
    bool bRunFunction = false;
    const char* bad = nullptr;
    // Arguments are popped last first: function name, run flag, tuning name, variable name. The
    // first that does not fit is logged, and the call returns with nothing.
    if (!LuaPopString(L, -1, functionName))
        bad = "Error: Bad parameter(4) at function lua_Proxy::RegisterInCtrl expected string\n";
    else if (!LuaPopBool(L, bRunFunction))
        bad = "Error: Bad parameter(3) at function lua_Proxy::RegisterInCtrl expected boolean\n";
    else if (!LuaPopString(L, -1, tuningName))
        bad = "Error: Bad parameter(2) at function lua_Proxy::RegisterInCtrl expected string\n";
    else if (!LuaPopString(L, -1, variableName))
        bad = "Error: Bad parameter(1) at function lua_Proxy::RegisterInCtrl expected string\n";
    if (bad)
    {
        LogPrintf(&g_MainLog, "%s", bad);
        return 0;
    }
    // The values and their names are the script's, held by the program.
    const char* function = "lua_Proxy::RegisterInCtrl";
    // Each name must pass the script limits, and the list must have room under kMaxCtrlValues,
    // before the value is kept for the program's life.
    if (!CScriptLimits::IsKeepable(variableName, function) || !CScriptLimits::IsKeepable(tuningName, function) ||
        !CScriptLimits::IsKeepable(functionName, function) ||
        !CScriptLimits::HasRoomIn(m_CtrlValues.size(), "control values", function, kMaxCtrlValues))
        return 0;
    // The tuning name is placed under "LuaVariables." in the tuning tree.
    m_CtrlValues.push_back(std::make_unique<LuaCtrlValue>(variableName, "LuaVariables." + tuningName, functionName,
                                                          bRunFunction, m_pTuningControl));
    // Updated at once, so the variable holds its value before the call returns.
    m_CtrlValues.back()->Update(L);
    // Four arguments were popped and nothing pushed.
    LuaStackCheck(L, "lua_Proxy::RegisterInCtrl", top - 4);
    return 0;
}

int lua_Proxy::GetTime(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_pushnumber(L, m_Clock.GetTime());
    LuaStackCheck(L, "lua_Proxy::GetTime", top + 1);
    return 1;
}

int lua_Proxy::GetElapsedTime(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_pushnumber(L, m_Clock.GetFrameDelta());
    LuaStackCheck(L, "lua_Proxy::GetElapsedTime", top + 1);
    return 1;
}

int lua_Proxy::GetCtrlValue(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string name;
    if (!LuaPopString(L, -1, name))
        LogPrintf(&g_MainLog, "Error: Bad parameter(1) at function lua_Proxy::GetLuaString expected string.\n");
    else if (!m_pTuningControl)
        LogPrintf(&g_MainLog, "Error at function lua_Proxy::GetCtrlValue TunningControl is not set.\n");
    // A new name makes a value in the tuning tree, for the program's life.
    else if (CScriptLimits::IsKeepable(name, "lua_Proxy::GetCtrlValue") &&
             (m_pTuningControl->HasValue(name) ||
              CScriptLimits::Take(L, CScriptLimits::KIND_TUNING_VALUES, 1, "lua_Proxy::GetCtrlValue")))
    {
        TuningControl::CValue& value = m_pTuningControl->GetLeafFinder().GetLeaf(name)->GetFirstValue();
        value.MarkUsed();
        lua_pushnumber(L, value.GetFloat());
        // One argument was popped and one number pushed, so the height matches the entry.
        LuaStackCheck(L, "lua_Proxy::GetCtrlValue", top);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// Gives nil, not false, when the argument is bad or no tuning control is set.
int lua_Proxy::ValueChanged(lua_State* L)
{
    std::string name;
    if (!LuaPopString(L, -1, name))
        LogPrintf(&g_MainLog, "Error: Bad parameter(1) at function lua_Proxy::ValueChanged expected string.\n");
    else if (!m_pTuningControl)
        LogPrintf(&g_MainLog, "Error at function lua_Proxy::ValueChanged TunningControl is not set.\n");
    else
    {
        lua_pushboolean(L, IsValueChanged(name));
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int lua_Proxy::GetSceneByName(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string name;
    if (!LuaPopString(L, -1, name))
    {
        LogPrintf(&g_MainLog, "Error: Bad parameter(1) at function lua_Proxy::GetSceneByName expected string.\n");
        lua_pushnil(L);
        return 1;
    }
    // Every scene with the name is pushed, so duplicate names give several results; no match gives
    // a single nil.
    int count = 0;
    for (const auto& pEntry : m_NamedScenes)
    {
        if (pEntry->name == name)
        {
            PushScene(L, *pEntry);
            ++count;
        }
    }
    if (count == 0)
    {
        lua_pushnil(L);
        return 1;
    }
    LuaStackCheck(L, "lua_Proxy::GetSceneByName", top - 1 + count);
    return count;
}

// Hands the text to the listeners and returns nothing to the script.
int lua_Proxy::SendMessage(lua_State* L)
{
    const int top = lua_gettop(L);
    std::string text;
    if (!LuaPopString(L, -1, text))
    {
        LogPrintf(&g_MainLog, "Error: Bad parameter(1) at function lua_Proxy::SendMessage expected string.\n");
        return 0;
    }
    SendMessage(text);
    LuaStackCheck(L, "lua_Proxy::SendMessage", top - 1);
    return 0;
}
