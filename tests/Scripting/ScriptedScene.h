#pragma once
// A small loaded scene with a scripting state over it, for the binding
// tests:
//
//   SceneRoot
//   +- Rock (two quad meshes, "Lit" and "Dark"), at (1, 2, 3)
//   |  +- Pebble
//   +- Diver (a unit's root), at (10, 0, 0)
//   |  +- DiverBody (skinned over the bone "Spine")
//   |  +- DiverBody_Bip01
//   |     +- Spine
//   +- Marker (a plain object), Lamp (a light)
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
#include "SceneGraph/SkinMessages.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include "LuaEval.h"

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
        for (const char* material : {"Lit", "Dark", "Plain"})
            AddMaterial(m_File, material, "");
        ScenePack::MeshFrame* pRock = AddGeomObject(m_File, "Rock", nullptr, Translation(1, 2, 3));
        AddQuadMesh(pRock, 0, 0, 1, 1, 0, "Lit");
        AddQuadMesh(pRock, 0, 0, 1, 1, 1, "Lit");
        AddGeomObject(m_File, "Pebble", "Rock", Translation(0, 0, 1));
        AddGeomObject(m_File, "Diver", nullptr, Translation(10, 0, 0));
        std::vector<SkinVertex> skin = {{{0, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 0}},
                                        {{1, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {1, 0}},
                                        {{0, 1, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 1}}};
        SetSkinMesh(AddGeomObject(m_File, "DiverBody", "Diver", Translation(0, 0, 0))->add_mesh(), kSkinFvf, skin,
                    {{"Spine", 0}});
        AddGeomObject(m_File, "DiverBody_Bip01", "Diver", Translation(0, 0, 0));
        AddGeomObject(m_File, "Spine", "DiverBody_Bip01", Translation(0, 1, 0));
        AddLight(m_File, "Lamp", nullptr, Translation(0, 0, 50));
        m_Folder.Write("Scripted.SSS", m_File);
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
    ScenePack::Scene m_File;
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
