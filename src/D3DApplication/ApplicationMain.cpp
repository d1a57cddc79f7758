/*
 * Runs the application only when Create succeeded, returning 0 otherwise, and always calls
 * ReleaseAtExit afterwards.
 */
#include "D3DApplication/ApplicationMain.h"

int RunApplication(CD3DApplication& app, HINSTANCE hInstance)
{
    HRESULT hr = app.Create(hInstance);
    int result = SUCCEEDED(hr) ? app.Run() : 0;
    app.ReleaseAtExit();
    return result;
}
