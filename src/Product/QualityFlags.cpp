/*
 * Maps a quality level and a pixel-shader version to feature switches.
 */
#include "QualityFlags.h"

TQualityFlags QualityFlagsFor(int nQuality, unsigned nPixelShaderVersion)
{
    const bool bShaders = nPixelShaderVersion >= 20;
    return {nQuality >= 2, bShaders && nQuality >= 2, bShaders && nQuality >= 4, nQuality >= 1};
}
