// Loading the three shipped scenes from nothing, as the product loads them at
// quality 4 with the tangent cache off: the scene files, then the tangent
// frames of every mesh whose material reads them (what the product's
// warm-up draw makes). Run it as a program of its own: a second load in the
// same process would find the textures and effects already made.

#include "BenchClock.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffect.h"
#include "Graphics/Mesh.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"

#include <windows.h>

#include <cstdio>

int main()
{
    D3DTestDevice device;
    if (!device)
    {
        std::printf("No Direct3D device\n");
        return 1;
    }
    GetRenderDevice()->SetDevice(device.Get());
    Mesh::SetTangentCaching(false);
    Material::SetMapKindEnabled(MAP_BUMP, true);
    Material::SetMapKindEnabled(MAP_ENV_ALPHA, true);
    {
        Scene world(device.Get()), units(device.Get());
        const double start = Now();
        if (!world.LoadSceneFile("Ocean.SSS", nullptr) || !world.LoadSceneFile("Ocean_floor.SSS", nullptr) ||
            !units.LoadSceneFile("Units.SSS", nullptr))
        {
            std::printf("The shipped scenes did not load\n");
            return 1;
        }
        const double loaded = Now();
        size_t meshes = 0, framed = 0, vertices = 0;
        for (Scene* pScene : {&world, &units})
        {
            for (const auto& entry : pScene->GetObjects())
            {
                if (entry.second->GetObjectType() != Object::OBJECT_GEOMETRY)
                    continue;
                GeomObject* pObject = static_cast<GeomObject*>(entry.second);
                for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
                {
                    Mesh* pMesh = pObject->GetMesh(i);
                    pMesh->EnsureTangents();
                    ++meshes;
                    if (pMesh->HasTangentFrames())
                    {
                        ++framed;
                        vertices += pMesh->GetVertexCount();
                    }
                }
            }
        }
        const double done = Now();
        std::printf("Shipped scenes: %zu meshes, %zu with tangent frames (%zu vertices after splitting)\n", meshes,
                    framed, vertices);
        std::printf("  scene files          %8.1f ms\n", (loaded - start) * 1000);
        std::printf("  tangent frames       %8.1f ms\n", (done - loaded) * 1000);
        std::printf("  whole load           %8.1f ms\n", (done - start) * 1000);
    }
    GetRenderDevice()->SetDevice(nullptr);
    return 0;
}
