#pragma once
// Three channels of gradient noise, each running on its own timer whose
// speed is the channel's frequency, sampled around a spatial position.
// Every channel is off until a strength or range gives it a value, so a new
// generator evaluates to (0, 0, 0).
//
//   CNoiseCoord noise;
//   noise.SetFrequency(0.5f);
//   noise.SetStrength(D3DXVECTOR3(0, 2, 0));    // only y moves
//   noise.SetPhase(rand() / 32767.0f);         // latched at the first Evaluate
//   D3DXVECTOR3 offset = noise.Evaluate();
//
// The timers follow the global timer; main thread only.

#include "Platform/LocalTimer.h"

#include <d3dx9.h>

#include <utility>

class Object;

class CNoiseCoord
{
public:
    CNoiseCoord();

    // Changing a frequency never makes the noise jump: each timer first
    // catches up at its old speed.
    void SetFrequency(float x, float y, float z);
    void SetFrequency(const D3DXVECTOR3& frequency);
    void SetFrequency(float fAll);
    D3DXVECTOR3 GetFrequency();
    // Taken over at the first Evaluate only.
    void SetPhase(float x, float y, float z);
    void SetPhase(const D3DXVECTOR3& phase);
    void SetPhase(float fAll);
    // Signed output times the strength; enables the channels with a
    // strength, never disables one.
    void SetStrength(float x, float y, float z);
    void SetStrength(const D3DXVECTOR3& strength);
    void SetStrength(float fAll);
    const D3DXVECTOR3& GetStrength() const { return m_Strength; }
    // Output mapped into [lower, upper] per channel.
    void SetRange(const D3DXVECTOR3& upper, const D3DXVECTOR3& lower);
    // (lower, upper).
    std::pair<D3DXVECTOR3, D3DXVECTOR3> GetRange() const { return {m_Lower, m_Strength}; }
    void SetPosition(const D3DXVECTOR3& position) { m_Position = position; }
    void SetScale(const D3DXVECTOR3& scale) { m_Scale = scale; }
    void SetScale(float fAll) { m_Scale = D3DXVECTOR3(fAll, fAll, fAll); }
    const D3DXVECTOR3& GetScale() const { return m_Scale; }
    // Moves the overall factor to fTarget over fSeconds of global time (at
    // once for 0).
    void FadeTo(float fTarget, float fSeconds);

    D3DXVECTOR3 Evaluate();

private:
    void EnableChannels(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

    CLocalTimer m_TimerX;
    CLocalTimer m_TimerY;
    CLocalTimer m_TimerZ;
    // x at FLT_MIN: not latched yet.
    D3DXVECTOR3 m_Phase;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Scale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_PendingPhase = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // The upper bound in range mode.
    D3DXVECTOR3 m_Strength = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Lower = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    bool m_bSigned = true;
    bool m_bRangeMode = false;
    bool m_bEnabled[3] = {false, false, false};
    float m_fFactor = 1.0f;
    bool m_bFading = false;
    CLocalTimer m_FadeTimer;
    float m_fFadeFrom = 0.0f;
    float m_fFadeTo = 0.0f;
};

// The scaling counterpart of the noise rotation and translation modifiers:
// the object's world matrix of this frame scaled by the generator's output
// in the object's own frame; children inherit it, nothing accumulates.
void ApplyNoiseScaling(CNoiseCoord& generator, Object* pObject);
