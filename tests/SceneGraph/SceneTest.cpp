/*
 * Tests Scene by writing scene files with TestSceneFolder and the message helpers, loading them,
 * and checking the object registry, parent links, cameras, lights, materials and progress reports.
 * Parents are found by name whatever the file order. Duplicate names are refused, but the refused
 * objects stay in the hierarchy. Loops and missing parents end under the root. Other cases cover
 * objects added and removed by hand, deletion of owned objects, a light manager shared between
 * scenes, tuning values reaching lights, and the single free camera that UseControlledCamera makes
 * current.
 */
#include "SceneGraph/Scene.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/ControlledCamera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/LightManager.h"
#include "Graphics/Material.h"
#include "Graphics/TestImages.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "Tuning/TuningControl.h"

#include "TestSceneFolder.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A tolerance of 1e-4 fits the small world positions these scenes use.
void ExpectPosition(const D3DXVECTOR3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-4f);
    EXPECT_NEAR(actual.y, y, 1e-4f);
    EXPECT_NEAR(actual.z, z, 1e-4f);
}

// Records each (progress, total) pair in call order and always returns 0; the tests look only at
// the recorded calls.
class RecordingProgress : public Scene::CLoadingProgressHandler
{
public:
    int OnLoadingProgress(int nProgress, int nTotal) override
    {
        m_Calls.push_back({nProgress, nTotal});
        return 0;
    }
    std::vector<std::pair<int, int>> m_Calls;
};

// Parents listed both after and before their children.
ScenePack::Scene HierarchyScene()
{
    // Omni01 is a child of Camera02, which is a child of Omni02. Yet Omni01 comes first in the
    // file and Camera02 comes after its own child. Camera02 also has a non-default opening and
    // aspect.
    ScenePack::Scene scene;
    AddLight(scene, "Omni01", "Camera02", Translation(0, 1, 0));
    AddLight(scene, "Omni02", nullptr, Translation(0, 0, 10));
    AddCamera(scene, "Camera01", nullptr, Translation(0, -50, 0));
    AddCamera(scene, "Camera02", "Omni02", Translation(5, 0, 0), 1.1f, 1.25f);
    return scene;
}
}

// Names come back sorted, and the links run from Omni01 to Camera02 to Omni02 to the root.
// Omni01's world position adds the three offsets: (0,1,0) + (5,0,0) + (0,0,10) = (5,1,10).
TEST(Scene, LoadsAHierarchyWhateverTheOrderOfParentsAndChildren)
{
    TestSceneFolder folder;
    folder.Write("Hierarchy.SSS", HierarchyScene());
    Scene scene(nullptr);
    EXPECT_TRUE(scene.LoadSceneFile("Hierarchy.SSS", nullptr));

    std::vector<std::string> names;
    for (const auto& entry : scene.GetObjects())
        names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"Camera01", "Camera02", "Omni01", "Omni02"}));
    Object* pOmni01 = scene.GetObject("Omni01", Object::OBJECT_PLAIN);
    Object* pOmni02 = scene.GetObject("Omni02", Object::OBJECT_PLAIN);
    Camera* pCamera02 = scene.GetCamera("Camera02");
    ASSERT_TRUE(pOmni01 && pOmni02 && pCamera02);
    EXPECT_EQ(pOmni01->GetParent(), pCamera02);
    EXPECT_EQ(pCamera02->GetParent(), pOmni02);
    EXPECT_EQ(pOmni02->GetParent(), scene.GetRoot());
    ExpectPosition(pOmni01->GetWorldPosition(), 5, 1, 10);
    EXPECT_EQ(scene.GetName(), "Hierarchy.SSS");

    // The first camera becomes current, with its parameters from the matrix.
    ASSERT_NE(scene.GetCurrentCamera(), nullptr);
    EXPECT_EQ(scene.GetCurrentCamera()->GetName(), "Camera01");
    // The opening, aspect and planes are recovered from the projection matrix that AddCamera
    // built. Far gets a 2 unit tolerance because it comes back through the matrix's float terms.
    EXPECT_NEAR(pCamera02->GetFOV(), 1.1f, 1e-5f);
    EXPECT_NEAR(pCamera02->GetAspectRatio(), 1.25f, 1e-5f);
    EXPECT_NEAR(pCamera02->GetNearPlane(), 1.0f, 1e-3f);
    EXPECT_NEAR(pCamera02->GetFarPlane(), 2100.0f, 2.0f);

    // Lookups by kind walk on in name order.
    EXPECT_EQ(scene.GetCamera("Omni01"), nullptr);
    EXPECT_EQ(scene.GetLight("Camera02"), pOmni01);
    EXPECT_EQ(scene.GetObject("Nothing", Object::OBJECT_PLAIN), nullptr);
    EXPECT_EQ(scene.GetLights().size(), 2u);
}

