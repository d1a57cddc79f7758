/*
 * Sets up the screensaver's Direct3D device objects and draws the loading screen that runs while
 * the scene loads. InitDeviceObjects wires tuning handlers, works out letterbox and aspect ratio,
 * reads gamma, texture quality and registry options, registers hotkeys, loads the scene and sound,
 * and ends by drawing the last loading frame. During loading, the loaders call OnLoadingProgress
 * and the step counters. OnLoadingProgress redraws the screen and pumps window messages, so a
 * close request or quit signal can end the process mid-load. DrawLoadingScreen shares the
 * CLoadingProgress counters, the logo texture and the optional splash render target with the
 * loaders.
 */
#include "D3DApplication/ScreensaverApp.h"

#include "Audio/HostSound.h"
#include "Audio/MusicPlayer.h"
#include "Graphics/MaterialEffect.h"
#include "Graphics/Mesh.h"
#include "Graphics/RenderToTexture.h"
#include "Platform/LogFile.h"
#include "Platform/Registry.h"
#include "Platform/Timer.h"
#include "Render/D3DErrorName.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Render/TextureMemory.h"
#include "Text/DebugInfo.h"
#include "Letterbox.h"
#include "LoadingProgress.h"
#include "RenderToDesktop.h"

#include <mmsystem.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// The host's device objects, the loading screen and the loaders' callbacks.

namespace
{
const char* const kMorquentaKey = "Software\\Morquenta";
const int kLogoResourceId = 104;
// The loading screen is laid out for 800 x 600.
const float kLoadingWidth = 800.0f;
const float kLoadingHeight = 600.0f;
// A screen at least this wide (16:10) gets no widescreen emulation key.
const double kWideScreenAspectRatio = 1.599999023841858;

// Pairs a key's display name and virtual-key code with help text that is passed through Translate
// when the hotkey is registered.
struct THotkeyRow
{
    const char* pszKey;
    UINT nKey;
    const char* pszHelp;
};

// Layout for D3DFVF_XYZRHW | D3DFVF_DIFFUSE, so positions are already in screen pixels and skip
// the transform pipeline.
struct TScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
};

// Draws a solid rectangle as two triangles, 0-1-2 and 0-2-3, from user-memory buffers; the caller
// must set the matching FVF and states first, as DrawProgressBar does.
void DrawQuad(IDirect3DDevice9* pDevice, float left, float top, float right, float bottom, D3DCOLOR color)
{
    const TScreenVertex vertices[4] = {
        {left, top, 0.0f, 1.0f, color},
        {right, top, 0.0f, 1.0f, color},
        {right, bottom, 0.0f, 1.0f, color},
        {left, bottom, 0.0f, 1.0f, color},
    };
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, vertices,
                                    sizeof(TScreenVertex));
}
} // namespace

float CScreensaverApp::GetMonitorAspectRatio()
{
    // Maps the setting index to a ratio; 4 means the current monitor's desktop mode, e.g.
    // 1920x1080 gives about 1.778.
    switch (GetIntSetting("MonitorAspectRatio"))
    {
    case 0:
        return 1.25f;
    case 1:
        return 4.0f / 3.0f;
    case 2:
        return 16.0f / 9.0f;
    case 3:
        return 1.6f;
    case 4:
    {
        // A monitor index of 10 or more falls back to adapter 0 rather than indexing past the
        // adapter table.
        const D3DDISPLAYMODE& desktop = m_Adapters[m_nCurMonitor < 10 ? m_nCurMonitor : 0].d3ddmDesktop;
        // A zero height would divide by zero, so the cached ratio is returned instead.
        if (desktop.Height == 0)
            return m_fMonitorAspectRatio;
        return static_cast<float>(desktop.Width) / static_cast<float>(desktop.Height);
    }
    case 5:
        return 7.0f / 3.0f;
    default:
        return m_fMonitorAspectRatio;
    }
}

// Called through Map::SetTextureSizeModifier; without high-quality textures each side is halved,
// e.g. 1024x512 becomes 512x256.
void CScreensaverApp::ModifyTextureSize(const std::string& name, UINT* pWidth, UINT* pHeight)
{
    if (m_nHighQualityTextures)
        return;
    *pWidth >>= 1;
    *pHeight >>= 1;
}

