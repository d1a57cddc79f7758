/*
 * Collects debug overlay content during a frame and draws it all in Render: world and screen
 * lines, filled triangles, queued and immediate text, 3D labels, a console and timed messages.
 * Add* calls only append to meshes or lists. Render projects labels, counts down messages and
 * draws everything between PushStates and PopStates. Clear empties the per-frame content so the
 * next frame starts fresh, while timed messages survive it and go only when their time runs out.
 * One instance is shared through GetDebugInfo.
 */
#include "Text/DebugInfo.h"

#include "Platform/LogFile.h"
#include "Platform/Timer.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Text/SimpleMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
// Longest formatted console line or message, with room for the end.
const size_t kFormatBuffer = 2048;

// vsnprintf returns the length the whole text would need, which can exceed the buffer. With a
// limit of kFormatBuffer - 1 = 2047, at most 2046 characters are written, so the count is clamped
// to 2046 before the string is built. A negative result, meaning a formatting error, gives an
// empty line.
std::string FormatLine(const char* format, va_list args)
{
    char buffer[kFormatBuffer];
    int length = vsnprintf(buffer, kFormatBuffer - 1, format, args);
    if (length < 0)
        return std::string();
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(length), kFormatBuffer - 2));
}
} // namespace

const char* const CDebugInfo::kNoFontMessage = "CDebugInfo: FAILED to find any fonts\n";

CDebugInfo::CDebugInfo()
    : m_pRenderDevice(GetRenderDevice()), m_pLines(new TLineMesh), m_pScreenLines(new TScreenLineMesh),
      m_pTriangles(new TTriangleMesh)
{
    // All three text caches draw with the one member font and point filtering, so loading the font
    // below applies to each of them.
    for (CachedText* pText : {&m_Text, &m_ImmediateText, &m_LabelText})
    {
        pText->SetFont(&m_Font);
        pText->SetPointFiltering();
    }
    // A disk font replaces the built-in one; without either the overlay
    // still draws its geometry.
    if (!m_Font.LoadFromFile("SmallFont.fnt") && !m_Font.LoadFromFile("NewFont.fnt"))
        m_Font.LoadFromResource("newfont.fnt");
    // Checked once, after every load attempt above has been made.
    if (!m_Font.HasGlyphs())
        LogPrintf(&g_MainLog, "%s", kNoFontMessage);
}

CDebugInfo::~CDebugInfo() = default;

CDebugInfo* GetDebugInfo()
{
    // Function-local static: built on the first call, destroyed at program exit, and the same
    // object is returned each time.
    static CDebugInfo s_DebugInfo;
    return &s_DebugInfo;
}

void CDebugInfo::AddText(unsigned x, unsigned y, const char* text, const D3DXCOLOR& colour, float, bool immediate)
{
    const D3DXVECTOR2 position(static_cast<float>(x), static_cast<float>(y));
    // Non-immediate text is queued in m_Text until Render draws it and Clear empties it. Immediate
    // text clears its own cache first, so only this string is drawn, at once and outside Render.
    if (!immediate)
    {
        m_Text.AddText(text, position, colour, 1.0f);
        return;
    }
    m_ImmediateText.Clear();
    m_ImmediateText.AddText(text, position, colour, 1.0f);
    m_ImmediateText.Draw();
}

void CDebugInfo::AddAlignedText(unsigned x, unsigned y, float alignX, float alignY, const char* text,
                                const D3DXCOLOR& colour, float, bool immediate)
{
    const D3DXVECTOR2 position(static_cast<float>(x), static_cast<float>(y));
    const D3DXVECTOR2 alignment(alignX, alignY);
    // Same split as AddText; the alignment goes to the cache unchanged.
    if (!immediate)
    {
        m_Text.AddAlignedText(text, position, alignment, colour, 1.0f);
        return;
    }
    m_ImmediateText.Clear();
    m_ImmediateText.AddAlignedText(text, position, alignment, colour, 1.0f);
    m_ImmediateText.Draw();
}

int CDebugInfo::GetTextWidth(const char* text) const
{
    // Measured with m_Text at scale 1, the scale that AddText and ConsolePrint use.
    return static_cast<int>(m_Text.GetTextWidth(text, 1.0f));
}

void CDebugInfo::AddLabel(const D3DXVECTOR3& position, const char* text, const D3DXCOLOR& colour, float scale)
{
    // Labels keep a world position and Render projects them again each frame, so they follow the
    // camera until Clear removes them.
    m_Labels.push_back({position, text, colour, scale});
}

void CDebugInfo::SetConsole(int x, int y, int lineHeight)
{
    m_nConsoleX = x;
    m_nConsoleY = y;
    m_nConsoleLineHeight = lineHeight;
    // Resetting the cursor means the next ConsolePrint starts at the console's top line.
    m_nConsoleCursorY = y;
}

void CDebugInfo::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The formatted line goes only into m_ConsoleLines, which Clear empties.
    m_ConsoleLines.push_back(FormatLine(format, args));
    va_end(args);
}

void CDebugInfo::ConsolePrint(const char* text)
{
    // Each call places text at the cursor, moves the cursor down one line height and widens
    // m_nConsoleWidth to the widest line so far, which sizes the background box Render draws.
    const int width =
        m_Text.AddText(text, D3DXVECTOR2(static_cast<float>(m_nConsoleX), static_cast<float>(m_nConsoleCursorY)),
                       D3DXCOLOR(1, 1, 1, 1), 1.0f);
    m_nConsoleCursorY += m_nConsoleLineHeight;
    m_nConsoleWidth = std::max(m_nConsoleWidth, width);
}

void CDebugInfo::ShowMessage(float seconds, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Stored with its remaining seconds; Render subtracts the frame time and prints the message on
    // the console until the count reaches zero.
    m_Messages.push_back({seconds, FormatLine(format, args)});
    va_end(args);
}

