#pragma once
// The generated units scene with the shipped tuning file on a test device,
// a debug global timer and a seeded random source, and a pod built on it
// the way the product builds it.

#include "Render/RenderDevice.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"
#include "Tuning/TuningControl.h"

#include "Product/VelunarGroup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class PodFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        StartDebugTimer();
        srand(7);
        ASSERT_TRUE(m_Tuning.LoadFromResource());
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Units.SSS", nullptr));
        m_pScene->Update();
    }
    void TearDown() override
    {
        m_pPod.reset();
        m_pScene.reset();
        DeleteGlobalTimer();
        GetRenderDevice()->SetDevice(nullptr);
    }

    // The model and its clones, with the three skins, perLevel to a level.
    CVelunarGroup& BuildPod(int quality, int clones, int perLevel)
    {
        m_pPod = std::make_unique<CVelunarGroup>();
        m_pPod->ApplyQuality(&m_Tuning, quality);
        m_pPod->CreateUnits(m_pScene.get(), clones);
        for (const char* name : {"Velunar 01", "Velunar 02", "Velunar 03"})
            m_pPod->AddSkinMaterial(m_pScene->GetMaterial(name));
        m_pPod->CreateVelunars(&m_Tuning, m_pScene.get(), perLevel);
        m_pPod->ApplyQuality(&m_Tuning, quality);
        return *m_pPod;
    }

    // Steps of dt with the global timer advancing alongside, as frames do.
    void Run(int steps, float dt)
    {
        for (int i = 0; i < steps; ++i)
        {
            m_fTime += dt;
            GetGlobalTimer()->Reset(m_fTime);
            m_pPod->Update(dt);
            m_pScene->Update();
        }
    }

    void SetTuning(const std::string& name, float value) { *m_Tuning.GetValuePtrWithDefault(name, value) = value; }

    D3DTestDevice m_Device;
    TuningControl m_Tuning;
    std::unique_ptr<Scene> m_pScene;
    std::unique_ptr<CVelunarGroup> m_pPod;
    float m_fTime = 0.0f;
};
