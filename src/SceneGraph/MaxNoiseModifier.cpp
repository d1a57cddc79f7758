/*
 * A modifier that makes geometry wobble with 3D Perlin noise. Prepare runs on the first Apply
 * after a reset. It makes the meshes' vertex buffers dynamic and copies each vertex's rest
 * position, with an optional weight that grows with distance from the origin. Each later Apply
 * moves noise time forward by the timer's change times the speed. It can fade the effect with
 * distance from a camera shared by all instances, and rewrites each position as its rest position
 * plus noise times amplitude. Changing the time offset or weighting clears the prepared flag, so
 * the next Apply captures the data again.
 */
#include "SceneGraph/MaxNoiseModifier.h"

#include "Graphics/Mesh.h"
#include "Platform/Timer.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Noise.h"

#include <cfloat>
#include <cmath>

namespace
{
// A single camera shared by every MaxNoiseModifier, set through SetCamera.
Camera* g_pNoiseCamera = nullptr;
}

MaxNoiseModifier::MaxNoiseModifier() : m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
}

void MaxNoiseModifier::SetCamera(Camera* pCamera)
{
    g_pNoiseCamera = pCamera;
}

void MaxNoiseModifier::Setup(float fScale, float fSpeed, float fTimeOffset, const D3DXVECTOR3& amplitude,
                             bool bDistanceWeighting)
{
    m_fScale = fScale;
    m_fSpeed = fSpeed;
    m_Amplitude = amplitude;
    // Scale, speed and amplitude take effect on the next Apply. Only an offset or weighting change
    // forces a fresh Prepare.
    if (fTimeOffset != m_fTimeOffset || bDistanceWeighting != m_bDistanceWeighting)
    {
        m_fTimeOffset = fTimeOffset;
        m_bDistanceWeighting = bDistanceWeighting;
        m_bPrepared = false;
    }
}

void MaxNoiseModifier::SetTimeOffset(float fTimeOffset)
{
    m_fTimeOffset = fTimeOffset;
    m_bPrepared = false;
}

void MaxNoiseModifier::SetDistanceWeighting(bool bWeighting)
{
    m_bDistanceWeighting = bWeighting;
    m_bPrepared = false;
}

void MaxNoiseModifier::SetDrift(const D3DXVECTOR3& velocity, float fSpeed)
{
    m_DriftVelocity = velocity;
    m_fDriftSpeed = fSpeed;
}

void MaxNoiseModifier::SetCameraFade(bool bEnable, float fStart, float fEnd)
{
    m_bCameraFade = bEnable;
    m_fFadeStart = fStart;
    m_fFadeEnd = fEnd;
}

void MaxNoiseModifier::Prepare(GeomObject* pObject)
{
    m_bPrepared = true;
    m_RestVertices.clear();
    const unsigned meshCount = pObject->GetMeshCount();
    if (!m_bBuffersDynamic)
    {
        // Every application rewrites the vertices.
        for (unsigned i = 0; i < meshCount; ++i)
        {
            Mesh* pMesh = pObject->GetMesh(i);
            pMesh->SetBufferUsage(pMesh->GetVertexBufferUsage() | D3DUSAGE_DYNAMIC);
        }
        m_bBuffersDynamic = true;
    }
    for (unsigned i = 0; i < meshCount; ++i)
    {
        const Mesh* pMesh = pObject->GetMesh(i);
        const uint8_t* pVertices = pMesh->GetVertexBuffer() ? pMesh->GetVertexBuffer()->GetData() : nullptr;
        // A mesh with no vertex data still gets an empty entry, so m_RestVertices[i] stays lined
        // up with mesh i.
        std::vector<RestVertex>& rest = m_RestVertices.emplace_back();
        if (!pVertices)
            continue;
        float fLargest = 0.0f;
        rest.resize(pMesh->GetVertexCount());
        for (uint32_t k = 0; k < rest.size(); ++k)
        {
            // Only the first three floats of each vertex, the position, are read, stepping by the
            // mesh stride.
            const float* p = reinterpret_cast<const float*>(pVertices + k * pMesh->GetStride());
            RestVertex& vertex = rest[k];
            vertex = {{p[0], p[1], p[2]}, 0.0f, 0.0f};
            if (m_bDistanceWeighting)
            {
                vertex.fDistance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                fLargest = std::max(fLargest, vertex.fDistance);
            }
        }
        // All vertices at the origin: none of them is away from the still centre.
        for (RestVertex& vertex : rest)
        {
            // Weight is the squared ratio to the farthest vertex: with the farthest at 4, a vertex
            // at 2 gets 0.25. Without weighting all distances stay 0, but Apply then ignores the
            // weight.
            const float fRatio = fLargest > 0.0f ? vertex.fDistance / fLargest : 0.0f;
            vertex.fWeight = fRatio * fRatio;
        }
    }
}

