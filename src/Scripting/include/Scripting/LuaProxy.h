#pragma once
// The script class "lua_Proxy", seen by scene scripts as the global
// "Proxy": their way to the scenes ("MainScene" and named scenes), the
// designer's values, a clock and messages to the program. The program runs
// the script's Proxy:Init(), Proxy:Render() and Proxy:CameraChanged() as
// coroutines through the runners here; script errors are logged, never
// raised into the program.
//
//   lua_State* L = InitLuaState();
//   lua_Proxy* pProxy = RegisterSceneClasses(L);
//   pProxy->SetScene(&scene);
//   LuaRunScript(L, text, "Scene.lua");
//   pProxy->RunInit();
//   pProxy->Render();                      // every frame
//   pProxy->DeleteScene();
//   lua_close(L);                          // deletes the proxy
//
// Each runner, and each walk of the control values, is one entry of the
// bounds (LuaBounds.h): one instruction budget for all it runs. A script
// keeps at most kMaxCtrlValues control values, with names a binding may
// keep (ScriptLimits.h); further ones are logged and refused.
//
// The proxy's userdata is held in the registry, so a script that drops its
// global does not free it; the lua_Scene objects and their handles belong to
// the proxy until DeleteScene. Main thread only.

#include "Scripting/LuaClass.h"

// Windows names GetObject and SendMessage as macros: every file sees the
// class through them alike.
#include <windows.h>

#include "Platform/LocalTimer.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

class LuaCtrlValue;
class Scene;
class TuningControl;
class UnitManager;
class lua_Scene;

class lua_Proxy
{
public:
    class CMessageListener
    {
    public:
        virtual void OnMessage(const std::string& text) = 0;

    protected:
        ~CMessageListener() = default;
    };

    static const char* const kClassName;
    static const std::vector<LuaMethod<lua_Proxy>>& GetMethodTable();
    static constexpr size_t kMaxChangedValues = 100;
    // A value per designer setting a script follows: a few dozen.
    static constexpr size_t kMaxCtrlValues = 128;

    lua_Proxy();
    ~lua_Proxy();
    lua_Proxy(const lua_Proxy&) = delete;
    lua_Proxy& operator=(const lua_Proxy&) = delete;

    // Only the proxy that RegisterSceneClasses made serves scripts.
    bool IsBound() const { return m_pLuaState != nullptr; }
    // The state and the registry reference of this proxy's userdata; the
    // proxy is then the state's (Of).
    void Attach(lua_State* L, int nSelfRef);
    // The proxy attached to the state, null for none.
    static lua_Proxy* Of(lua_State* L);
    // The unit managers whose script functions the state has
    // (UnitManager::RegisterLua): DeleteScene takes their scene from them.
    void AddUnitManager(UnitManager* pManager);
    void RemoveUnitManager(UnitManager* pManager);

    void SetScene(Scene* pScene) { m_MainScene.pScene = pScene; }
    void SetTuningControl(TuningControl* pTuningControl) { m_pTuningControl = pTuningControl; }
    void AddScene(Scene* pScene, const std::string& name);
    void AddChangedValue(const std::string& name);
    void ClearChangedValues() { m_ChangedValues.clear(); }
    bool IsValueChanged(const std::string& name) const;
    void AddListener(CMessageListener* pListener);
    void RemoveListener(CMessageListener* pListener);
    void SendMessage(const std::string& text);
    void UpdateCtrlValues(lua_State* L);
    size_t GetCtrlValueCount() const { return m_CtrlValues.size(); }
    // Deletes the lua_Scene objects and their handles, whose userdata stay
    // and log when used, and forgets the scenes: GetScene answers nil
    // (logged) until SetScene, GetSceneByName nil until AddScene. The unit
    // managers of the state delete their units (whose objects are the
    // scene's) and forget their scene (UnitManager::DetachScene).
    void DeleteScene();

    // False when Proxy:Init() could not start or failed.
    bool RunInit();
    void Render();
    void OnCameraChanged(lua_State* L);

    int GetScene(lua_State* L);
    int RegisterInCtrl(lua_State* L);
    int GetTime(lua_State* L);
    int GetElapsedTime(lua_State* L);
    int GetCtrlValue(lua_State* L);
    int ValueChanged(lua_State* L);
    int GetSceneByName(lua_State* L);
    int SendMessage(lua_State* L);

private:
    struct NamedScene
    {
        Scene* pScene;
        lua_Scene* pLuaScene;
        LuaBinding* pBinding;
        int nRef;
        std::string name;
    };

    // Pushes the entry's lua_Scene, made and stored under its name on first
    // use.
    void PushScene(lua_State* L, NamedScene& entry);
    void DeleteNamedScene(NamedScene& entry);
    // Pushes Proxy[name] (nil when absent).
    void PushEntryPoint(lua_State* L, const char* name);
    // Runs Proxy[name] as a new coroutine "Proxy_Coroutine" with the proxy
    // as argument. A failed start or resume is logged with "LUA: "; a
    // script error inside with the given format.
    void RunEntryPoint(lua_State* L, const char* name, const char* failedFormat);

    std::vector<std::unique_ptr<LuaCtrlValue>> m_CtrlValues;
    TuningControl* m_pTuningControl = nullptr;
    NamedScene m_MainScene{nullptr, nullptr, nullptr, LUA_NOREF, "MainScene"};
    lua_State* m_pLuaState = nullptr;
    int m_nSelfRef = LUA_NOREF;
    CLocalTimer m_Clock;
    int m_nRenderStackTop = INT_MAX;
    std::vector<std::string> m_ChangedValues;
    std::vector<std::unique_ptr<NamedScene>> m_NamedScenes;
    std::vector<CMessageListener*> m_Listeners;
    std::vector<UnitManager*> m_UnitManagers;
};
