/*
 * Builds inputs for an FFT ocean: a spectrum value that depends only on the wave vector and the
 * wind's length, and pairs of normal random numbers.
 */
#include "Ocean/PhillipsSpectrum.h"

#include "Platform/MathUtils.h"

#include <cmath>

namespace
{
// 1 / 9.81 as a float, widened.
constexpr double kInverseGravity = 0.10193679482422208;
constexpr double kSmallestK2 = 1.1920928955078125e-7;
}

double PhillipsSpectrum(const D3DXVECTOR2& k, const D3DXVECTOR2& wind, double amplitude)
{
    const double k2 = static_cast<float>(k.x * k.x + k.y * k.y);
    // The zero wave vector has no wave; returning 0 keeps k2 squared out of the divisor.
    if (std::fabs(k2) < kSmallestK2)
        return 0.0;
    const double lw = static_cast<float>(wind.x * wind.x + wind.y * wind.y) * kInverseGravity;
    // A zero wind divides by zero on purpose: exp(-inf) is 0, a still sea.
    return static_cast<float>(amplitude * std::exp(-1.0 / (k2 * lw * lw)) / (k2 * k2));
}

std::pair<float, float> GaussianPair()
{
    float x1;
    float x2;
    float w;
    do
    {
        x1 = 2.0f * RandomFloat(0.0f, 1.0f) - 1.0f;
        x2 = 2.0f * RandomFloat(0.0f, 1.0f) - 1.0f;
        w = x2 * x2 + x1 * x1;
    } while (w >= 1.0f || w == 0.0f);
    const float m = std::sqrt(-2.0f * std::log(w) / w);
    return {x1 * m, x2 * m};
}
