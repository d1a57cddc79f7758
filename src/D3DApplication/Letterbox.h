#pragma once
// The letterboxed viewport of the host: the scene's picture at the target
// aspect ratio inside the full viewport, for a monitor of the given shape.
// A back buffer wider than 32:9 forces the target to 32:9. The viewport
// always lies inside the full one.

#include <d3d9.h>

struct TLetterbox
{
    D3DVIEWPORT9 viewport;
    float fTargetAspectRatio;
    bool bForced;
};

TLetterbox ComputeLetterbox(const D3DVIEWPORT9& full, float fMonitorAspectRatio, float fTargetAspectRatio);
