/*
 * Draws the host's frame each pass. The first call caches pointers into tuning values, which later
 * frames dereference to read the current settings. Each frame clears the target, letterboxed when
 * needed, draws the scene inside the letterbox viewport, updates 3D sound, and adds the tuning
 * editor, the FPS text with its shadow and the on-screen messages. Afterwards it tracks the lowest
 * and highest frame rates, logs video memory once after the first frame, and stops the wallpaper
 * when the desktop picture changes. The hotkey help panel is laid out here from the same scale
 * factors and logo colour.
 */
#include "D3DApplication/ScreensaverApp.h"

#include "Audio/HostSound.h"
#include "Platform/LocalTimer.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "Text/TuningTextSink.h"
#include "HotkeyHelp.h"
#include "OnScreenMessageList.h"

// The host's frame: clear, the product's scene, then the overlays.

namespace
{
// Bytes to MiB, e.g. 268435456 bytes give 256.0.
const double kBytesToMiB = 1.0 / 1048576.0;

// Truncates the float and keeps its low 8 bits, e.g. 255.9 gives 255, 300 gives 44 and -1 gives
// 255.
int ChannelByte(const float* pValue)
{
    return static_cast<int>(*pValue) & 0xFF;
}
} // namespace

HRESULT CScreensaverApp::Render()
{
    bool bFirstFrame = !m_bFirstRenderDone;
    if (bFirstFrame)
    {
        m_fFirstFrameTime = static_cast<float>(m_pAppTimer->GetTime());
        m_pEditorDraw = m_Tuning.GetValuePtrWithDefault("Tuning.EnableDraw", 0.0f);
        m_pEditorControl = m_Tuning.GetValuePtrWithDefault("EnableControl", 0.0f);
        m_pShadowShiftX = m_Tuning.GetValuePtrWithDefault("NamesTextShadowShiftX", 0.0f);
        m_pShadowShiftY = m_Tuning.GetValuePtrWithDefault("NamesTextShadowShiftY", 0.0f);
        m_pLogoColor[0] = m_Tuning.GetValuePtrWithDefault("LogoColorR", 0.0f);
        m_pLogoColor[1] = m_Tuning.GetValuePtrWithDefault("LogoColorG", 0.0f);
        m_pLogoColor[2] = m_Tuning.GetValuePtrWithDefault("LogoColorB", 0.0f);
    }
    RenderDevice* pRenderDevice = GetRenderDevice();
    // When BeginScene fails, nothing is drawn or counted, but the first-frame bookkeeping and the
    // wallpaper check below still run.
    if (SUCCEEDED(m_pd3dDevice->BeginScene()))
    {
        bool bLetterbox = m_bWidescreenEmulation || m_bLetterboxForced;
        // All four channels (0xF) are written for the clear, then only red, green and blue (7), so
        // the scene never changes the cleared alpha.
        pRenderDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        DWORD clearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (m_nMinStencilBits ? D3DCLEAR_STENCIL : 0);
        // The whole target is first cleared to black, which becomes the bars, and only the
        // letterbox viewport gets the clear colour. With a black clear colour a single clear gives
        // the same picture.
        if (bLetterbox && m_ClearColor != 0)
        {
            m_pd3dDevice->Clear(0, nullptr, clearFlags, 0, 1.0f, 0);
            m_pd3dDevice->SetViewport(&m_LetterboxViewport);
            m_pd3dDevice->Clear(0, nullptr, clearFlags, m_ClearColor, 1.0f, 0);
            m_pd3dDevice->SetViewport(&m_FullViewport);
        }
        else
        {
            m_pd3dDevice->Clear(0, nullptr, clearFlags, m_ClearColor, 1.0f, 0);
        }
        pRenderDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
        // Input handlers stop ignoring closing input from this point.
        m_bFirstFrameRendered = true;

        if (bLetterbox)
            m_pd3dDevice->SetViewport(&m_LetterboxViewport);
        RenderScene();
        // The viewport goes back to full only for widescreen emulation; with letterboxing forced,
        // the overlays below are drawn inside the letterbox viewport too.
        if (m_bWidescreenEmulation)
            m_pd3dDevice->SetViewport(&m_FullViewport);
        if (GetSound().IsSoundReady())
            Update3DSounds();
        if (*m_pEditorDraw > 0.5f && *m_pEditorControl > 0.5f)
            RenderTuningEditor();

        float ws = m_fScaleX;
        float hs = m_fScaleY;
        // The shadow shift is scaled like the text, e.g. a shift of 2 at scale 1.5 gives 3 pixels.
        float dx = *m_pShadowShiftX * ws;
        float dy = *m_pShadowShiftY * hs;
        if (m_nShowFPS)
        {
            char text[64];
            snprintf(text, sizeof(text), "FPS: %4.1f", m_fFrameRate);
            D3DXCOLOR logo(static_cast<float>(ChannelByte(m_pLogoColor[0])) / 255.0f,
                           static_cast<float>(ChannelByte(m_pLogoColor[1])) / 255.0f,
                           static_cast<float>(ChannelByte(m_pLogoColor[2])) / 255.0f, 1.0f);
            // A black copy is drawn at (8, 8) scaled, and the logo-coloured copy is drawn on top,
            // moved back by the shadow shift.
            m_Text.AddText(text, D3DXVECTOR2(8.0f * ws, 8.0f * hs), D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f), m_fTextScale);
            m_Text.AddText(text, D3DXVECTOR2(8.0f * ws - dx, 8.0f * hs - dy), logo, m_fTextScale);
        }
        OnScreenMessageList* pMessages = GetOnScreenMessageList();
        pMessages->m_fShadowX = dx;
        pMessages->m_fShadowY = dy;
        // Messages are queued into the same text batch; Draw then renders all queued text, and
        // Clear empties it for the next frame.
        pMessages->Draw(m_Text);
        m_Text.Draw();
        m_Text.Clear();
        m_pd3dDevice->EndScene();

        ++m_nFrameCount;
        // Rates of 1 or below, such as 0 before any measurement, are ignored; the first real rate
        // seeds both extremes.
        if (m_fFrameRate > 1.0f)
        {
            if (!m_bFirstRateSeen)
            {
                m_bFirstRateSeen = true;
                m_fLowestFps = m_fHighestFps = m_fFrameRate;
            }
            m_fLowestFps = std::min(m_fLowestFps, m_fFrameRate);
            m_fHighestFps = std::max(m_fHighestFps, m_fFrameRate);
        }
    }
    // Set whether or not BeginScene succeeded, so video memory is logged only once.
    if (bFirstFrame)
    {
        m_bFirstRenderDone = true;
        LogVideoMemory();
    }
    // The same check and notice as for the wallpaper setting change in HandleTrayMessage, made
    // each frame while the run is active.
    if (m_bWallpaperMode && HasDesktopPictureChanged() && m_bActive)
    {
        StopWallpaper();
        ShowTrayNotice("Wallpaper has been stopped.", 3.0f);
    }
    return S_OK;
}

