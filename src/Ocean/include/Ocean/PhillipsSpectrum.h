#pragma once
// The random draws of the water's initial amplitudes. Both use the C run
// time's rand through RandomFloat, so a seeded run repeats.

#include <d3dx9math.h>

#include <utility>

// A * exp(-1 / (k^2 Lw^2)) / k^4 with Lw = |wind|^2 / 9.81, rounded to single
// precision. Only the wind's speed counts, not its direction; 0 for a zero
// wave vector or a zero wind.
double PhillipsSpectrum(const D3DXVECTOR2& k, const D3DXVECTOR2& wind, double amplitude);

// Two independent standard normal values by the polar method; the first
// uniform draw is x1, the second x2.
std::pair<float, float> GaussianPair();
