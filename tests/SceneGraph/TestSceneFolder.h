#pragma once
// Small scene files written through the scene-file schema into a temporary
// folder that the main storage searches while the folder lives.
//
//   TestSceneFolder folder;
//   ScenePack::Scene scene;
//   AddLight(scene, "Omni01", nullptr, Translation(0, 0, 10));
//   folder.Write("Test.SSS", scene);

#include "Effects/EffectManager.h"
#include "Storage/DiskStorage.h"
#include "Storage/MainStorage.h"
#include "TestSupport/TempFolder.h"

#include "SceneMessageBuilders.h"

#include <string>

class TestSceneFolder
{
public:
    TestSceneFolder()
    {
        m_Disk.SetRoot(m_Folder.Path());
        GetMainStorage()->AddStorage(&m_Disk, false);
    }
    // The process-wide effect manager read its effect files from here (and
    // made them on this case's device): it goes with the folder.
    ~TestSceneFolder()
    {
        GetMainStorage()->RemoveStorage(&m_Disk);
        DestroyEffectManager();
    }
    TestSceneFolder(const TestSceneFolder&) = delete;
    TestSceneFolder& operator=(const TestSceneFolder&) = delete;

    void Write(const std::string& name, const ScenePack::Scene& scene) const
    {
        m_Folder.Write(name, scene.SerializeAsString());
    }
    void WriteBytes(const std::string& name, const std::string& bytes) const { m_Folder.Write(name, bytes); }
    void MakeFolder(const std::string& name) const { m_Folder.MakeFolder(name); }
    std::string PathOf(const std::string& name) const { return m_Folder.PathOf(name); }

private:
    CTempFolder m_Folder;
    Storage::CDiskStorage m_Disk;
};
