// One 0.01 s step of the whole pod at graphics quality 4 (20 velunars with
// their steering, body bending, bone updates and skinning) on the
// generated units scene with the shipped tuning values.

#include "BenchClock.h"
#include "Platform/Timer.h"
#include "Product/VelunarGroup.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "Tuning/TuningControl.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kSteps = 2000;
constexpr float kStep = 0.01f;
constexpr int kQuality = 4;

void MeasureSteps(IDirect3DDevice9* pDevice)
{
    GetRenderDevice()->SetDevice(pDevice);
    TuningControl tuning;
    Scene scene(pDevice);
    if (!tuning.LoadFromResource() || !scene.LoadSceneFile("Units.SSS", nullptr))
    {
        printf("cannot read the embedded tuning file or units scene\n");
        return;
    }
    srand(7);
    CVelunarGroup pod;
    pod.ApplyQuality(&tuning, kQuality);
    const int clones = static_cast<int>(*tuning.GetValuePtr("Velunarss.Graphics.4.NumVelunars"));
    pod.CreateUnits(&scene, clones);
    for (const char* name : {"Velunar 01", "Velunar 02", "Velunar 03"})
        pod.AddSkinMaterial(scene.GetMaterial(name));
    pod.CreateVelunars(&tuning, &scene,
                       static_cast<int>(*tuning.GetValuePtr("Velunarss.Graphics.4.NumVelunarsPerLevel")));
    pod.ApplyQuality(&tuning, kQuality);

    // Each step is a frame of its own: the global timer advances, so the
    // bodies bend anew, and the scene skins the meshes.
    CTimer* pTimer = GetGlobalTimer();
    pTimer->SetSpeed(kStep);
    for (int i = 0; i < 200; ++i)
    {
        pTimer->Update();
        pod.Update(kStep);
        scene.Update();
    }
    double podTime = 0.0, sceneTime = 0.0;
    for (int i = 0; i < kSteps; ++i)
    {
        pTimer->Update();
        const double t0 = Now();
        pod.Update(kStep);
        const double t1 = Now();
        scene.Update();
        const double t2 = Now();
        podTime += t1 - t0;
        sceneTime += t2 - t1;
    }
    printf("velunar pod, quality %d, %d velunars, %d steps of %.2f s\n", kQuality, pod.GetVelunarCount(), kSteps,
           kStep);
    printf("  pod step (steering, pose, bones, bending): %8.1f us\n", podTime / kSteps * 1e6);
    printf("  scene update (skinning):                   %8.1f us\n", sceneTime / kSteps * 1e6);
    printf("  whole step:                                %8.1f us\n", (podTime + sceneTime) / kSteps * 1e6);
}
} // namespace

int main()
{
    UseDebugTimer();
    D3DTestDevice device;
    if (!device)
    {
        printf("no Direct3D device\n");
        return 1;
    }
    MeasureSteps(device.Get());
    GetRenderDevice()->SetDevice(nullptr);
    DeleteGlobalTimer();
    return 0;
}
