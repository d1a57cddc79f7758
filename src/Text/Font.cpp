/*
 * Draws text from a bitmap font: a texture of glyphs plus a text descriptor giving each byte's
 * rectangle, offsets and advance. InitFromResources or InitFromFiles must run first. Either one
 * stores the device, creates the vertex and index buffers, loads the texture and descriptor and
 * writes the fixed index pattern. DrawText then rewrites four vertices per character and draws
 * them as indexed triangles under its own render states, restored afterwards. DrawRect draws one
 * coloured rectangle through its own shared buffers and also serves as DrawText's background.
 */
#include "Text/Font.h"

#include "Graphics/ScreenQuad.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Render/ScreenVertex.h"
#include "Render/TextureMemory.h"

#include <d3dx9tex.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
// Names handed to the buffer managers when the buffers are created.
const char* const kBufferName = "Font";
const char* const kRectBufferName = "Font::DrawRect";
const size_t kMaxLine = 1023;

// Pre-transformed position plus colour, all DrawRect needs; the static_assert keeps the layout at
// five packed 4-byte values, matching kRectVertexFvf.
struct TRectVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
};
static_assert(sizeof(TRectVertex) == 20, "pre-transformed vertex with colour");
constexpr DWORD kRectVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

} // namespace

// One glyph slot for each byte value 0..255; the parser ignores ids outside that range.
Font::Font() : m_Glyphs(256)
{
}

Font::~Font()
{
    // Only the texture is released here.
    if (m_pTexture)
        m_pTexture->Release();
}

HRESULT Font::CreateBuffers()
{
    // The vertex buffer is dynamic because DrawText rewrites it on each call; the index buffer is
    // write-only and FillBuffers fills it once.
    m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        m_nVertexCapacity * sizeof(TScreenVertex), SCREEN_VERTEX_FVF, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
        D3DPOOL_DEFAULT, true, kBufferName);
    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        m_nIndexCapacity * sizeof(WORD), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, true, kBufferName);
    return S_OK;
}

HRESULT Font::FillBuffers()
{
    // Every vertex starts at the font colour with zero position and texture coordinates; DrawText
    // overwrites the ones it uses.
    const D3DCOLOR colour = DXUtil::PackColor(D3DXCOLOR(m_Color[0], m_Color[1], m_Color[2], m_Color[3]));
    TScreenVertex* pVertices = static_cast<TScreenVertex*>(m_pVertexBuffer->Lock());
    for (int i = 0; i < m_nVertexCapacity; ++i)
        pVertices[i] = {0.0f, 0.0f, 0.0f, 1.0f, colour, 0.0f, 0.0f};
    // Quad corners in the order top-left, top-right, bottom-left, bottom-right.
    WORD* pIndices = static_cast<WORD*>(m_pIndexBuffer->Lock());
    // Character k owns vertices 4k..4k+3 and indices 6k..6k+5, forming triangles (0,1,2) and
    // (1,3,2) of its quad. For k = 2 the indices are 8, 9, 10, 9, 11, 10.
    for (int k = 0; k < m_nMaxCharacters; ++k)
    {
        const WORD first = static_cast<WORD>(4 * k);
        const WORD quad[6] = {first,           WORD(first + 1), WORD(first + 2),
                              WORD(first + 1), WORD(first + 3), WORD(first + 2)};
        std::copy(quad, quad + 6, pIndices + 6 * k);
    }
    return S_OK;
}

HRESULT Font::CountTexture(HRESULT hr)
{
    // Only a texture that was created is added to the device's loaded texture memory; hr is passed
    // through so the call can wrap the creation.
    if (SUCCEEDED(hr))
        GetRenderDevice()->AddLoadedTextureMemory(GetTextureMemorySize(m_pTexture));
    return hr;
}