void CDebugInfo::AddGraphValue(const std::string& name, float value)
{
    // operator[] creates an empty history the first time a name is seen; each call appends one
    // sample.
    m_Graphs[name].push_back(value);
}

void CDebugInfo::DrawGraph(int x, int y, int width, int height, const std::string& name, float scale,
                           const D3DXCOLOR& colour, const D3DXCOLOR& frameColour)
{
    AddText(x + 1, y + 1, name.c_str(), colour, 0, false);
    // operator[] here too, so an unknown name draws just the label and frame.
    const std::vector<float>& history = m_Graphs[name];
    // Bars start from the vertical middle of the frame's inside. With y = 10 and height = 42, mid
    // = 40 / 2 + 10 + 1 = 31. Positive values rise, since screen y grows downward.
    const int mid = (height - 2) / 2 + y + 1;
    // The newest sample sits at x + width - 2 and older ones step one pixel left. At most width -
    // 2 are drawn, so the bars stay inside the frame.
    for (int i = 0; i < static_cast<int>(history.size()) && i < width - 2; ++i)
    {
        const float value = history[history.size() - 1 - i];
        const float bar = static_cast<float>(x + width - 2 - i);
        AddScreenLine(D3DXVECTOR2(bar, static_cast<float>(mid)), D3DXVECTOR2(bar, mid - scale * value), colour);
    }
    const float left = static_cast<float>(x), top = static_cast<float>(y);
    const float right = static_cast<float>(x + width), bottom = static_cast<float>(y + height);
    AddScreenLine(D3DXVECTOR2(left, top), D3DXVECTOR2(right, top), frameColour);
    AddScreenLine(D3DXVECTOR2(left, top), D3DXVECTOR2(left, bottom), frameColour);
    AddScreenLine(D3DXVECTOR2(right, top), D3DXVECTOR2(right, bottom), frameColour);
    AddScreenLine(D3DXVECTOR2(left, bottom), D3DXVECTOR2(right, bottom), frameColour);
}

void CDebugInfo::Render()
{
    RenderDevice* rd = m_pRenderDevice;
    // PopStates at the end undoes every state change below, so drawing the overlay leaves the
    // caller's states as they were.
    rd->PushStates();
    // Asked at every frame: the overlay outlives the devices it draws on.
    IDirect3DDevice9* pDevice = rd->GetDevice();
    if (pDevice)
        pDevice->SetPixelShader(nullptr);
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    rd->SetRenderState(D3DRS_FOGENABLE, FALSE);
    rd->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    rd->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    rd->SetRenderState(D3DRS_LIGHTING, FALSE);
    rd->SetRenderState(D3DRS_LASTPIXEL, TRUE);
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    rd->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    if (pDevice)
        pDevice->SetTexture(0, nullptr);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    rd->SetTransform(D3DTS_WORLD, &identity);
    // Lines are depth-tested against the scene, with blending off.
    rd->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_pLines->Draw();
    m_pScreenLines->Draw();

    if (pDevice)
        pDevice->SetPixelShader(nullptr);
    // Triangles are drawn with blending on and culling off, so either winding shows.
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    if (pDevice)
        pDevice->SetTexture(1, nullptr);
    m_pTriangles->Draw();

    // The global timer of the moment: this object outlives the application that ends each one.
    const float elapsed = static_cast<float>(GetGlobalTimer()->GetFrameDelta());
    // Messages are printed here, after any earlier ConsolePrint of the frame and before the
    // background box is sized, so the box covers them. A message whose time is used up is erased
    // without a final print.
    for (auto it = m_Messages.begin(); it != m_Messages.end();)
    {
        it->seconds -= elapsed;
        if (it->seconds > 0.0f)
        {
            ConsolePrint(it->text.c_str());
            ++it;
        }
        else
            it = m_Messages.erase(it);
    }

    m_LabelText.Clear();
    for (const TLabel& label : m_Labels)
    {
        D3DXVECTOR3 screen;
        DXUtil::ProjectToScreen(&screen, &label.position);
        // Points behind the camera project with z <= 0 and are skipped.
        if (screen.z <= 0.0f)
            continue;
        size_t start = 0;
        // Each '\n' starts a new line one console line height lower, and floor snaps the projected
        // point to whole pixels. For the last piece end is npos and substr clamps the length, so
        // it takes the rest of the text.
        for (int k = 0;; ++k)
        {
            const size_t end = label.text.find('\n', start);
            const D3DXVECTOR2 position(std::floor(screen.x), std::floor(screen.y) + k * m_nConsoleLineHeight);
            m_LabelText.AddText(label.text.substr(start, end - start), position, label.colour, label.scale);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    m_LabelText.Draw();

    // The box is drawn only when at least one console line was printed this frame. It is drawn
    // before m_Text, so the text lands on top of it. With console x = 10, y = 20, width 100 and
    // cursor 56, the box is {5, 15, 115, 59}.
    if (m_nConsoleCursorY != m_nConsoleY && pDevice)
    {
        const RECT box = {m_nConsoleX - 5, m_nConsoleY - 5, m_nConsoleX + m_nConsoleWidth + 5, m_nConsoleCursorY + 3};
        DXUtil::DrawTexturedRect(pDevice, &box, nullptr, 255, D3DBLEND_ONE, D3DBLEND_ZERO, false, 0xFF000000);
    }
    m_Text.Draw();
    rd->PopStates();
}

void CDebugInfo::Clear()
{
    m_pLines->Clear();
    m_pScreenLines->Clear();
    m_pTriangles->Clear();
    m_Text.Clear();
    m_Labels.clear();
    m_ConsoleLines.clear();
    m_nConsoleCursorY = m_nConsoleY;
}
