// The binary bitmap font: metrics, kerning and glyph lookups of any blob,
// loaded twice into one font as a reload does; and a font loaded over
// another (the input split in two), which must keep nothing of the first.
#include "Text/BinaryFont.h"

#include <cstdint>
#include <vector>

namespace
{
void CheckGlyphs(const BinaryFont& font)
{
    for (int code = -1; code < 257; ++code)
    {
        const BinaryFont::TGlyph& glyph = font.GetGlyph(code);
        if (glyph.present && glyph.texCoords.size() != 4)
            __builtin_trap();
    }
}

bool SameGlyphs(const BinaryFont& a, const BinaryFont& b)
{
    if (a.HasGlyphs() != b.HasGlyphs() || a.GetKerningPairs().size() != b.GetKerningPairs().size())
        return false;
    for (int code = 0; code < 256; ++code)
    {
        const BinaryFont::TGlyph& x = a.GetGlyph(code);
        const BinaryFont::TGlyph& y = b.GetGlyph(code);
        if (x.present != y.present || x.kerning != y.kerning || x.xadvance != y.xadvance)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the blob's length, so that a read past it is seen.
    const std::vector<uint8_t> blob(data, data + size);
    BinaryFont font;
    for (int pass = 0; pass < 2; ++pass)
    {
        font.LoadBinaryFont(blob.data(), static_cast<unsigned>(blob.size()));
        CheckGlyphs(font);
    }

    // The first byte says where the second font starts.
    if (size < 2)
        return 0;
    const size_t split = 1 + data[0] * (size - 1) / 256;
    const std::vector<uint8_t> first(data + 1, data + split), second(data + split, data + size);
    BinaryFont over, fresh;
    over.LoadBinaryFont(first.data(), static_cast<unsigned>(first.size()));
    over.LoadBinaryFont(second.data(), static_cast<unsigned>(second.size()));
    fresh.LoadBinaryFont(second.data(), static_cast<unsigned>(second.size()));
    CheckGlyphs(over);
    // A second font that loads replaces the first whole.
    if (fresh.HasGlyphs() && !SameGlyphs(over, fresh))
        __builtin_trap();
    return 0;
}
