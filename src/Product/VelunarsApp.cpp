#include "Product/VelunarsApp.h"

#include "Utils/LogFile.h"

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
