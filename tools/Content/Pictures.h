#pragma once
// Pictures shown outside the 3D scene: the help sprites of the Enter key and
// the mouse, and rendered views of the world for the loading screen and the
// settings program's preview.

#include "ContentTextures.h"
#include "Image.h"

// 64 x 64; with alpha the background is transparent, without it black.
CImage MakeEnterSprite(bool alpha);
CImage MakeMouseSprite(bool alpha);
// The world seen from inside the water: velunars over the sand, a few fish.
CImage RenderUnderwaterView(int width, int height, const std::vector<NamedTexture>& unitTextures,
                            const std::vector<NamedTexture>& floorTextures);
// A side or three-quarter view of one creature against a plain blue.
CImage RenderVelunar(int width, int height, const CImage& skin, bool threeQuarter);
CImage RenderFish(int width, int height, int kind, const CImage& skin);
