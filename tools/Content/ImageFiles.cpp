/*
 * Turns a CImage into DDS, TGA or JPEG file bytes, or writes it to disk as PNG through libpng.
 * Each channel is quantised the same way by ToByte. DDS and TGA store pixels as B, G, R (and A),
 * while JPEG and PNG store R, G, B and drop alpha. A DDS file is a 128-byte header (four magic
 * bytes plus a 124-byte structure) followed by each surface's mip levels, made by repeated
 * HalfSize. A cube writes six such surfaces after one header, all sized from faces[0].
 */
#include "ImageFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace
{
// Clamps to 0..1, scales to 0..255 and rounds by adding 0.5 before the cast truncates: 0.5 gives
// 127.5 + 0.5 = 128. Values below 0 give 0 and values above 1 give 255.
uint8_t ToByte(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Little-endian, low byte first: 124 goes out as 7C 00 00 00.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Counts levels until both sides reach 1, halving each side and keeping it at least 1. For
// example, 256 x 64 gives 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1, which is 9
// levels. AppendLevels writes exactly this many levels, so the header's count and the data agree.
int MipCount(int width, int height)
{
    int count = 1;
    while (width > 1 || height > 1)
    {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++count;
    }
    return count;
}

// Header of a DDS file: magic, DDS_HEADER with its DDS_PIXELFORMAT.
std::string DdsHeader(int width, int height, int mipCount, bool alpha, bool cube)
{
    const uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
                   DDSD_MIPMAPCOUNT = 0x20000;
    const uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_RGB = 0x40;
    const uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
    const uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0x200 | 0xFC00;

    // Magic, then the size of the structure that follows: 7 + 11 + 8 + 5 dwords, or 124 bytes.
    std::string out = "DDS ";
    PutU32(out, 124);
    // The pitch is width * 4 because every pixel takes four bytes. The mip-count flag is set only
    // when there is more than one level.
    PutU32(out, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT |
                    (mipCount > 1 ? DDSD_MIPMAPCOUNT : 0));
    PutU32(out, height);
    PutU32(out, width);
    PutU32(out, width * 4);
    // Depth, unused for 2D and cube textures.
    PutU32(out, 0);
    PutU32(out, mipCount > 1 ? mipCount : 0);
    // Reserved dwords of the header.
    for (int i = 0; i < 11; ++i)
        PutU32(out, 0);
    // Pixel format block: its own size, then RGB plus the alpha flag when alpha is kept.
    PutU32(out, 32);
    PutU32(out, DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0));
    // No FourCC, because the data is uncompressed.
    PutU32(out, 0);
    // 32 bits per pixel. Red is in bits 16-23, green in 8-15 and blue in 0-7, which matches the B,
    // G, R, A bytes AppendLevels writes when read as a little-endian dword. An alpha mask of 0
    // makes the format X8R8G8B8.
    PutU32(out, 32);
    PutU32(out, 0x00ff0000);
    PutU32(out, 0x0000ff00);
    PutU32(out, 0x000000ff);
    PutU32(out, alpha ? 0xff000000 : 0);
    // COMPLEX marks a surface with more than one image, which is either a mip chain or a cube.
    uint32_t caps = DDSCAPS_TEXTURE;
    if (mipCount > 1)
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (cube)
        caps |= DDSCAPS_COMPLEX;
    PutU32(out, caps);
    // Cube flag plus all six face bits, so readers expect six surfaces.
    PutU32(out, cube ? DDSCAPS2_CUBEMAP_ALLFACES : 0);
    // caps3, caps4 and the final reserved dword.
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    return out;
}

// Every level of one surface, largest first, as BGRA bytes.
void AppendLevels(std::string& out, const CImage& image, bool alpha, int mipCount)
{
    // Works on a copy, so halving never touches the caller's picture.
    CImage level = image;
    for (int i = 0; i < mipCount; ++i)
    {
        for (int y = 0; y < level.Height(); ++y)
            for (int x = 0; x < level.Width(); ++x)
            {
                const Rgba& p = level.At(x, y);
                out.push_back(static_cast<char>(ToByte(p.b)));
                out.push_back(static_cast<char>(ToByte(p.g)));
                out.push_back(static_cast<char>(ToByte(p.r)));
                // Without alpha, the unused fourth byte is written as opaque 0xff.
                out.push_back(static_cast<char>(alpha ? ToByte(p.a) : 0xff));
            }
        // Skips the halving after the last level, whose result would go unused.
        if (i + 1 < mipCount)
            level = level.HalfSize();
    }
}
}

