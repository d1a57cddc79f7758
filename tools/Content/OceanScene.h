#pragma once
// "Ocean.SSS": the water surface "Ocean01", the sun-ray billboards, the
// cameras and their obstacle cylinders, the metre dummies, the light and the
// ambient colour.

#include "ContentTextures.h"
#include "SceneWriter.h"

void BuildOceanScene(CSceneWriter& scene, const std::vector<NamedTexture>& textures);
// The water grid in its object space: z = 0 in the middle, sinking at the
// rim so that -z / 100 tells how far off the water lies.
CMeshBuilder BuildOceanMesh();