HRESULT Font::InitFromResources(IDirect3DDevice9* pDevice, unsigned short descriptorId, unsigned short textureId)
{
    m_pDevice = pDevice;
    // Each step runs only if the previous one succeeded, so the first failure is returned; any
    // success code, such as S_FALSE, becomes S_OK.
    HRESULT hr = CreateBuffers();
    if (SUCCEEDED(hr))
        hr = LoadFromResources(descriptorId, textureId);
    if (SUCCEEDED(hr))
        hr = FillBuffers();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT Font::InitFromFiles(IDirect3DDevice9* pDevice, const char* name)
{
    m_pDevice = pDevice;
    // Same order as InitFromResources, with the texture and descriptor read from disk.
    HRESULT hr = CreateBuffers();
    if (SUCCEEDED(hr))
        hr = LoadFromFiles(name);
    if (SUCCEEDED(hr))
        hr = FillBuffers();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT Font::LoadFromResources(unsigned short descriptorId, unsigned short textureId)
{
    HMODULE module = GetModuleHandleA(nullptr);
    // One mip level in the managed pool, taken from the running module's resources.
    HRESULT hr = CountTexture(D3DXCreateTextureFromResourceExA(
        m_pDevice, module, MAKEINTRESOURCEA(textureId), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_pTexture));
    if (FAILED(hr))
        return hr;
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(descriptorId), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
    const char* data = handle ? static_cast<const char*>(LockResource(handle)) : nullptr;
    // If the descriptor cannot be found or locked, the texture loaded above stays in place and
    // E_FAIL is returned.
    if (!data)
        return E_FAIL;
    // Resource data has no terminator, so it is copied by its exact size into a string before
    // parsing.
    std::istringstream stream(std::string(data, SizeofResource(module, info)));
    ParseFontDescriptor(stream);
    return S_OK;
}

HRESULT Font::LoadFromFiles(const char* name)
{
    const std::string base(name);
    // name has no extension: "Small" reads Small.tga for the texture and Small.fnt for the
    // descriptor.
    HRESULT hr = CountTexture(D3DXCreateTextureFromFileExA(
        m_pDevice, (base + ".tga").c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
        D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_pTexture));
    if (FAILED(hr))
        return hr;
    std::ifstream stream(base + ".fnt");
    if (!stream)
        return E_FAIL;
    ParseFontDescriptor(stream);
    return S_OK;
}

void Font::ParseFontDescriptor(std::istream& stream)
{
    std::string line;
    // Reads line by line. A line over 1023 characters ends parsing and keeps whatever was read
    // before it. Only lines starting with "comm" or "char" are used, and a line that does not fill
    // every field is skipped.
    while (std::getline(stream, line))
    {
        if (line.size() > kMaxLine)
            return;
        if (line.compare(0, 4, "comm") == 0)
        {
            unsigned lineHeight, base, scaleW, scaleH;
            int pages;
            // The common line must come before the char lines, because glyph texture coordinates
            // divide by the scaleW and scaleH it sets.
            if (sscanf(line.c_str(), "common lineHeight=%u base=%u scaleW=%u scaleH=%u pages=%i", &lineHeight, &base,
                       &scaleW, &scaleH, &pages) != 5)
                continue;
            m_nLineHeight = lineHeight;
            m_nBase = base - 6;
            m_nScaleW = scaleW;
            m_nScaleH = scaleH;
            // The starting height equals m_nBase, which SetHeight later divides by to get the
            // scale.
            m_fHeight = static_cast<float>(m_nBase);
        }
        else if (line.compare(0, 4, "char") == 0)
        {
            int id, x, y, width, height, xoffset, yoffset, xadvance, page;
            if (sscanf(line.c_str(),
                       "char id=%i x=%i y=%i width=%i height=%i xoffset=%i yoffset=%i xadvance=%i page=%i", &id, &x, &y,
                       &width, &height, &xoffset, &yoffset, &xadvance, &page) != 9 ||
                id < 0 || id > 255)
                continue;
            TGlyph& g = m_Glyphs[id];
            const float scaleW = static_cast<float>(m_nScaleW), scaleH = static_cast<float>(m_nScaleH);
            // Pixel rectangles become texture coordinates: x = 64 with scaleW = 256 gives u =
            // 0.25.
            g.u = x / scaleW;
            g.v = y / scaleH;
            g.du = width / scaleW;
            g.dv = height / scaleH;
            g.width = static_cast<float>(width);
            g.height = static_cast<float>(height);
            g.xoffset = static_cast<float>(xoffset);
            g.yoffset = static_cast<float>(yoffset - 7);
            g.xadvance = static_cast<float>(xadvance);
        }
    }
}

unsigned Font::GetTextWidth(const char* text) const
{
    unsigned width = 0;
    // Advances are summed, truncated to whole pixels at each step, then scaled. Advances 5.5 and
    // 6.5 give 5, then 11, and at scale 2 the width is 22.
    for (const char* p = text; *p; ++p)
        width = static_cast<unsigned>(width + GetGlyph(static_cast<unsigned char>(*p)).xadvance);
    return static_cast<unsigned>(width * m_fScale);
}

void Font::SetColor(float r, float g, float b, float a)
{
    m_Color[0] = r;
    m_Color[1] = g;
    m_Color[2] = b;
    m_Color[3] = a;
}

void Font::SetBackgroundColor(D3DCOLOR argb)
{
    // Unpacks ARGB into r, g, b and a floats: 0x80FF0000 gives 1, 0, 0 and about 0.502.
    m_BackgroundColor[0] = ((argb >> 16) & 0xFF) / 255.0f;
    m_BackgroundColor[1] = ((argb >> 8) & 0xFF) / 255.0f;
    m_BackgroundColor[2] = (argb & 0xFF) / 255.0f;
    m_BackgroundColor[3] = (argb >> 24) / 255.0f;
}

void Font::SetHeight(float height)
{
    m_fHeight = height;
    // The scale is height over m_nBase, so base 10 and height 15 give 1.5; it applies to glyph
    // sizes, offsets and advances.
    m_fScale = height / m_nBase;
}

void Font::DrawAlignedText(unsigned x, unsigned y, float alignX, float alignY, const char* text)
{
    // alignX 0 keeps x as the left edge, 0.5 centres and 1 right-aligns, so x = 100 with width 40
    // and alignX 0.5 starts at 80. alignY moves the text up by that fraction of m_fHeight.
    DrawText(static_cast<unsigned>(static_cast<int>(x - GetTextWidth(text) * alignX)),
             static_cast<unsigned>(static_cast<int>(y - alignY * m_fHeight)), text);
}

void Font::DrawText(unsigned x, unsigned y, const char* text)
{
    // Nothing is drawn until an Init call has set the device and buffers.
    if (!m_pDevice || !m_pVertexBuffer)
        return;
    // The background is drawn only with non-zero alpha, padded 2 pixels left and right and 1 above
    // and below.
    if (m_BackgroundColor[3] > 1e-6f)
        DrawRect(m_pDevice, x - 2, y - 1, x + 2 + GetTextWidth(text), static_cast<int>(y + m_fHeight + 1),
                 m_BackgroundColor[0], m_BackgroundColor[1], m_BackgroundColor[2], m_BackgroundColor[3]);

    // Text past m_nMaxCharacters is cut off, since FillBuffers wrote quads for only that many
    // characters.
    const size_t length = std::min(strlen(text), static_cast<size_t>(m_nMaxCharacters));
    if (length == 0)
        return;
    const D3DCOLOR colour = DXUtil::PackColor(D3DXCOLOR(m_Color[0], m_Color[1], m_Color[2], m_Color[3]));
    TScreenVertex* q = static_cast<TScreenVertex*>(m_pVertexBuffer->Lock());
    float pen = static_cast<float>(x);
    // The pen moves by each glyph's scaled advance, and offsets place the quad relative to the pen
    // and y. Corner order matches the index pattern FillBuffers wrote.
    for (size_t i = 0; i < length; ++i, q += 4)
    {
        const TGlyph& g = GetGlyph(static_cast<unsigned char>(text[i]));
        const float left = pen + g.xoffset * m_fScale, right = pen + (g.xoffset + g.width) * m_fScale;
        const float top = y + g.yoffset * m_fScale, bottom = y + (g.yoffset + g.height) * m_fScale;
        q[0] = {left, top, 0.0f, 1.0f, colour, g.u, g.v};
        q[1] = {right, top, 0.0f, 1.0f, colour, g.u + g.du, g.v};
        q[2] = {left, bottom, 0.0f, 1.0f, colour, g.u, g.v + g.dv};
        q[3] = {right, bottom, 0.0f, 1.0f, colour, g.u + g.du, g.v + g.dv};
        pen += g.xadvance * m_fScale;
    }

    RenderDevice* rd = GetRenderDevice();
    rd->PushStates();
    // Texture colour and alpha are multiplied by the vertex colour. Alpha test drops fully
    // transparent texels, blending mixes the edges, and depth is off so text draws over the scene.
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    rd->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    DisableTextureStagesAbove0(rd);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    rd->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    rd->SetRenderState(D3DRS_ALPHAREF, 0);
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    rd->SetRenderState(D3DRS_ZENABLE, FALSE);
    rd->SetRenderState(D3DRS_FOGENABLE, FALSE);
    rd->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    m_pDevice->SetTexture(0, m_pTexture);
    m_pDevice->SetTexture(1, nullptr);
    m_pDevice->SetTexture(2, nullptr);
    m_pDevice->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), sizeof(TScreenVertex));
    m_pDevice->SetIndices(m_pIndexBuffer->GetBuffer());
    m_pDevice->SetFVF(SCREEN_VERTEX_FVF);
    m_pDevice->SetVertexShader(nullptr);
    const UINT count = static_cast<UINT>(length);
    // 4 vertices and 2 triangles per character. The index offset is in bytes, so dividing by the
    // element size gives the starting index.
    m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * count,
                                    m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(), 2 * count);
    rd->PopStates();
}

