#pragma once
// "Ocean_floor.SSS": the sandy sea bed "Bottom01" with rocks, kelp and
// corals on it.

#include "ContentTextures.h"
#include "SceneWriter.h"

void BuildFloorScene(CSceneWriter& scene, const std::vector<NamedTexture>& textures);
// Height of the sea bed at x, y.
float FloorHeight(float x, float y);

// Objects of the sea bed in their own space, standing on z = 0.
class CNoise;
class CRandom;
CMeshBuilder BuildRock(const CNoise& noise, float radius, float seed);
CMeshBuilder BuildKelp(CRandom& random);
CMeshBuilder BuildCoral(CRandom& random);
