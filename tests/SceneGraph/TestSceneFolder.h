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

inline ScenePack::Light* AddLight(ScenePack::Scene& scene, const char* name, const char* parent,
                                  const D3DXMATRIX& local, ScenePack::Light::Type type = ScenePack::Light::POINT)
{
    ScenePack::Light* pLight = scene.add_light();
    SetObject(pLight->mutable_object(), name, parent, local);
    pLight->set_type(type);
    SetColor(pLight->mutable_diffuse(), 1.0f, 1.0f, 1.0f);
    SetColor(pLight->mutable_specular(), 1.0f, 1.0f, 1.0f);
    SetColor(pLight->mutable_ambient(), 0.0f, 0.0f, 0.0f);
    pLight->set_range(500.0f);
    pLight->set_attenconst(1.0f);
    return pLight;
}

inline ScenePack::Camera* AddCamera(ScenePack::Scene& scene, const char* name, const char* parent,
                                    const D3DXMATRIX& local, float fov = 0.8f, float aspect = 1.6f)
{
    ScenePack::Camera* pCamera = scene.add_camera();
    SetObject(pCamera->mutable_object(), name, parent, local);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fov, aspect, 1.0f, 2100.0f);
    SetMatrix(pCamera->mutable_projectionmatrix(), projection);
    return pCamera;
}
