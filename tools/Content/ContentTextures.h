#pragma once
// Every texture of the world with the name the scenes and the program use.

#include "Image.h"

#include <string>
#include <vector>

struct NamedTexture
{
    std::string name;
    CImage image;
    bool alpha = false;
};

std::vector<NamedTexture> OceanTextures();
std::vector<NamedTexture> FloorTextures();
std::vector<NamedTexture> UnitTextures();

std::string CausticFrameName(int index);
std::string VelunarSkinName(int variant);
std::string VelunarBumpName(int variant);
std::string FishSkinName(int kind);
std::string FishBumpName(int kind);
