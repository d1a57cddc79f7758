#pragma once
// Where a world point shows in the current viewport, for the debug labels
// of script objects and units.

#include <d3dx9.h>

// Through the render device's view and projection transforms; false when
// the point lies outside the view or behind the camera, or there is no
// device. The pixel lies within the viewport's width and height, also for a
// viewport with offsets (a letterboxed view).
bool ProjectToViewport(const D3DXVECTOR3& world, D3DXVECTOR2* pPixel);
