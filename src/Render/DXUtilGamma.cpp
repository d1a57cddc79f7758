/*
 * Sets the device gamma ramp by passing entries of a saved ramp through a curve function. The
 * saved ramp is read once, on the first SetGamma call, so later calls never compound.
 */
#include "Render/DXUtil.h"

#include <algorithm>
#include <cmath>

namespace
{
WORD ToEntry(double value)
{
    // The value is clamped to 0..65535, then truncated.
    return static_cast<WORD>(std::min(std::max(value, 0.0), 65535.0));
}

template <class F>
void ForEachChannel(D3DGAMMARAMP& ramp, F f)
{
    f(ramp.red);
    f(ramp.green);
    f(ramp.blue);
}
}

namespace DXUtil
{
WORD GammaLinear(WORD entry, double factor)
{
    return ToEntry(entry * factor);
}

WORD GammaPower(WORD entry, double gamma)
{
    // The entry is scaled to 0..1 and raised to 1/gamma: gamma 2 turns 16384 into half of full
    // scale, 32767.
    return ToEntry(std::pow(entry * (1.0 / 65535.0), 1.0 / gamma) * 65535.0);
}

void WidenEightBitRamp(D3DGAMMARAMP& ramp)
{
    bool bEightBit = true;
    ForEachChannel(ramp, [&](WORD(&channel)[256]) {
        // The ramp counts as 8-bit only when every entry of all three channels is 255 or less; it
        // is then shifted so 255 becomes 65280.
        bEightBit = bEightBit && std::all_of(channel, channel + 256, [](WORD entry) { return entry <= 0xFF; });
    });
    if (!bEightBit)
        return;
    ForEachChannel(ramp, [](WORD(&channel)[256]) {
        for (WORD& entry : channel)
            entry = static_cast<WORD>(entry << 8);
    });
}

D3DGAMMARAMP ApplyGammaCurve(const D3DGAMMARAMP& saved, GammaCurve curve, double parameter)
{
    D3DGAMMARAMP ramp = saved;
    ForEachChannel(ramp, [&](WORD(&channel)[256]) {
        // Entries 0 and 1 keep their saved values.
        for (int i = 2; i < 256; ++i)
            channel[i] = curve(channel[i], parameter);
    });
    return ramp;
}

void SetGamma(IDirect3DDevice9* pDevice, GammaCurve curve, double parameter)
{
    static D3DGAMMARAMP s_Saved;
    static bool s_bSaved = false;
    if (!s_bSaved)
    {
        pDevice->GetGammaRamp(0, &s_Saved);
        WidenEightBitRamp(s_Saved);
        s_bSaved = true;
    }
    D3DGAMMARAMP ramp = ApplyGammaCurve(s_Saved, curve, parameter);
    pDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}
}
