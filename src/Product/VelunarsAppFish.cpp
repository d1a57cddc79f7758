#include "Product/VelunarsApp.h"

// The fish flocks, one per fish model of the units scene.
// Stand-ins until the flocks land: no flock is built.

bool CVelunarsApp::AddFishFlock(const std::string& modelName)
{
    return false;
}

void CVelunarsApp::ApplyFishFlockTuning()
{
}

void CVelunarsApp::UpdateFishFlocks()
{
}
