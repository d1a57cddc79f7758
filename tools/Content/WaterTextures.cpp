/*
 * Generates the water textures from fixed-seed noise through Paint, which calls a colour function
 * for each texel's u and v. The cube maps go through PaintCube, which turns each face texel into a
 * world direction so the environment and specular cubes can be coloured by direction. Both cubes
 * light from the shared direction kSun. Each caustic frame advances a phase by one step of
 * kCausticFrames around a full turn, so the sequence loops.
 */
#include "WaterTextures.h"

#include "Noise.h"
#include "Paint.h"
#include "Vec3.h"

#include <cmath>
#include <functional>

namespace
{
const float kPi = 3.14159265f;
const int kCubeSize = 128;

// The direction of a cube texel in world space (z up). Direct3D's face
// layout, with cube y = world z and cube z = world y.
Vec3 CubeDirection(int face, float s, float t)
{
    Vec3 c;
    switch (face)
    {
    case 0:
        c = {1, -t, -s};
        break;
    case 1:
        c = {-1, -t, s};
        break;
    case 2:
        c = {s, 1, t};
        break;
    case 3:
        c = {s, -1, -t};
        break;
    case 4:
        c = {s, -t, 1};
        break;
    default:
        c = {-s, -t, -1};
        break;
    }
    // Swaps the y and z components: face 2's centre (0,1,0) becomes world (0,0,1), straight up,
    // and face 4's centre (0,0,1) becomes world (0,1,0).
    return Vec3(c.x, c.z, c.y).Normalized();
}

void PaintCube(CImage faces[6], const std::function<Rgba(const Vec3&)>& colour)
{
    // Maps u and v to s and t as u*2-1 and v*2-1, so each face spans from -1 to 1 in both
    // directions.
    for (int face = 0; face < 6; ++face)
        faces[face] = Paint(kCubeSize, kCubeSize,
                            [&](float u, float v) { return colour(CubeDirection(face, u * 2 - 1, v * 2 - 1)); });
}

// Mostly overhead, with z at 0.9 before normalising; the environment sun and the specular
// highlight both use it.
const Vec3 kSun = Vec3(0.35f, 0.25f, 0.9f).Normalized();
}

CImage MakeWaterDiffuse()
{
    CNoise noise(11);
    const Rgba deep{0.28f, 0.55f, 0.62f, 1};
    const Rgba light{0.72f, 0.93f, 0.98f, 1};
    return Paint(256, 256, [&](float u, float v) {
        const float n = noise.Fbm(u * 4, v * 4, 4, 5) * 0.5f + 0.5f;
        // Raising to the fourth power keeps only the brightest noise as glints: 0.9 becomes 0.66,
        // but 0.5 becomes only 0.06.
        const float glints = std::pow(Clamp01(noise.Fbm(u * 8 + 3, v * 8, 8, 3) * 0.5f + 0.5f), 4.0f);
        return Mix(Mix(deep, light, Smoothstep(0.2f, 0.8f, n)), Rgba{1, 1, 1, 1}, glints * 0.6f);
    });
}

CImage MakeWaterBump()
{
    CNoise noise(12);
    const int size = 256;
    // Crossing swells with whole numbers of waves per tile, plus chop.
    const float waves[][4] = {{3, 1, 1.0f, 0.3f}, {-2, 3, 0.7f, 1.7f}, {5, -2, 0.45f, 2.4f}, {1, 6, 0.3f, 4.0f}};
    const CImage height = Paint(size, size, [&](float u, float v) {
        float h = 0;
        for (const auto& w : waves)
            h += w[2] * std::sin(2 * kPi * (w[0] * u + w[1] * v) + w[3]);
        h = h * 0.18f + noise.Fbm(u * 8, v * 8, 8, 4) * 0.35f;
        return Rgba{h, h, h, 1};
    });
    return NormalMapFromHeight(height, 6.0f, true);
}

