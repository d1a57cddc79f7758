#pragma once
// Draws a line list (pairs of points) in one colour directly on the render
// device, every state it changes put back afterwards.

#include <d3dx9.h>

void DrawDebugLines(const D3DXVECTOR3* pPoints, UINT lineCount, const D3DXCOLOR& colour);
