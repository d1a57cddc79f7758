// Writes the settings program's window icon: a 32 x 32, 32-bit .ico of a
// round deep-water badge with a light crest.
//
//   icongen Settings.ico

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
const int kSize = 32;

void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(value & 0xFF);
    out.push_back(value >> 8);
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: icongen OUTPUT.ico\n");
        return 2;
    }

    // Pixels bottom-up, BGRA, as the icon's bitmap stores them.
    std::vector<uint8_t> image;
    for (int row = kSize - 1; row >= 0; --row)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const double dx = x + 0.5 - kSize / 2.0, dy = row + 0.5 - kSize / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double inside = std::fmax(0.0, std::fmin(1.0, kSize / 2.0 - r));
            const double crest = std::exp(-std::pow((dy + 4.0 * std::sin(dx * 0.35)) / 2.5, 2.0));
            image.push_back(static_cast<uint8_t>(120 + 120 * crest));
            image.push_back(static_cast<uint8_t>(60 + 150 * crest));
            image.push_back(static_cast<uint8_t>(10 + 180 * crest));
            image.push_back(static_cast<uint8_t>(255 * inside));
        }
    }
    const uint32_t maskBytes = kSize * 4;  // 1 bit a pixel, rows padded to 4 bytes
    const uint32_t bitmapBytes = 40 + static_cast<uint32_t>(image.size()) + maskBytes;

    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, 1);  // one image
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, bitmapBytes);
    Put32(out, 6 + 16);
    Put32(out, 40);
    Put32(out, kSize);
    Put32(out, kSize * 2);  // colour and mask halves
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(image.size()) + maskBytes);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    out.insert(out.end(), image.begin(), image.end());
    out.insert(out.end(), maskBytes, 0);

    FILE* file = fopen(argv[1], "wb");
    if (!file || fwrite(out.data(), 1, out.size(), file) != out.size())
    {
        perror(argv[1]);
        return 1;
    }
    return fclose(file) == 0 ? 0 : 1;
}
