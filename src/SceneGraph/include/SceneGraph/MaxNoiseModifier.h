#pragma once
// A modifier that moves every vertex of a geometry object's meshes by 3D
// noise around its rest position: each axis gets its own noise channel,
// scaled by the amplitude, optionally weighted by the vertex's distance
// from the mesh origin (squared, so the centre stays still) and faded out
// with the distance to the current camera.
//
//   MaxNoiseModifier noise;
//   noise.Setup(0.5f, 1.0f, 0.0f, D3DXVECTOR3(0.1f, 0.1f, 0.0f), true);
//   pWeed->AddModifier(&noise);
//
// The rest positions are the vertices as found at the first application
// (and again after the time offset or the weighting changed); the meshes'
// vertex buffers become dynamic then. Objects without geometry are left
// alone. Main thread only: the camera is process-wide.

#include "SceneGraph/ObjectModifier.h"

#include "Platform/LocalTimer.h"

#include <d3dx9.h>

#include <vector>

class Camera;
class GeomObject;

class MaxNoiseModifier : public ObjectModifier
{
public:
    MaxNoiseModifier();

    void Apply(Object* pObject) override;

    void Setup(float fScale, float fSpeed, float fTimeOffset, const D3DXVECTOR3& amplitude, bool bDistanceWeighting);
    void SetScale(float fScale) { m_fScale = fScale; }
    void SetSpeed(float fSpeed) { m_fSpeed = fSpeed; }
    void SetAmplitude(const D3DXVECTOR3& amplitude) { m_Amplitude = amplitude; }
    void SetTimeOffset(float fTimeOffset);
    void SetDistanceWeighting(bool bWeighting);
    // Added to the noise sample point at every application.
    void SetDrift(const D3DXVECTOR3& velocity, float fSpeed);
    // Full noise up to fStart from the camera, none beyond fEnd.
    void SetCameraFade(bool bEnable, float fStart, float fEnd);
    // The scene publishes its camera every frame; null when there is none.
    static void SetCamera(Camera* pCamera);

private:
    struct RestVertex
    {
        float position[3];
        float fDistance;
        float fWeight;
    };

    void Prepare(GeomObject* pObject);

    float m_fScale = 1.0f;
    float m_fSpeed = 1.0f;
    float m_fTimeOffset = 0.0f;
    D3DXVECTOR3 m_Amplitude{0.0f, 0.0f, 0.0f};
    std::vector<std::vector<RestVertex>> m_RestVertices;
    bool m_bPrepared = false;
    // The vertex buffers were made dynamic; done once.
    bool m_bBuffersDynamic = false;
    bool m_bDistanceWeighting = false;
    float m_fNoiseTime = 0.0f;
    CLocalTimer m_Timer;
    bool m_bCameraFade = false;
    float m_fFadeStart = 0.0f;
    float m_fFadeEnd = 100.0f;
    float m_fLastTimerTime = 0.0f;
    D3DXVECTOR3 m_DriftOffset{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_DriftVelocity{0.0f, 0.0f, 0.0f};
    float m_fDriftSpeed = 0.0f;
};
