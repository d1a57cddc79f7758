/*
 * Loads a bitmap font from a "fnt0" blob into a 256-entry glyph table indexed by byte, a kerning
 * table and a Direct3D texture. The blob comes from a file or from an RCDATA resource of the
 * executable. Both loaders hand the whole blob to LoadBinaryFont, which parses a 32-byte header,
 * then the glyph records, then the kerning pairs, then the image bytes that follow them. Version
 * '1' files carry UTF-16 codes, which are folded to bytes of the system ANSI code page so that
 * text is looked up byte by byte. GetGlyph gives a shared empty glyph while the table is empty.
 */
#include "Text/BinaryFont.h"

#include "Render/RenderDevice.h"
#include "Render/TextureMemory.h"

#include <d3dx9tex.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Sizes fixed by the file format. The static_asserts below check that the structs match them,
// since records are copied straight from the blob with memcpy.
const unsigned kHeaderSize = 32;
const unsigned kRecordSize = 32;
const unsigned kPairSize = 8;

// The header as stored, read in the machine's byte order.
struct TFileHeader
{
    char magic[4];
    char version;
    char padding[3];
    int32_t lineHeight;
    int32_t textureWidth;
    int32_t textureHeight;
    uint32_t imageSize;
    int32_t glyphCount;
    int32_t kerningCount;
};
static_assert(sizeof(TFileHeader) == kHeaderSize, "fnt0 header");

// One glyph: its place and size in the texture in pixels, its offsets from the pen and its
// advance.
struct TGlyphRecord
{
    uint8_t code[4]; // one byte, or a UTF-16 unit in version 1
    int32_t xoffset, yoffset;
    int32_t x, y;
    int32_t width, height;
    int32_t xadvance;
};
static_assert(sizeof(TGlyphRecord) == kRecordSize, "fnt0 glyph record");

// One UTF-16 unit to one byte of the system ANSI code page; characters it
// lacks become its default character.
uint8_t ToAnsiByte(uint16_t unit)
{
    wchar_t wide = static_cast<wchar_t>(unit);
    char byte = 0;
    // Exactly one byte is expected. A double-byte character or a failed conversion falls back to
    // the code page's default character, or to '?' when that cannot be read.
    if (WideCharToMultiByte(CP_ACP, 0, &wide, 1, &byte, 1, nullptr, nullptr) != 1)
    {
        CPINFO info;
        byte = GetCPInfo(CP_ACP, &info) ? static_cast<char>(info.DefaultChar[0]) : '?';
    }
    return static_cast<uint8_t>(byte);
}
} // namespace

BinaryFont::~BinaryFont()
{
    if (m_pTexture)
        m_pTexture->Release();
}

bool BinaryFont::LoadFromFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // bad() catches a read error part way through the file.
    if (file.bad())
        return false;
    return LoadBinaryFont(bytes.data(), static_cast<unsigned>(bytes.size()));
}

bool BinaryFont::LoadFromResource(const std::string& name)
{
    // The null module handle is the executable itself, and the resource is looked up there by name
    // as RCDATA. Resource memory stays mapped with the module, so nothing is freed.
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!info)
        return false;
    HGLOBAL handle = LoadResource(module, info);
    const void* data = handle ? LockResource(handle) : nullptr;
    if (!data)
        return false;
    return LoadBinaryFont(data, SizeofResource(module, info));
}

const BinaryFont::TGlyph& BinaryFont::GetGlyph(int code) const
{
    static const TGlyph s_Absent;
    // Only the low byte of the code picks the entry, so any int is in range: 0x141 reads entry
    // 0x41.
    return m_Glyphs.empty() ? s_Absent : m_Glyphs[code & 0xFF];
}

