#pragma once
// The pose of a creature that faces along its heading, as the fish and the
// velunar's alternative pose writer set it: the model's nose along its local
// +Y axis, z up, scaled, at its place (row vectors: rotate, scale, then
// translate), and the wandering display offset of the boid family.

#include <d3dx9math.h>

D3DXMATRIX HeadingPose(const D3DXVECTOR3& position, const D3DXVECTOR3& heading, float scale);

// Per axis PerlinNoise3D(t f, t f, t f) * s, with f and s that axis's
// frequency and scale at the time t.
D3DXVECTOR3 DisplayNoise(float time, const D3DXVECTOR3& frequency, const D3DXVECTOR3& scale);