void Font::DrawRect(IDirect3DDevice9* pDevice, int left, int top, int right, int bottom, float r, float g, float b,
                    float a)
{
    RenderDevice* rd = GetRenderDevice();
    // With no device given, the render device's current one is used; without either, nothing is
    // drawn.
    if (!pDevice)
        pDevice = rd->GetDevice();
    if (!pDevice)
        return;
    // Built on the first call and shared by every later call and every Font.
    static const TScreenQuadBuffers s_Buffers =
        CreateScreenQuadBuffers(sizeof(TRectVertex), kRectVertexFvf, false, kRectBufferName);
    const D3DCOLOR colour = DXUtil::PackColor(D3DXCOLOR(r, g, b, a));
    // Corners run top-left, top-right, bottom-left, bottom-right. The colour comes from the
    // vertices alone, since all three texture stages are cleared below.
    const TRectVertex vertices[4] = {
        {float(left), float(top), 0.0f, 1.0f, colour},
        {float(right), float(top), 0.0f, 1.0f, colour},
        {float(left), float(bottom), 0.0f, 1.0f, colour},
        {float(right), float(bottom), 0.0f, 1.0f, colour},
    };
    memcpy(s_Buffers.pVertices->Lock(), vertices, sizeof(vertices));

    rd->PushStates();
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    DisableTextureStagesAbove0(rd);
    for (DWORD stage = 0; stage < 3; ++stage)
        pDevice->SetTexture(stage, nullptr);
    SetScreenQuadBlending(rd);
    rd->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    pDevice->SetStreamSource(0, s_Buffers.pVertices->GetBuffer(), s_Buffers.pVertices->GetOffset(),
                             sizeof(TRectVertex));
    pDevice->SetIndices(s_Buffers.pIndices->GetBuffer());
    pDevice->SetFVF(kRectVertexFvf);
    pDevice->SetVertexShader(nullptr);
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4,
                                  s_Buffers.pIndices->GetOffset() / s_Buffers.pIndices->GetElementSize(), 2);
    rd->PopStates();
}
