// fontgen TYPEFACE.ttf OUTPUT:CODEPAGE...
// Writes one "fnt0" bitmap font per output for the given Windows code page
// (1252 or 1251), 43 pixels a line in a 512 x 512 atlas, e.g.
//   fontgen DejaVuSans.ttf newfont.fnt:1252 rusfont.fnt:1251
#include "BitmapFont.h"
#include "CodePage.h"
#include "FntWriter.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace
{
const int kLineHeight = 43;
const int kAtlasSize = 512;
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: fontgen TYPEFACE.ttf OUTPUT:CODEPAGE...\n");
        return 2;
    }
    try
    {
        for (int i = 2; i < argc; ++i)
        {
            const std::string argument = argv[i];
            const size_t colon = argument.rfind(':');
            const unsigned codePage =
                colon == std::string::npos
                    ? 0
                    : static_cast<unsigned>(std::strtoul(argument.c_str() + colon + 1, nullptr, 10));
            const std::vector<TCodePoint> characters = GetFontCharacters(codePage);
            if (characters.empty())
            {
                std::fprintf(stderr, "fontgen: %s: give the code page 1252 or 1251 after a colon\n", argv[i]);
                return 2;
            }
            const BitmapFont font(argv[1], characters, kLineHeight, kAtlasSize);
            FntWriter::Write(font, argument.substr(0, colon));
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "fontgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
