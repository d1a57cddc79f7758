#pragma once
// "Units.SSS": the velunar model (root dummy, skinned mesh, skeleton, three
// skins) and the fish models "Fish01" to "Fish09" with their swimming frames.

#include "ContentTextures.h"
#include "SceneWriter.h"

void BuildUnitsScene(CSceneWriter& scene, const std::vector<NamedTexture>& textures);
