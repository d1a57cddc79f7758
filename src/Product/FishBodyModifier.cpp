/*
 * Bends a chain of bones so the body follows a trail and ripples with a travelling sine wave.
 * Bones are registered in chain order with AddBone, which records each bone's distance from the
 * first along the chain and its rest matrix. Apply is called per bone object. The first call after
 * the shared timer has advanced recomputes every bone: UpdateBones walks the trail from the first
 * bone and stores a limited turn per bone, and UpdateBend adds a sideways bend from the wave. Each
 * bone then takes its stored turn and bend once per tick of its own timer.
 */
#include "Product/FishBodyModifier.h"

#include "Platform/Timer.h"
#include "Product/TrajectoryFunctorInterface.h"
#include "SceneGraph/Object.h"

#include "VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kMaxTurn = 0.43633232f; // 25 degrees
const float kMinTurn = 0.001f;
const float kEpsilon = 1.1920929e-7f;

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXVECTOR2 Normalized2(float x, float y)
{
    const float length = sqrtf(x * x + y * y);
    return length > 0.0f ? D3DXVECTOR2(x / length, y / length) : D3DXVECTOR2(0.0f, 0.0f);
}

// A unit axis square to v (which is not zero).
D3DXVECTOR3 AxisAcross(const D3DXVECTOR3& v)
{
    const D3DXVECTOR3 other =
        fabsf(v.z) < 0.9f * Length(v) ? D3DXVECTOR3(0.0f, 0.0f, 1.0f) : D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    return Normalised(Cross(v, other));
}
} // namespace

// Turns from towards to by at most kMaxTurn about their common normal, and drops turns under
// kMinTurn. For from (1,0,0) and to (0,1,0) the cosine is 0, and the angle pi/2 is cut to 0.436,
// so the result is a 25 degree turn about +z.
D3DXMATRIX ComputeLimitedRotation(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    // A zero vector (the trail of a velunar that stands) has no direction
    // to turn from or towards.
    if (Length(from) < kEpsilon || Length(to) < kEpsilon)
        return Identity();
    // The dot product is held within -1..1 so acosf always gets a valid argument.
    const float cosine = std::max(-1.0f, std::min(1.0f, D3DXVec3Dot(&from, &to)));
    const float angle = std::min(acosf(cosine), kMaxTurn);
    if (angle < kMinTurn)
        return Identity();
    D3DXVECTOR3 axis = Normalised(Cross(from, to));
    // Opposite vectors span no plane: the turn goes about any axis across them.
    if (Length(axis) < kEpsilon)
        axis = AxisAcross(from);
    D3DXMATRIX turn;
    D3DXMatrixRotationAxis(&turn, &axis, angle);
    return turn;
}

CFishBodyModifier::CFishBodyModifier() : m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
}

// Distances add up along the chain in the order bones are added: bones at x = 0, 3 and 7 get 0, 3
// and 7. The rest matrix is the local matrix at this moment. A bone added twice is found at its
// later record.
void CFishBodyModifier::AddBone(Object* pBone)
{
    float distance = 0.0f;
    if (!m_Bones.empty())
    {
        const TBoneRecord& previous = m_Bones.back();
        const D3DXVECTOR3 step = pBone->GetWorldPosition() - previous.m_pBone->GetWorldPosition();
        distance = D3DXVec3Length(&step) + previous.m_Distance;
    }
    m_BoneIndex[pBone] = static_cast<int>(m_Bones.size());
    m_Bones.push_back(
        {pBone, distance, Identity(), 0.0f, CLocalTimer(1.0f, 0.0f, GetGlobalTimer()), pBone->GetLocalMatrix()});
}

void CFishBodyModifier::SetWaveParameters(float animationSpeed, float positionFactor, float sinFactor,
                                          float attenuation)
{
    m_AnimationSpeed = animationSpeed;
    m_PositionFactor = positionFactor;
    m_SinFactor = sinFactor;
    m_Attenuation = attenuation;
}