std::string EncodeDds(const CImage& image, bool alpha, bool mips)
{
    // Without mips, only the full-size level is written and the header's count field is 0.
    const int mipCount = mips ? MipCount(image.Width(), image.Height()) : 1;
    std::string out = DdsHeader(image.Width(), image.Height(), mipCount, alpha, false);
    AppendLevels(out, image, alpha, mipCount);
    return out;
}

// Each face goes out whole, with all its levels, before the next face, in array order. Faces carry
// no alpha.
std::string EncodeDdsCube(const CImage faces[6], bool mips)
{
    const int mipCount = mips ? MipCount(faces[0].Width(), faces[0].Height()) : 1;
    std::string out = DdsHeader(faces[0].Width(), faces[0].Height(), mipCount, false, true);
    for (int face = 0; face < 6; ++face)
        AppendLevels(out, faces[face], false, mipCount);
    return out;
}

std::string EncodeTga(const CImage& image, bool alpha)
{
    // Zero ID length and no colour map. Bytes 12..15 hold width and height as 16-bit little-endian
    // values.
    std::string out(18, '\0');
    out[2] = 2; // uncompressed true colour
    out[12] = static_cast<char>(image.Width() & 0xff);
    out[13] = static_cast<char>(image.Width() >> 8);
    out[14] = static_cast<char>(image.Height() & 0xff);
    out[15] = static_cast<char>(image.Height() >> 8);
    out[16] = static_cast<char>(alpha ? 32 : 24);
    // Bit 5 puts the origin at the top left, so rows are written from y = 0. The low bits give the
    // 8 alpha bits.
    out[17] = static_cast<char>(0x20 | (alpha ? 8 : 0)); // top-left origin, alpha bits
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
        {
            const Rgba& p = image.At(x, y);
            out.push_back(static_cast<char>(ToByte(p.b)));
            out.push_back(static_cast<char>(ToByte(p.g)));
            out.push_back(static_cast<char>(ToByte(p.r)));
            if (alpha)
                out.push_back(static_cast<char>(ToByte(p.a)));
        }
    return out;
}

std::string EncodeJpeg(const CImage& image, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest lets libjpeg allocate this buffer; size is filled in by jpeg_finish_compress,
    // and the buffer is freed after copying.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = image.Width();
    cinfo.image_height = image.Height();
    // Three RGB components, so alpha is dropped.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::string row(static_cast<size_t>(image.Width()) * 3, '\0');
    // next_scanline goes up by one with each jpeg_write_scanlines call, so it also serves as the
    // row index y.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const int y = cinfo.next_scanline;
        for (int x = 0; x < image.Width(); ++x)
        {
            const Rgba& p = image.At(x, y);
            row[x * 3] = static_cast<char>(ToByte(p.r));
            row[x * 3 + 1] = static_cast<char>(ToByte(p.g));
            row[x * 3 + 2] = static_cast<char>(ToByte(p.b));
        }
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(&row[0])};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return out;
}

bool WritePng(const CImage& image, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // With no error callbacks, libpng reports errors by jumping back to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero only after an error jump, and that path frees the libpng state and
    // closes the file.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // 8 bits per channel RGB with no alpha, matching the three bytes per pixel of each row.
    png_set_IHDR(png, info, image.Width(), image.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::string row(static_cast<size_t>(image.Width()) * 3, '\0');
    for (int y = 0; y < image.Height(); ++y)
    {
        for (int x = 0; x < image.Width(); ++x)
        {
            const Rgba& p = image.At(x, y);
            row[x * 3] = static_cast<char>(ToByte(p.r));
            row[x * 3 + 1] = static_cast<char>(ToByte(p.g));
            row[x * 3 + 2] = static_cast<char>(ToByte(p.b));
        }
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The result also depends on fclose, so a failed flush of buffered data reports false.
    return std::fclose(file) == 0;
}
