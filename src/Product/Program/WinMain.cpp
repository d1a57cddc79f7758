/*
 * Runs the application with the command line, taking a null one as empty, and returns its result.
 */
#include "D3DApplication/ApplicationMain.h"
#include "Product/VelunarsApp.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR commandLine, int)
{
    CVelunarsApp* pApp = new CVelunarsApp(commandLine ? commandLine : "");
    int result = RunApplication(*pApp, hInstance);
    delete pApp;
    return result;
}
