#pragma once
// The scene file of the binding tests (and of the native fuzz target of
// scene scripts):
//
//   SceneRoot
//   +- Rock (two quad meshes, "Lit" and "Dark"), at (1, 2, 3)
//   |  +- Pebble
//   +- Diver (a unit's root), at (10, 0, 0)
//   |  +- DiverBody (skinned over the bone "Spine")
//   |  +- DiverBody_Bip01
//   |     +- Spine
//   +- Lamp (a light)

#include "SceneMessageBuilders.h"
#include "SkinMessages.h"

#include <vector>

inline ScenePack::Scene ScriptedSceneFile()
{
    ScenePack::Scene file;
    for (const char* material : {"Lit", "Dark", "Plain"})
        AddMaterial(file, material, "");
    ScenePack::MeshFrame* pRock = AddGeomObject(file, "Rock", nullptr, Translation(1, 2, 3));
    AddQuadMesh(pRock, 0, 0, 1, 1, 0, "Lit");
    AddQuadMesh(pRock, 0, 0, 1, 1, 1, "Lit");
    AddGeomObject(file, "Pebble", "Rock", Translation(0, 0, 1));
    AddGeomObject(file, "Diver", nullptr, Translation(10, 0, 0));
    std::vector<SkinVertex> skin = {{{0, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 0}},
                                    {{1, 0, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {1, 0}},
                                    {{0, 1, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 1}}};
    SetSkinMesh(AddGeomObject(file, "DiverBody", "Diver", Translation(0, 0, 0))->add_mesh(), kSkinFvf, skin,
                {{"Spine", 0}});
    AddGeomObject(file, "DiverBody_Bip01", "Diver", Translation(0, 0, 0));
    AddGeomObject(file, "Spine", "DiverBody_Bip01", Translation(0, 1, 0));
    AddLight(file, "Lamp", nullptr, Translation(0, 0, 50));
    return file;
}
