#pragma once
// One bitmap font rasterised from a typeface: glyph cells packed into a
// square atlas of coverage values, and the typeface's kerning between the
// font's characters.

#include "CodePage.h"

#include <cstdint>
#include <string>
#include <vector>

struct TGlyphCell
{
    uint8_t code;
    int x, y;          // top-left of the cell in the atlas
    int width, height; // the cell; the pen advances by its width
};

struct TKerning
{
    uint16_t first, second;
    int32_t amount; // pixels added to the first glyph's advance
};

class BitmapFont
{
public:
    // Throws std::runtime_error when the typeface cannot be read, lacks a
    // character or the cells do not fit the atlas.
    BitmapFont(const std::string& typefacePath, const std::vector<TCodePoint>& characters, int lineHeight,
               int atlasSize);

    int GetLineHeight() const { return m_nLineHeight; }
    int GetAtlasSize() const { return m_nAtlasSize; }
    const std::vector<TGlyphCell>& GetCells() const { return m_Cells; }
    const std::vector<TKerning>& GetKerning() const { return m_Kerning; }
    // Coverage 0..255, row by row from the top.
    const std::vector<uint8_t>& GetCoverage() const { return m_Coverage; }

private:
    int m_nLineHeight;
    int m_nAtlasSize;
    std::vector<TGlyphCell> m_Cells;
    std::vector<TKerning> m_Kerning;
    std::vector<uint8_t> m_Coverage;
};
