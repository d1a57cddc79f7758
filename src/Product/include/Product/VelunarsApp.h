#pragma once
// The product's application class: the underwater scene on the framework.

#include "D3DApplication/D3DApplication.h"

class CVelunarsApp : public CD3DApplication
{
public:
    explicit CVelunarsApp(const std::string& commandLine);

    HRESULT Create(HINSTANCE hInstance) override;
    HRESULT Render() override;

    std::string GetAppName() override { return "Velunars"; }
    std::string GetAppId() override { return "velunars"; }
    std::string GetVersionString() override { return "1.1"; }
};
