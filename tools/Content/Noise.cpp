/*
 * Builds a seeded 256-entry permutation table and hashes integer lattice points through it. Tiled,
 * Cells and Space all work from those hashes. Tiled and Cells wrap lattice coordinates by the
 * period before hashing, so a cell and the one a period away share a hash and the pattern repeats.
 * Fbm sums Tiled octaves. Space uses twelve fixed 3D gradients and only the table's own 256
 * repeat.
 */
#include "Noise.h"

#include "Random.h"

#include <cmath>

namespace
{
// 6t^5 - 15t^4 + 10t^3 runs from 0 at 0 to 1 at 1, with first and second derivatives zero at both
// ends, so cells join without creases. At t = 0.5 it gives 0.5.
float Fade(float t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

float Lerpf(float a, float b, float t)
{
    return a + (b - a) * t;
}

// A modulo that stays non-negative for negative inputs: Wrap(-1, 4) = 3. The period must be
// positive.
int Wrap(int v, int period)
{
    return ((v % period) + period) % period;
}

const float kTau = 6.2831853f;
}

CNoise::CNoise(uint32_t seed) : m_Permutation(512)
{
    CRandom random(seed);
    for (int i = 0; i < 256; ++i)
        m_Permutation[i] = static_cast<uint8_t>(i);
    // Fisher-Yates shuffle driven by CRandom, so the same seed gives the same table.
    for (int i = 255; i > 0; --i)
    {
        const int j = static_cast<int>(random.Next() % static_cast<uint32_t>(i + 1));
        std::swap(m_Permutation[i], m_Permutation[j]);
    }
    for (int i = 0; i < 256; ++i)
        m_Permutation[256 + i] = m_Permutation[i];
}

uint32_t CNoise::Hash(int x, int y, int z) const
{
    // Masking after each addition keeps every index in 0..255, so the result is also 0..255.
    return m_Permutation[(m_Permutation[(m_Permutation[x & 255] + y) & 255] + z) & 255];
}

float CNoise::Tiled(float x, float y, int period) const
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0;
    const float fy = y - y0;
    // Each corner's gradient is a unit vector at angle hash * 2pi / 256, dotted with the offset
    // from that corner.
    auto grad = [&](int ix, int iy, float dx, float dy) {
        const float angle = Hash(Wrap(ix, period), Wrap(iy, period)) * (kTau / 256.0f);
        return std::cos(angle) * dx + std::sin(angle) * dy;
    };
    const float u = Fade(fx);
    const float v = Fade(fy);
    // With x = 3.25 and period 4, the corners are 3 and 4, and 4 wraps to 0, so the last column
    // matches the first.
    const float a = Lerpf(grad(x0, y0, fx, fy), grad(x0 + 1, y0, fx - 1, fy), u);
    const float b = Lerpf(grad(x0, y0 + 1, fx, fy - 1), grad(x0 + 1, y0 + 1, fx - 1, fy - 1), u);
    // Scaling by about sqrt(2) stretches the interpolated result toward -1..1.
    return Lerpf(a, b, v) * 1.41421f;
}

// Divides by the summed amplitudes, so the result keeps Tiled's range. With 3 octaves and gain
// 0.5, the norm is 1.75. The period doubles with the frequency, so every octave tiles over the
// same span.
float CNoise::Fbm(float x, float y, int period, int octaves, float gain) const
{
    float sum = 0;
    float amplitude = 1;
    float norm = 0;
    for (int i = 0; i < octaves; ++i)
    {
        sum += Tiled(x, y, period) * amplitude;
        norm += amplitude;
        amplitude *= gain;
        x *= 2;
        y *= 2;
        period *= 2;
    }
    return sum / norm;
}

void CNoise::Cells(float x, float y, int period, float phase, float& nearest, float& second) const
{
    const int cx = static_cast<int>(std::floor(x));
    const int cy = static_cast<int>(std::floor(y));
    // 9 is larger than any distance found in the 3x3 block searched below.
    nearest = 9;
    second = 9;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int gx = cx + dx;
            const int gy = cy + dy;
            const uint32_t h = Hash(Wrap(gx, period), Wrap(gy, period));
            // The same cell hashed with z = 7 gives a second value, which sets the radius and the
            // direction of turn.
            const uint32_t h2 = Hash(Wrap(gx, period), Wrap(gy, period), 7);
            const float angle = phase + h * (kTau / 256.0f);
            // Radius 0.15 at h2 = 0, up to 0.35 at h2 = 255, so points stay well inside their
            // cell.
            const float radius = 0.15f + 0.2f * (h2 / 255.0f);
            const float px = gx + 0.5f + std::cos(angle) * radius;
            // Odd h2 turns the point one way and even h2 the other. Phase enters only through cos
            // and sin, so adding 2pi gives the same pattern.
            const float py = gy + 0.5f + std::sin(angle * (h2 & 1 ? 1.0f : -1.0f)) * radius;
            const float d = std::hypot(px - x, py - y);
            // A new nearest pushes the old nearest down to second.
            if (d < nearest)
            {
                second = nearest;
                nearest = d;
            }
            else if (d < second)
                second = d;
        }
}

float CNoise::Space(float x, float y, float z) const
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const int z0 = static_cast<int>(std::floor(z));
    const float fx = x - x0, fy = y - y0, fz = z - z0;
    auto grad = [&](int ix, int iy, int iz, float dx, float dy, float dz) {
        // Lattice coordinates are masked to 0..255, so Space repeats every 256 units. The hash
        // picks one of twelve edge gradients.
        switch (Hash(ix & 255, iy & 255, iz & 255) % 12)
        {
        case 0:
            return dx + dy;
        case 1:
            return -dx + dy;
        case 2:
            return dx - dy;
        case 3:
            return -dx - dy;
        case 4:
            return dx + dz;
        case 5:
            return -dx + dz;
        case 6:
            return dx - dz;
        case 7:
            return -dx - dz;
        case 8:
            return dy + dz;
        case 9:
            return -dy + dz;
        case 10:
            return dy - dz;
        default:
            return -dy - dz;
        }
    };
    const float u = Fade(fx), v = Fade(fy), w = Fade(fz);
    float c[2][2];
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k)
            c[j][k] = Lerpf(grad(x0, y0 + j, z0 + k, fx, fy - j, fz - k),
                            grad(x0 + 1, y0 + j, z0 + k, fx - 1, fy - j, fz - k), u);
    // Trilinear blend: along x first (u), then y (v), then z (w).
    return Lerpf(Lerpf(c[0][0], c[1][0], v), Lerpf(c[0][1], c[1][1], v), w);
}
