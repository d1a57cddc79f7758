#pragma once
// One fog set-up, applied through the render device's state cache either as
// pixel (table) fog or as vertex fog. Linear fog takes start and end, the
// exponential modes the density.

#include <d3d9.h>

struct FogSettings
{
    D3DCOLOR dwColor = 0;
    D3DFOGMODE mode = D3DFOG_NONE;
    bool bRangeFog = false;
    float fDensity = 0.0f;
    float fStart = 0.0f;
    float fEnd = 0.0f;

    // Fog on, with the mode as the table mode.
    void ApplyPixelFog() const;
    // Fog on unless the mode is D3DFOG_NONE, with the mode as the vertex
    // mode; range fog is switched on when asked for and never off.
    void ApplyVertexFog() const;

private:
    void ApplyDistances() const;
};
