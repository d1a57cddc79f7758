/*
 * Paints the sea bed textures procedurally through Paint, each pixel a function of its u, v in
 * 0..1. The noise objects use fixed seeds. MakeSand and MakeSandBump both seed the ripple noise
 * with 301 and call the same Ripples, so the bump map's ripples fall on the painted ones.
 */
#include "FloorTextures.h"

#include "Noise.h"
#include "Paint.h"

#include <cmath>

namespace
{
const float kPi = 3.14159265f;

// Wave ripples of the sand, bent by noise; 0..1.
float Ripples(const CNoise& noise, float u, float v)
{
    const float bend = noise.Fbm(u * 3, v * 3, 3, 3) * 0.9f;
    // Whole numbers of waves along u (9) and v (4) make the unbent waves repeat at the tile edges.
    // The noise bend shifts the crests sideways.
    const float phase = (u * 9 + v * 4) + bend;
    // Raising 0..1 to the power 1.5 narrows the bright crests: a mid value of 0.5 becomes about
    // 0.35.
    return std::pow(std::sin(phase * 2 * kPi) * 0.5f + 0.5f, 1.5f);
}
}

CImage MakeSand()
{
    CNoise noise(301);
    CNoise grains(302);
    const Rgba light{0.80f, 0.74f, 0.58f, 1};
    const Rgba dark{0.58f, 0.52f, 0.40f, 1};
    return Paint(512, 512, [&](float u, float v) {
        const float patches = noise.Fbm(u * 4 + 5, v * 4, 4, 4) * 0.5f + 0.5f;
        const float ripple = Ripples(noise, u, v);
        Rgba c = Mix(dark, light, Clamp01(patches * 0.6f + ripple * 0.5f));
        const float grain = grains.Fbm(u * 128, v * 128, 128, 2);
        c = Scale(c, 1 + grain * 0.12f);
        // Scattered shell bits and dark grains.
        const float speck = grains.Tiled(u * 200, v * 200, 200);
        // Speckles fade in past the thresholds: a speck of 0.72 mixes in 30% shell colour, and one
        // of -0.76 mixes in 30% dark grain.
        if (speck > 0.62f)
            c = Mix(c, Rgba{0.95f, 0.92f, 0.86f, 1}, (speck - 0.62f) * 3);
        else if (speck < -0.66f)
            c = Mix(c, Rgba{0.3f, 0.27f, 0.22f, 1}, (-0.66f - speck) * 3);
        c.a = 1;
        return c;
    });
}

CImage MakeSandBump()
{
    CNoise noise(301);
    CNoise grains(303);
    const CImage height = Paint(256, 256, [&](float u, float v) {
        const float h = Ripples(noise, u, v) * 0.8f + grains.Fbm(u * 64, v * 64, 64, 2) * 0.15f;
        return Rgba{h, h, h, 1};
    });
    return NormalMapFromHeight(height, 4.0f, true);
}

CImage MakeRock()
{
    CNoise noise(311);
    CNoise moss(312);
    return Paint(256, 256, [&](float u, float v) {
        float n, s;
        noise.Cells(u * 6, v * 6, 6, 0, n, s);
        // Where s - n is below 0.06 the colour darkens, down to 0.55 of itself in the line below.
        const float crack = Smoothstep(0.0f, 0.06f, s - n);
        const float tone = noise.Fbm(u * 8, v * 8, 8, 5) * 0.5f + 0.5f;
        Rgba c = Mix(Rgba{0.30f, 0.29f, 0.27f, 1}, Rgba{0.58f, 0.55f, 0.50f, 1}, tone);
        c = Scale(c, 0.55f + 0.45f * crack);
        // Algae cover only the top of the moss noise: none below 0.55 and a full 80% mix above
        // 0.75.
        const float algae = Smoothstep(0.55f, 0.75f, moss.Fbm(u * 4, v * 4, 4, 4) * 0.5f + 0.5f);
        c = Mix(c, Rgba{0.22f, 0.38f, 0.18f, 1}, algae * 0.8f);
        const float encrust = Smoothstep(0.7f, 0.8f, moss.Tiled(u * 24 + 3, v * 24, 24));
        c = Mix(c, Rgba{0.72f, 0.45f, 0.55f, 1}, encrust * 0.7f);
        c.a = 1;
        return c;
    });
}

CImage MakeKelp()
{
    CNoise noise(321);
    return Paint(64, 256, [&](float u, float v) {
        // A bright band within 0.06 of the leaf's centre line, u = 0.5.
        const float midrib = Smoothstep(0.06f, 0.0f, std::fabs(u - 0.5f));
        const float veins =
            Smoothstep(0.8f, 1.0f, std::sin((v * 30 + std::fabs(u - 0.5f) * 4) * 2 * kPi) * 0.5f + 0.5f);
        const float tone = noise.Fbm(u * 2, v * 8, 8, 3) * 0.5f + 0.5f;
        Rgba c = Mix(Rgba{0.22f, 0.32f, 0.08f, 1}, Rgba{0.52f, 0.58f, 0.16f, 1}, tone);
        c = Mix(c, Rgba{0.65f, 0.62f, 0.25f, 1}, midrib * 0.6f + veins * 0.15f);
        // Full brightness within 0.2 of the centre, falling to 0.7 at the edges u = 0 and u = 1.
        c = Scale(c, 0.7f + 0.3f * Smoothstep(0.5f, 0.2f, std::fabs(u - 0.5f)));
        c.a = 1;
        return c;
    });
}

CImage MakeCoral()
{
    CNoise noise(331);
    return Paint(128, 128, [&](float u, float v) {
        float n, s;
        noise.Cells(u * 16, v * 16, 16, 0, n, s);
        // Polyps light up where n falls below 0.28 and reach full strength below 0.12.
        const float polyp = Smoothstep(0.28f, 0.12f, n);
        const float tone = noise.Fbm(u * 4, v * 4, 4, 3) * 0.5f + 0.5f;
        Rgba c = Mix(Rgba{0.85f, 0.38f, 0.35f, 1}, Rgba{0.98f, 0.62f, 0.45f, 1}, tone);
        c = Mix(c, Rgba{1.0f, 0.9f, 0.75f, 1}, polyp * 0.7f);
        c = Scale(c, 0.8f + 0.2f * Smoothstep(0.0f, 0.1f, s - n));
        c.a = 1;
        return c;
    });
}
