#pragma once
// The product's application class: the underwater scene on the screensaver
// host. Scene-less for now: the host's frame shows the deep-water colour,
// its loading screen, overlay and hotkey help.

#include "D3DApplication/ScreensaverApp.h"

class CVelunarsApp : public CScreensaverApp
{
public:
    explicit CVelunarsApp(const std::string& commandLine);

    // Fades the scene in from its clear colour over the first seconds,
    // through the loading screen's last frame.
    HRESULT AdvanceFrame() override;
    void LoadScene() override {}
    void DeleteResources() override {}
    void RenderScene() override {}
};
