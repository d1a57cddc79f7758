#pragma once
// The features a graphics quality (0 to 4) turns on, given the device's
// pixel-shader version as 10 x major + minor (2.0 gives 20): full-size
// textures from 2, shader effects and shader water from 2 with shaders 2.0,
// glow at 4 with shaders 2.0, plankton from 1.

struct TQualityFlags
{
    bool bHighQualityTextures;
    bool bHighQualityEffects;
    bool bGlow;
    bool bPlankton;
};

TQualityFlags QualityFlagsFor(int nQuality, unsigned nPixelShaderVersion);
