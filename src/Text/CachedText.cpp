/*
 * Collects text runs, turns them into one batch of textured screen-space quads in a dynamic vertex
 * buffer, and draws the batch with a single indexed call. AddText and AddAlignedText only store
 * runs and count their bytes. Build, reached through Prepare or the first Draw, reserves buffers
 * for that many characters, writes the quads of the visible glyphs and marks the batch built. Draw
 * wraps its render states in PushStates/PopStates so the caller's states come back. Clear drops
 * the runs and the built mark but keeps the buffers, so later text reuses them while it fits.
 */
#include "Text/CachedText.h"

#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Text/BinaryFont.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kBufferName = "CachedText";
}

int CachedText::AddText(const std::string& text, const D3DXVECTOR2& position, const D3DXCOLOR& colour, float scale)
{
    // Positions snap to pixel centres: x = 10.7 becomes 10.5. The count takes every byte,
    // including those without a glyph, so capacity can exceed the quads drawn.
    m_Runs.push_back({text, std::floor(position.x) + 0.5f, std::floor(position.y) + 0.5f, colour, scale});
    m_nCharacterCount += static_cast<int>(text.size());
    // The returned width is truncated to whole pixels.
    return static_cast<int>(GetTextWidth(text.c_str(), scale));
}

int CachedText::AddAlignedText(const char* text, const D3DXVECTOR2& position, const D3DXVECTOR2& alignment,
                               const D3DXCOLOR& colour, float scale)
{
    const float width = GetTextWidth(text, scale);
    const float lineHeight = m_pFont ? static_cast<float>(m_pFont->GetLineHeight()) : 0.0f;
    // Alignment is a fraction of the text's size. With width 100 and alignment (0.5, 1), x moves
    // left by 50 and y moves up by one scaled line height, which centres the text above the point.
    const D3DXVECTOR2 placed(position.x - width * alignment.x, position.y - lineHeight * scale * alignment.y);
    return AddText(text, placed, colour, scale);
}

float CachedText::GetTextWidth(const char* text, float scale) const
{
    if (!m_pFont || !text)
        return 0.0f;
    float width = 0.0f;
    for (const char* p = text; *p; ++p)
    {
        const BinaryFont::TGlyph& g = m_pFont->GetGlyph(static_cast<unsigned char>(*p));
        if (!g.present)
            continue;
        // The pair's amount counts even when the next byte has no glyph.
        int kern = 0;
        if (p[1])
        {
            auto it = g.kerning.find(p[1]);
            if (it != g.kerning.end())
                kern = it->second;
        }
        // Scale multiplies both kerning and advance, as the pen does in BuildQuads.
        width += (kern + g.xadvance) * scale;
    }
    return width;
}

int CachedText::GetClipCode(float x, float y) const
{
    // Outcodes of a point against the inner clip rectangle: 8 left, 4 right, 2 above, 1 below; 0
    // means inside.
    int code = x < m_nClipLeft ? 8 : x > m_nClipRight ? 4 : 0;
    return code | (y < m_nClipTop ? 2 : y > m_nClipBottom ? 1 : 0);
}

int CachedText::GetOuterClipCode(float x, float y) const
{
    int code = x < m_nOuterLeft ? 8 : x > m_nOuterRight ? 4 : 0;
    return code | (y < m_nOuterTop ? 2 : y > m_nOuterBottom ? 1 : 0);
}

bool CachedText::IsQuadVisible(const TScreenVertex* pQuad) const
{
    // A left edge of kNoClip switches clipping off; the other edges are not looked at then.
    if (m_nClipLeft == kNoClip)
        return true;
    int codes[4];
    for (int i = 0; i < 4; ++i)
        codes[i] = GetClipCode(pQuad[i].x, pQuad[i].y);
    // Four equal codes mean the quad lies wholly inside (0) or wholly past one side; it is kept
    // only in the first case.
    if (codes[0] == codes[1] && codes[1] == codes[2] && codes[2] == codes[3])
        return codes[0] == 0;
    // Across an edge of the inner rectangle: the outer one decides.
    for (int i = 0; i < 4; ++i)
    {
        // Example: inner x range 0..100 and outer -10..110, with y inside both. A glyph from x =
        // 95 to 105 has inner codes 0 and 4 but all outer codes 0, so it is kept.
        if (GetOuterClipCode(pQuad[i].x, pQuad[i].y) != 0)
            return false;
    }
    return true;
}

int CachedText::BuildQuads(TScreenVertex* pVertices, int maxQuads) const
{
    if (!m_pFont || !m_pFont->HasGlyphs())
        return 0;
    int written = 0;
    for (const TRun& run : m_Runs)
    {
        const D3DCOLOR colour = DXUtil::PackColor(run.colour);
        float pen = 0.0f;
        const BinaryFont::TGlyph* pPrevious = nullptr;
        for (char c : run.text)
        {
            // The check comes before writing, so at most maxQuads quads (4*maxQuads vertices) are
            // written and the rest of the runs is dropped.
            if (written == maxQuads)
                return written;
            const BinaryFont::TGlyph& g = m_pFont->GetGlyph(static_cast<unsigned char>(c));
            if (!g.present)
                continue;
            int kern = 0;
            // Kerning comes from the last glyph placed in this run, skipping bytes without a
            // glyph, and starts anew with each run.
            if (pPrevious)
            {
                auto it = pPrevious->kerning.find(c);
                if (it != pPrevious->kerning.end())
                    kern = it->second;
            }
            pPrevious = &g;

            // The pen counts unscaled font units and is scaled here. With x = 10.5, pen 20,
            // xoffset 1, kern -2 and scale 2, left = 10.5 + 19 * 2 = 48.5.
            const float left = run.x + (pen + g.xoffset + kern) * run.scale;
            const float top = run.y + g.yoffset * run.scale;
            const float right = left + g.width * run.scale;
            const float bottom = top + g.height * run.scale;
            TScreenVertex* q = pVertices + 4 * written;
            q[0] = {left, top, 0.0f, 1.0f, colour, g.texCoords[0].x, g.texCoords[0].y};
            q[1] = {right, top, 0.0f, 1.0f, colour, g.texCoords[1].x, g.texCoords[1].y};
            q[2] = {right, bottom, 0.0f, 1.0f, colour, g.texCoords[2].x, g.texCoords[2].y};
            q[3] = {left, bottom, 0.0f, 1.0f, colour, g.texCoords[3].x, g.texCoords[3].y};
            pen += kern + g.xadvance;
            // A dropped quad is overwritten by the next one.
            if (IsQuadVisible(q))
                ++written;
        }
    }
    return written;
}

