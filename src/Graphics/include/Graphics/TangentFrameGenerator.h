#pragma once
// Per-vertex tangent frames for bump mapping, computed from positions,
// normals and one set of texture coordinates.
//
//   std::vector<MenderVertex> vertices = ...;     // tangent, binormal ignored
//   std::vector<uint32_t> indices = ...;          // three per triangle
//   std::vector<uint32_t> mapping;
//   GenerateTangentFrames(vertices, indices, mapping);
//
// Where the texture mapping is discontinuous around a vertex (triangles
// whose tangents or binormals point away from each other, such as mirrored
// texture halves), the vertex is split: the copies are appended, the
// triangles that use them are rewritten, and mapping[i] names the input
// vertex that output vertex i came from. Output vertex i below the input
// count is input vertex i; the triangle count does not change. The normals
// are kept; tangents and binormals come out unit length and orthogonal to
// the normal and to each other. Indices that address no vertex leave their
// triangle out of the frames. Does not log. Keeps its working lists (about
// 100 bytes per triangle of the largest mesh so far) between calls, one set
// per thread, until ReleaseTangentFrameScratch frees the calling thread's
// set (once a load has made its meshes' frames); the next call makes them
// again.

#include <cstdint>
#include <vector>

struct MenderVertex
{
    float position[3];
    float normal[3];
    float s, t;
    float tangent[3];
    float binormal[3];
    float unused; // stays 0
};

void GenerateTangentFrames(std::vector<MenderVertex>& vertices, std::vector<uint32_t>& indices,
                           std::vector<uint32_t>& mapping);
void ReleaseTangentFrameScratch();
