#pragma once
// The application laid out on a test device as the framework lays it out
// after creating its device, its global timer stepping a fixed time per
// frame. Tuning, settings and loading stay the caller's.

#include "Product/VelunarsApp.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"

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
