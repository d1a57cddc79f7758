// The binary bitmap font: metrics, kerning and glyph lookups of any blob,
// loaded twice into one font as a reload does.
#include "Text/BinaryFont.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the blob's length, so that a read past it is seen.
    const std::vector<uint8_t> blob(data, data + size);
    BinaryFont font;
    for (int pass = 0; pass < 2; ++pass)
    {
        font.LoadBinaryFont(blob.data(), static_cast<unsigned>(blob.size()));
        for (int code = -1; code < 257; ++code)
        {
            const BinaryFont::TGlyph& glyph = font.GetGlyph(code);
            if (glyph.present && glyph.texCoords.size() != 4)
                __builtin_trap();
        }
    }
    return 0;
}