// Camera03 in the second file does not become current. The scene's name stays the first file's,
// while the file path follows the latest load.
TEST(Scene, CamerasOfLaterFilesDoNotReplaceTheCurrentOne)
{
    TestSceneFolder folder;
    folder.Write("First.SSS", HierarchyScene());
    ScenePack::Scene second;
    AddCamera(second, "Camera03", nullptr, Translation(0, 0, 0));
    folder.Write("Second.SSS", second);
    Scene scene(nullptr);
    scene.LoadSceneFile("First.SSS", nullptr);
    scene.LoadSceneFile("Second.SSS", nullptr);
    EXPECT_EQ(scene.GetCurrentCamera()->GetName(), "Camera01");
    EXPECT_EQ(scene.GetName(), "First.SSS");
    EXPECT_EQ(scene.GetFilePath(), "Second.SSS");
}

// Both Omni01 lights go under the root, which therefore has two children, but only the first is
// registered and counted as a light. Camera01 hangs from the first one, so its position is (1,0,0)
// + (0,0,1). The later file's Camera01 is refused by name yet still adds a third child to the
// root.
TEST(Scene, DuplicateNamesAreRefusedButStayInTheHierarchy)
{
    TestSceneFolder folder;
    ScenePack::Scene file;
    AddLight(file, "Omni01", nullptr, Translation(0, 0, 1));
    AddLight(file, "Omni01", nullptr, Translation(0, 0, 2));
    AddCamera(file, "Camera01", "Omni01", Translation(1, 0, 0));
    folder.Write("Duplicates.SSS", file);
    Scene scene(nullptr);
    LogCapture log;
    scene.LoadSceneFile("Duplicates.SSS", nullptr);

    EXPECT_TRUE(log.Contains("ERROR: object \"Omni01\" already exists in the scene!")) << log.Text();
    EXPECT_EQ(scene.GetObjects().size(), 2u);
    EXPECT_EQ(scene.GetLights().size(), 1u);
    EXPECT_EQ(scene.GetRoot()->GetChildren().size(), 2u);
    // The first of equal names is the parent.
    ExpectPosition(scene.GetCamera("Camera01")->GetWorldPosition(), 1, 0, 1);
    // A later file's object of the same name is refused too.
    ScenePack::Scene later;
    AddCamera(later, "Camera01", nullptr, Translation(0, 0, 0));
    folder.Write("Later.SSS", later);
    scene.LoadSceneFile("Later.SSS", nullptr);
    EXPECT_EQ(scene.GetObjects().size(), 2u);
    EXPECT_EQ(scene.GetRoot()->GetChildren().size(), 3u);
}

