/*
 * Makes a geometry object's vertices wobble. On first use, Prepare snapshots every mesh's vertex
 * positions and weights each vertex by its distance from the object's local position. Each
 * OscillateVertices call then moves every enabled axis of every vertex toward a random target
 * around its rest position and writes the result into the locked vertex buffer. A vertex that
 * reaches its target turns back with a new target on the other side. The per-mesh vertex lists in
 * params are indexed like the object's meshes.
 */
#include "SceneGraph/VertexOscillationParams.h"

#include "SceneGraph/GeomObject.h"
#include "Graphics/Mesh.h"
#include "Platform/MathUtils.h"
#include "Platform/Timer.h"

#include <algorithm>
#include <cmath>

namespace
{
int NowMs()
{
    // Whole milliseconds, so each step is worked out from an integer time difference.
    return static_cast<int>(GetGlobalTimer()->GetTime() * 1000.0);
}

// A new target on the other side of the rest position from `direction`,
// and a new speed, both scaled by the vertex's weight.
void DrawTarget(const VertexOscillationParams& params, VertexOscillationParams::TVertex& vertex, int axis,
                float direction)
{
    vertex.target[axis] =
        RandomFloat(params.minAmplitude[axis], params.maxAmplitude[axis]) * direction * vertex.fWeight;
    vertex.speed[axis] = RandomFloat(params.minSpeed[axis], params.maxSpeed[axis]) * vertex.fWeight;
}

void Prepare(VertexOscillationParams& params, GeomObject& object, int now)
{
    params.bPrepared = true;
    params.meshes.clear();
    const D3DXVECTOR3 centre = object.GetLocalPosition();
    for (unsigned i = 0; i < object.GetMeshCount(); ++i)
    {
        const Mesh* pMesh = object.GetMesh(i);
        // Added before the data check, so that params.meshes[i] stays matched to mesh i even when
        // a mesh has no vertex data.
        std::vector<VertexOscillationParams::TVertex>& vertices = params.meshes.emplace_back();
        const uint8_t* pData = pMesh->GetVertexBuffer() ? pMesh->GetVertexBuffer()->GetData() : nullptr;
        if (!pData)
            continue;
        vertices.resize(pMesh->GetVertexCount());
        float fLargest = 0.0f;
        for (uint32_t k = 0; k < vertices.size(); ++k)
        {
            // Reads the first three floats of each vertex as its position, the same floats
            // OscillateVertices writes back.
            const float* p = reinterpret_cast<const float*>(pData + k * pMesh->GetStride());
            VertexOscillationParams::TVertex& vertex = vertices[k];
            vertex = {};
            std::copy(p, p + 3, vertex.rest);
            std::copy(p, p + 3, vertex.position);
            const D3DXVECTOR3 offset = D3DXVECTOR3(p[0], p[1], p[2]) - centre;
            vertex.fWeight = D3DXVec3Length(&offset);
            fLargest = std::max(fLargest, vertex.fWeight);
        }
        // All vertices at the centre: none of them moves.
        for (VertexOscillationParams::TVertex& vertex : vertices)
        {
            // Scales the weights to 0..1: the farthest vertex gets 1, and a vertex at the centre
            // gets 0.
            vertex.fWeight = fLargest > 0.0f ? vertex.fWeight / fLargest : 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                vertex.lastStepMs[axis] = now;
                DrawTarget(params, vertex, axis, 1.0f);
            }
        }
    }
}

void Step(const VertexOscillationParams& params, VertexOscillationParams::TVertex& vertex, int axis, int now)
{
    // The sign of the target sets the direction, and a zero target counts as positive.
    const float direction = vertex.target[axis] < 0.0f ? -1.0f : 1.0f;
    float& position = vertex.position[axis];
    // Speed is in units per millisecond. Example: rest 1.0, target +0.2, speed 0.0005 and 100 ms
    // elapsed move the position by 0.05; once it reaches 1.2 it is held there and a negative
    // target is drawn.
    position += static_cast<float>(now - vertex.lastStepMs[axis]) * vertex.speed[axis] * direction;
    vertex.lastStepMs[axis] = now;
    const float end = vertex.rest[axis] + vertex.target[axis];
    if (direction > 0.0f ? position >= end : position <= end)
    {
        // Snapping to the end keeps an overshoot from carrying into the next leg. A zero-weight
        // vertex has a target of 0, so it meets its end on every step and never leaves rest.
        position = end;
        DrawTarget(params, vertex, axis, -direction);
    }
}
}

// An axis is enabled only when its amplitude is positive. The minimum amplitude is 0 on every
// axis, and all three axes share one speed range.
VertexOscillationParams::VertexOscillationParams(float fAmpX, float fAmpY, float fAmpZ, float fMinSpeed,
                                                 float fMaxSpeed)
    : bEnabled{fAmpX > 0.0f, fAmpY > 0.0f, fAmpZ > 0.0f}, minAmplitude{0.0f, 0.0f, 0.0f},
      maxAmplitude{fAmpX, fAmpY, fAmpZ}, minSpeed{fMinSpeed, fMinSpeed, fMinSpeed}, maxSpeed{fMaxSpeed, fMaxSpeed,
                                                                                             fMaxSpeed}
{
}

void OscillateVertices(VertexOscillationParams& params, Object* pObject)
{
    if (pObject->GetObjectType() != Object::OBJECT_GEOMETRY)
        return;
    GeomObject* pGeom = static_cast<GeomObject*>(pObject);
    const int now = NowMs();
    // Preparation happens only once, so meshes or vertices added later are not picked up; the min
    // counts below keep the indices in range.
    if (!params.bPrepared)
        Prepare(params, *pGeom, now);
    const size_t meshCount = std::min<size_t>(pGeom->GetMeshCount(), params.meshes.size());
    for (size_t i = 0; i < meshCount; ++i)
    {
        Mesh* pMesh = pGeom->GetMesh(static_cast<unsigned>(i));
        uint8_t* pData = pMesh->GetVertexBuffer() ? static_cast<uint8_t*>(pMesh->GetVertexBuffer()->Lock()) : nullptr;
        if (!pData)
            continue;
        std::vector<VertexOscillationParams::TVertex>& vertices = params.meshes[i];
        const size_t count = std::min<size_t>(vertices.size(), pMesh->GetVertexCount());
        for (size_t k = 0; k < count; ++k)
        {
            float* p = reinterpret_cast<float*>(pData + k * pMesh->GetStride());
            for (int axis = 0; axis < 3; ++axis)
            {
                // A disabled axis is neither stepped nor written, so the buffer keeps that
                // coordinate as it was.
                if (!params.bEnabled[axis])
                    continue;
                Step(params, vertices[k], axis, now);
                p[axis] = vertices[k].position[axis];
            }
        }
    }
}
