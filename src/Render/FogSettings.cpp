/*
 * Sends fog parameters through the render-state cache, either as per-pixel table fog or as
 * per-vertex fog; both paths share ApplyDistances. Distances are passed as raw float bits via
 * FloatToDWord.
 */
#include "Render/FogSettings.h"

#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"

void FogSettings::ApplyDistances() const
{
    RenderDevice* rd = GetRenderDevice();
    // Linear fog uses start and end; every other mode, D3DFOG_NONE included, sets the density
    // instead.
    if (mode == D3DFOG_LINEAR)
    {
        rd->SetRenderState(D3DRS_FOGSTART, FloatToDWord(fStart));
        rd->SetRenderState(D3DRS_FOGEND, FloatToDWord(fEnd));
    }
    else
    {
        rd->SetRenderState(D3DRS_FOGDENSITY, FloatToDWord(fDensity));
    }
}

void FogSettings::ApplyPixelFog() const
{
    RenderDevice* rd = GetRenderDevice();
    // Pixel fog is switched on even when mode is D3DFOG_NONE.
    rd->SetRenderState(D3DRS_FOGENABLE, TRUE);
    rd->SetRenderState(D3DRS_FOGCOLOR, dwColor);
    rd->SetRenderState(D3DRS_FOGTABLEMODE, mode);
    ApplyDistances();
}

void FogSettings::ApplyVertexFog() const
{
    RenderDevice* rd = GetRenderDevice();
    rd->SetRenderState(D3DRS_FOGENABLE, mode != D3DFOG_NONE);
    rd->SetRenderState(D3DRS_FOGCOLOR, dwColor);
    rd->SetRenderState(D3DRS_FOGVERTEXMODE, mode);
    ApplyDistances();
    // Range fog is only ever switched on here, never off.
    if (bRangeFog)
        rd->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
}
