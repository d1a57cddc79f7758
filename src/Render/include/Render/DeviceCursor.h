#pragma once
// Turns a Windows cursor into the device's hardware cursor, which full-screen
// mode needs because the system cursor is not drawn over the device.

#include <d3d9.h>
#include <windows.h>

// Converts the cursor's bitmaps into a 32-bit scratch surface and makes it
// the device cursor; returns the failing call's result, else that of
// SetCursorProperties.
HRESULT SetDeviceCursorFromIcon(IDirect3DDevice9* pDevice, HCURSOR hCursor);

// The conversion alone: a new A8R8G8B8 scratch surface of the cursor's size
// where masked texels are transparent black and the others the cursor's
// colour, opaque. *pHotSpot receives the hot spot.
HRESULT CreateCursorSurface(IDirect3DDevice9* pDevice, HCURSOR hCursor, IDirect3DSurface9** ppSurface,
                            POINT* pHotSpot);
