#pragma once
// The symbolic name of a Direct3D or COM result for log lines
// ("D3DERR_DEVICELOST"); never null.

#include <windows.h>

const char* GetD3DErrorName(HRESULT hr);
