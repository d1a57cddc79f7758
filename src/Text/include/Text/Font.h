#pragma once
// A bitmap font from a text descriptor (the "common" and "char" lines of
// the BMFont text format) and a separate texture, drawn at once with
// buffers of its own; and the filled screen rectangle that the tuning
// editor draws its boxes with (DrawRect).
//
//   Font font;
//   if (SUCCEEDED(font.InitFromFiles(device, "Arial")))  // Arial.fnt, Arial.tga
//       font.DrawText(10, 10, "Hello");
//
// A text draws at most kMaxCharacters characters; the rest is cut. Every
// state it sets goes through the render device and is put back. Does not
// log.

#include "Graphics/BufferManager.h"

#include <d3d9.h>

#include <istream>
#include <memory>
#include <vector>

class Font
{
public:
    static constexpr int kMaxCharacters = 200;

    struct TGlyph
    {
        float u = 0, v = 0, du = 0, dv = 0;
        float width = 0, height = 0;
        float xoffset = 0, yoffset = 0;
        float xadvance = 0;
    };

    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Buffers, texture, descriptor and the static buffer contents; the
    // first failing step's result.
    HRESULT InitFromResources(IDirect3DDevice9* pDevice, unsigned short descriptorId, unsigned short textureId);
    HRESULT InitFromFiles(IDirect3DDevice9* pDevice, const char* name);
    HRESULT LoadFromResources(unsigned short descriptorId, unsigned short textureId);
    // name + ".tga" and name + ".fnt".
    HRESULT LoadFromFiles(const char* name);
    // Reads descriptor lines until the stream ends; a line longer than
    // 1023 characters ends the parse.
    void ParseFontDescriptor(std::istream& stream);

    void DrawText(unsigned x, unsigned y, const char* text);
    void DrawAlignedText(unsigned x, unsigned y, float alignX, float alignY, const char* text);
    unsigned GetTextWidth(const char* text) const;
    void SetColor(float r, float g, float b, float a);
    void SetBackgroundColor(D3DCOLOR argb);
    void SetHeight(float height);
    float GetHeight() const { return m_fHeight; }
    unsigned GetBase() const { return m_nBase; }
    unsigned GetLineHeight() const { return m_nLineHeight; }
    const TGlyph& GetGlyph(int code) const { return m_Glyphs[code & 0xFF]; }

    // Fills the rectangle with one colour, alpha-blended; a null device is
    // the render device's.
    static void DrawRect(IDirect3DDevice9* pDevice, int left, int top, int right, int bottom, float r, float g, float b,
                         float a);

private:
    HRESULT CreateBuffers();
    HRESULT FillBuffers();
    HRESULT CountTexture(HRESULT hr);

    float m_Color[4] = {1, 1, 1, 1};
    float m_BackgroundColor[4] = {0, 0, 0, 0};
    float m_fScale = 1.0f;
    unsigned m_nScaleW = 0, m_nScaleH = 0;
    unsigned m_nBase = 0;
    unsigned m_nLineHeight = 0;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DTexture9* m_pTexture = nullptr;
    int m_nVertexCapacity = 4 * kMaxCharacters;
    int m_nIndexCapacity = 6 * kMaxCharacters;
    int m_nMaxCharacters = kMaxCharacters;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    std::vector<TGlyph> m_Glyphs;
    float m_fHeight = 0.0f;
};
