// The whole product frame at graphics quality 4 on the runtime program's own
// resources, on a real device: first the frame's CPU work component by
// component, in the frame's order and without the draw calls (fade and
// sounds, render states and fog, the velunar pod, the camera, the water, the
// fish flocks, both scenes' update with skinning, culling, the render-queue
// sort, the sun rays, the plankton), then whole frames as the loop draws
// them, Direct3D included, for comparison.

#include "BenchClock.h"
#include "Graphics/Mesh.h"
#include "Product/VelunarsApp.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/CullingRecords.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/RenderQueue.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/VelunarsAppOnDevice.h"
#include "Text/DebugInfo.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
const UINT kWidth = 1024;
const UINT kHeight = 768;
const float kFrameTime = 1.0f / 30.0f;
// 120 untimed frames, then 900 frames timed by component, then 300 whole frames.
const int kWarmUpFrames = 120;
const int kFrames = 900;
const int kWholeFrames = 300;

// Indexes both times and kComponentNames, in the order the frame runs them; kComponents is the
// count, eleven.
enum EComponent
{
    kFade,
    kStates,
    kVelunars,
    kCamera,
    kWater,
    kFish,
    kSceneUpdate,
    kCulling,
    kSort,
    kSunRays,
    kPlankton,
    kComponents
};

const char* const kComponentNames[kComponents] = {"fade-in, sounds, music",
                                                  "render states and fog",
                                                  "velunar pod (steps, bending, bones)",
                                                  "camera",
                                                  "water surface and material",
                                                  "fish flocks",
                                                  "scene update (skinning)",
                                                  "culling",
                                                  "render-queue sort",
                                                  "sun rays",
                                                  "plankton"};

// The calling thread's kernel plus user time in seconds: a FILETIME counts 100 ns units in two
// 32-bit halves, so high times 2^32 plus low, times 1e-7; a low half of 10,000,000 with a zero
// high half is one second.
double ThreadSeconds()
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// A scene's queue as its Render sorts it, by the keys of the scene's
// culling records, and the culling: that pass, then the test each mesh's
// drawing takes (the records' answer, the mesh's own test where they give
// none, the occluders).
struct TSceneParts
{
    explicit TSceneParts(Scene* pScene) : pScene(pScene), queue(pScene->GetRenderQueue())
    {
        // Gathers one (object, mesh index) pair per mesh of each geometry object at construction;
        // objects the scene gains later are not covered.
        for (const auto& entry : pScene->GetObjects())
        {
            if (entry.second->GetObjectType() != Object::OBJECT_GEOMETRY)
                continue;
            auto* pObject = static_cast<GeomObject*>(entry.second);
            for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
                meshes.emplace_back(pObject, i);
        }
    }

    int Cull(IDirect3DDevice9* pDevice)
    {
        CullingRecords& records = pScene->GetCullingRecords();
        // The records are refreshed before any mesh asks them for its visibility.
        records.Update();
        int visible = 0;
        for (const auto& [pObject, meshIndex] : meshes)
        {
            Mesh* pMesh = pObject->GetMesh(meshIndex);
            // Meshes with culling turned off are skipped, so they never count as visible.
            if (!pMesh->IsCullingEnabled())
                continue;
            bool bVisible;
            if (!records.FindVisibility(pObject, meshIndex, &bVisible))
                bVisible = pMesh->IsInFrustum(true);
            if (!bVisible)
                continue;
            // Only meshes that pass the records' answer or the frustum test reach the occluder
            // test; a mesh counts when it is then not occluded.
            pMesh->TestOccluders(pDevice);
            visible += pMesh->IsOccluded() ? 0 : 1;
        }
        return visible;
    }

    void Sort() { queue.Sort(pScene->GetCullingRecords().GetSortEntries()); }

    Scene* pScene;
    RenderQueue queue;
    std::vector<std::pair<GeomObject*, unsigned>> meshes;
};