void CachedText::Reserve(int n)
{
    // n is clamped to kMaxCharacters; zero or less leaves the current buffers as they are.
    n = std::min(n, kMaxCharacters);
    if (n <= 0)
        return;
    m_pRenderDevice = GetRenderDevice();
    m_pDevice = m_pRenderDevice->GetDevice();
    // Each character gets four vertices and six 16-bit indices. The vertex buffer is dynamic
    // because every Build rewrites it.
    m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        n * 4 * sizeof(TScreenVertex), SCREEN_VERTEX_FVF, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, true,
        kBufferName);
    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        n * 6 * sizeof(WORD), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, true, kBufferName);
    m_nVertexCapacity = 4 * n;
    m_nIndexCapacity = 6 * n;
    m_nCharacterCapacity = n;
    FillIndices();
}

void CachedText::FillIndices()
{
    if (!m_pIndexBuffer)
        return;
    WORD* pIndices = static_cast<WORD*>(m_pIndexBuffer->Lock());
    for (int k = 0; k < m_nCharacterCapacity; ++k)
    {
        const WORD first = static_cast<WORD>(4 * k);
        // Two triangles per quad over the corners top-left, top-right, bottom-right, bottom-left:
        // for k = 1 the indices are 4, 5, 6, 6, 7, 4. They depend only on the capacity, so they
        // are filled once per Reserve.
        const WORD quad[6] = {first, WORD(first + 1), WORD(first + 2), WORD(first + 2), WORD(first + 3), first};
        std::copy(quad, quad + 6, pIndices + 6 * k);
    }
}

void CachedText::Build()
{
    // Buffers are reserved on the first build, or again when the runs outgrow them, with headroom
    // for later additions. The cap can leave capacity below the count; BuildQuads then drops the
    // glyphs beyond it.
    if (!m_pRenderDevice || m_nCharacterCapacity < m_nCharacterCount)
        Reserve(std::min(m_nCharacterCount + kReserveHeadroom, kMaxCharacters));
    m_nQuadCount = BuildQuads(static_cast<TScreenVertex*>(m_pVertexBuffer->Lock()), m_nCharacterCapacity);
    m_bBuilt = true;
}

void CachedText::Prepare()
{
    // Lets the caller build the buffers ahead of Draw; with no text nothing is reserved.
    if (m_nCharacterCount > 0 && !m_bBuilt)
        Build();
}

void CachedText::Draw()
{
    if (m_nCharacterCount == 0)
        return;
    if (!m_bBuilt)
        Build();
    // The render device's current device: it may have been replaced since
    // the buffers were reserved.
    m_pDevice = m_pRenderDevice->GetDevice();
    if (!m_pDevice)
        return;

    RenderDevice* rd = m_pRenderDevice;
    rd->PushStates();
    // Colour and alpha are the vertex colour times the font texture. Stages 1 and 2 are switched
    // off below so only that texture counts.
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    rd->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    rd->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    rd->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // Point filtering keeps glyph pixels exact; linear filtering is used only when it is set.
    const DWORD filter = m_bLinearFiltering ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    rd->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    rd->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    rd->SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
    for (DWORD stage : {1u, 2u})
    {
        rd->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        rd->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    rd->SetRenderState(D3DRS_LIGHTING, FALSE);
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    rd->SetRenderState(D3DRS_FOGENABLE, FALSE);
    rd->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    m_pDevice->SetTexture(0, m_pFont ? m_pFont->GetTexture() : nullptr);
    m_pDevice->SetTexture(1, nullptr);
    m_pDevice->SetTexture(2, nullptr);
    m_pDevice->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), sizeof(TScreenVertex));
    m_pDevice->SetIndices(m_pIndexBuffer->GetBuffer());
    m_pDevice->SetFVF(SCREEN_VERTEX_FVF);
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    if (m_nQuadCount > 0)
    {
        // The index buffer's offset is in bytes, and dividing by the element size gives the first
        // index: 1200 bytes of 16-bit indices is index 600. Each quad draws 4 vertices as 2
        // triangles.
        const UINT firstIndex = m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize();
        m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_nQuadCount * 4, firstIndex, m_nQuadCount * 2);
    }
    rd->PopStates();
}

void CachedText::Clear()
{
    // The buffers, capacity and clip rectangles stay for the next text.
    m_Runs.clear();
    m_bBuilt = false;
    m_nCharacterCount = 0;
}

void CachedText::SetClipRect(int left, int top, int right, int bottom)
{
    // Passing kNoClip as left turns clipping off. The rectangle takes effect at the next Build.
    m_nClipLeft = left;
    m_nClipTop = top;
    m_nClipRight = right;
    m_nClipBottom = bottom;
}

void CachedText::SetOuterClipRect(int left, int top, int right, int bottom)
{
    m_nOuterLeft = left;
    m_nOuterTop = top;
    m_nOuterRight = right;
    m_nOuterBottom = bottom;
}
