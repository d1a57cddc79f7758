#include "Product/VelunarsApp.h"

// The velunar pod, its lights, material effect values and caustics.
// Stand-ins until the pod lands: the scene loads and draws without velunars.

void CVelunarsApp::InitVelunars()
{
}

void CVelunarsApp::UpdateVelunars()
{
}

void CVelunarsApp::ApplyVelunarQuality()
{
}

void CVelunarsApp::InitLights()
{
}

void CVelunarsApp::InitMaterialEffectValues(const std::vector<Scene*>& scenes)
{
}

void CVelunarsApp::InitCaustics()
{
}