// Reads the build hash from an embedded resource once and caches it; the length is capped at the
// resource size, so text without a terminator is not overrun, and an absent resource leaves the
// hash empty.
std::string CScreensaverApp::GetBuildHash()
{
    if (!m_strBuildHash.empty())
        return m_strBuildHash;
    HRSRC hResource = FindResourceA(nullptr, "BUILDHASH", MAKEINTRESOURCEA(10));
    HGLOBAL hData = hResource ? LoadResource(nullptr, hResource) : nullptr;
    const char* pText = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
    if (pText)
        m_strBuildHash.assign(pText, strnlen(pText, SizeofResource(nullptr, hResource)));
    return m_strBuildHash;
}

HRESULT CScreensaverApp::InitDeviceObjects()
{
    GetDebugInfo();
    // Change handlers keep debug console, debug vectors, timer speed and depth bias in step with
    // live tuning values.
    m_Tuning.AddChangeHandler3(
        "Debug.Console.x", "Debug.Console.y", "Debug.Console.LineHeight", [](float x, float y, float lineHeight) {
            GetDebugInfo()->SetConsole(static_cast<int>(x), static_cast<int>(y), static_cast<int>(lineHeight));
        });
    m_Tuning.AddChangeHandler("Debug.VectorsLength", [](float length) { Mesh::SetDebugVectorsLength(length); });
    // Timer speed is changed only when the debug timer is active and a global timer exists.
    m_Tuning.AddChangeHandler("Debug.TimerSpeed", [this](float speed) {
        if (m_bDebugTimer && m_pGlobalTimer)
            m_pGlobalTimer->SetSpeed(speed);
    });
    // Registers the default depth bias before its handler, so the value exists when first read.
    m_Tuning.GetValuePtrWithDefault("MultipassDepthBias", -1e-05f);
    m_Tuning.AddChangeHandler("MultipassDepthBias", [](float bias) { MaterialEffect::SetMultipassDepthBias(bias); });
    SetSoundLoadingProgressHandler(this);

    m_pd3dDevice->GetViewport(&m_FullViewport);
    // The letterbox uses the ratio from settings; m_fMonitorAspectRatio is only overwritten below,
    // after this call has read it.
    TLetterbox letterbox = ComputeLetterbox(m_FullViewport, GetMonitorAspectRatio(), m_fTargetAspectRatio);
    m_LetterboxViewport = letterbox.viewport;
    m_fTargetAspectRatio = letterbox.fTargetAspectRatio;
    // Once forced, letterboxing stays forced.
    m_bLetterboxForced = m_bLetterboxForced || letterbox.bForced;

    m_bWidescreenEmulation = false;
    // Widescreen emulation is turned on for 5:4 or 4:3 settings (indices 0 and 1), or for the
    // desktop setting (4) when that monitor is narrower than 1.59.
    if (!m_bWallpaperMode && GetIntSetting("WidescreenMode"))
    {
        NodeValue& ratio = m_Settings.Get("MonitorAspectRatio");
        int nRatio = ratio.GetType() == NodeValue::INT ? ratio.GetInt() : 0;
        if (nRatio == 0 || nRatio == 1)
            m_bWidescreenEmulation = true;
        int nMonitor = GetIntSetting("CurMonitor");
        if (nRatio == 4 && nMonitor >= 0 && static_cast<uint32_t>(nMonitor) < m_nNumAdapters)
        {
            const D3DDISPLAYMODE& desktop = m_Adapters[nMonitor].d3ddmDesktop;
            if (desktop.Height && static_cast<float>(desktop.Width) / static_cast<float>(desktop.Height) < 1.59f)
                m_bWidescreenEmulation = true;
        }
    }
    // While emulating or letterboxing, later layout treats the monitor as having the target ratio.
    m_fMonitorAspectRatio =
        (m_bWidescreenEmulation || m_bLetterboxForced) ? m_fTargetAspectRatio : GetMonitorAspectRatio();
    if (static_cast<double>(GetMonitorAspectRatio()) > kWideScreenAspectRatio)
        m_bNoWidescreenKey = true;

    SetupFont();
    int nGammaControl = GetIntSetting("GammaControl");
    // Maps GammaControl onto gamma = n/100 + 0.5, so 50 gives 1.0 and is left alone, 30 gives 0.8
    // (linear ramp) and 80 gives 1.3 (power curve).
    m_fGamma = static_cast<float>(nGammaControl) / 100.0f + 0.5f;
    if (nGammaControl != 50)
        DXUtil::SetGamma(m_pd3dDevice, m_fGamma <= 1.0f ? DXUtil::GammaLinear : DXUtil::GammaPower, m_fGamma);
    // A GraphicsQuality setting of 2 or more takes precedence; otherwise the older
    // HighQualityTextures setting decides.
    m_nHighQualityTextures = m_Settings.HasValue("GraphicsQuality", NodeValue::INT)
                                 ? (m_Settings.Get("GraphicsQuality").GetInt() >= 2)
                                 : GetIntSetting("HighQualityTextures");
    // Must run before LoadScene, so scene textures are sized by ModifyTextureSize.
    Map::SetTextureSizeModifier(this);
    if (!m_bWallpaperMode && !m_bWindowed && !m_bShowCursorWhenFullscreen)
        SetCursor(nullptr);
    ApplyRenderOptions();

    std::string videoRecording;
    // F9 recording is offered only when the registry value is exactly "1".
    bool bVideoRecording = SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, kMorquentaKey, "EnableVideoRecording",
                                                        videoRecording, true)) &&
                           videoRecording == "1";
    const struct
    {
        THotkeyRow row;
        bool bRegistered;
    } kHotkeys[] = {
        {{"F1", VK_F1, "- Help"}, true},
        {{"W", 'W', "- Widescreen emulation"}, !m_bNoWidescreenKey},
        {{"F", 'F', "- Show FPS"}, !m_bFpsLocked},
        {{"M", 'M', "- Mute"}, true},
        {{"P", 'P', "- Take a screenshot to My Pictures"}, true},
        {{"S", 'S', "- Open settings"}, !m_bWallpaperMode},
        {{"F9", VK_F9, "- Start/stop video recording"}, bVideoRecording},
    };
    // Each hotkey whose flag is false is not registered, so it is absent from the hotkey help as
    // well.
    for (const auto& hotkey : kHotkeys)
        if (hotkey.bRegistered)
            RegisterHotkey(
                hotkey.row.nKey, 0, WM_KEYDOWN, hotkey.row.pszKey, Translate(hotkey.row.pszHelp),
                [this](uintptr_t argument) { return OnHotkey(argument); }, hotkey.row.nKey);

    if (!m_bWallpaperMode)
    {
        std::string limit;
        // Reads a custom frame-rate cap; e.g. "60" caps at 60, "0" or a negative value uses the
        // display refresh rate, and "abc" leaves pEnd at the start and changes nothing.
        if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, kMorquentaKey, "CustomFPSLimit", limit, true)))
        {
            // A value that is no number is ignored.
            char* pEnd = nullptr;
            errno = 0;
            long value = strtol(limit.c_str(), &pEnd, 10);
            if (pEnd != limit.c_str() && errno == 0 && value >= INT_MIN && value <= INT_MAX)
                m_fMaxFrameRate = value > 0 ? static_cast<float>(value) : m_fRefreshRate;
        }
    }

    // In wallpaper mode, rendering to the desktop also needs the background wallpaper, autorun
    // state, tray icon and a watch on the desktop picture.
    if (m_bWallpaperMode && m_Desktop.m_bRenderToDesktop)
    {
        RenderToDesktop* pPresenter = m_Desktop.m_pRenderToDesktop;
        if (pPresenter && pPresenter->IsInitialized())
            pPresenter->SetBackgroundWallpaper();
        ReadAutorunState();
        AddTrayIcon();
        ArmDesktopPictureWatch();
    }

    if (m_bSplashWanted)
    {
        // The splash target matches the back buffer; if it cannot be initialised it is deleted and
        // the loading screen presents normally.
        m_Splash.m_pSplashTarget = new CRenderToTexture;
        if (FAILED(m_Splash.m_pSplashTarget->Init(m_pd3dDevice, false, m_PresentParams.BackBufferWidth,
                                                  m_PresentParams.BackBufferHeight)))
        {
            delete m_Splash.m_pSplashTarget;
            m_Splash.m_pSplashTarget = nullptr;
        }
    }

    // Sound is initialised after the scene loads, so both feed the same loading progress.
    LoadScene();
    CHostSound& sound = GetSound();
    if (m_bSoundWanted)
    {
        LogPrintf(&g_MainLog, "Sound initialization...\n");
        InitSound();
        LogPrintf(&g_MainLog, "Sound initialization completed\n");
    }
    if (m_bWallpaperMode)
    {
        // Mute toggles flip the state, so each is applied only when the wallpaper preference says
        // that part should be off.
        if (sound.IsSoundReady() && !sound.AreWallpaperSoundsOn())
            SoundObject::ToggleMuteAll();
        if (sound.IsMusicReady() && !sound.IsWallpaperMusicOn() && sound.GetMusicPlayer())
            sound.GetMusicPlayer()->ToggleMute();
    }
    m_nShowFPS = (!m_bFpsLocked && GetIntSetting("ShowFPS")) ? 1 : 0;
    // Logs how far the step estimate was off, e.g. 950 of 1000 gives diff. -50, which helps tune
    // AddExpectedLoadingSteps.
    if (m_pLoading->m_nStep != m_pLoading->m_nExpected)
        LogPrintf(&g_MainLog, "Loading index: %u of %u (diff. %i)\n", m_pLoading->m_nStep, m_pLoading->m_nExpected,
                  static_cast<int>(m_pLoading->m_nStep - m_pLoading->m_nExpected));
    // Last loading-screen call of the init; when Advance reports kFinished, the logo texture is
    // released.
    DrawLoadingScreen(100000);
    return S_OK;
}

