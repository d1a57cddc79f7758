#pragma once
// The product's application class: the underwater scene on the screensaver
// host. Scene-less for now: the host's frame shows the deep-water colour.

#include "D3DApplication/ScreensaverApp.h"

class CVelunarsApp : public CScreensaverApp
{
public:
    explicit CVelunarsApp(const std::string& commandLine);

    HRESULT AdvanceFrame() override { return S_OK; }
    HRESULT Render() override;
    void LoadScene() override {}
    void DeleteResources() override {}
    void RenderScene() override {}

    std::string GetAppName() override { return m_strName; }
    std::string GetAppId() override { return m_strId; }
    std::string GetVersionString() override { return m_strVersion; }
};
