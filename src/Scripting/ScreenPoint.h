#pragma once
// Where a world point shows in the current viewport, for the debug labels
// of script objects and units.

#include <d3dx9.h>

// Through the render device's view and projection transforms, clamped to
// the screen; false when the point lies outside the view or behind the
// camera, or there is no device.
bool ProjectToViewport(const D3DXVECTOR3& world, D3DXVECTOR2* pPixel);
