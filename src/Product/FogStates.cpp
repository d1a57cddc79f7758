/*
 * Builds the fog render-state list from a set of fog values. FloatBits passes a float's bit
 * pattern where a DWORD state is expected.
 */
#include "FogStates.h"

#include "Platform/MathUtils.h"
#include "ColorPacking.h"

#include <cstring>

DWORD FloatBits(float value)
{
    DWORD bits;
    // memcpy copies the bits without reading a float through a DWORD pointer.
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> FogStates(const TFogValues& fog)
{
    const int nMode = TruncateToRange(fog.fMode, D3DFOG_NONE, D3DFOG_LINEAR);
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states = {
        {D3DRS_FOGENABLE, nMode != 0},
        {D3DRS_FOGCOLOR, PackTruncatedColor(fog.fColorR, fog.fColorG, fog.fColorB)},
        {D3DRS_FOGVERTEXMODE, static_cast<DWORD>(nMode)},
    };
    // Linear fog takes start and end. Modes 0, 1 and 2 get the density instead.
    if (nMode == D3DFOG_LINEAR)
    {
        states.push_back({D3DRS_FOGSTART, FloatBits(fog.fLinearStart)});
        states.push_back({D3DRS_FOGEND, FloatBits(fog.fLinearEnd)});
    }
    else
    {
        states.push_back({D3DRS_FOGDENSITY, FloatBits(fog.fDensity)});
    }
    return states;
}