HRESULT CScreensaverApp::RestoreDeviceObjects()
{
    // The timer resumes only when ResetDevice reports success; render options are reapplied
    // because a device reset discards render and sampler states.
    if (ResetDevice() && m_pGlobalTimer)
        m_pGlobalTimer->Resume();
    ApplyRenderOptions();
    return S_OK;
}

void CScreensaverApp::AddExpectedLoadingSteps(unsigned nSteps)
{
    m_pLoading->m_nExpected += nSteps;
}

unsigned CScreensaverApp::GetLoadingStep() const
{
    return m_pLoading->m_nStep;
}

unsigned CScreensaverApp::GetExpectedLoadingSteps() const
{
    return m_pLoading->m_nExpected;
}

// Called by the loaders at each step: draws one step, then empties the message queue so the window
// keeps responding during long loads; it always returns 0.
int CScreensaverApp::OnLoadingProgress(int nProgress, int nTotal)
{
    DrawLoadingScreen(1);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        // A close request during loading ends the process at once, as loading cannot be
        // interrupted midway.
        if (msg.message == WM_CLOSE)
            EndDuringLoading("WM_CLOSE");
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // A new instance gives this one only a while to end; a load takes longer.
    if (m_Instance.IsQuitSignalled())
        EndDuringLoading("Quit signal");
    return 0;
}