void Measure(CVelunarsApp& app, IDirect3DDevice9* pDevice)
{
    // Warm-up frames drawn and presented like the loop's, untimed, before the scene parts are
    // gathered.
    for (int i = 0; i < kWarmUpFrames; ++i)
    {
        app.m_pGlobalTimer->Update();
        app.AdvanceFrame();
        app.Render();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // The units scene first, then the main scene, each wrapped once outside the timed loop.
    Scene* const scenes[] = {app.m_pUnitsScene.get(), app.m_pMainScene};
    std::vector<TSceneParts> sceneParts;
    for (Scene* pScene : scenes)
        sceneParts.emplace_back(pScene);

    double times[kComponents] = {};
    size_t nVisible = 0, nParts = 0;
    RenderDevice* pRenderDevice = GetRenderDevice();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        app.m_pGlobalTimer->Update();
        // Each lap charges the time since the previous mark to a component and moves the mark, so
        // the timer's Update before it goes uncounted.
        double t = Now();
        const auto lap = [&t, &times](EComponent component) {
            const double now = Now();
            times[component] += now - t;
            t = now;
        };
        app.AdvanceFrame();
        lap(kFade);
        GetDebugInfo()->Clear();
        DWORD lodBias;
        // The sampler state takes the float bias's bits in a DWORD, so the bits are copied rather
        // than converted: -0.5f becomes 0xBF000000, not a truncated integer.
        memcpy(&lodBias, &app.m_MipMapLodBias, sizeof(lodBias));
        for (DWORD sampler = 0; sampler < 4; ++sampler)
            pRenderDevice->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, lodBias);
        pRenderDevice->SetRenderState(D3DRS_AMBIENT, app.m_AmbientColor);
        app.SetFog("Fog.");
        lap(kStates);
        app.UpdateVelunars();
        lap(kVelunars);
        app.UpdateCamera();
        lap(kCamera);
        app.m_Water.Update();
        app.m_Water.UpdateMaterial();
        lap(kWater);
        if (app.m_bFishFlocks)
            app.UpdateFishFlocks();
        lap(kFish);
        // Three laps per scene, so update, culling and sort each accumulate both scenes' time.
        for (TSceneParts& parts : sceneParts)
        {
            parts.pScene->Update();
            lap(kSceneUpdate);
            nVisible += parts.Cull(pDevice);
            // All gathered meshes are added each frame, so nParts / kFrames is the per-frame count
            // of both scenes' meshes.
            nParts += parts.meshes.size();
            lap(kCulling);
            parts.Sort();
            lap(kSort);
        }
        app.m_SunRays.Update(app.m_pMainScene->GetCurrentCamera());
        lap(kSunRays);
        if (app.m_bPlankton)
        {
            app.m_Plankton.GetRenderer().SetCamera(app.m_pMainScene->GetCurrentCamera());
            app.m_Plankton.Update(static_cast<float>(app.m_Plankton.GetTimer().GetFrameDelta()));
            app.m_Plankton.EraseDeadParticles();
        }
        // Lapped even when plankton is off, so the component then records only the time of the
        // flag test.
        lap(kPlankton);
    }

    double whole = 0.0, wholeThread = 0.0;
    for (int i = 0; i < kWholeFrames; ++i)
    {
        // Wall time and the main thread's CPU time are taken over the same span; Present falls
        // outside both.
        const double t0 = Now(), c0 = ThreadSeconds();
        app.m_pGlobalTimer->Update();
        app.AdvanceFrame();
        app.Render();
        whole += Now() - t0;
        wholeThread += ThreadSeconds() - c0;
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }

    double sum = 0.0;
    // Counts are averaged by integer division over the component frames.
    printf("\nProduct frame at quality 4, %ux%u (%d frames of %.1f ms; %zu of %zu parts in view on average)\n", kWidth,
           kHeight, kFrames, kFrameTime * 1000, nVisible / kFrames, nParts / kFrames);
    for (int c = 0; c < kComponents; ++c)
    {
        printf("  %-38s %8.1f us\n", kComponentNames[c], times[c] / kFrames * 1e6);
        sum += times[c];
    }
    // The sum of all components, against the 1 ms target; Direct3D's own work is not in it.
    printf("  %-38s %8.3f ms (target at most 1)\n", "CPU work per frame without Direct3D", sum / kFrames * 1e3);
    printf("  %-38s %8.3f ms (main thread %.3f ms)\n", "whole frame drawn, Direct3D included",
           whole / kWholeFrames * 1e3, wholeThread / kWholeFrames * 1e3);
}
} // namespace

int main()
{
    D3DTestDevice device(kWidth, kHeight);
    if (!device)
    {
        printf("no Direct3D device: product frame not measured\n");
        return 1;
    }
    // The product on the test device at graphics quality 4, with the same size and frame time; a
    // null result ends main with 1.
    auto pApp = MakeProductOnTestDevice(device, kWidth, kHeight, kFrameTime, 4);
    if (!pApp)
        return 1;
    CVelunarsApp& app = *pApp;
    // Without sound.
    app.m_Settings.Get("DisableSound") = NodeValue(1);
    app.m_Settings.Get("DisableMusic") = NodeValue(1);
    // Sound and music are both off before InitDeviceObjects loads the world, and only that load is
    // timed, printed in milliseconds.
    const double loadStart = Now();
    app.InitDeviceObjects();
    printf("\nscene load at quality 4: %.0f ms\n", (Now() - loadStart) * 1e3);

    Measure(app, device.Get());

    // Ends the run through the test support before the device goes out of scope.
    EndRunOnTestDevice(pApp);
    return 0;
}
