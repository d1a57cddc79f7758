#include "Product/VelunarsApp.h"

// The cameras: set-up, field of view by aspect, the interactive camera and
// the camera controller. Stand-ins until the controller lands: the ocean
// scene's own current camera shows the scene.

void CVelunarsApp::SetupCameras()
{
}

void CVelunarsApp::ApplyAspectFov(Camera* pCamera)
{
}

void CVelunarsApp::ApplyInteractiveCameraSettings()
{
}

Camera* CVelunarsApp::GetControllerCamera()
{
    return nullptr;
}

void CVelunarsApp::UpdateCameraController(float fDelta)
{
}

void CVelunarsApp::ReloadCameraParameters()
{
}
