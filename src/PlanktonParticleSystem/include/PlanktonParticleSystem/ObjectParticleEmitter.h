#pragma once
// Decides when particles start and with what: after each start the next
// interval is drawn from the options' appear times, and a start is placed
// at random within the area radius around the source object's world
// position, heading up or down (the direction's z) with a sideways spread
// of the dispersion radius. Holds no object or options of its own.

#include <d3dx9math.h>

class Object;
struct TParticleOptions;

// What one start hands to TParticle::Init.
struct TParticleStart
{
    D3DXVECTOR3 m_Velocity;
    D3DXVECTOR3 m_Position;
    float m_fStartSize;
    float m_fSizeSpeed;
    float m_fStartAngle;
    float m_fAngleSpeed;
};

class CObjectParticleEmitter
{
public:
    void SetDirection(float x, float y, float z) { m_Direction = D3DXVECTOR3(x, y, z); }
    void SetOptions(TParticleOptions* pOptions) { m_pOptions = pOptions; }
    void SetSourceObject(Object* pObject) { m_pSourceObject = pObject; }
    Object* GetSourceObject() const { return m_pSourceObject; }
    void SetAreaRadius(float fRadius) { m_fAreaRadius = fRadius; }
    void SetDispersionRadius(float fRadius) { m_fDispersionRadius = fRadius; }

    // Starts due after dt more seconds: 0 until the interval is reached,
    // then one per interval crossed (the first call starts one at once);
    // the remainder is dropped.
    int GetEmitCount(float dt);
    // Needs the source object and the options.
    void Emit(TParticleStart& start);

private:
    D3DXVECTOR3 m_Direction = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    float m_fInterval = 0.0f;
    Object* m_pSourceObject = nullptr;
    TParticleOptions* m_pOptions = nullptr;
    float m_fAreaRadius = 0.0f;
    float m_fDispersionRadius = 0.0f;
    float m_fAccumulatedTime = 0.0f;
};
