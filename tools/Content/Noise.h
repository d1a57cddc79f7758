#pragma once
// Seeded gradient and cellular noise. The 2D forms tile: with an integer
// period p the pattern repeats every p units, so textures wrap seamlessly.

#include <cstdint>
#include <vector>

class CNoise
{
public:
    explicit CNoise(uint32_t seed);

    // Gradient noise about -1..1, repeating every period units on both axes.
    float Tiled(float x, float y, int period) const;
    // Sum of octaves of Tiled, each twice the frequency and gain times the
    // amplitude of the one before; about -1..1.
    float Fbm(float x, float y, int period, int octaves, float gain = 0.5f) const;
    // Distances to the nearest and second nearest feature point of a tiled
    // cell grid; each point circles its home with the given phase (radians),
    // so a full turn of the phase loops the pattern.
    void Cells(float x, float y, int period, float phase, float& nearest, float& second) const;
    // Gradient noise in space, about -1..1 (no tiling).
    float Space(float x, float y, float z) const;

private:
    uint32_t Hash(int x, int y, int z = 0) const;

    std::vector<uint8_t> m_Permutation;
};
