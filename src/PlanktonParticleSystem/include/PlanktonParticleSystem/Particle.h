#pragma once
// One particle (a plain record owned by value by its system) and the
// process-wide particle camera around which every particle is shown: each
// update wraps the particle's position into the cube of the options'
// window width centred on that camera and fades it near the cube's faces.
// The camera must be set before particles are updated. Main thread only.

#include <d3dx9math.h>

class Camera;
struct TParticleOptions;
struct TParticleStart;

struct TParticle
{
    // Start values from the emitter; draws the lifetime, then the two
    // noise seeds.
    void Init(const TParticleStart& start, TParticleOptions* pOptions);
    // Ages, fades, spins and moves the particle, then places it in the
    // camera's cube with its wobble.
    void Update(float dt);
    bool IsDead() const { return m_bDead; }

    bool m_bDead = false;
    // Unwrapped world position.
    D3DXVECTOR3 m_Position;
    float m_fSize;
    D3DXVECTOR3 m_Velocity;
    float m_fAge;
    float m_fOpacity;
    float m_fFadeInTime;
    float m_fFadeOutTime;
    float m_fLifeTime;
    float m_fAngle;
    float m_fAngleSpeed;
    TParticleOptions* m_pOptions;
    float m_fSeedA;
    float m_fSeedB;
    // Where the renderer draws it: wrapped into the cube, plus the wobble.
    D3DXVECTOR3 m_DisplayedPosition;
};

// Not owned; the product sets the scene's current camera every frame.
void SetParticleCamera(Camera* pCamera);
Camera* GetParticleCamera();
