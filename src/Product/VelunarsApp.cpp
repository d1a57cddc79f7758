#include "Product/VelunarsApp.h"

CVelunarsApp::CVelunarsApp(const std::string& commandLine) : CScreensaverApp(commandLine)
{
    m_strName = "Velunars";
    m_strProgramTitle = m_strName + " 3D Screensaver";
    m_strWallpaperTitle = m_strName + " 3D Animated Wallpaper";
    m_strId = "velunars";
    m_strVersion = "1.1";
    // The deep-water colour the scene fades in from.
    m_ClearColor = D3DCOLOR_XRGB(0, 24, 48);
}
