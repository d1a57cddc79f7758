// One frame of all nine fish flocks at graphics quality 4 (47 fish) on the
// generated units scene with the shipped tuning values: the flocks' own
// stepping, without drawing.

#include "BenchClock.h"
#include "Product/VelunarsApp.h"
#include "Platform/FormatString.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "TestSupport/D3DTestDevice.h"

#include <windows.h>

#include <cstdio>
#include <memory>

namespace
{
// Frames timed; the total divided by this gives the mean cost of one frame, printed in
// microseconds.
constexpr int kFrames = 3000;
constexpr float kFrameTime = 1.0f / 30.0f;

}

int main()
{
    UseDebugTimer();
    // The debug timer is chosen and given the frame time before anything else runs; the report
    // prints that frame time as 33.3 ms.
    GetGlobalTimer()->SetSpeed(kFrameTime);
    D3DTestDevice device;
    if (!device)
    {
        printf("no Direct3D device: fish flocks not measured\n");
        return 1;
    }
    GetRenderDevice()->SetDevice(device.Get());
    auto pApp = std::make_unique<CVelunarsApp>("");
    pApp->m_Settings.Get("GraphicsQuality") = NodeValue(4);
    pApp->m_pUnitsScene = std::make_unique<Scene>(device.Get());
    if (!pApp->m_Tuning.LoadFromResource() || !pApp->m_pUnitsScene->LoadSceneFile("Units.SSS", nullptr))
    {
        printf("cannot read the embedded tuning file or units scene\n");
        return 1;
    }
    // Adds Fish01, Fish02 and so on until AddFishFlock refuses a name; the condition does all the
    // work, so if Fish10 is the first name refused, nine flocks result.
    for (int n = 1; pApp->AddFishFlock(FormatString("Fish%02i", n)); ++n)
    {
    }
    pApp->ApplyFishFlockTuning();
    // One untimed update after the tuning, before the clones are counted and the timed loop
    // begins.
    pApp->UpdateFishFlocks();

    // The clones the flocks swim in.
    int fish = 0;
    pApp->m_pUnitsScene->ForEachObjectMatching("Fish\\d\\dBoid_\\d\\d", [&fish](Object*) { ++fish; });
    double total = 0.0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // The timer advances outside the timed span, so only the flocks' stepping is measured.
        GetGlobalTimer()->Update();
        const double t0 = Now();
        pApp->UpdateFishFlocks();
        total += Now() - t0;
    }
    printf("\nFish flocks at quality 4 (%zu flocks, %d fish, %d frames of %.1f ms)\n", pApp->m_FishFlocks.size(), fish,
           kFrames, kFrameTime * 1000);
    printf("one frame of every flock: %.1f microseconds\n", total / kFrames * 1e6);
    // The application goes before the render device lets go of the test device.
    pApp.reset();
    GetRenderDevice()->SetDevice(nullptr);
    return 0;
}
