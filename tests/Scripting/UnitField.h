#pragma once
// A flat ground 100 x 100 at height 0 with its walkable surface (cells of
// 2 x 2), and creatures for units: a dummy holding a 2 x 2 x 2 box, so that
// every unit has radius 1. Time runs on the debug timer, one frame at a
// time.
//
//   CUnit* pUnit = AddUnit(D3DXVECTOR3(10, 10, 0));
//   RunFor(2.0f, [&] { pUnit->FollowPathTo(D3DXVECTOR3(30, 10, 0)); });

#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/TestSceneFolder.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

class UnitField : public ::testing::Test
{
protected:
    static constexpr int kCreatures = 8;
    static constexpr float kFrame = 0.02f;

    void SetUp() override
    {
        StartDebugTimer();
        GetGlobalTimer()->SetSpeed(kFrame);
        ASSERT_TRUE(m_Device.Get());
        GetRenderDevice()->SetDevice(m_Device.Get());
        ScenePack::Scene file;
        AddMaterial(file, "Plain", "");
        AddQuadMesh(AddGeomObject(file, "Ground", nullptr, Translation(0, 0, 0)), 0, 0, 100, 100, 0, "Plain");
        for (int i = 0; i < kCreatures; ++i)
        {
            const std::string dummy = "Creature" + std::to_string(i);
            AddGeomObject(file, dummy.c_str(), nullptr, Translation(0, 0, 0));
            AddBoxMesh(AddGeomObject(file, (dummy + "Body").c_str(), dummy.c_str(), Translation(0, 0, 0)),
                       D3DXVECTOR3(-1, -1, 0), D3DXVECTOR3(1, 1, 2), "Plain");
        }
        m_Folder.Write("Field.SSS", file);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Field.SSS", nullptr));
        m_pScene->Update();
        ASSERT_TRUE(m_Surface.Generate(m_pScene->GetGeomObject("Ground"), 50, 50));
        m_pManager = std::make_unique<UnitManager>();
        m_pManager->SetScene(m_pScene.get());
        m_pManager->SetSurface(&m_Surface);
    }

    void TearDown() override
    {
        m_pManager.reset();
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
        DeleteGlobalTimer();
    }

    // The next creature as a unit standing at the position.
    CUnit* AddUnit(const D3DXVECTOR3& position)
    {
        const std::string dummy = "Creature" + std::to_string(m_nUnits);
        CUnit* pUnit = m_pManager->CreateUnit(dummy, dummy + "Body", "Unit" + std::to_string(m_nUnits));
        ++m_nUnits;
        EXPECT_NE(pUnit, nullptr);
        if (!pUnit)
            return nullptr;
        EXPECT_TRUE(pUnit->SetSurface(&m_Surface));
        pUnit->ForceSetPosition(position);
        return pUnit;
    }

    // Frames of kFrame seconds for that long; step runs once per frame.
    template <typename Step>
    void RunFor(float seconds, Step step)
    {
        const int frames = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i)
        {
            GetGlobalTimer()->Update();
            step();
        }
    }

    static float Now() { return static_cast<float>(GetGlobalTimer()->GetTime()); }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    std::unique_ptr<Scene> m_pScene;
    WalkableSurface m_Surface;
    std::unique_ptr<UnitManager> m_pManager;
    int m_nUnits = 0;
};
