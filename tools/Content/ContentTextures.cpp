/*
 * Gathers the generated textures into named lists, one per group, and builds the numbered file
 * names that the scenes refer to. Each entry pairs a name with a freshly painted image and says
 * whether it is written with alpha; only RayAlpha.dds sets that flag. The name functions are
 * public so that other code can refer to the same files by index.
 */
#include "ContentTextures.h"

#include "FloorTextures.h"
#include "SkinTextures.h"
#include "WaterTextures.h"

#include <cstdio>

namespace
{
std::string Numbered(const char* pattern, int number)
{
    char name[64];
    // snprintf cuts the name off at 63 characters rather than overrunning the buffer.
    std::snprintf(name, sizeof(name), pattern, number);
    return name;
}
}

std::string CausticFrameName(int index)
{
    // Caustic frames count from 0: frame 0 gives Caustic00.dds.
    return Numbered("Caustic%02d.dds", index);
}

std::string VelunarSkinName(int variant)
{
    // Variants count from 1 in names: variant 0 gives VelunarSkin01.dds.
    return Numbered("VelunarSkin%02d.dds", variant + 1);
}

std::string VelunarBumpName(int variant)
{
    return Numbered("VelunarBump%02d.dds", variant + 1);
}

std::string FishSkinName(int kind)
{
    return Numbered("FishSkin%02d.dds", kind + 1);
}

std::string FishBumpName(int kind)
{
    return Numbered("FishBump%02d.dds", kind + 1);
}

std::vector<NamedTexture> OceanTextures()
{
    std::vector<NamedTexture> textures;
    // The water surface is written without alpha, and the ray picture with it.
    textures.push_back({"WaterSurface.dds", MakeWaterDiffuse(), false});
    textures.push_back({"RayAlpha.dds", MakeRayAlpha(), true});
    for (int i = 0; i < kCausticFrames; ++i)
        textures.push_back({CausticFrameName(i), MakeCausticFrame(i), false});
    return textures;
}

std::vector<NamedTexture> FloorTextures()
{
    return {{"Sand01.dds", MakeSand(), false},
            {"SandBump01.dds", MakeSandBump(), false},
            {"Rock01.dds", MakeRock(), false},
            {"Kelp01.dds", MakeKelp(), false},
            {"Coral01.dds", MakeCoral(), false}};
}

std::vector<NamedTexture> UnitTextures()
{
    std::vector<NamedTexture> textures;
    // The skin and bump of each variant sit next to each other in the list, velunar variants
    // first, then fish kinds.
    for (int i = 0; i < kVelunarSkins; ++i)
    {
        textures.push_back({VelunarSkinName(i), MakeVelunarSkin(i), false});
        textures.push_back({VelunarBumpName(i), MakeVelunarBump(i), false});
    }
    for (int i = 0; i < kFishKinds; ++i)
    {
        textures.push_back({FishSkinName(i), MakeFishSkin(i), false});
        textures.push_back({FishBumpName(i), MakeFishBump(i), false});
    }
    return textures;
}
