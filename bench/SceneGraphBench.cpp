// Per-frame cost of the scene graph for a generated scene file of a few
// thousand geometry objects (groups of rocks and billboard plants around a
// circling camera): the hierarchy update, the culling (camera, octree,
// occluders, and the frustum test and sort key of every mesh through the
// scene's culling records, as Scene::Render runs them), the render-queue
// sort by those keys, and the whole frame drawn through Scene::Render; and
// the culling and the sort once more on warm caches.

#include "BenchClock.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/RenderQueue.h"
#include "SceneGraph/Scene.h"
#include "Graphics/Material.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"

#include "SceneGraph/TestSceneFolder.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr int kGroups = 60;
constexpr int kObjectsPerGroup = 50;
constexpr int kOccluders = 16;
constexpr int kFrames = 200;

float Random(float a, float b)
{
    return a + static_cast<float>(rand()) / RAND_MAX * (b - a);
}

D3DXMATRIX Place(float x, float y, float z, float turn)
{
    D3DXMATRIX rotation, translation;
    D3DXMatrixRotationZ(&rotation, turn);
    D3DXMatrixTranslation(&translation, x, y, z);
    return rotation * translation;
}

// Lit vertex colours, for materials without maps.
const char* const kPlainEffect = R"~(<?xml version="1.0" encoding="UTF-8"?>
<Effect><Name>BasicPlain</Name><Condition></Condition>
<Technique><Name>Lit</Name><Pass>
  <RenderState State="Lighting" Value="True"/>
  <RenderState State="DiffuseMaterialSource" Value="Color1"/>
  <Stage><TextureStageState State="ColorArg1" Value="Diffuse"/><TextureStageState State="ColorOp" Value="SelectArg1"/></Stage>
</Pass></Technique></Effect>
)~";

// Groups of objects, every tenth a billboard, two meshes each; a few
// occluder walls.
ScenePack::Scene GenerateScene()
{
    ScenePack::Scene file;
    AddMaterial(file, "Rock", "");
    AddMaterial(file, "Plant", "");
    AddCamera(file, "Camera01", nullptr, Translation(1500, 0, 100), 0.8f, 1.333f);
    AddLight(file, "Sun", nullptr, Translation(0, 0, 1000), ScenePack::Light::DIRECTIONAL);
    char name[32], group[32];
    for (int g = 0; g < kGroups; ++g)
    {
        snprintf(group, sizeof(group), "Group%02d", g);
        AddGeomObject(file, group, nullptr,
                      Place(Random(-2000, 2000), Random(-2000, 2000), Random(-200, 200), Random(0, 6.28f)));
        for (int i = 0; i < kObjectsPerGroup; ++i)
        {
            const bool bPlant = i % 10 == 0;
            snprintf(name, sizeof(name), bPlant ? "bb_Plant%02d_%02d" : "Rock%02d_%02d", g, i);
            ScenePack::MeshFrame* pFrame =
                AddGeomObject(file, name, group, Place(Random(-100, 100), Random(-100, 100), Random(-20, 20), 0));
            AddBoxMesh(pFrame, D3DXVECTOR3(-3, -3, -3), D3DXVECTOR3(3, 3, 3), bPlant ? "Plant" : "Rock");
            AddQuadMesh(pFrame, -5, -5, 5, 5, 3, bPlant ? "Plant" : "Rock");
        }
    }
    for (int i = 0; i < kOccluders; ++i)
    {
        snprintf(name, sizeof(name), "WallOccluder%02d", i);
        AddQuadMesh(
            AddGeomObject(file, name, nullptr, Place(Random(-1500, 1500), Random(-1500, 1500), 0, Random(0, 6.28f))),
            -50, -50, 50, 50, 0, "Rock");
    }
    return file;
}
}

