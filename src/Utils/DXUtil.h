#pragma once
// Direct3D helpers shared by the shell and the scene code.

#include <d3d9.h>
#include <d3dx9.h>

namespace DXUtil
{
// Maps a 16-bit gamma-ramp entry and a parameter to a new entry.
using GammaCurve = WORD (*)(WORD entry, double parameter);

// Entry x factor (for factors up to 1).
WORD GammaLinear(WORD entry, double factor);
// (entry / 65535) ^ (1 / gamma) x 65535.
WORD GammaPower(WORD entry, double gamma);

// Sets the device's gamma ramp (swap chain 0) to the curve applied to the
// ramp the device had at the first call, so repeated calls do not compound.
void SetGamma(IDirect3DDevice9* pDevice, GammaCurve curve, double parameter);

// The first-call ramp as SetGamma keeps it: a ramp whose entries all fit in
// 8 bits (as some drivers report it) is widened to 16 bits; a true 16-bit
// ramp stays as it is.
void WidenEightBitRamp(D3DGAMMARAMP& ramp);
// The saved ramp with entries 2 to 255 of each channel mapped by the curve;
// entries 0 and 1 keep their values.
D3DGAMMARAMP ApplyGammaCurve(const D3DGAMMARAMP& saved, GammaCurve curve, double parameter);
}