CImage MakeCausticFrame(int index)
{
    CNoise coarse(21);
    CNoise fine(22);
    // Frame 16 of 32 gives pi, and the frame after the last would reach 2 pi, the same as frame 0.
    const float phase = 2 * kPi * index / kCausticFrames;
    return Paint(128, 128, [&](float u, float v) {
        float n1, s1, n2, s2;
        // A little swirl of the lookup makes the net wobble like real light.
        const float wx = coarse.Tiled(u * 3, v * 3, 3) * 0.08f;
        const float wy = coarse.Tiled(u * 3 + 7, v * 3, 3) * 0.08f;
        coarse.Cells((u + wx) * 5, (v + wy) * 5, 5, phase, n1, s1);
        fine.Cells((u - wy) * 8, (v + wx) * 8, 8, -2 * phase, n2, s2);
        // The line is 1 where s1 equals n1 and drops to 0 once s1 exceeds n1 by 0.16; the fine
        // layer uses a narrower 0.11.
        const float line1 = 1 - Smoothstep(0.0f, 0.16f, s1 - n1);
        const float line2 = 1 - Smoothstep(0.0f, 0.11f, s2 - n2);
        // Where both lines cross, the extra product term brightens the point further before
        // clamping.
        const float c = Clamp01(line1 * 0.75f + line2 * 0.45f + line1 * line2 * 0.5f);
        // 0.5 leaves the picture as it is under a doubling blend.
        const float base = 0.42f;
        // With no line this gives 0.42 grey; a full line gives (0.92, 0.98, 0.97).
        return Rgba{base + c * 0.5f, base + c * 0.56f, base + c * 0.55f, 1};
    });
}

CImage MakeRayAlpha()
{
    CNoise noise(31);
    return Paint(64, 256, [&](float u, float v) {
        // A Gaussian across the streak: 1 at u = 0.5, and about 0.37 at u = 0.28 or 0.72.
        const float across = std::exp(-std::pow((u - 0.5f) / 0.22f, 2.0f));
        const float streaks = 0.75f + 0.25f * noise.Tiled(u * 6, v * 1.5f, 6);
        // Rises from 0 over the first 0.06 of v, then falls as (1-v)^1.6; at v = 0.5 this is about
        // 0.33, and at v = 1 it is 0.
        const float along = std::pow(1 - v, 1.6f) * Smoothstep(0.0f, 0.06f, v);
        const float a = Clamp01(across * streaks * along);
        return Rgba{1, 1, 1, a};
    });
}

void MakeEnvironmentCube(CImage faces[6])
{
    CNoise noise(41);
    const Rgba window{0.78f, 0.95f, 1.0f, 1};
    const Rgba reflected{0.12f, 0.42f, 0.5f, 1};
    const Rgba horizon{0.06f, 0.3f, 0.38f, 1};
    const Rgba deep{0.02f, 0.1f, 0.15f, 1};
    // Seen from below, the sky squeezes into a disc of about 48.6 degrees
    // around the zenith; outside it the surface mirrors the water.
    const float windowEdge = std::cos(48.6f * kPi / 180);
    PaintCube(faces, [&](const Vec3& d) {
        const float ripple = noise.Tiled(d.x * 6 + 10, d.y * 6 + 10, 64) * 0.03f;
        Rgba c;
        if (d.z > 0)
        {
            // The blend runs from 0 below d.z of about 0.62 to 1 above 0.71, and the ripple moves
            // that edge by up to 0.03 times the noise.
            const float inWindow = Smoothstep(windowEdge - 0.04f, windowEdge + 0.05f, d.z + ripple);
            c = Mix(Mix(horizon, reflected, Smoothstep(0.0f, 0.5f, d.z)), window, inWindow);
            // The exponent 40 makes a tight highlight, and multiplying it by inWindow keeps it out
            // of the mirrored area.
            const float sun = std::pow(std::max(0.0f, d.Dot(kSun)), 40.0f);
            c = Mix(c, Rgba{1, 1, 0.95f, 1}, sun * inWindow);
        }
        else
            c = Mix(horizon, deep, Smoothstep(0.0f, 0.6f, -d.z));
        return c;
    });
}

void MakeSpecularCube(CImage faces[6])
{
    PaintCube(faces, [&](const Vec3& d) {
        const float dot = std::max(0.0f, d.Dot(kSun));
        // Three lobes are summed: a sharp core (exponent 400), a halo at 0.3 (exponent 30) and a
        // faint wide glow at 0.05 (exponent 4). The sum is clamped to 1.
        const float s = Clamp01(std::pow(dot, 400.0f) + std::pow(dot, 30.0f) * 0.3f + std::pow(dot, 4.0f) * 0.05f);
        return Rgba{s, s, s * 0.95f, 1};
    });
}

CImage MakePlankton()
{
    return Paint(32, 32, [&](float u, float v) {
        // r is 0 at the centre and 1 at the midpoints of the edges.
        const float r = std::hypot(u - 0.5f, v - 0.5f) * 2;
        // At r = 0.5 the core is about 0.22.
        const float core = std::exp(-r * r * 6);
        return Rgba{0.85f + 0.15f * core, 0.95f, 0.9f, Clamp01(core * 1.1f) * Smoothstep(1.0f, 0.8f, r)};
    });
}
