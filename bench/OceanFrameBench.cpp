// The whole per-frame simulation of the water surface (spectrum, crests,
// vertices), the sun rays and the plankton (starts, particles, vertex fill)
// on the shipped ocean scene at the shipped tuning values.

#include "BenchClock.h"
#include "Ocean/FFTWater.h"
#include "Ocean/FFTWaterSpectrum.h"
#include "Ocean/OceanSunRaySystem.h"
#include "Ocean/UnderwaterOceanWater.h"
#include "PlanktonParticleSystem/PlanktonParticleSystem.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"
#include "Tuning/TuningControl.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Frames in each timed loop; every total is divided by it, and the medians are taken over this
// many samples.
constexpr int kFrames = 600;
constexpr float kFrameTime = 1.0f / 30.0f;

// Milliseconds: the median frame, which other processes' time slices on a
// busy machine leave alone.
double MedianMilliseconds(std::vector<double> seconds)
{
    // nth_element places the middle value without sorting the rest; with 600 samples it picks
    // index 300, the upper of the two middle values. The vector is taken by value, so the caller's
    // samples keep their order.
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    return seconds[seconds.size() / 2] * 1000;
}

void MeasureFrames(IDirect3DDevice9* pDevice)
{
    GetRenderDevice()->SetDevice(pDevice);
    TuningControl tuning;
    Scene scene(pDevice);
    // Tried in order and stopped at the first failure; the camera is dereferenced below only
    // because it was checked here.
    if (!tuning.LoadFromResource() || !scene.LoadSceneFile("Ocean.SSS", nullptr) || !scene.GetCurrentCamera())
    {
        printf("cannot read the embedded tuning file or ocean scene\n");
        return;
    }
    Camera& camera = *scene.GetCurrentCamera();
    camera.Activate();

    // The scene load's set-ups, in its order.
    UnderwaterOceanWater water;
    water.Init(&tuning, &scene);
    OceanSunRaySystem rays;
    rays.Init(&scene, nullptr, &tuning, "Caustic");
    PlanktonParticleSystem plankton;
    plankton.GetEmitter().SetDirection(0.0f, 0.0f, -1.0f);
    plankton.GetEmitter().SetSourceObject(scene.GetObject("bb_Ray01", Object::OBJECT_PLAIN));
    plankton.RegisterTuning("Plankton", &tuning);
    SetParticleCamera(&camera);
    // Twenty one-second steps fill the plankton before timing; in each, the renderer drops its
    // dead particles before the system erases them.
    for (int i = 0; i < 20; ++i)
    {
        plankton.Update(1.0f);
        plankton.GetRenderer().DropDeadParticles();
        plankton.EraseDeadParticles();
    }
    // The first frame rebuilds the surface once more.
    water.Update();

    CTimer* pTimer = GetGlobalTimer();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Each frame's camera matrix is built from this saved start, so the offsets do not accumulate.
    const D3DXMATRIX start = camera.GetLocalMatrix();
    double waterTime = 0.0, rayTime = 0.0, planktonTime = 0.0;
    size_t live = 0, shown = 0;
    std::vector<double> waterFrames;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        pTimer->Update();
        // The camera travels, as in the product, so rays start and particles wrap.
        D3DXMATRIX at = start;
        // _41 and _42 are the translation's x and y: at frame 10 the camera sits 20 units along x
        // and 10 along y from the start.
        at._41 += frame * 2.0f;
        at._42 += frame * 1.0f;
        camera.SetLocalMatrix(at);
        camera.Update(identity);

        const double t0 = Now();
        water.Update();
        const double t1 = Now();
        rays.Update(&camera);
        const double t2 = Now();
        plankton.Update(kFrameTime);
        // Refilling the plankton's vertices is counted in the plankton's time.
        plankton.GetRenderer().RestoreDeviceObjects();
        plankton.EraseDeadParticles();
        const double t3 = Now();
        waterTime += t1 - t0;
        waterFrames.push_back(t1 - t0);
        rayTime += t2 - t1;
        planktonTime += t3 - t2;
        // Sums over all frames; the report divides them by kFrames, so the printed counts are
        // whole-number averages.
        live += plankton.GetParticles().size();
        shown += rays.GetActiveRays().size();
    }
    // The spectrum alone over as many frames: the rest of the water's time
    // is the surface's (crests and vertices).
    CFFTWater::CSpectrum& spectrum = *water.GetWater()->GetSpectrum();
    std::vector<double> spectrumFrames;
    // Runs after the main loop on the same spectrum, with the timer advanced outside each timed
    // span.
    for (int frame = 0; frame < kFrames; ++frame)
    {
        pTimer->Update();
        const double t0 = Now();
        spectrum.Evolve();
        spectrumFrames.push_back(Now() - t0);
    }
    double spectrumTime = 0.0;
    for (double seconds : spectrumFrames)
        spectrumTime += seconds;
    const CFFTWater& surface = *water.GetWater();
    printf("\nPer-frame simulation on the shipped scene and settings (%d frames of %.1f ms)\n", kFrames,
           kFrameTime * 1000);
    printf("water (N = %d, %zu vertices, %zu triangles): %.3f ms per frame\n", surface.GetSpectrum()->GetN(),
           surface.GetVertices().size(), surface.GetIndices().size() / 3, waterTime / kFrames * 1000);
    // The mean and median of the whole water frame sit beside the spectrum's, so the surface's
    // share is the difference.
    printf("  median frame %.3f ms; of which the spectrum (evolution, transforms) %.3f ms, median %.3f ms\n",
           MedianMilliseconds(waterFrames), spectrumTime / kFrames * 1000, MedianMilliseconds(spectrumFrames));
    printf("sun rays (%zu active on average):             %.3f ms per frame\n", shown / kFrames,
           rayTime / kFrames * 1000);
    printf("plankton (%zu particles on average):         %.3f ms per frame\n", live / kFrames,
           planktonTime / kFrames * 1000);
    printf("together:                                      %.3f ms per frame (target below 1.7)\n",
           (waterTime + rayTime + planktonTime) / kFrames * 1000);
    // The particle camera is cleared before the scene whose camera it is gets destroyed at the end
    // of this function.
    SetParticleCamera(nullptr);
    rays.Clear();
}
}

int main()
{
    UseDebugTimer();
    GetGlobalTimer()->SetSpeed(kFrameTime);
    D3DTestDevice device;
    if (!device)
    {
        printf("no Direct3D device: simulation not measured\n");
        return 1;
    }
    // The device is handed to MeasureFrames, which installs it in the render device before loading
    // anything.
    MeasureFrames(device.Get());
    return 0;
}
