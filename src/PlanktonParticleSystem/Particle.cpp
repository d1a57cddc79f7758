/*
 * Moves one plankton particle and works out how it is shown. It fades in and out over its life.
 * Its displayed position wraps into a cube of edge WindowWidth around the particle camera, fades
 * near the cube's faces and is jittered by noise. The camera is a single global set by
 * SetParticleCamera and must be set before any Update.
 */
#include "PlanktonParticleSystem/Particle.h"

#include "PlanktonParticleSystem/ObjectParticleEmitter.h"
#include "PlanktonParticleSystem/ParticleOptions.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/Noise.h"

#include <algorithm>
#include <cmath>

namespace
{
Camera* g_pParticleCamera = nullptr;
constexpr float kSeedRange = 30.0f;
// Keeps fmod's argument positive for positions up to this far behind the cube.
constexpr float kWrapOffset = 100000.0f;
// Share of the cube's edge over which particles fade out at its faces.
constexpr float kEdgeFade = 0.05f;
}

void SetParticleCamera(Camera* pCamera)
{
    g_pParticleCamera = pCamera;
}

Camera* GetParticleCamera()
{
    return g_pParticleCamera;
}

void TParticle::Init(const TParticleStart& start, TParticleOptions* pOptions)
{
    m_bDead = false;
    m_Position = start.m_Position;
    m_fSize = start.m_fStartSize;
    m_Velocity = start.m_Velocity;
    m_fAngle = start.m_fStartAngle;
    m_fAngleSpeed = start.m_fAngleSpeed;
    m_fAge = 0.0f;
    m_fOpacity = 0.0f;
    m_fFadeInTime = pOptions->m_fStartTransparenceTime;
    m_fFadeOutTime = pOptions->m_fEndTransparenceTime;
    m_fLifeTime = RandomFloat(pOptions->m_fLifeTimeFrom, pOptions->m_fLifeTimeTo);
    m_pOptions = pOptions;
    m_fSeedB = RandomFloat(0.0f, kSeedRange);
    m_fSeedA = RandomFloat(0.0f, kSeedRange);
    m_DisplayedPosition = m_Position;
}

void TParticle::Update(float dt)
{
    m_fAge += dt;
    if (m_fAge > m_fLifeTime)
        m_bDead = true;

    float opacity;
    // Fade-in wins when the life is shorter than both fades together.
    if (m_fAge < m_fFadeInTime)
        opacity = m_fAge / m_fFadeInTime;
    else if (m_fAge > m_fLifeTime - m_fFadeOutTime)
        opacity = (m_fLifeTime - m_fAge) / m_fFadeOutTime;
    else
        opacity = 1.0f;
    m_fAngle += dt * m_fAngleSpeed;
    opacity *= m_pOptions->m_fMaxTransparence;
    m_Position += m_Velocity * dt;

    const float width = m_pOptions->m_fWindowWidth;
    const float half = width / 2.0f;
    const D3DXVECTOR3 base = g_pParticleCamera->GetWorldPosition() - D3DXVECTOR3(half, half, half);
    float f[3];
    // Only the displayed position wraps; m_Position keeps moving without bound.
    for (int axis = 0; axis < 3; ++axis)
        f[axis] = static_cast<float>(std::fmod(m_Position[axis] - base[axis] + kWrapOffset, width));
    const float nearest = std::min({f[0], f[1], f[2]});
    const float farthest = std::max({f[0], f[1], f[2]});
    const float edge = kEdgeFade * width;
    // Faces near base fade by the smallest offset, the far faces by the largest. Example: width
    // 1000, edge 50, offsets (20, 500, 990) give k = 0.4 * 0.2 = 0.08.
    float k = nearest < edge ? nearest / edge : 1.0f;
    if (width - farthest < edge)
        k *= (width - farthest) / edge;
    m_DisplayedPosition = base + D3DXVECTOR3(f[0], f[1], f[2]);
    m_fOpacity = opacity * k;

    // The seeds drawn in Init give each particle its own path through the noise.
    const float t = m_pOptions->m_fNoiseMoveFrequency * m_fAge;
    m_DisplayedPosition.x += PerlinNoise3D(m_fSeedB, 0.0f, t + m_fSeedA) * m_pOptions->m_fNoiseMoveStrengthX;
    m_DisplayedPosition.y += PerlinNoise3D(0.0f, m_fSeedA, t + m_fSeedB) * m_pOptions->m_fNoiseMoveStrengthY;
}
