/*
 * Crops the source to the target's aspect ratio, cutting equal amounts from the left and right or
 * from the top and bottom.
 */
#include "MonitorCopy.h"

RECT GetCenteredSourceRect(UINT nSourceWidth, UINT nSourceHeight, UINT nTargetWidth, UINT nTargetHeight)
{
    RECT rc = {0, 0, static_cast<LONG>(nSourceWidth), static_cast<LONG>(nSourceHeight)};
    if (nTargetWidth == 0 || nTargetHeight == 0)
        return rc;
    // w is the width at the target's ratio for the full source height. For example, 1920x1080 onto
    // 1280x1024 gives w = 1350, so left = 285 and right = 1635.
    float w = static_cast<float>(nSourceHeight) / nTargetHeight * nTargetWidth;
    if (nSourceWidth > w)
    {
        rc.left = static_cast<LONG>((nSourceWidth - w) * 0.5f);
        rc.right = static_cast<LONG>(rc.left + w);
    }
    else
    {
        float h = static_cast<float>(nSourceWidth) / nTargetWidth * nTargetHeight;
        rc.top = static_cast<LONG>((nSourceHeight - h) * 0.5f);
        rc.bottom = static_cast<LONG>(rc.top + h);
    }
    return rc;
}