bool BinaryFont::LoadBinaryFont(const void* data, unsigned size)
{
    if (!data || size < kHeaderSize)
        return false;
    TFileHeader header;
    memcpy(&header, data, kHeaderSize);
    if (memcmp(header.magic, "fnt0", 4) != 0)
        return false;
    // The counts come from the file: they must fit the bytes that follow.
    const uint64_t tablesEnd = kHeaderSize + uint64_t(kRecordSize) * uint32_t(header.glyphCount) +
                               uint64_t(kPairSize) * uint32_t(header.kerningCount);
    // Example: 95 glyphs and 10 pairs end the tables at 32 + 32*95 + 8*10 = 3152 bytes, where the
    // image starts. A negative count, cast to uint32_t, gives a huge end and is rejected here as
    // well.
    if (header.glyphCount < 0 || header.kerningCount < 0 || tablesEnd > size)
        return false;

    // Any version byte other than '1' is read as one-byte codes.
    const bool bWideCodes = header.version == '1';
    m_nLineHeight = header.lineHeight;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);

    // A font loaded over another keeps nothing of it.
    m_Glyphs.assign(256, TGlyph());
    const float texW = static_cast<float>(header.textureWidth);
    const float texH = static_cast<float>(header.textureHeight);
    for (int32_t i = 0; i < header.glyphCount; ++i)
    {
        TGlyphRecord record;
        memcpy(&record, bytes + kHeaderSize + kRecordSize * i, kRecordSize);
        // Two records with the same code, or two UTF-16 units folding to the same byte, share a
        // slot; the later one wins.
        const uint8_t code =
            bWideCodes ? ToAnsiByte(static_cast<uint16_t>(record.code[0] | (record.code[1] << 8))) : record.code[0];
        TGlyph& g = m_Glyphs[code];
        // Texture coordinates are pixel positions over the texture size: x = 64 on a 256-wide
        // texture gives u = 0.25, and a width of 16 gives du = 0.0625. The corners go top-left,
        // top-right, bottom-right, bottom-left, the order CachedText builds its quads in.
        const float u = record.x / texW, v = record.y / texH;
        g.width = static_cast<float>(record.width);
        g.height = static_cast<float>(record.height);
        g.du = record.width / texW;
        g.dv = record.height / texH;
        g.texCoords = {D3DXVECTOR2(u, v), D3DXVECTOR2(u + g.du, v), D3DXVECTOR2(u + g.du, v + g.dv),
                       D3DXVECTOR2(u, v + g.dv)};
        g.xoffset = static_cast<float>(record.xoffset);
        g.yoffset = static_cast<float>(record.yoffset);
        g.xadvance = static_cast<float>(record.xadvance);
        g.present = true;
    }

    const uint8_t* pairs = bytes + kHeaderSize + kRecordSize * uint64_t(header.glyphCount);
    m_KerningPairs.assign(static_cast<size_t>(header.kerningCount), TKerningPair());
    for (int32_t i = 0; i < header.kerningCount; ++i)
    {
        TKerningPair& pair = m_KerningPairs[i];
        // Each pair is 8 bytes: two 16-bit codes and a 32-bit amount. Both codes are folded
        // through ToAnsiByte whatever the version. The amount is stored in the first glyph's map,
        // keyed by the second byte.
        memcpy(&pair.first, pairs + kPairSize * i, 2);
        memcpy(&pair.second, pairs + kPairSize * i + 2, 2);
        memcpy(&pair.amount, pairs + kPairSize * i + 4, 4);
        m_Glyphs[ToAnsiByte(pair.first)].kerning[static_cast<char>(ToAnsiByte(pair.second))] = pair.amount;
    }

    // An image shorter than its declared size is read only as far as the
    // blob goes; the loader then rejects it.
    const unsigned imageSize = static_cast<unsigned>(std::min<uint64_t>(header.imageSize, size - tablesEnd));
    // The texture has one level and lives in the managed pool. The old texture is released only
    // after the new one was made, so a failed image leaves it in place.
    IDirect3DDevice9* pDevice = GetRenderDevice()->GetDevice();
    IDirect3DTexture9* pTexture = nullptr;
    if (!pDevice || imageSize == 0 ||
        FAILED(D3DXCreateTextureFromFileInMemoryEx(
            pDevice, bytes + tablesEnd, imageSize, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
            D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, D3DX_FILTER_BOX, 0, nullptr, nullptr, &pTexture)))
        return false;
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = pTexture;
    // The new texture's memory is counted with the render device.
    GetRenderDevice()->AddLoadedTextureMemory(GetTextureMemorySize(pTexture));
    return true;
}