// Never returns: restores the wallpaper when rendering to the desktop, releases resources and
// exits with code 1.
void CScreensaverApp::EndDuringLoading(const char* pszCause)
{
    LogPrintf(&g_MainLog, "%s while loading\n", pszCause);
    if (m_bWallpaperMode && m_Desktop.m_bRenderToDesktop)
        TidyUpWallpaper();
    ReleaseAtExit();
    ExitProcess(1);
}

// m_bLogoTried is set first, so a failed load is not retried on each loading step.
void CScreensaverApp::LoadLogo(float fScaleY)
{
    m_bLogoTried = true;
    // A logo.jpg beside the program overrides the embedded logo resource.
    HRESULT hr =
        D3DXCreateTextureFromFileExA(m_pd3dDevice, "logo.jpg", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                     D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_pLogo);
    D3DXIMAGE_INFO info = {};
    if (FAILED(hr))
    {
        m_pLogo = nullptr;
        hr = D3DXCreateTextureFromResourceExA(m_pd3dDevice, nullptr, MAKEINTRESOURCEA(kLogoResourceId), D3DX_DEFAULT,
                                              D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                              D3DX_DEFAULT, 0, &info, nullptr, &m_pLogo);
        if (FAILED(hr))
        {
            m_pLogo = nullptr;
            return;
        }
    }
    else
    {
        // The file path leaves info empty, so the image size is read separately here.
        D3DXGetImageInfoFromFileA("logo.jpg", &info);
    }
    GetRenderDevice()->AddLoadedTextureMemory(GetTextureMemorySize(m_pLogo));
    float fWidth = static_cast<float>(m_PresentParams.BackBufferWidth);
    float fHeight = static_cast<float>(m_PresentParams.BackBufferHeight);
    // Scales the logo relative to a 1080-pixel-tall (or 1920-wide) frame, e.g. at 1280x720 the
    // scale is 0.667, so a 600x300 image becomes 400x200 at left 440, top 260.
    float fScale = m_fMonitorAspectRatio > 1.0f ? fHeight / 1080.0f : fWidth / 1920.0f;
    LONG nWidth = static_cast<LONG>(static_cast<float>(info.Width) * fScale);
    LONG nHeight = static_cast<LONG>(static_cast<float>(info.Height) * fScale);
    m_rcLogo.left = static_cast<LONG>((fWidth - static_cast<float>(nWidth)) * 0.5f);
    m_rcLogo.top = static_cast<LONG>((fHeight - static_cast<float>(nHeight)) * 0.5f);
    m_rcLogo.right = m_rcLogo.left + nWidth;
    m_rcLogo.bottom = m_rcLogo.top + nHeight;
    // Keeps the logo above the progress text; with a 720-pixel window, sy is 1.2 and the limit is
    // 540, so a bottom of 460 stays put.
    float fLowest = 450.0f * fScaleY;
    if (static_cast<float>(m_rcLogo.bottom) > fLowest)
    {
        m_rcLogo.bottom = static_cast<LONG>(fLowest);
        m_rcLogo.top = m_rcLogo.bottom - nHeight;
    }
}

