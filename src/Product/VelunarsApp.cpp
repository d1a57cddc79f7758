#include "Product/VelunarsApp.h"

#include "Platform/Timer.h"

#include <algorithm>

namespace
{
const float kFadeInSeconds = 3.0f;
}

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

HRESULT CVelunarsApp::AdvanceFrame()
{
    m_Splash.m_SplashColor = D3DXCOLOR(((m_ClearColor >> 16) & 0xFF) / 255.0f, ((m_ClearColor >> 8) & 0xFF) / 255.0f,
                                       (m_ClearColor & 0xFF) / 255.0f, 0.0f);
    m_Splash.m_fSplashFade = std::min(1.0f, static_cast<float>(m_pGlobalTimer->GetTime()) / kFadeInSeconds);
    return S_OK;
}
