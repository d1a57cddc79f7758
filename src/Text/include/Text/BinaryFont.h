#pragma once
// A bitmap font in the binary "fnt0" container: glyph metrics indexed by an
// 8-bit code-page byte, kerning pairs and the glyph texture in one blob.
//
//   BinaryFont font;
//   if (!font.LoadFromFile("newfont.fnt"))
//       font.LoadFromResource("newfont.fnt");
//   CachedText text; text.SetFont(&font);
//
// The container (little-endian): "fnt0", a version digit ('1': glyph codes
// are UTF-16 units, else bytes), 3 bytes padding, then int32 line height,
// texture width, texture height, uint32 image size, int32 glyph count N,
// int32 kerning count K; N records of 32 bytes (code, padding, xoffset,
// yoffset, x, y, width, height, xadvance); K pairs of 8 bytes (uint16
// first, uint16 second, int32 amount); the image in any format the texture
// loader reads. 16-bit codes become one byte of the system ANSI code page.
//
// Does not log. The texture lives in the managed pool and needs nothing on
// a device reset.

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class BinaryFont
{
public:
    struct TGlyph
    {
        std::map<char, int32_t> kerning; // added to the advance when that character follows
        bool present = false;
        std::vector<D3DXVECTOR2> texCoords = std::vector<D3DXVECTOR2>(4, D3DXVECTOR2(0, 0)); // TL, TR, BR, BL
        float width = 0, height = 0;
        float du = 0, dv = 0;
        float xoffset = 0, yoffset = 0;
        float xadvance = 0;
    };

    struct TKerningPair
    {
        uint16_t first;
        uint16_t second;
        int32_t amount;
    };

    BinaryFont() = default;
    ~BinaryFont();
    BinaryFont(const BinaryFont&) = delete;
    BinaryFont& operator=(const BinaryFont&) = delete;

    // False for a file that cannot be read, else what the parse gives.
    bool LoadFromFile(const char* path);
    // The RT_RCDATA resource of that name in the program's own module;
    // false when it is missing, else what the parse gives.
    bool LoadFromResource(const std::string& name);
    // False, with nothing changed, for data too short for its header, its
    // glyph records and kerning pairs, or without the magic. False with the
    // metrics loaded when the texture cannot be made (no device, or a
    // damaged image). The device is the render device's.
    bool LoadBinaryFont(const void* data, unsigned size);

    // The glyph of code & 0xFF; an absent glyph when the font never loaded.
    const TGlyph& GetGlyph(int code) const;
    int GetLineHeight() const { return m_nLineHeight; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    const std::vector<TKerningPair>& GetKerningPairs() const { return m_KerningPairs; }
    bool HasGlyphs() const { return !m_Glyphs.empty(); }

private:
    IDirect3DTexture9* m_pTexture = nullptr;
    std::vector<TGlyph> m_Glyphs;
    std::vector<TKerningPair> m_KerningPairs;
    int32_t m_nLineHeight = 0;
};
