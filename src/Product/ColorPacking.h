#pragma once
// Colours from tuning fractions (0 to 1 per channel) as 32-bit ARGB with
// alpha 255. The fog, clear and ambient colours truncate each channel and
// keep its low 8 bits, so 1.0 gives 255 and 1.2 wraps to 50 (NaN gives 0, a
// fraction beyond any int that int's low bits); object colours
// clamp and round as D3DXCOLOR does, so 1.2 gives 255 and 0.5 gives 128.

#include <d3d9.h>

D3DCOLOR PackTruncatedColor(float r, float g, float b);
D3DCOLOR PackRoundedColor(float r, float g, float b, float a);
