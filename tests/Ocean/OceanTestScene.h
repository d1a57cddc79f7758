#pragma once
// What the ocean tests share: their scene file loaded with its camera made
// current, and edits of tuning values as the tuning editor makes them.

#include "SceneGraph/Camera.h"
#include "SceneGraph/Scene.h"
#include "Tuning/TuningControl.h"

#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline std::unique_ptr<Scene> LoadOceanTestScene(const TestSceneFolder& folder, const ScenePack::Scene& file,
                                                 IDirect3DDevice9* pDevice)
{
    folder.Write("Ocean.SSS", file);
    auto pScene = std::make_unique<Scene>(pDevice);
    EXPECT_TRUE(pScene->LoadSceneFile("Ocean.SSS", nullptr));
    pScene->GetCurrentCamera()->Activate();
    return pScene;
}

// The value set (the leaf made when missing), then its handlers called.
inline void EditTuningValue(TuningControl& tuning, const std::string& name, float value)
{
    *tuning.GetValuePtrWithDefault(name, value) = value;
    tuning.CallChangeHandlers(name);
}
