#pragma once
// The application laid out on a test device as the framework lays it out
// after creating its device, its global timer stepping a fixed time per
// frame. Tuning, settings and loading stay the caller's; ReadProductSettings
// gives the runtime program's, and EndRunOnTestDevice ends such a run.

#include "Platform/Timer.h"
#include "Product/VelunarsApp.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/StaticControlledCamera.h"
#include "TestSupport/D3DTestDevice.h"

#include <cstdio>
#include <memory>

inline void LayOutOnTestDevice(CVelunarsApp& app, D3DTestDevice& device, UINT width, UINT height, float frameStep)
{
    app.m_pGlobalTimer->SetSpeed(frameStep);
    app.m_pd3dDevice = device.Get();
    app.m_hWnd = device.GetWindow();
    app.m_bWindowed = 1;
    app.m_PresentParams = device.GetParams();
    app.m_fScaleX = static_cast<float>(width) / 1024.0f;
    app.m_fScaleY = static_cast<float>(height) / 768.0f;
    device->GetDeviceCaps(&app.m_DeviceCaps);
    GetRenderDevice()->SetDevice(device.Get());
}

// The tuning values of the embedded file (false when it cannot be read) and
// the settings as the runtime program reads them, at the given graphics
// quality.
inline bool ReadProductSettings(CVelunarsApp& app, int quality)
{
    if (!app.m_Tuning.LoadFromResource())
        return false;
    app.m_Tuning.SetChangeHandler(&app);
    app.ReadSettings();
    app.m_Settings.Get("GraphicsQuality") = NodeValue(quality);
    return true;
}

// A product on the device, as the runtime program reads its settings at the
// given quality, its timer stepping frameStep a frame; null (and said on
// the output) when the embedded tuning file cannot be read.
inline std::unique_ptr<CVelunarsApp> MakeProductOnTestDevice(D3DTestDevice& device, UINT width, UINT height,
                                                             float frameStep, int quality)
{
    UseDebugTimer();
    auto pApp = std::make_unique<CVelunarsApp>("");
    LayOutOnTestDevice(*pApp, device, width, height, frameStep);
    if (ReadProductSettings(*pApp, quality))
        return pApp;
    printf("cannot read the embedded tuning file\n");
    return nullptr;
}

// Its device objects, the application, and the process-wide camera and
// device that still name them.
inline void EndRunOnTestDevice(std::unique_ptr<CVelunarsApp>& pApp)
{
    pApp->DestroyDeviceObjects();
    pApp->m_pd3dDevice = nullptr;
    pApp.reset();
    StaticControlledCamera::SetInstance(nullptr);
    GetRenderDevice()->SetDevice(nullptr);
}
