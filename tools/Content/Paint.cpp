/*
 * Scalar helpers shared by the painters, plus two picture producers. Paint samples a function at
 * each texel centre. NormalMapFromHeight takes central differences of a height picture's red
 * channel and packs the resulting normals into colours.
 */
#include "Paint.h"

#include "Vec3.h"

#include <algorithm>

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float Smoothstep(float edge0, float edge1, float v)
{
    // Equal edges act as a step, so there is no division by zero.
    if (edge0 == edge1)
        return v < edge0 ? 0.0f : 1.0f;
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    // With edges 0.5 and 1 and v = 0.75, t = 0.5 and the result is 0.5.
    return t * t * (3 - 2 * t);
}

Rgba Scale(const Rgba& c, float s)
{
    // Scales the colour and leaves alpha as it was.
    return {c.r * s, c.g * s, c.b * s, c.a};
}

CImage Paint(int width, int height, const std::function<Rgba(float u, float v)>& texel)
{
    CImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.At(x, y) = texel((x + 0.5f) / width, (y + 0.5f) / height);
    return image;
}

CImage NormalMapFromHeight(const CImage& height, float strength, bool wrap)
{
    const int w = height.Width();
    const int h = height.Height();
    auto at = [&](int x, int y) {
        if (wrap)
        {
            // Adding w only corrects the -1 neighbour, which is the only way these offsets leave
            // the picture.
            x = (x + w) % w;
            y = (y + h) % h;
        }
        else
        {
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
        }
        return height.At(x, y).r;
    };
    CImage normals(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The central difference spans two texels. A flat height encodes as (0.5, 0.5, 1).
            const float dx = (at(x + 1, y) - at(x - 1, y)) * strength;
            const float dy = (at(x, y + 1) - at(x, y - 1)) * strength;
            const Vec3 n = Vec3(-dx, -dy, 1).Normalized();
            normals.At(x, y) = {n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1};
        }
    return normals;
}
