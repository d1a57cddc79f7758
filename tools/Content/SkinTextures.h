#pragma once
// Skins of the creatures and their bump maps (normals in the [0, 1]
// encoding).
//
// Velunar skins: u runs once around the body from the back (u = 0) over the
// left flank (0.25) and the belly (0.5), v from the nose (0) to the tail (1).
// Fish skins: u from the nose (0) to the tail (1), v from the back (0) to the
// belly (1), the same on both flanks.

#include "Image.h"

constexpr int kVelunarSkins = 3;
constexpr int kFishKinds = 9;

CImage MakeVelunarSkin(int variant);
CImage MakeVelunarBump(int variant);
CImage MakeFishSkin(int kind);
CImage MakeFishBump(int kind);
