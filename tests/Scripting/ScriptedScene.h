#pragma once
// A small loaded scene with a scripting state over it, for the binding
// tests: the objects of ScriptedSceneFile and "Marker", a plain object.
//
// Eval runs a chunk and gives tostring of its first result, or "error: "
// with the message.

#include "Scripting/LuaProxy.h"
#include "Scripting/SceneLuaState.h"

#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/TestSceneFolder.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include "LuaEval.h"
#include "ScriptedSceneFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ScriptedScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device.Get());
        GetRenderDevice()->SetDevice(m_Device.Get());
        m_Folder.Write("Scripted.SSS", ScriptedSceneFile());
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Scripted.SSS", nullptr));
        m_pScene->AddObject(new Object("Marker"));
        m_pScene->Update();

        L = InitLuaState();
        ASSERT_NE(L, nullptr);
        m_pProxy = RegisterSceneClasses(L);
        m_pProxy->SetScene(m_pScene.get());
        ASSERT_TRUE(Run("MainScene = Proxy:GetScene()"));
    }

    void TearDown() override
    {
        CloseState();
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
    }

    void CloseState()
    {
        if (!L)
            return;
        m_pProxy->DeleteScene();
        lua_close(L);
        L = nullptr;
    }

    bool Run(const std::string& text) { return LuaRunScript(L, text, "test"); }

    std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }

    Object* Node(const std::string& name) { return m_pScene->GetObject(name, Object::OBJECT_PLAIN); }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    std::unique_ptr<Scene> m_pScene;
    lua_State* L = nullptr;
    lua_Proxy* m_pProxy = nullptr;
};

// A case of a table of script calls: the chunk, what Eval gives, and a line
// the log must hold ("" for none expected).
struct ScriptCase
{
    const char* chunk;
    const char* result;
    const char* logLine;
};

inline void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.chunk;
}
