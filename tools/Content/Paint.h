#pragma once
// Small helpers shared by the texture painters.

#include "Image.h"

#include <functional>

float Clamp01(float v);
float Smoothstep(float edge0, float edge1, float v);
Rgba Scale(const Rgba& c, float s);

// Fills a picture from a function of the texel centre (u, v in 0..1).
CImage Paint(int width, int height, const std::function<Rgba(float u, float v)>& texel);

// Tangent-space normals in the [0, 1] encoding (n * 0.5 + 0.5, z up) from
// the red channel of a height picture; wrap makes the edges tile.
CImage NormalMapFromHeight(const CImage& height, float strength, bool wrap);
