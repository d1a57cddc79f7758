/*
 * Serialises a BitmapFont into one little-endian buffer: a header of sizes and counts, a 32-byte
 * record per glyph cell, an 8-byte record per kerning pair, then the atlas as a complete TGA file.
 * MakeFnt builds the TGA first because its byte size goes into the header, and Write saves exactly
 * what MakeFnt returns.
 */
#include "FntWriter.h"

#include <fstream>
#include <stdexcept>

namespace
{
void PutU8(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value));
}

// Little-endian; bits above the low 16 are dropped, so 0x12345 is stored as 0x2345.
void PutU16(std::vector<uint8_t>& out, unsigned value)
{
    PutU8(out, value & 0xFF);
    PutU8(out, (value >> 8) & 0xFF);
}

void PutI32(std::vector<uint8_t>& out, int32_t value)
{
    // Going through uint32_t stores a negative kerning amount as its two's complement: -3 becomes
    // FD FF FF FF.
    const uint32_t bits = static_cast<uint32_t>(value);
    PutU16(out, bits & 0xFFFF);
    PutU16(out, bits >> 16);
}
} // namespace

std::vector<uint8_t> FntWriter::MakeTga(const BitmapFont& font)
{
    const int size = font.GetAtlasSize();
    std::vector<uint8_t> tga;
    PutU8(tga, 0); // no image identifier
    PutU8(tga, 0); // no colour map
    PutU8(tga, 2); // uncompressed true colour
    // With these five bytes the header totals 18 bytes; a 512 atlas then adds 512 × 512 × 4 =
    // 1,048,576 pixel bytes.
    for (int i = 0; i < 5; ++i)
        PutU8(tga, 0); // colour map fields
    PutU16(tga, 0);    // x origin
    PutU16(tga, 0);    // y origin
    PutU16(tga, size);
    PutU16(tga, size);
    PutU8(tga, 32);   // bits per pixel
    PutU8(tga, 0x28); // 8 alpha bits, rows from the top
    for (uint8_t coverage : font.GetCoverage())
    {
        PutU8(tga, 0xFF); // blue
        PutU8(tga, 0xFF); // green
        PutU8(tga, 0xFF); // red
        PutU8(tga, coverage);
    }
    return tga;
}

std::vector<uint8_t> FntWriter::MakeFnt(const BitmapFont& font)
{
    const std::vector<uint8_t> image = MakeTga(font);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'f', 'n', 't', '0', '0', 0xCC, 0xCC, 0xCC});
    PutI32(out, font.GetLineHeight());
    PutI32(out, font.GetAtlasSize());
    PutI32(out, font.GetAtlasSize());
    PutI32(out, static_cast<int32_t>(image.size()));
    PutI32(out, static_cast<int32_t>(font.GetCells().size()));
    PutI32(out, static_cast<int32_t>(font.GetKerning().size()));
    for (const TGlyphCell& cell : font.GetCells())
    {
        // The offsets are zero and xadvance equals width because each cell already spans the
        // glyph's whole advance and the whole line, baseline included.
        out.insert(out.end(), {cell.code, 0xCC, 0xCC, 0xCC});
        PutI32(out, 0); // xoffset
        PutI32(out, 0); // yoffset
        PutI32(out, cell.x);
        PutI32(out, cell.y);
        PutI32(out, cell.width);
        PutI32(out, cell.height);
        PutI32(out, cell.width); // xadvance
    }
    for (const TKerning& pair : font.GetKerning())
    {
        PutU16(out, pair.first);
        PutU16(out, pair.second);
        PutI32(out, pair.amount);
    }
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

void FntWriter::Write(const BitmapFont& font, const std::string& path)
{
    const std::vector<uint8_t> bytes = MakeFnt(font);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failure to open or write; the stream's destructor does the close.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}
