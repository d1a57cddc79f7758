/*
 * Builds "fnt0" font images in memory for tests, and tiny white TGA images to embed in them. Bytes
 * writes an 8-byte lead (magic, version, three fill bytes), then six 32-bit header fields. After
 * that come one 32-byte record per glyph, one 8-byte record per kerning pair, and the raw image
 * bytes. The three count fields start at -1, which means "use the real size"; any other setting
 * writes a header that disagrees with the contents. No state is shared between calls, so a fixture
 * can be changed and serialised again.
 */
#pragma once
// "fnt0" images made in the tests: glyph records, kerning pairs and an
// optional embedded image, with every header field open to damage.

#include <cstdint>
#include <cstring>
#include <vector>

// One glyph record; every field after code is written as a 32-bit value in the order xoffset,
// yoffset, x, y, width, height, xadvance, not in declaration order.
struct TFixtureGlyph
{
    uint16_t code;
    int32_t xoffset, yoffset, x, y, width, height, xadvance;
};

// One kerning pair; both codes are written low byte first as 16 bits each, followed by the 32-bit
// amount.
struct TFixturePair
{
    uint16_t first, second;
    int32_t amount;
};

struct FontFixture
{
    // Version '1' stores glyph codes as 16 bits; any other character stores only their low byte.
    char version = '0';
    int32_t lineHeight = 43;
    int32_t textureWidth = 512, textureHeight = 512;
    std::vector<TFixtureGlyph> glyphs;
    std::vector<TFixturePair> pairs;
    std::vector<uint8_t> image;
    // Header counts and sizes that differ from the contents when set.
    int64_t glyphCount = -1, kerningCount = -1, imageSize = -1;

    // Size check: one glyph, one pair and no image give 32 + 32 + 8 = 72 bytes.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out = {'f', 'n', 't', '0', static_cast<uint8_t>(version), 0xCC, 0xCC, 0xCC};
        Put(out, lineHeight);
        Put(out, textureWidth);
        Put(out, textureHeight);
        // Any negative imageSize falls back to the real size, but for the two counts only -1 does,
        // so other negative counts are written as they are. Every override is cut to 32 bits by
        // the cast.
        Put(out, static_cast<int32_t>(imageSize >= 0 ? imageSize : static_cast<int64_t>(image.size())));
        Put(out, static_cast<int32_t>(glyphCount != -1 ? glyphCount : static_cast<int64_t>(glyphs.size())));
        Put(out, static_cast<int32_t>(kerningCount != -1 ? kerningCount : static_cast<int64_t>(pairs.size())));
        for (const TFixtureGlyph& g : glyphs)
        {
            // Both layouts keep the code field at four bytes, so every glyph record stays 32 bytes
            // long.
            if (version == '1')
            {
                out.push_back(static_cast<uint8_t>(g.code & 0xFF));
                out.push_back(static_cast<uint8_t>(g.code >> 8));
                out.insert(out.end(), {0xCC, 0xCC});
            }
            else
                out.insert(out.end(), {static_cast<uint8_t>(g.code), 0xCC, 0xCC, 0xCC});
            for (int32_t v : {g.xoffset, g.yoffset, g.x, g.y, g.width, g.height, g.xadvance})
                Put(out, v);
        }
        for (const TFixturePair& p : pairs)
        {
            out.push_back(static_cast<uint8_t>(p.first & 0xFF));
            out.push_back(static_cast<uint8_t>(p.first >> 8));
            out.push_back(static_cast<uint8_t>(p.second & 0xFF));
            out.push_back(static_cast<uint8_t>(p.second >> 8));
            Put(out, p.amount);
        }
        out.insert(out.end(), image.begin(), image.end());
        return out;
    }

    // A white 32-bit TGA of the given size, alpha 255.
    static std::vector<uint8_t> WhiteTga(uint16_t width, uint16_t height)
    {
        // The 12 bytes before the width and height: byte 2 holds image type 2, and every other
        // byte is zero.
        std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (uint16_t v : {width, height})
        {
            tga.push_back(static_cast<uint8_t>(v & 0xFF));
            tga.push_back(static_cast<uint8_t>(v >> 8));
        }
        tga.push_back(32);
        tga.push_back(0x28);
        // size_t is applied before multiplying so that 65535 x 65535 x 4 cannot overflow int; a
        // 2x3 image comes to 18 + 24 = 42 bytes.
        tga.resize(tga.size() + size_t(width) * height * 4, 0xFF);
        return tga;
    }

private:
    // Copies the value's four bytes in the machine's own byte order.
    static void Put(std::vector<uint8_t>& out, int32_t value)
    {
        uint8_t bytes[4];
        memcpy(bytes, &value, 4);
        out.insert(out.end(), bytes, bytes + 4);
    }
};
