#pragma once
// The part of the main back buffer copied to another monitor: the largest
// centred rectangle with the target's aspect ratio.

#include <windows.h>

RECT GetCenteredSourceRect(UINT nSourceWidth, UINT nSourceHeight, UINT nTargetWidth, UINT nTargetHeight);
