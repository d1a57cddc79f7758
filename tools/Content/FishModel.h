#pragma once
// The nine fish: each a body of its own shape, size and fins, nose towards
// +Y, swimming with a wave that runs from the head to the tail. A fish is
// drawn from mesh frames: kFishFrames frames of one loop at 1/30 s each and
// a closing frame equal to the first, so the loop plays without a seam.

#include "MeshBuilder.h"

constexpr int kFishFrames = 30;
// Milliseconds of frame k of the loop (k = kFishFrames closes it).
int FishFrameTime(int frame);
// Length of a fish kind in model units.
float FishLength(int kind);
// The mesh of kind (0..8) in the pose of frame k.
CMeshBuilder BuildFishMesh(int kind, int frame);