void CFishBodyModifier::Apply(Object* pObject)
{
    if (!m_pTrajectory)
        return;
    // Whichever bone is applied first in a tick triggers the single recomputation of all bones.
    if (m_Timer.GetTime() > 0.0)
    {
        UpdateBones();
        m_Timer.Reset(0.0f);
    }
    const auto found = m_BoneIndex.find(pObject);
    if (found == m_BoneIndex.end())
        return;
    TBoneRecord& record = m_Bones[found->second];
    // With a running animation the local matrix already holds the last result, so applying twice
    // in one tick would turn the bone twice.
    if (record.m_Timer.GetTime() <= 0.0)
        return;
    // Without a running animation the rest matrix from AddBone is the base, so earlier ticks'
    // results are not built upon.
    const D3DXMATRIX& base = pObject->IsAnimationStarted(false) ? pObject->GetLocalMatrix() : record.m_RestMatrix;
    D3DXMATRIX bend;
    D3DXMatrixRotationZ(&bend, record.m_Bend);
    // Row-vector order: the bend about the local z comes first, then the trail turn, then the
    // base.
    pObject->SetLocalMatrix(bend * record.m_Rotation * base);
    record.m_Timer.Reset(0.0f);
}

void CFishBodyModifier::UpdateBones()
{
    D3DXVECTOR3 point(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 incoming(0.0f, 0.0f, 0.0f);
    // Bone 0 anchors the walk at its world position, facing against the trajectory's direction at
    // 0, and restarts the trajectory. Each later bone looks for the trail point one scaled spacing
    // further on.
    for (size_t i = 0; i < m_Bones.size(); ++i)
    {
        if (i == 0)
        {
            point = m_Bones[0].m_pBone->GetWorldPosition();
            incoming = -m_pTrajectory->GetDirection(0.0f);
            m_pTrajectory->Reset();
        }
        else
        {
            // Chain distances 3 and 7 with scale 2 give a spacing of 8.
            const float spacing = (m_Bones[i].m_Distance - m_Bones[i - 1].m_Distance) * m_Scale;
            const D3DXVECTOR3 onTrail = m_pTrajectory->GetIntersection(spacing, point);
            // A zero point counts as none found: the remaining bones keep the turn and bend of
            // their last recomputation.
            if (fabsf(onTrail.x) < kEpsilon && fabsf(onTrail.y) < kEpsilon && fabsf(onTrail.z) < kEpsilon)
                return;
            const D3DXVECTOR3 towards = Normalised(onTrail - point);
            // The world-space turn expressed in the previous bone's frame.
            D3DXMATRIX frame = m_Bones[i - 1].m_pBone->GetWorldMatrix();
            // Only the orientation is wanted, so the translation is cleared before inverting.
            frame._41 = frame._42 = frame._43 = 0.0f;
            D3DXMATRIX inverse;
            D3DXMatrixInverse(&inverse, nullptr, &frame);
            // The turn is stored on the previous bone, the joint that points this segment at the
            // new trail point.
            m_Bones[i - 1].m_Rotation = frame * ComputeLimitedRotation(incoming, towards) * inverse;
            point += towards * spacing;
            incoming = towards;
        }
        m_Phase += static_cast<float>(m_Timer.GetFrameDelta()) * m_AnimationSpeed;
        // Whole turns are taken off the phase: 7 becomes about 0.717.
        m_Phase -= truncf(m_Phase / 6.2831855f) * 2.0f * 3.1415927f;
        UpdateBend(i);
    }
}

void CFishBodyModifier::UpdateBend(size_t i)
{
    // The last bone has no outgoing segment and gets no bend from here.
    if (i + 1 >= m_Bones.size())
        return;
    const auto along = [this](size_t j) { return m_PositionFactor * m_Bones[j].m_Distance - m_Phase; };
    const auto wave = [this, &along](size_t j) { return m_SinFactor * sinf(along(j)); };
    // The wave is sampled at each bone's distance. The sine of the turn between incoming and
    // outgoing segment is the z of their 2D cross product. The first bone takes +x as its incoming
    // direction.
    const D3DXVECTOR2 tangent =
        i == 0 ? D3DXVECTOR2(1.0f, 0.0f) : Normalized2(along(i) - along(i - 1), wave(i) - wave(i - 1));
    const D3DXVECTOR2 next = Normalized2(along(i + 1) - along(i), wave(i + 1) - wave(i));
    const float sine = std::max(-1.0f, std::min(1.0f, tangent.x * next.y - tangent.y * next.x));
    // The bend grows with the bone's place in the chain: with attenuation 1, a sine of 0.05 at
    // bone 2 gives about -0.15 radians.
    const float bend = -asinf(sine) * static_cast<float>(i + 1) / m_Attenuation;
    // An attenuation of 0 leaves no divisor: such a body is not bent.
    m_Bones[i].m_Bend = std::isfinite(bend) ? bend : 0.0f;
}