// A and B name each other. A keeps B as its parent while B is moved to the root, so the loop is
// broken at B and B is logged. C names itself and D names a parent that does not exist; both go
// under the root. A's position is its offset plus B's, (1,1,0).
TEST(Scene, ParentLoopsAndSelfParentsHangUnderTheRoot)
{
    TestSceneFolder folder;
    ScenePack::Scene file;
    AddLight(file, "A", "B", Translation(1, 0, 0));
    AddLight(file, "B", "A", Translation(0, 1, 0));
    AddLight(file, "C", "C", Translation(0, 0, 1));
    AddLight(file, "D", "Missing", Translation(0, 0, 1));
    folder.Write("Loops.SSS", file);
    Scene scene(nullptr);
    LogCapture log;
    ASSERT_TRUE(scene.LoadSceneFile("Loops.SSS", nullptr));

    Object* pA = scene.GetObject("A", Object::OBJECT_PLAIN);
    Object* pB = scene.GetObject("B", Object::OBJECT_PLAIN);
    EXPECT_EQ(pA->GetParent(), pB);
    EXPECT_EQ(pB->GetParent(), scene.GetRoot());
    EXPECT_EQ(scene.GetObject("C", Object::OBJECT_PLAIN)->GetParent(), scene.GetRoot());
    EXPECT_EQ(scene.GetObject("D", Object::OBJECT_PLAIN)->GetParent(), scene.GetRoot());
    ExpectPosition(pA->GetWorldPosition(), 1, 1, 0);
    EXPECT_TRUE(log.Contains("\"B\"")) << log.Text();
    EXPECT_TRUE(log.Contains("\"C\"")) << log.Text();
}

// A file cut 7 bytes short and a byte string that is not a scene message both fail to parse.
// Preload returns 0 and logs the parse failure, load returns false, and no object reaches the
// registry or the root. A missing file logs only the load failure, never a parse message.
TEST(Scene, DamagedFilesBuildNothing)
{
    TestSceneFolder folder;
    const std::string bytes = HierarchyScene().SerializeAsString();
    folder.WriteBytes("Truncated.SSS", bytes.substr(0, bytes.size() - 7));
    folder.WriteBytes("Garbage.SSS", std::string("\x0a\xff\xff\xff\xff\x0f garbage", 14));
    for (const char* name : {"Truncated.SSS", "Garbage.SSS"})
    {
        Scene scene(nullptr);
        LogCapture log;
        EXPECT_EQ(scene.PreloadSceneFile(name), 0u);
        EXPECT_TRUE(log.Contains(std::string("FAILED to parse scene file: ") + name)) << log.Text();
        EXPECT_FALSE(scene.LoadSceneFile(name, nullptr));
        EXPECT_TRUE(log.Contains(std::string("FAILED to load scene file: ") + name)) << log.Text();
        EXPECT_TRUE(scene.GetObjects().empty());
        EXPECT_TRUE(scene.GetRoot()->GetChildren().empty());
    }
    Scene scene(nullptr);
    LogCapture log;
    EXPECT_EQ(scene.PreloadSceneFile("Missing.SSS"), 0u);
    EXPECT_FALSE(scene.LoadSceneFile("Missing.SSS", nullptr));
    EXPECT_TRUE(log.Contains("FAILED to load scene file: Missing.SSS")) << log.Text();
    EXPECT_FALSE(log.Contains("parse")) << log.Text();
}

