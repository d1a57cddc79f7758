#pragma once
// A random wobble of a geometry object's vertices about their rest
// positions. On each enabled axis every vertex moves at its own speed
// towards a random target amplitude, stops there, turns and draws a new
// target and speed. Amplitudes and speeds are scaled per vertex by its
// distance from the object's local position over the largest such distance,
// so the vertices near that point stay nearly still.
//
//   VertexOscillationParams wobble(0.5f, 0.5f, 0.0f, 0.001f, 0.003f);
//   each frame: OscillateVertices(wobble, pWeed);
//
// Amplitudes are in mesh units, speeds in mesh units per millisecond of the
// global timer; the draws are RandomFloat's. The rest positions are the
// vertices as the first call finds them, and the call writes the meshes'
// vertex buffers. Objects that are not geometry objects are left alone.
// Main thread only.

#include <vector>

class Object;

struct VertexOscillationParams
{
    // The axes with a maximum amplitude above 0 are enabled; every minimum
    // amplitude is 0, every speed lies between the two given.
    VertexOscillationParams(float fAmpX, float fAmpY, float fAmpZ, float fMinSpeed, float fMaxSpeed);

    bool bEnabled[3];
    float minAmplitude[3];
    float maxAmplitude[3];
    float minSpeed[3];
    float maxSpeed[3];

    // Kept by OscillateVertices from its first call on, per mesh and vertex.
    struct TVertex
    {
        float rest[3];
        float position[3];
        float fWeight;
        // Signed offset from the rest position the vertex is heading for.
        float target[3];
        int lastStepMs[3];
        float speed[3];
    };
    std::vector<std::vector<TVertex>> meshes;
    bool bPrepared = false;
};

void OscillateVertices(VertexOscillationParams& params, Object* pObject);