void CScreensaverApp::DrawLoadingScreen(int nSteps)
{
    // Loading colours are read from tuning once; each default is a grey with the same value in R,
    // G and B.
    if (!m_bLoadingColorsRead)
    {
        m_bLoadingColorsRead = true;
        const struct
        {
            const char* pszName;
            float fDefault;
        } kColors[4] = {{"Help", 0.549f},
                        {"ProgressText", 0.431f},
                        {"ProgressLineBackground", 0.549f},
                        {"ProgressLineForeground", 1.0f}};
        for (int i = 0; i < 4; ++i)
        {
            std::string prefix = std::string("LoadingColors.") + kColors[i].pszName + ".";
            m_LoadingColors[i] = D3DXCOLOR(*m_Tuning.GetValuePtrWithDefault(prefix + "R", kColors[i].fDefault),
                                           *m_Tuning.GetValuePtrWithDefault(prefix + "G", kColors[i].fDefault),
                                           *m_Tuning.GetValuePtrWithDefault(prefix + "B", kColors[i].fDefault), 1.0f);
        }
    }
    if (!m_pd3dDevice)
        return;
    // A lost device that can be reset is restored here, because loading may run for a long time
    // and no frame loop handles resets meanwhile.
    HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET)
    {
        LogPrintf(&g_MainLog, "DrawLoadingScreen: RestoreDeviceObjects\n");
        RestoreDeviceObjects();
        // After a failed reset the device draws nothing: the loading goes on
        // and tries again at its next step.
        hr = m_pd3dDevice->TestCooperativeLevel();
    }
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "DrawLoadingScreen FAILED: %s\n", GetD3DErrorName(hr));
        return;
    }
    RECT rcWindow = {};
    GetWindowRect(m_hWnd, &rcWindow);
    // The layout is authored for 800x600; e.g. a 1600x1200 window gives sx = sy = 2.
    float sx = static_cast<float>(rcWindow.right - rcWindow.left) / kLoadingWidth;
    float sy = static_cast<float>(rcWindow.bottom - rcWindow.top) / kLoadingHeight;

    int nPercent = 0;
    // Advance turns the steps and time into a percentage and decides whether to draw, skip or
    // finish.
    CLoadingProgress::EAction action =
        m_pLoading->Advance(static_cast<unsigned>(nSteps), static_cast<float>(timeGetTime()) / 1000.0f, nPercent);
    if (action == CLoadingProgress::kFinished)
    {
        if (m_pLogo)
        {
            m_pLogo->Release();
            m_pLogo = nullptr;
        }
        return;
    }
    if (action == CLoadingProgress::kSkip)
        return;

    CRenderToTexture* pSplash = m_Splash.m_pSplashTarget;
    // At 100% the frame goes into the splash texture, if one exists, instead of being presented.
    bool bIntoSplash = nPercent == 100 && pSplash && pSplash->IsInitialised();
    if (bIntoSplash)
        pSplash->Begin(true);
    if (!m_bLogoTried)
        LoadLogo(sy);

    RenderDevice* pRenderDevice = GetRenderDevice();
    pRenderDevice->PushStates();
    // The clear writes all four channels, including alpha; later drawing writes only RGB (mask 7)
    // and leaves alpha at the cleared value.
    pRenderDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    pRenderDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
    m_pd3dDevice->BeginScene();
    if (m_pLogo)
        DXUtil::DrawTexturedRectAlpha(m_pd3dDevice, &m_rcLogo, m_pLogo, 0, false, false, 0xFFFFFFFF);

    m_Text.Clear();
    char text[256];
    snprintf(text, sizeof(text), Translate("Loading... %.1i%%").c_str(), nPercent);
    // Percent text is centred at (400, 470) in the 800x600 layout.
    m_Text.AddAlignedText(text, D3DXVECTOR2(400.0f * sx, 470.0f * sy), D3DXVECTOR2(0.5f, 0.5f), m_LoadingColors[1],
                          m_fTextScale * 1.5f);
    if (!m_bWallpaperMode)
        DrawHotkeyHelp(DXUtil::PackColor(m_LoadingColors[0]), 37, 645, 15);
    DrawProgressBar(sx, sy, nPercent);
    DrawLoadingHelp();
    m_Text.Draw();
    m_pd3dDevice->EndScene();

    // Rendering into the splash target replaces presenting for that frame.
    if (bIntoSplash)
        pSplash->End();
    // The world's frame loop makes a dropped desktop presenter again.
    else if (FAILED(PresentFrame()))
        DropDesktopPresenter();
    // Restores the states pushed before drawing, so the loading screen leaves the scene's states
    // untouched.
    pRenderDevice->PopStates();
}

