#pragma once
// The velunar: a streamlined swimming creature 10 units long with its nose
// towards -Y, one skinned mesh and the skeleton that the creature code
// drives (a body chain from the head back, head, jaw, side and top fins).

#include "Matrix4.h"
#include "MeshBuilder.h"

#include <string>
#include <vector>

constexpr float kVelunarLength = 10.0f;

struct BoneSpec
{
    std::string name;
    std::string parent;
    Matrix4 world; // rest pose in model space
};

// Bones in palette order: the index of a bone here is its blend index.
std::vector<BoneSpec> VelunarBones();
// The skinned mesh in model space, weighted to VelunarBones.
CMeshBuilder BuildVelunarMesh();
