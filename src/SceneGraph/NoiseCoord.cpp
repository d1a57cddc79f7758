/*
 * Produces a three-part noise vector that modifiers turn into scale, rotation or offset. Each axis
 * has its own timer, whose speed is that axis' frequency. Evaluate samples 3D Perlin noise at the
 * scaled position, with that axis' time plus phase in one slot. It then maps the sample through
 * either a signed strength or a lower-to-upper range, and multiplies the result by a fade factor.
 * The strength and range setters switch channels on, and nothing here switches one off again.
 * ApplyNoiseScaling puts one evaluation in front of an object's world matrix.
 */
#include "SceneGraph/NoiseCoord.h"

#include "SceneGraph/Noise.h"
#include "SceneGraph/Object.h"

#include <cfloat>
#include <cmath>

namespace
{
// Threshold above which a strength or bound component counts as non-zero and switches its channel
// on.
constexpr float kChannelOn = 1e-6f;
}

// m_Phase starts with FLT_MIN as a marker. The first Evaluate copies the pending phase over it, so
// a later SetPhase is only seen while m_Phase.x still equals FLT_MIN.
CNoiseCoord::CNoiseCoord()
    : m_TimerX(1.0f, 0.0f, GetGlobalTimer()), m_TimerY(1.0f, 0.0f, GetGlobalTimer()),
      m_TimerZ(1.0f, 0.0f, GetGlobalTimer()), m_Phase(FLT_MIN, FLT_MIN, FLT_MIN),
      m_FadeTimer(1.0f, 0.0f, GetGlobalTimer())
{
}

void CNoiseCoord::SetFrequency(float x, float y, float z)
{
    m_TimerX.SetSpeed(x);
    m_TimerY.SetSpeed(y);
    m_TimerZ.SetSpeed(z);
}

void CNoiseCoord::SetFrequency(const D3DXVECTOR3& frequency)
{
    SetFrequency(frequency.x, frequency.y, frequency.z);
}

void CNoiseCoord::SetFrequency(float fAll)
{
    SetFrequency(fAll, fAll, fAll);
}

D3DXVECTOR3 CNoiseCoord::GetFrequency()
{
    return D3DXVECTOR3(static_cast<float>(m_TimerX.GetSpeed()), static_cast<float>(m_TimerY.GetSpeed()),
                       static_cast<float>(m_TimerZ.GetSpeed()));
}

void CNoiseCoord::SetPhase(float x, float y, float z)
{
    // Only stored here; Evaluate latches it.
    m_PendingPhase = D3DXVECTOR3(x, y, z);
}

void CNoiseCoord::SetPhase(const D3DXVECTOR3& phase)
{
    m_PendingPhase = phase;
}

void CNoiseCoord::SetPhase(float fAll)
{
    SetPhase(fAll, fAll, fAll);
}

void CNoiseCoord::EnableChannels(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // A channel turns on if either vector's component exceeds the threshold. For example,
        // strength (0.5, 0, 0) enables x alone. A channel already on stays on.
        if (std::fabs(a[i]) > kChannelOn || std::fabs(b[i]) > kChannelOn)
            m_bEnabled[i] = true;
    }
}

void CNoiseCoord::SetStrength(float x, float y, float z)
{
    SetStrength(D3DXVECTOR3(x, y, z));
}

void CNoiseCoord::SetStrength(const D3DXVECTOR3& strength)
{
    m_Strength = strength;
    // Signed mode scales the raw sample by m_Strength, with no remapping.
    m_bSigned = true;
    m_bRangeMode = false;
    EnableChannels(strength, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

void CNoiseCoord::SetStrength(float fAll)
{
    SetStrength(D3DXVECTOR3(fAll, fAll, fAll));
}

void CNoiseCoord::SetRange(const D3DXVECTOR3& upper, const D3DXVECTOR3& lower)
{
    m_Strength = upper;
    m_Lower = lower;
    m_bSigned = false;
    m_bRangeMode = true;
    EnableChannels(upper, lower);
}

void CNoiseCoord::FadeTo(float fTarget, float fSeconds)
{
    // A duration below float epsilon jumps straight to the target and avoids a speed of 1/0.
    if (fSeconds < 1.1920929e-7f)
    {
        m_fFactor = fTarget;
        return;
    }
    m_fFadeFrom = m_fFactor;
    m_fFadeTo = fTarget;
    m_bFading = true;
    m_FadeTimer.Reset(0.0f);
    // A speed of 1/fSeconds makes the fade timer reach 1 after fSeconds; for example, 2 s gives a
    // speed of 0.5.
    m_FadeTimer.SetSpeed(1.0f / fSeconds);
}

D3DXVECTOR3 CNoiseCoord::Evaluate()
{
    if (m_Phase.x == FLT_MIN)
        m_Phase = m_PendingPhase;
    const float tx = static_cast<float>(m_TimerX.GetTime());
    const float ty = static_cast<float>(m_TimerY.GetTime());
    const float tz = static_cast<float>(m_TimerZ.GetTime());
    // The noise space position is the position times the scale, component by component.
    const D3DXVECTOR3 p(m_Position.x * m_Scale.x, m_Position.y * m_Scale.y, m_Position.z * m_Scale.z);

    D3DXVECTOR3 r(0.0f, 0.0f, 0.0f);
    // Each channel puts its time in a different argument slot, so the three channels sample
    // different slices of the noise.
    if (m_bEnabled[0])
        r.x = PerlinNoise3D(p.y, p.z, tx + m_Phase.x);
    if (m_bEnabled[1])
        r.y = PerlinNoise3D(p.x, ty + m_Phase.y, p.z);
    if (m_bEnabled[2])
        r.z = PerlinNoise3D(tz + m_Phase.z, p.x, p.y);
    for (int i = 0; i < 3; ++i)
    {
        // Unsigned mode remaps r to (r+1)/2, so -1 becomes 0 and 1 becomes 1. Range mode then
        // lerps: with lower 2 and upper 6, r=0.25 gives 2+0.25*4=3.
        if (!m_bSigned)
            r[i] = (r[i] + 1.0f) * 0.5f;
        if (!m_bEnabled[i])
            continue;
        if (m_bRangeMode)
            r[i] = m_Lower[i] + r[i] * (m_Strength[i] - m_Lower[i]);
        else
            r[i] *= m_Strength[i];
    }
    // The fade only advances when Evaluate runs. Once the timer reaches 1, the factor snaps to the
    // target and the fade ends.
    if (m_bFading)
    {
        const float t = static_cast<float>(m_FadeTimer.GetTime());
        if (t < 1.0f)
            m_fFactor = m_fFadeFrom + t * (m_fFadeTo - m_fFadeFrom);
        else
        {
            m_bFading = false;
            m_fFactor = m_fFadeTo;
        }
    }
    return r * m_fFactor;
}

// With D3DX row vectors, the scaling put before the world matrix acts along the object's own axes.
// Clearing the static flag makes the object and its children pick up the new matrix.
void ApplyNoiseScaling(CNoiseCoord& generator, Object* pObject)
{
    const D3DXVECTOR3 n = generator.Evaluate();
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, n.x, n.y, n.z);
    pObject->SetWorldMatrix(scaling * pObject->GetWorldMatrix());
    if (pObject->IsStatic())
        pObject->Invalidate();
}