int main()
{
    srand(1);
    D3DTestDevice device(640, 480);
    if (!device)
    {
        printf("No Direct3D device\n");
        return 1;
    }
    GetRenderDevice()->SetDevice(device.Get());
    {
        TestSceneFolder folder;
        folder.Write("Bench.SSS", GenerateScene());
        folder.WriteBytes("Plain.xml", kPlainEffect);
        Scene scene(device.Get());
        const double loadStart = Now();
        if (!scene.LoadSceneFile("Bench.SSS", nullptr))
        {
            printf("The generated scene did not load\n");
            return 1;
        }
        const double loaded = Now() - loadStart;
        Camera* pCamera = scene.GetCurrentCamera();
        // Circles the scene looking at its centre.
        pCamera->SetTargetPoint(0, 0, 0);
        scene.EnableOccluders();

        // The same parts as the scene's queue, sorted on their own.
        RenderQueue queue;
        std::vector<GeomObject*> objects;
        for (const auto& entry : scene.GetObjects())
        {
            if (entry.second->GetObjectType() != Object::OBJECT_GEOMETRY)
                continue;
            GeomObject* pObject = static_cast<GeomObject*>(entry.second);
            objects.push_back(pObject);
            if (pObject->GetMeshCount())
                queue.AddObject(pObject);
        }

        // The same culling and sort once more in the frame, on data the first
        // pass left in the caches (the planes nudged so that every mesh tests
        // again): what the work costs without its memory traffic.
        double warmCulling = 0, warmSorting = 0;
        double hierarchy = 0, culling = 0, sorting = 0, frame = 0;
        int visibleParts = 0;
        for (int f = 0; f < kFrames; ++f)
        {
            const float angle = f * 0.01f;
            pCamera->SetLocalPosition(D3DXVECTOR3(1500 * cosf(angle), 1500 * sinf(angle), 100));
            const double start = Now();
            Object::SetCamera(pCamera);
            scene.GetRoot()->UpdateHierarchy();
            const double updated = Now();
            pCamera->Activate();
            scene.GetOctreeManager().Update();
            scene.GetOccluderManager().Update(pCamera);
            visibleParts = static_cast<int>(scene.GetCullingRecords().Update());
            const double culled = Now();
            queue.Sort(scene.GetCullingRecords().GetSortEntries());
            const double sorted = Now();
            D3DXPLANE nudged[FRUSTUM_PLANES];
            for (int i = 0; i < FRUSTUM_PLANES; ++i)
            {
                nudged[i] = GetFrustumPlanes()[i];
                nudged[i].d += 1e-3f;
            }
            PublishFrustumPlanes(nudged);
            const double warmStart = Now();
            scene.GetCullingRecords().Update();
            const double warmCulled = Now();
            queue.Sort(scene.GetCullingRecords().GetSortEntries());
            warmCulling += warmCulled - warmStart;
            warmSorting += Now() - warmCulled;
            const double drawStart = Now();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->BeginScene();
            scene.Render();
            device->EndScene();
            const double drawn = Now();
            hierarchy += updated - start;
            culling += culled - updated;
            sorting += sorted - culled;
            frame += drawn - drawStart;
        }
        printf("Scene graph: %zu geometry objects, %zu render parts, %d occluders, %d frames (loaded in %.0f ms)\n",
               objects.size(), queue.GetParts().size(), kOccluders, kFrames, loaded * 1000);
        printf("  hierarchy update     %8.3f ms/frame\n", hierarchy * 1000 / kFrames);
        printf("  culling              %8.3f ms/frame (%d parts in view at the end)\n", culling * 1000 / kFrames,
               visibleParts);
        printf("  render queue sort    %8.3f ms/frame\n", sorting * 1000 / kFrames);
        printf("  the two again, warm  %8.3f ms culling, %.3f ms sort\n", warmCulling * 1000 / kFrames,
               warmSorting * 1000 / kFrames);
        printf("  whole Scene::Render  %8.3f ms/frame (%d pass per part)\n", frame * 1000 / kFrames,
               scene.GetMaterial("Rock")->GetPassCount());
    }
    GetRenderDevice()->SetDevice(nullptr);
    return 0;
}
