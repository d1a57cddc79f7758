#pragma once
// A process-wide 256 x 256 cube texture whose texels hold the unit vector
// towards them, packed as v * 0.5 + 0.5 into red, green and blue. Created on
// first use and never released; once creation or filling has failed it is
// not tried again.

#include <d3d9.h>

// Null before creation and after a failed creation.
IDirect3DCubeTexture9* GetNormalizationCubeMap();
bool HasNormalizationCubeMapFailed();
// Creates and fills the cube on the render device's device.
void CreateNormalizationCubeMap();
// False when a face cannot be locked (logged); true without a cube.
bool FillNormalizationCubeMap();
