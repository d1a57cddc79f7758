// The whole per-frame simulation of the water surface (spectrum, crests, vertices)
// and the plankton (starts, particles, vertex fill) at the shipped tuning
// values, on the product's ocean mesh.

#include "Ocean/FFTWater.h"
#include "Ocean/FFTWaterSpectrum.h"
#include "PlanktonParticleSystem/PlanktonParticleSystem.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "TestSupport/D3DTestDevice.h"
#include "Tuning/TuningControl.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int kFrames = 600;
constexpr float kFrameTime = 1.0f / 30.0f;
// The product's ocean mesh: 128 x 128 cells of 24 units, sinking at the rim.
constexpr int kMeshCells = 128;
constexpr float kMeshCell = 24.0f;

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / frequency.QuadPart;
}

float Value(TuningControl& tuning, const char* name)
{
    return *tuning.GetValuePtrWithDefault(name, 0.0f);
}

void MeasureFrames(IDirect3DDevice9* pDevice)
{
    TuningControl tuning;
    if (!tuning.LoadFromFile(VELUNARS_TUNING_FILE, 0))
    {
        printf("cannot read %s\n", VELUNARS_TUNING_FILE);
        return;
    }
    GetRenderDevice()->SetDevice(pDevice);
    CTimer* pTimer = GetGlobalTimer();

    std::vector<D3DXVECTOR3> positions;
    std::vector<WORD> indices;
    const int side = kMeshCells + 1;
    const float half = kMeshCells * kMeshCell / 2;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
        {
            const float x = i * kMeshCell - half, y = j * kMeshCell - half;
            const float r = std::min(1.0f, std::max(0.0f, (std::hypot(x, y) / half - 0.5f) * 2.0f));
            positions.emplace_back(x, y, -100.0f * r * r * (3 - 2 * r));
        }
    for (int i = 0; i < kMeshCells; ++i)
        for (int j = 0; j < kMeshCells; ++j)
        {
            const WORD a = static_cast<WORD>(i * side + j);
            indices.insert(indices.end(), {a, WORD(a + 1), WORD(a + side + 1), WORD(a + side + 1), WORD(a + side), a});
        }

    const int n = static_cast<int>(Value(tuning, "Water.Geom.WaterSize"));
    CFFTWater water(GetRenderDevice(), n);
    water.SetMeshGeometry(positions, indices);
    water.InitSpectrum(
        Value(tuning, "Water.Geom.WaterAmplitude"), Value(tuning, "Water.Geom.WaterFrequency"),
        D3DXVECTOR2(Value(tuning, "Water.Geom.WaterWindVector.x"), Value(tuning, "Water.Geom.WaterWindVector.y")),
        "WaterGeomSpectrum.bin");
    water.SetHeightScale(Value(tuning, "Water.Geom.WaterHeight"));
    water.SetMinStabRadius(Value(tuning, "Water.Geom.MinStabRadius"));
    water.SetMaxStabRadius(Value(tuning, "Water.Geom.MaxStabRadius"));
    water.SetChoppiness(Value(tuning, "Water.Geom.Chopping"));
    water.SetSpeed(Value(tuning, "Water.Geom.WaterSpeed"));

    Camera camera("Camera01");
    Object source("bb_Ray01");
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    source.Update(identity);
    PlanktonParticleSystem plankton;
    plankton.GetEmitter().SetDirection(0.0f, 0.0f, -1.0f);
    plankton.GetEmitter().SetSourceObject(&source);
    plankton.RegisterTuning("Plankton", &tuning);
    SetParticleCamera(&camera);
    for (int i = 0; i < 20; ++i)
    {
        plankton.Update(1.0f);
        plankton.GetRenderer().DropDeadParticles();
        plankton.EraseDeadParticles();
    }

    double waterTime = 0.0, planktonTime = 0.0;
    size_t live = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        pTimer->Update();
        // The camera travels, as in the product, so particles wrap.
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, frame * 2.0f, frame * 1.0f, 0.0f);
        camera.SetLocalMatrix(at);
        camera.Update(identity);

        const double start = Now();
        water.Update();
        const double middle = Now();
        plankton.Update(kFrameTime);
        plankton.GetRenderer().RestoreDeviceObjects();
        plankton.EraseDeadParticles();
        const double end = Now();
        waterTime += middle - start;
        planktonTime += end - middle;
        live += plankton.GetParticles().size();
    }
    printf("\nPer-frame simulation at the shipped settings (%d frames of %.1f ms)\n", kFrames, kFrameTime * 1000);
    printf("water (N = %d, %zu vertices, %zu triangles): %.3f ms per frame\n", n, positions.size(), indices.size() / 3,
           waterTime / kFrames * 1000);
    printf("plankton (%zu particles on average):         %.3f ms per frame\n", live / kFrames,
           planktonTime / kFrames * 1000);
    printf("together:                                      %.3f ms per frame (target below 1.7)\n",
           (waterTime + planktonTime) / kFrames * 1000);
    SetParticleCamera(nullptr);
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
    MeasureFrames(device.Get());
    return 0;
}
