#include "Letterbox.h"

namespace
{
const float kWidestAspectRatio = 32.0f / 9.0f;
}

TLetterbox ComputeLetterbox(const D3DVIEWPORT9& full, float fMonitorAspectRatio, float fTargetAspectRatio)
{
    TLetterbox result = {full, fTargetAspectRatio, false};
    float w = static_cast<float>(full.Width);
    float h = static_cast<float>(full.Height);
    if (w <= 0.0f || h <= 0.0f)
        return result;
    float r = w / h;
    if (r > kWidestAspectRatio)
    {
        result.fTargetAspectRatio = kWidestAspectRatio;
        result.bForced = true;
    }
    // The monitor's pixels need not be square: k maps the buffer's shape to
    // the monitor's. Bars go where the monitor (not the buffer) is too
    // narrow, so the viewport never leaves the buffer.
    float k = fMonitorAspectRatio * h / w;
    if (result.fTargetAspectRatio > fMonitorAspectRatio)
    {
        result.viewport.Height = static_cast<DWORD>(w / result.fTargetAspectRatio * k);
        result.viewport.Y = static_cast<DWORD>((h - static_cast<float>(result.viewport.Height)) * 0.5f);
    }
    else
    {
        result.viewport.Width = static_cast<DWORD>(h * result.fTargetAspectRatio / k);
        result.viewport.X = static_cast<DWORD>((w - static_cast<float>(result.viewport.Width)) * 0.5f);
    }
    return result;
}
