#pragma once
// Improved gradient noise and the small helpers built on it. The noise is
// about [-1, 1], 0 at every integer lattice point, and repeats every 256
// units on each axis. Its permutation table is process-wide and filled on
// the first call; main thread only.

#include <d3dx9.h>

float PerlinNoise3D(float x, float y, float z);

// The building blocks of PerlinNoise3D.
float NoiseFade(float t);
float NoiseLerp(float t, float a, float b);
float NoiseGrad(int hash, float x, float y, float z);
// Rounds towards minus infinity in single precision.
float NoiseFloor(float v);

struct NoiseDisplaceParams
{
    float fTimeSpeed;
    float fFrequency;
    float fStrengthX;
    float fStrengthY;
    float fStrengthZ;
};

// The point moved by noise sampled at its own scaled coordinates and time.
D3DXVECTOR3 NoiseDisplace(const D3DXVECTOR3& p, float fTime, const NoiseDisplaceParams& params);

// Note the order: the value at t = 1 comes before the value at t = 0.
float Lerp(float t, float fTo, float fFrom);
