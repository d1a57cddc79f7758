/*
 * Three-dimensional gradient noise in the improved Perlin style, plus helpers built on it.
 * PerlinNoise3D finds the lattice cell around the point, eases the in-cell offsets with NoiseFade
 * and hashes each corner through a lookup table. It then blends the eight corner gradients with
 * NoiseLerp, one axis at a time. NoiseDisplace uses it to push a point along each axis by noise of
 * the other two coordinates and time.
 */
#include "SceneGraph/Noise.h"

#include <cmath>

namespace
{
// The reference permutation of the improved noise.
const int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

const int* PermutationTable()
{
    // The 256 entries appear twice, so indices up to 511 need no wrapping. Inputs below 256 plus
    // one step, added to values below 256, stay inside the table. It is filled on first use.
    static int s_Table[512];
    static bool s_bFilled = false;
    if (!s_bFilled)
    {
        for (int i = 0; i < 256; ++i)
            s_Table[i] = s_Table[i + 256] = kPermutation[i];
        s_bFilled = true;
    }
    return s_Table;
}
}

float NoiseFade(float t)
{
    // 6t^5 - 15t^4 + 10t^3: it maps 0, 0.5 and 1 to themselves, and its slope is flat at both
    // ends.
    return ((6.0f * t - 15.0f) * t + 10.0f) * t * t * t;
}

float NoiseLerp(float t, float a, float b)
{
    return a + t * (b - a);
}

float NoiseGrad(int hash, float x, float y, float z)
{
    // The low four bits pick the gradient. Example: h = 5 gives a = x and b = z, and bit 0 flips
    // a, giving -x + z.
    const int h = hash & 15;
    const float a = h < 8 ? x : y;
    const float b = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}

float NoiseFloor(float v)
{
    // Adding and taking away 2^23 rounds to the nearest integer in float.
    const float kTwo23 = 8388608.0f;
    if (std::fabs(v) >= kTwo23)
        return v;
    const float fShift = v < 0.0f ? -kTwo23 : kTwo23;
    const float fRounded = v + fShift;
    // Example: 2.7 rounds to 3, which is above 2.7, so the result is 2. For -2.7, the rounding
    // gives -3, which is kept. Values of magnitude 2^23 or more are already whole.
    float f = fRounded - fShift;
    if (f > v)
        f -= 1.0f;
    return f;
}

float PerlinNoise3D(float x, float y, float z)
{
    const int* p = PermutationTable();
    const float fx = NoiseFloor(x), fy = NoiseFloor(y), fz = NoiseFloor(z);
    // The & 255 makes the lattice repeat every 256 units.
    const int X = static_cast<int>(fx) & 255, Y = static_cast<int>(fy) & 255, Z = static_cast<int>(fz) & 255;
    x -= fx;
    y -= fy;
    z -= fz;
    const float u = NoiseFade(x), v = NoiseFade(y), w = NoiseFade(z);
    // Each corner's hash chains lookups through x, y and z. The +1 steps reach the neighbouring
    // corners.
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    const int B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    return NoiseLerp(
        w,
        NoiseLerp(v, NoiseLerp(u, NoiseGrad(p[AA], x, y, z), NoiseGrad(p[BA], x - 1, y, z)),
                  NoiseLerp(u, NoiseGrad(p[AB], x, y - 1, z), NoiseGrad(p[BB], x - 1, y - 1, z))),
        NoiseLerp(v, NoiseLerp(u, NoiseGrad(p[AA + 1], x, y, z - 1), NoiseGrad(p[BA + 1], x - 1, y, z - 1)),
                  NoiseLerp(u, NoiseGrad(p[AB + 1], x, y - 1, z - 1), NoiseGrad(p[BB + 1], x - 1, y - 1, z - 1))));
}

D3DXVECTOR3 NoiseDisplace(const D3DXVECTOR3& p, float fTime, const NoiseDisplaceParams& params)
{
    const float t = fTime * params.fTimeSpeed;
    const D3DXVECTOR3 s = p * params.fFrequency;
    // The same axis pattern as the noise modifier: each component is displaced by noise of the
    // other two scaled coordinates.
    return D3DXVECTOR3(p.x + PerlinNoise3D(s.y, s.z, t) * params.fStrengthX,
                       p.y + PerlinNoise3D(s.x, s.z, t) * params.fStrengthY,
                       p.z + PerlinNoise3D(s.x, s.y, t) * params.fStrengthZ);
}

float Lerp(float t, float fTo, float fFrom)
{
    // Note the argument order: t = 0 gives fFrom. Lerp(0.25, 8, 4) = 0.75·4 + 0.25·8 = 5.
    return (1.0f - t) * fFrom + t * fTo;
}
