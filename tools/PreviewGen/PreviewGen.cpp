// Writes the settings program's preview still: a 152 x 112 JPEG of a deep
// blue water gradient with lighter bands of sunlight.
//
//   previewgen Preview.jpg

#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace
{
const int kWidth = 152;
const int kHeight = 112;

unsigned char Clamp(double value)
{
    return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: previewgen OUTPUT.jpg\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "wb");
    if (!file)
    {
        perror(argv[1]);
        return 1;
    }

    // libjpeg's standard error manager ends the process on a fatal error, so the calls below
    // return only on success.
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it has to follow the fields set above.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);

    std::vector<unsigned char> row(kWidth * 3);
    for (int y = 0; y < kHeight; ++y)
    {
        // Depth is 0 on the top row and 1 on the bottom row, as kHeight - 1 is 111.
        const double depth = static_cast<double>(y) / (kHeight - 1);
        for (int x = 0; x < kWidth; ++x)
        {
            // Slanted rays fade with depth.
            const double ray = 0.5 + 0.5 * std::sin((x + 0.6 * y) * 0.12);
            const double light = (1.0 - depth) * ray * 60.0;
            // On the top row with the ray at its peak, light is 60, giving red 34, green 200 and
            // blue 270 clamped to 255.
            row[x * 3 + 0] = Clamp(10 + light * 0.4);
            row[x * 3 + 1] = Clamp(60 + 80 * (1.0 - depth) + light);
            row[x * 3 + 2] = Clamp(110 + 100 * (1.0 - depth) + light);
        }
        // One scanline is handed over per call, reusing the same row buffer.
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return fclose(file) == 0 ? 0 : 1;
}
