/*
 * Rasterises each requested character with FreeType at the largest pixel size whose ascent plus
 * descent fit the line height. The glyphs are packed left to right, row by row, into cells of one
 * coverage atlas. Each cell is the glyph's rounded advance wide and one line tall, and the bitmap
 * is placed against a common baseline and clipped to the cell. Kerning is then looked up for
 * ordered pairs of the font's characters, keeping only non-zero amounts.
 */
#include "BitmapFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <stdexcept>

namespace
{
// Cells keep this many empty pixels between them so that filtered sampling
// of one glyph never picks up its neighbour.
const int kCellGap = 2;

struct TLibraryDeleter
{
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct TFaceDeleter
{
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// FreeType metrics are 26.6 fixed point, 64 units a pixel, rounded to the nearest pixel: 2240
// gives 35 and -600 gives -9.
long RoundPixels(FT_Pos value26_6)
{
    return std::lround(value26_6 / 64.0);
}

// The largest pixel size whose ascent and descent fit the line height.
FT_UInt ChoosePixelSize(FT_Face face, int lineHeight)
{
    // Tries sizes from the line height down to 5 pixels and skips any size FreeType refuses. A
    // successful call leaves the face set to that size.
    for (FT_UInt size = static_cast<FT_UInt>(lineHeight); size > 4; --size)
    {
        if (FT_Set_Pixel_Sizes(face, 0, size))
            continue;
        long ascent = RoundPixels(face->size->metrics.ascender);
        long descent = -RoundPixels(face->size->metrics.descender);
        if (ascent + descent <= lineHeight)
            return size;
    }
    throw std::runtime_error("the typeface has no size that fits the line height");
}
} // namespace

BitmapFont::BitmapFont(const std::string& typefacePath, const std::vector<TCodePoint>& characters, int lineHeight,
                       int atlasSize)
    : m_nLineHeight(lineHeight), m_nAtlasSize(atlasSize), m_Coverage(static_cast<size_t>(atlasSize) * atlasSize, 0)
{
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary))
        throw std::runtime_error("FreeType does not start");
    // The face is declared after the library so it is destroyed first; an exception from any later
    // step frees both.
    std::unique_ptr<FT_LibraryRec_, TLibraryDeleter> library(rawLibrary);

    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLibrary, typefacePath.c_str(), 0, &rawFace))
        throw std::runtime_error("cannot read the typeface " + typefacePath);
    std::unique_ptr<FT_FaceRec_, TFaceDeleter> face(rawFace);

    // The result is not kept because the last FT_Set_Pixel_Sizes call inside already left the face
    // at the chosen size, so the metrics read next belong to it.
    ChoosePixelSize(rawFace, lineHeight);
    // The baseline sits below the ascent; the rest of the line is descent.
    const long baseline = RoundPixels(rawFace->size->metrics.ascender);

    std::vector<FT_UInt> glyphIndices;
    // Pens start one gap in from the corner: with 43-pixel lines, 2-pixel gaps and a 512 atlas,
    // rows begin at y = 2, 47, 92 and so on, and eleven rows fit.
    int penX = kCellGap, penY = kCellGap;
    for (const TCodePoint& cp : characters)
    {
        FT_UInt index = FT_Get_Char_Index(rawFace, cp.character);
        if (index == 0)
            throw std::runtime_error("the typeface lacks character U+" + std::to_string(cp.character));
        // Indices follow the order of characters, so the kerning loop pairs them by position.
        glyphIndices.push_back(index);
        if (FT_Load_Glyph(rawFace, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
            throw std::runtime_error("cannot render character U+" + std::to_string(cp.character));

        const FT_GlyphSlot slot = rawFace->glyph;
        const int width = static_cast<int>(RoundPixels(slot->advance.x));
        // A cell that would cross the right edge, trailing gap included, starts a new row; one
        // that then crosses the bottom edge ends the build.
        if (penX + width + kCellGap > atlasSize)
        {
            penX = kCellGap;
            penY += lineHeight + kCellGap;
        }
        if (penY + lineHeight + kCellGap > atlasSize)
            throw std::runtime_error("the glyph cells do not fit the atlas");
        m_Cells.push_back({cp.code, penX, penY, width, lineHeight});

        // The cell is the pen's advance wide and one line high: ink outside
        // it (overhanging bearings) is cut off.
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
        {
            // Row inside the cell: with a baseline of 34 and a glyph top 30 above it, bitmap row 0
            // lands on cell row 4.
            const int y = static_cast<int>(baseline) - slot->bitmap_top + static_cast<int>(row);
            if (y < 0 || y >= lineHeight)
                continue;
            for (unsigned column = 0; column < bitmap.width; ++column)
            {
                const int x = slot->bitmap_left + static_cast<int>(column);
                if (x < 0 || x >= width)
                    continue;
                m_Coverage[static_cast<size_t>(penY + y) * atlasSize + penX + x] =
                    bitmap.buffer[row * bitmap.pitch + column];
            }
        }
        penX += width + kCellGap;
    }

    if (!FT_HAS_KERNING(rawFace))
        return;
    // Every ordered pair is asked, a character with itself included: 159 characters mean 25,281
    // queries, and pairs FreeType cannot answer are skipped.
    for (size_t i = 0; i < characters.size(); ++i)
    {
        for (size_t j = 0; j < characters.size(); ++j)
        {
            FT_Vector delta;
            if (FT_Get_Kerning(rawFace, glyphIndices[i], glyphIndices[j], FT_KERNING_DEFAULT, &delta))
                continue;
            const long amount = RoundPixels(delta.x);
            if (amount != 0)
                m_Kerning.push_back({characters[i].code, characters[j].code, static_cast<int32_t>(amount)});
        }
    }
}
