#pragma once
// Reading the embedded content the way the program does: scene files and
// textures by name through the main storage, pictures by resource number.

#include "SceneIndex.h"

#include <cstdint>
#include <string>
#include <vector>

// The whole file, or an empty string when the main storage has no such file.
std::string ReadStorageFile(const std::string& name);
std::string ReadNumberedResource(int id);
// Parses a scene file through the project's parser; false when it fails.
bool LoadScene(const std::string& name, ScenePack::Scene& scene);

// One vertex of a mesh in the formats the content uses.
struct DecodedVertex
{
    Point position;
    Point normal;
    float weights[3] = {0, 0, 0};
    uint8_t bones[4] = {255, 255, 255, 255};
};

std::vector<DecodedVertex> DecodeVertices(const ScenePack::Mesh& mesh);
std::vector<uint16_t> DecodeIndices(const ScenePack::Mesh& mesh);