// Four objects plus one texture image make five items, and the load reports (0,5) through (4,5),
// one call per item. A second preload after the file grew replaces the waiting message, so the
// six-item file is the one that loads. Without a preload, the load counts its own file and ends on
// (5,6).
TEST(Scene, ProgressCountsEveryItemAgainstThePreloadedTotal)
{
    TestSceneFolder folder;
    ScenePack::Scene file = HierarchyScene();
    file.add_textureimage()->set_name("Sand.tga");
    file.mutable_textureimage(0)->set_data("not an image");
    // The image data is not a real image, yet it still counts as an item.
    folder.Write("Progress.SSS", file);
    ScenePack::Scene bigger = file;
    AddLight(bigger, "Omni03", nullptr, Translation(0, 0, 0));
    folder.Write("Bigger.SSS", bigger);

    Scene scene(nullptr);
    EXPECT_EQ(scene.PreloadSceneFile("Progress.SSS"), 5u);
    EXPECT_EQ(scene.GetItemCount(), 5u);
    RecordingProgress progress;
    scene.LoadSceneFile("Progress.SSS", &progress);
    ASSERT_EQ(progress.m_Calls.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(progress.m_Calls[i], std::make_pair(i, 5));

    // A second preload of a path replaces the message waiting for it.
    Scene replaced(nullptr);
    replaced.PreloadSceneFile("Progress.SSS");
    folder.Write("Progress.SSS", bigger);
    EXPECT_EQ(replaced.PreloadSceneFile("Progress.SSS"), 6u);
    replaced.LoadSceneFile("Progress.SSS", nullptr);
    EXPECT_NE(replaced.GetLight("Omni03"), nullptr);

    // Not preloaded: the load counts its own file.
    Scene other(nullptr);
    RecordingProgress otherProgress;
    other.LoadSceneFile("Bigger.SSS", &otherProgress);
    ASSERT_EQ(otherProgress.m_Calls.size(), 6u);
    EXPECT_EQ(otherProgress.m_Calls.back(), std::make_pair(5, 6));
}

// The folder named after the scene file with .textures is searched while that file loads: each of
// the four callback calls during the load opens Loose.txt by its bare name. After the load, main
// storage no longer finds it.
TEST(Scene, TheTextureFolderIsSearchedOnlyWhileItsFileLoads)
{
    TestSceneFolder folder;
    folder.Write("Reef.SSS", HierarchyScene());
    folder.MakeFolder("Reef.textures");
    {
        // Writes a one-byte file into the texture folder. Only its presence matters.
        HANDLE hFile = CreateFileA(folder.PathOf("Reef.textures\\Loose.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(hFile, "x", 1, &written, nullptr);
        CloseHandle(hFile);
    }
    Scene scene(nullptr);
    std::vector<bool> found;
    scene.SetLoadCallback("Camera0.", [&](int) {
        Storage::IStorageFile* pFile = GetMainStorage()->Open("Loose.txt");
        found.push_back(pFile != nullptr);
        GetMainStorage()->Close(pFile);
    });
    // The texture folder is named relative to the working folder, as the
    // scene files of the program's resources are.
    char previous[MAX_PATH];
    // The load runs with the test folder as the working folder, which is restored right after so
    // later tests see the old one.
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(folder.PathOf("").c_str());
    scene.LoadSceneFile("Reef.SSS", nullptr);
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(found, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(GetMainStorage()->Open("Loose.txt"), nullptr);
}

TEST(Scene, TheEnvironmentSetsTheAmbientColour)
{
    TestSceneFolder folder;
    ScenePack::Scene file;
    // Each channel is clamped to 0..1 and scaled to a byte: 1.2 gives 255, -0.1 gives 0 and 0.5
    // gives 128, with alpha 255.
    SetColor(file.mutable_environment()->mutable_ambient(), 1.2f, -0.1f, 0.5f);
    folder.Write("Ambient.SSS", file);
    Scene scene(nullptr);
    scene.LoadSceneFile("Ambient.SSS", nullptr);
    EXPECT_EQ(scene.GetAmbientColor(), D3DCOLOR_ARGB(255, 255, 0, 128));
}

// AddObject registers an object by name and parents it to the root. A null object and a second
// object with a taken name are refused, while adding the registered object again returns true.
// Removing takes an object out of the registry, the light list, the light manager and the
// current-camera slot, but leaves it under the root.
TEST(Scene, RegisteringAndRemovingObjects)
{
    Scene scene(nullptr);
    Object* pPlant = new Object("bb_Plant");
    Object* pSprite = new Object("bb2_Sprite");
    EXPECT_TRUE(scene.AddObject(pPlant));
    EXPECT_TRUE(scene.AddObject(pSprite));
    EXPECT_FALSE(scene.AddObject(nullptr));
    // Built by name: both face the camera.
    EXPECT_TRUE(pPlant->IsBillboard());
    EXPECT_FALSE(pPlant->IsAxialBillboard());
    EXPECT_TRUE(pSprite->IsBillboard());
    EXPECT_FALSE(pSprite->IsAxialBillboard());
    EXPECT_EQ(pPlant->GetParent(), scene.GetRoot());
    // A refused object is the scene's all the same; adding one twice
    // changes nothing.
    Object* pSecondPlant = new Object("bb_Plant");
    EXPECT_FALSE(scene.AddObject(pSecondPlant));
    EXPECT_FALSE(scene.AddObject(pSecondPlant));
    EXPECT_TRUE(scene.AddObject(pPlant));

    ScenePack::Light message;
    SetObject(message.mutable_object(), "Omni01", nullptr, Translation(0, 0, 0));
    message.set_type(ScenePack::Light::POINT);
    Light* pLight = new Light(message);
    // Adding the light puts it in the scene's light manager; the check that follows shows it is
    // enabled.
    scene.AddObject(pLight);
    Camera* pCamera = new Camera("Camera01");
    scene.AddObject(pCamera);
    scene.SetCurrentCamera(pCamera);
    EXPECT_TRUE(pLight->IsEnabled());
    EXPECT_EQ(scene.GetLightManager()->GetLights().size(), 1u);

    scene.RemoveObject(pLight);
    scene.RemoveObject(pCamera);
    EXPECT_EQ(scene.GetObject("Omni01", Object::OBJECT_PLAIN), nullptr);
    EXPECT_TRUE(scene.GetLights().empty());
    EXPECT_TRUE(scene.GetLightManager()->GetLights().empty());
    EXPECT_EQ(scene.GetCurrentCamera(), nullptr);
    // Still in the hierarchy and updated, and it can come back.
    EXPECT_EQ(pLight->GetParent(), scene.GetRoot());
    EXPECT_TRUE(scene.AddObject(pCamera));
    EXPECT_EQ(scene.GetCamera("Camera01"), pCamera);
    std::vector<std::string> matched;
    // The pattern must match the whole name, and matches come in name order. '2' sorts before '_',
    // so bb2_Sprite comes first.
    scene.ForEachObjectMatching("bb.*", [&](Object* pObject) { matched.push_back(pObject->GetName()); });
    EXPECT_EQ(matched, (std::vector<std::string>{"bb2_Sprite", "bb_Plant"}));
}

namespace
{
// Counts its deletion.
class CountedObject : public Object
{
public:
    // Holds a reference to the caller's counter, so the counter must outlive every CountedObject.
    CountedObject(const char* name, int& deleted) : Object(name), m_Deleted(deleted) {}
    ~CountedObject() override { ++m_Deleted; }

private:
    int& m_Deleted;
};
}

// DeleteObject ends an object the scene owns, registered or refused, and
// leaves alone one it was never given.
TEST(Scene, DeleteObjectEndsTheObjectsTheSceneOwns)
{
    // DeleteObject deletes registered, refused and removed objects that the scene was given. The
    // test detaches the removed and registered ones from the root before deleting them. A later
    // lookup of "Copy" then finds nothing.
    int deleted = 0;
    Scene scene(nullptr);
    auto* pFirst = new CountedObject("Copy", deleted);
    auto* pRefused = new CountedObject("Copy", deleted);
    auto* pRemoved = new CountedObject("Removed", deleted);
    CountedObject outside("Outside", deleted);
    ASSERT_TRUE(scene.AddObject(pFirst));
    ASSERT_FALSE(scene.AddObject(pRefused));
    ASSERT_TRUE(scene.AddObject(pRemoved));
    scene.RemoveObject(pRemoved);
    // A refused object has no parent here; a removed one stays under the
    // root until taken out.
    EXPECT_EQ(pRefused->GetParent(), nullptr);
    scene.DeleteObject(pRefused);
    scene.GetRoot()->DetachChild(pRemoved);
    scene.DeleteObject(pRemoved);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(scene.GetObject("Copy", Object::OBJECT_PLAIN), pFirst);
    scene.GetRoot()->DetachChild(pFirst);
    scene.DeleteObject(pFirst);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(scene.GetObject("Copy", Object::OBJECT_PLAIN), nullptr);
    // outside lives on the stack and was never added, so the scene must not delete it. Its own
    // destructor raises the counter to 4 at scope end, after the last check.
    scene.DeleteObject(&outside);
    EXPECT_EQ(deleted, 3);
}

// The scene finds an object it owns outside the registry by its address:
// taking back each of thousands of refused objects compares a few entries,
// not all it holds (a walk through them all compared 11.9 million here).
TEST(Scene, TakingBackAnOwnedObjectComparesAFewEntries)
{
    // Registers 4000 names and gives the scene a refused twin for each. Every twin is then brought
    // back by removing the registered object and adding the twin. The compare count for those 4000
    // takings back must lie between one and four per object.
    constexpr int kObjects = 4000;
    Scene scene(nullptr);
    std::vector<Object*> refused;
    for (int i = 0; i < kObjects; ++i)
    {
        const std::string name = "Fish" + std::to_string(i);
        ASSERT_TRUE(scene.AddObject(new Object(name.c_str())));
        refused.push_back(new Object(name.c_str()));
        ASSERT_FALSE(scene.AddObject(refused.back()));
    }
    const size_t before = scene.GetOwnedObjectCompares();
    for (Object* pRefused : refused)
    {
        Object* pRegistered = scene.GetObject(pRefused->GetName(), Object::OBJECT_PLAIN);
        scene.RemoveObject(pRegistered);
        ASSERT_TRUE(scene.AddObject(pRefused));
    }
    // Each taking back finds its object: one compare at least.
    const size_t compares = scene.GetOwnedObjectCompares() - before;
    EXPECT_GE(compares, static_cast<size_t>(kObjects));
    EXPECT_LE(compares, static_cast<size_t>(4 * kObjects));
}

// Glow joins the ocean's manager as its second light, with index 1. When the ocean scene ends, its
// Sun leaves the shared manager, which carries on with Glow alone, so rendering the units scene
// enables one light. After the units scene ends, the render device holds no light manager.
TEST(Scene, ASharedLightManagerOutlivesTheSceneThatMadeIt)
{
    TestSceneFolder folder;
    ScenePack::Scene oceanFile, unitsFile;
    AddLight(oceanFile, "Sun", nullptr, Translation(0, 0, 100), ScenePack::Light::DIRECTIONAL);
    AddLight(unitsFile, "Glow", nullptr, Translation(0, 0, 0));
    folder.Write("Ocean.SSS", oceanFile);
    folder.Write("Units.SSS", unitsFile);
    D3DTestDevice device;
    ASSERT_TRUE(device);
    // The render device is pointed at the test device for these scenes and is cleared at the end.
    GetRenderDevice()->SetDevice(device.Get());
    {
        auto pUnits = std::make_unique<Scene>(device.Get());
        {
            Scene ocean(device.Get());
            ocean.LoadSceneFile("Ocean.SSS", nullptr);
            pUnits->LoadSceneFile("Units.SSS", nullptr);
            pUnits->SetLightManager(ocean.GetLightManager());
            ASSERT_EQ(ocean.GetLightManager()->GetLights().size(), 2u);
            EXPECT_EQ(pUnits->GetLight("Glow")->GetIndex(), 1);
            ocean.Render();
            EXPECT_EQ(GetRenderDevice()->GetEnabledLightCount(), 2);
        }
        // Only the units' own light is left, and the manager still works.
        ASSERT_EQ(pUnits->GetLightManager()->GetLights().size(), 1u);
        pUnits->Render();
        EXPECT_EQ(pUnits->GetLightManager()->GetActiveLightCount(), 1u);
        EXPECT_EQ(GetRenderDevice()->GetEnabledLightCount(), 1);
    }
    EXPECT_EQ(GetRenderDevice()->GetLightManager(), nullptr);
    GetRenderDevice()->SetDevice(nullptr);
}

// Tuning names are the prefix, then the light's name with spaces and dots turned to underscores
// (Key Light.2 becomes Key_Light_2), then the value name. A value already present, such as
// Omni01's range of 1000, is pushed into the light. Values not yet present are created from the
// light: attenuation 0.25 and range 500. An edited value reaches the light once NotifyValueChanged
// is called, and a colour channel sets diffuse and specular alike.
TEST(Scene, TuningValuesReachTheLights)
{
    TestSceneFolder folder;
    ScenePack::Scene file;
    AddLight(file, "Omni01", nullptr, Translation(0, 0, 0));
    AddLight(file, "Key Light.2", nullptr, Translation(0, 0, 0))->set_attenlinear(0.25f);
    folder.Write("Tuned.SSS", file);
    Scene scene(nullptr);
    scene.LoadSceneFile("Tuned.SSS", nullptr);
    TuningControl tuning;
    // As if the tuning file held it.
    *tuning.GetValuePtrWithDefault("Scene.Omni01.Range", 1000.0f) = 1000.0f;

    scene.RegisterTuningValues(&tuning, "Scene.");
    Light* pOmni = scene.GetLight("Omni01");
    EXPECT_FLOAT_EQ(pOmni->GetShaderRange(), 1000.0f);
    EXPECT_TRUE(tuning.HasValue("Scene.Key_Light_2.AttenuationLinear"));
    EXPECT_FLOAT_EQ(*tuning.GetValuePtr("Scene.Key_Light_2.AttenuationLinear"), 0.25f);
    EXPECT_FLOAT_EQ(*tuning.GetValuePtr("Scene.Key_Light_2.Range"), 500.0f);

    // As the editor does: the value, then the notice.
    *tuning.GetValuePtr("Scene.Omni01.Enable") = 0.0f;
    tuning.NotifyValueChanged(0.0f, "Scene.Omni01.Enable");
    EXPECT_FALSE(pOmni->IsEnabled());
    *tuning.GetValuePtr("Scene.Omni01.Color.g") = 0.5f;
    tuning.NotifyValueChanged(0.5f, "Scene.Omni01.Color.g");
    EXPECT_FLOAT_EQ(pOmni->GetD3DLight().Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(pOmni->GetD3DLight().Specular.g, 0.5f);
}

// Four material messages give three materials because the later Sand replaces the earlier one. The
// five items are the image and the four materials. Rock and Kelp both name Sand.tga, and the cache
// loads it once, so both maps hold the same texture. The pattern must match a whole name, so 'and'
// does not match Sand, and the second form passes the extra value to each call.
TEST(Scene, MaterialsAreBuiltWithTheirTexturesAndReplacedByName)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    TestSceneFolder folder;
    ScenePack::Scene file;
    AddTextureImage(file, "Sand.tga", TestImages::Tga(4, 4, 0xFF806040));
    AddMaterial(file, "Sand", "Sand.tga");
    AddMaterial(file, "Rock", "Sand.tga");
    AddMaterial(file, "Sand", "");
    AddMaterial(file, "Kelp", "Sand.tga");
    folder.Write("Materials.SSS", file);
    {
        Scene scene(device.Get());
        RecordingProgress progress;
        EXPECT_EQ(scene.PreloadSceneFile("Materials.SSS"), 5u);
        ASSERT_TRUE(scene.LoadSceneFile("Materials.SSS", &progress));
        EXPECT_EQ(progress.m_Calls.size(), 5u);

        // Materials come back by index in name order.
        ASSERT_EQ(scene.GetMaterialCount(), 3u);
        std::vector<std::string> names;
        for (unsigned i = 0; i < scene.GetMaterialCount(); ++i)
            names.push_back(scene.GetMaterialByIndex(i)->GetName());
        EXPECT_EQ(names, (std::vector<std::string>{"Kelp", "Rock", "Sand"}));
        // The later "Sand" (without maps) replaced the earlier one.
        EXPECT_TRUE(scene.GetMaterial("Sand")->GetDiffuseMap().GetTextureList().empty());
        ASSERT_EQ(scene.GetMaterial("Rock")->GetDiffuseMap().GetTextureList().size(), 1u);
        EXPECT_NE(scene.GetMaterial("Rock")->GetDiffuseMap().GetTextureList()[0], nullptr);
        ASSERT_EQ(scene.GetMaterial("Kelp")->GetDiffuseMap().GetTextureList().size(), 1u);
        EXPECT_NE(scene.GetMaterial("Kelp")->GetDiffuseMap().GetTextureList()[0], nullptr);
        EXPECT_EQ(scene.GetMaterial("Missing"), nullptr);
        EXPECT_EQ(scene.GetSceneDevice(), device.Get());
        // One image, loaded once for both maps.
        EXPECT_EQ(scene.GetTextureCache().GetCount(), 1u);
        EXPECT_EQ(scene.GetMaterial("Kelp")->GetDiffuseMap().GetTextureList()[0],
                  scene.GetMaterial("Rock")->GetDiffuseMap().GetTextureList()[0]);

        std::vector<std::string> matched;
        scene.ForEachMaterialMatching("S.*|K.*", [&](Material* pMaterial) { matched.push_back(pMaterial->GetName()); });
        EXPECT_EQ(matched, (std::vector<std::string>{"Kelp", "Sand"}));
        // The whole name must match; the user value comes with each call.
        std::vector<std::pair<std::string, int>> valued;
        scene.ForEachMaterialMatching(
            "R.*|and", [&](Material* pMaterial, int value) { valued.emplace_back(pMaterial->GetName(), value); }, 7);
        EXPECT_EQ(valued, (std::vector<std::pair<std::string, int>>{{"Rock", 7}}));
    }
    GetRenderDevice()->SetDevice(nullptr);
}

// UseControlledCamera makes the shared free camera current in place of Camera01, which stays
// registered. The free camera starts at the old camera's position with y and z swapped, so
// (10,20,30) becomes (10,30,20). A second scene gets the same free camera.
TEST(Scene, UseControlledCameraPutsTheFreeCameraInPlaceOfTheCurrentOne)
{
    // The free camera reads and writes its state file in the working folder
    // and is ended with the case.
    CWorkingFolder folder;
    // Clears the shared instance when the test ends, even after an early return from a failed
    // ASSERT. Declared after the folder, it runs before the folder is destroyed.
    struct CEndFreeCamera
    {
        ~CEndFreeCamera() { CControlledCamera::SetInstance(nullptr); }
    } endFreeCamera;
    Scene scene(nullptr);
    Camera* pCamera = new Camera("Camera01");
    pCamera->SetLocalPosition(D3DXVECTOR3(10, 20, 30));
    ASSERT_TRUE(scene.AddObject(pCamera));
    scene.SetCurrentCamera(pCamera);
    // Computes the hierarchy's world transforms before the swap, so the camera's position is
    // current when the free camera takes its place.
    scene.GetRoot()->UpdateHierarchy();

    scene.UseControlledCamera();
    ASSERT_TRUE(CControlledCamera::HasInstance());
    CControlledCamera* pFree = CControlledCamera::GetInstance(nullptr);
    EXPECT_EQ(scene.GetCurrentCamera(), pFree);
    // It starts where the replaced camera was, in its own y-up frame.
    ExpectPosition(pFree->GetEye(), 10, 30, 20);
    EXPECT_EQ(scene.GetCamera("Camera01"), pCamera);

    // There is one free camera for every scene.
    Scene other(nullptr);
    other.UseControlledCamera();
    EXPECT_EQ(other.GetCurrentCamera(), pFree);
}
