#pragma once
// The render states that set the fog, in the order they are sent: enable
// (mode not 0), colour, vertex mode, then start and end for linear fog
// (mode 3) or else the density. Floats travel as their bits; the mode is
// held within the device's modes 0 to 3.

#include <d3d9.h>

#include <utility>
#include <vector>

struct TFogValues
{
    float fColorR, fColorG, fColorB;
    float fMode;
    float fDensity;
    float fLinearStart;
    float fLinearEnd;
};

std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> FogStates(const TFogValues& fog);
// A float as the render and sampler states take it.
DWORD FloatBits(float value);