void CScreensaverApp::DrawProgressBar(float sx, float sy, int nPercent)
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    // Switches to untextured fixed-function drawing with the diffuse colour only, as DrawQuad
    // needs.
    m_pd3dDevice->SetTexture(0, nullptr);
    m_pd3dDevice->SetTexture(1, nullptr);
    pRenderDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    pRenderDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    pRenderDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pRenderDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pRenderDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pRenderDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pRenderDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_pd3dDevice->SetVertexShader(nullptr);
    m_pd3dDevice->SetPixelShader(nullptr);
    m_pd3dDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // The bar spans 330 to 470 in the 800x600 layout and is 0.2% of the back-buffer height, e.g.
    // about 2 pixels at 1080.
    float top = 499.0f * sy;
    float bottom = top + 0.002f * static_cast<float>(m_PresentParams.BackBufferHeight);
    float left = 330.0f * sx;
    DrawQuad(m_pd3dDevice, left, top, 470.0f * sx, bottom, DXUtil::PackColor(m_LoadingColors[2]));
    // The foreground grows with the percentage; at 50% and sx 1 it covers 330 to 400.
    DrawQuad(m_pd3dDevice, left, top, left + 140.0f * sx * static_cast<float>(nPercent) / 100.0f, bottom,
             DXUtil::PackColor(m_LoadingColors[3]));
}

// Lays out one line per hotkey: key name at x, help 20 scaled units to the right, each
// bottom-aligned; lines advance by the scaled step plus twice the text width factor.
void CScreensaverApp::DrawHotkeyHelp(D3DCOLOR color, int x, int y, int nLineStep)
{
    int x0 = static_cast<int>(static_cast<float>(x) * m_fScaleX);
    int x1 = static_cast<int>(m_fScaleX * 20.0f + static_cast<float>(x0));
    int lineY = static_cast<int>(static_cast<float>(y) * m_fScaleY);
    int step = static_cast<int>(static_cast<float>(nLineStep) * m_fScaleY + 2.0f * GetTextWidthFactor());
    D3DXCOLOR colour(color);
    for (const THotkey& hotkey : m_Hotkeys)
    {
        // A hotkey without a key name or help text takes no line.
        if (hotkey.strKeyName.empty() || hotkey.strHelp.empty())
            continue;
        m_Text.AddAlignedText(hotkey.strKeyName.c_str(), D3DXVECTOR2(static_cast<float>(x0), static_cast<float>(lineY)),
                              D3DXVECTOR2(0.0f, 1.0f), colour, m_fTextScale);
        m_Text.AddAlignedText(hotkey.strHelp.c_str(), D3DXVECTOR2(static_cast<float>(x1), static_cast<float>(lineY)),
                              D3DXVECTOR2(0.0f, 1.0f), colour, m_fTextScale);
        lineY += step;
    }
}
