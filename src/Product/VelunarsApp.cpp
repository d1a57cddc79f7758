#include "Product/VelunarsApp.h"

#include "Platform/LogFile.h"

CVelunarsApp::CVelunarsApp(const std::string& commandLine) : CD3DApplication(commandLine)
{
    m_pszWindowTitle = "Velunars 3D Screensaver";
}

HRESULT CVelunarsApp::Create(HINSTANCE hInstance)
{
    // The log lives beside the system's own files, named after the program.
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    std::string path = std::string(folder) + "\\" + m_pszWindowTitle + ".log";
    if (!g_MainLog.Open(path.c_str()))
        LogPrintf(&g_MainLog, "Can't open log file '%s'\n", path.c_str());
    LogPrintf(&g_MainLog, "%s %s started\n", m_pszWindowTitle, GetVersionString().c_str());
    return CD3DApplication::Create(hInstance);
}

HRESULT CVelunarsApp::Render()
{
    // The deep-water colour the scene fades in from.
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 24, 48), 1.0f, 0);
    return S_OK;
}
