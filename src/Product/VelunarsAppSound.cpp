#include "Product/VelunarsApp.h"

// The product's sounds and music. Stand-ins until they land: the host sets
// sound and music up, and no product sound is loaded or scheduled.

void CVelunarsApp::InitSound()
{
    CScreensaverApp::InitSound();
}

void CVelunarsApp::ApplySoundTuning()
{
}

void CVelunarsApp::UpdateAmbientSounds()
{
}
