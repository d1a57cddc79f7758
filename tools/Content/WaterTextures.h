#pragma once
// Pictures of the water: the surface seen from below, its wave normals, the
// underwater world and the sun seen through it (cube faces), the caustic
// animation, the sun-ray streak and the plankton speck.

#include "Image.h"

constexpr int kCausticFrames = 32;

CImage MakeWaterDiffuse();
// Tiling wave normals in the [0, 1] encoding.
CImage MakeWaterBump();
// Frame index of kCausticFrames: tileable, and the last frame leads back
// into the first.
CImage MakeCausticFrame(int index);
// Alpha of a sun ray: bright under the surface (v = 0), gone at v = 1.
CImage MakeRayAlpha();
// Six faces in Direct3D's cube order; the cube's y axis is the world's up.
void MakeEnvironmentCube(CImage faces[6]);
void MakeSpecularCube(CImage faces[6]);
CImage MakePlankton();