void CScreensaverApp::RenderTuningEditor()
{
    // Removes any pixel shader the scene left bound before the editor's text is drawn.
    m_pd3dDevice->SetPixelShader(nullptr);
    TuningControl::TDrawOptions options;
    options.Read(m_Tuning, "Tuning");
    // Tuning.FontScale defaults to 1, giving the host's own text scale.
    options.fontScale = m_fTextScale * *m_Tuning.GetValuePtrWithDefault("Tuning.FontScale", 1.0f);
    CTuningTextSink sink(m_Text);
    m_Tuning.Draw(sink, options);
}

void CScreensaverApp::LogVideoMemory()
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    LogPrintf(&g_MainLog, "Total video memory used: %.1f\n", pRenderDevice->GetTotalMemory() * kBytesToMiB);
    LogPrintf(&g_MainLog, " vertex buffers: %.1f\n", pRenderDevice->GetVertexBufferMemory() * kBytesToMiB);
    LogPrintf(&g_MainLog, " index buffers: %.1f\n", pRenderDevice->GetIndexBufferMemory() * kBytesToMiB);
    LogPrintf(&g_MainLog, " created textures: %.1f\n", pRenderDevice->GetCreatedTextureMemory() * kBytesToMiB);
    LogPrintf(&g_MainLog, " loaded textures: %.1f\n", pRenderDevice->GetLoadedTextureMemory() * kBytesToMiB);
}

int CScreensaverApp::GetMessageAlpha()
{
    std::vector<OnScreenMessageList::TMessage>& messages = GetOnScreenMessageList()->GetMessages();
    // 0 when no message is shown; otherwise the alpha of the first message.
    return messages.empty() ? 0 : messages.front().nAlpha;
}

// Every position is cut to whole pixels. At scale 1.5, x0 = int(55.5) = 55, x1 = int(30 + 55) = 85
// and y = 150. The rows are the hotkeys in registration order.
void CScreensaverApp::ToggleHotkeyHelp()
{
    float ws = m_fScaleX;
    float hs = m_fScaleY;
    float w = GetTextWidthFactor();
    CHotkeyHelp::TLayout layout;
    layout.x0 = static_cast<float>(static_cast<int>(37.0f * ws));
    layout.x1 = static_cast<float>(static_cast<int>(ws * 20.0f + layout.x0));
    layout.y = static_cast<float>(static_cast<int>(100.0f * hs));
    layout.fStep = static_cast<float>(static_cast<int>(hs * 15.0f + 2.0f * w));
    float channels[3];
    for (int i = 0; i < 3; ++i)
        channels[i] = static_cast<float>(
                          ChannelByte(m_Tuning.GetValuePtrWithDefault(std::string("LogoColor") + "RGB"[i], 0.0f))) /
                      255.0f;
    layout.colour = D3DXCOLOR(channels[0], channels[1], channels[2], 1.0f);
    layout.fScale = m_fTextScale;
    CHotkeyHelp::TRows rows;
    for (const THotkey& hotkey : m_Hotkeys)
        rows.emplace_back(hotkey.strKeyName, hotkey.strHelp);
    m_pHotkeyHelp->Toggle(*GetOnScreenMessageList(), rows, layout);
}
