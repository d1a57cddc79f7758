#pragma once
// Writes a bitmap font as a "fnt0" container (version 0, 8-bit codes) with
// its atlas embedded as an uncompressed 32-bit top-left TGA: white texels
// whose alpha is the glyph coverage.

#include "BitmapFont.h"

#include <cstdint>
#include <string>
#include <vector>

class FntWriter
{
public:
    static std::vector<uint8_t> MakeTga(const BitmapFont& font);
    static std::vector<uint8_t> MakeFnt(const BitmapFont& font);
    // Throws std::runtime_error when the file cannot be written.
    static void Write(const BitmapFont& font, const std::string& path);
};
