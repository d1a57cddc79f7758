/*
 * Loads the Enter and mouse help pictures and draws them with their texts, both on the loading
 * screen and in the scene. LoadHelpSprites must run before DrawControlsHelp, as it loads the
 * textures and places their rectangles from the back-buffer size and aspect. DrawControlsHelp
 * chooses the alpha sprites and the logo text colour in the scene, and the plain sprites and grey
 * text on the loading screen. Positions come from an 800 by 600 reference screen scaled to the
 * back buffer and shifted down by the offset.
 */
#include "Product/VelunarsApp.h"

#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Render/TextureMemory.h"
#include "HelpLayout.h"

// The interactive-mode help: the Enter and mouse pictures with their texts,
// on the loading screen and in the scene while an on-screen message shows.

namespace
{
// The loading screen's text grey; only its RGB is used, with the caller's alpha.
const D3DCOLOR kLoadingTextGrey = D3DCOLOR_XRGB(140, 140, 140);

// From a file first, then from the program's resource of that number.
IDirect3DTexture9* LoadSprite(IDirect3DDevice9* pDevice, const char* pszFile, int nResource, const char* pszError)
{
    // The texture memory count grows only for a texture that was made.
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileA(pDevice, pszFile, &pTexture)) &&
        FAILED(D3DXCreateTextureFromResourceA(pDevice, nullptr, MAKEINTRESOURCEA(nResource), &pTexture)))
    {
        LogPrintf(&g_MainLog, "ERROR: Can't create texture %s\n", pszError);
        return nullptr;
    }
    GetRenderDevice()->AddLoadedTextureMemory(GetTextureMemorySize(pTexture));
    return pTexture;
}

// Moves the rectangle down by nDown pixels, or up when nDown is negative.
RECT Lowered(RECT rect, int nDown)
{
    rect.top += nDown;
    rect.bottom += nDown;
    return rect;
}
} // namespace

void CVelunarsApp::LoadHelpSprites()
{
    m_pEnterSprite = LoadSprite(m_pd3dDevice, "enter.jpg", 209, "IDR_SPRITE_ENTER");
    m_pEnterSpriteAlpha = LoadSprite(m_pd3dDevice, "enter.tga", 211, "IDR_SPRITE_ENTER");
    m_pMouseSprite = LoadSprite(m_pd3dDevice, "mouse.jpg", 210, "IDR_SPRITE_MOUSE");
    m_pMouseSpriteAlpha = LoadSprite(m_pd3dDevice, "mouse.tga", 212, "IDR_SPRITE_MOUSE_TGA");
    // Sprite rectangles depend on the back-buffer size and aspect at load time.
    const THelpLayout layout =
        HelpLayoutFor(m_PresentParams.BackBufferWidth, m_PresentParams.BackBufferHeight, m_fMonitorAspectRatio);
    m_EnterSpriteRect = layout.enter;
    m_MouseSpriteRect = layout.mouse;
}

void CVelunarsApp::DrawLoadingHelp()
{
    // Loading help shows at full alpha in its own place, and never in wallpaper mode.
    if (!m_bWallpaperMode)
        DrawControlsHelp(0xFF, false, 0);
}

D3DCOLOR CVelunarsApp::GetLogoColor(int nAlpha)
{
    const auto channel = [this](const char* pszName) {
        // Each channel is held within 0 to 255.
        return static_cast<DWORD>(TruncateToRange(*m_Tuning.GetValuePtr(pszName), 0, 255));
    };
    // Only the low byte of nAlpha is used: 0x1FF gives 0xFF.
    return D3DCOLOR_ARGB(static_cast<DWORD>(nAlpha) & 0xFF, channel("LogoColorR"), channel("LogoColorG"),
                         channel("LogoColorB"));
}

void CVelunarsApp::DrawControlsHelp(int nAlpha, bool bInScene, int nOffset)
{
    const UINT nWidth = m_PresentParams.BackBufferWidth;
    // s scales the shadow shift and the first line's lift by the text width factor for this screen
    // width.
    const float s = TextWidthFactorFor(m_fTextWidthFactors, nWidth);
    const float sx = static_cast<float>(nWidth) / 800.0f;
    const float sy = static_cast<float>(m_PresentParams.BackBufferHeight) / 600.0f;

    D3DVIEWPORT9 viewport;
    m_pd3dDevice->GetViewport(&viewport);
    // The full viewport is set for the sprites, and the caller's viewport is restored after them.
    m_pd3dDevice->SetViewport(&m_FullViewport);
    // The offset is scaled by the height factor, like the text positions below.
    const int nDown = static_cast<int>(static_cast<float>(nOffset) * sy);
    const struct
    {
        IDirect3DTexture9* pTexture;
        RECT rect;
    } sprites[] = {
        {bInScene ? m_pEnterSpriteAlpha : m_pEnterSprite, Lowered(m_EnterSpriteRect, nDown)},
        {bInScene ? m_pMouseSpriteAlpha : m_pMouseSprite, Lowered(m_MouseSpriteRect, nDown)},
    };
    // A sprite that failed to load is skipped.
    for (const auto& sprite : sprites)
        if (sprite.pTexture)
            DXUtil::DrawTexturedRectAlpha(m_pd3dDevice, &sprite.rect, sprite.pTexture, static_cast<BYTE>(nAlpha), false,
                                          bInScene, 0xFFFFFFFF);
    m_pd3dDevice->SetViewport(&viewport);

    // Texts are left out at widths where they are not shown; the sprites still draw.
    if (!AreHelpTextsShown(nWidth))
        return;
    const D3DXCOLOR colour(bInScene ? GetLogoColor(nAlpha)
                                    : ((static_cast<DWORD>(nAlpha) & 0xFF) << 24 | (kLoadingTextGrey & 0xFFFFFF)));
    const D3DXCOLOR shadow(D3DCOLOR_ARGB(static_cast<DWORD>(nAlpha) & 0xFF, 0, 0, 0));
    const D3DXVECTOR2 shift(*m_Tuning.GetValuePtr("NamesTextShadowShiftX") * s,
                            *m_Tuning.GetValuePtr("NamesTextShadowShiftY") * s);
    const struct
    {
        const char* pszText;
        float y;
    } texts[] = {
        {"- switch to/from", (491.0f + static_cast<float>(nOffset)) * sy - 5.0f * s},
        {"  the interactive mode", (501.0f + static_cast<float>(nOffset)) * sy},
        {"- look around", (561.0f + static_cast<float>(nOffset)) * sy},
    };
    const D3DXVECTOR2 bottomLeft(0.0f, 1.0f);
    for (const auto& text : texts)
    {
        const std::string translated = Translate(text.pszText);
        // Each text is aligned by its bottom-left corner at x 625 on the reference width.
        const D3DXVECTOR2 place(625.0f * sx, text.y);
        m_Text.AddAlignedText(translated.c_str(), place, bottomLeft, shadow, m_fTextScale);
        // The black shadow goes first at the place, then the text moved up and left by the shift.
        m_Text.AddAlignedText(translated.c_str(), place - shift, bottomLeft, colour, m_fTextScale);
    }
}