void MaxNoiseModifier::Apply(Object* pObject)
{
    if (pObject->GetObjectType() != Object::OBJECT_GEOMETRY)
        return;
    GeomObject* pGeom = static_cast<GeomObject*>(pObject);
    if (!m_bPrepared)
        Prepare(pGeom);

    const float fNow = static_cast<float>(m_Timer.GetTime());
    // An unchanged timer leaves the vertices as they were. Noise time is accumulated rather than
    // read from the timer directly, so a speed change does not make it jump.
    if (std::fabs(fNow - m_fLastTimerTime) < FLT_EPSILON)
        return;
    m_fNoiseTime += (fNow - m_fLastTimerTime) * m_fSpeed;
    m_fLastTimerTime = fNow;

    float fFade = 1.0f;
    if (m_bCameraFade)
    {
        // Noise time has already moved on, so returning here only skips the vertex write.
        if (!g_pNoiseCamera)
            return;
        const D3DXVECTOR3 offset = pGeom->GetWorldPosition() - g_pNoiseCamera->GetWorldPosition();
        const float fDistance = D3DXVec3Length(&offset);
        if (fDistance > m_fFadeStart)
        {
            if (fDistance >= m_fFadeEnd)
                return;
            // A linear fade between the two distances: with start 10, end 20 and distance 15,
            // fFade = 0.5. At or beyond the end, nothing is written.
            fFade = (m_fFadeEnd - fDistance) / (m_fFadeEnd - m_fFadeStart);
        }
    }
    // Drift grows once per Apply that gets this far, not by elapsed time.
    m_DriftOffset += m_DriftVelocity * m_fDriftSpeed;

    const float t = m_fNoiseTime + m_fTimeOffset;
    // The shorter of the two counts is used, so meshes added after Prepare are left alone.
    const size_t meshCount = std::min<size_t>(pGeom->GetMeshCount(), m_RestVertices.size());
    for (size_t i = 0; i < meshCount; ++i)
    {
        Mesh* pMesh = pGeom->GetMesh(static_cast<unsigned>(i));
        if (!pMesh->GetVertexBuffer())
            continue;
        uint8_t* pVertices = static_cast<uint8_t*>(pMesh->GetVertexBuffer()->Lock());
        if (!pVertices)
            continue;
        // The buffer is read afresh each time: tangent generation may have rebuilt it.
        const std::vector<RestVertex>& rest = m_RestVertices[i];
        const size_t count = std::min<size_t>(rest.size(), pMesh->GetVertexCount());
        for (size_t k = 0; k < count; ++k)
        {
            const RestVertex& vertex = rest[k];
            const float x = m_fScale * vertex.position[0] + m_DriftOffset.x;
            const float y = m_fScale * vertex.position[1] + m_DriftOffset.y;
            const float z = m_fScale * vertex.position[2] + m_DriftOffset.z;
            const float f = m_bDistanceWeighting ? vertex.fWeight * fFade : fFade;
            float* p = reinterpret_cast<float*>(pVertices + k * pMesh->GetStride());
            // Each axis is displaced by noise sampled at the other two scaled coordinates and
            // time, so the three axes move differently.
            p[0] = vertex.position[0] + PerlinNoise3D(y, z, t) * m_Amplitude.x * f;
            p[1] = vertex.position[1] + PerlinNoise3D(x, z, t) * m_Amplitude.y * f;
            p[2] = vertex.position[2] + PerlinNoise3D(x, y, t) * m_Amplitude.z * f;
        }
    }
}
