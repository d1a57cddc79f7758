/*
 * Drives a unit's heading, speed and placement in the scene. Headings are radians measured from
 * the -y direction. PrepareHeadings wraps them with WrapAngleTwoPi before each comparison.
 * TurnToPoint and TurnToPathDirection set m_Direction and record m_RotationStartDir as the turn's
 * start. FinishTurn then steps m_Heading toward that direction's heading once per call, clears the
 * start when the heading is reached, and WriteMatrix writes scale, user angles, heading and
 * position into the root dummy. UpdateSpeed moves m_Speed each frame, either by a distance profile
 * along the path or by constant acceleration toward m_DestSpeed. Link, Unlink and Reparent move
 * scene objects under the unit or back to the scene root while keeping their world placement.
 */
#include "Scripting/Unit.h"

#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Scripting/LuaObject.h"
#include "Scripting/WalkableSurface.h"

#include "SpeedProfile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kRadiansToDegrees = 57.295776f;

// A heading moved by at most step toward the target, the short way; a
// target half a turn away or more is reached through 0 or 2pi.
float StepHeading(float heading, float target, float step)
{
    // On the long way round, the step is taken in the other direction and is not clamped. For
    // example, heading 0.5 and target 6.0 gives 0.5 - step, which may drop below 0 until the next
    // PrepareHeadings wraps it.
    if (target < heading)
    {
        if (heading - target >= kPi)
            return heading + step;
        return std::max(heading - step, target);
    }
    if (target > heading)
    {
        if (target - heading >= kPi)
            return heading - step;
        return std::min(heading + step, target);
    }
    return heading;
}

D3DXVECTOR3 Horizontal(const D3DXVECTOR3& v)
{
    // z is dropped before normalising, so only the horizontal part sets a heading.
    D3DXVECTOR3 out(v.x, v.y, 0.0f);
    D3DXVec3Normalize(&out, &out);
    return out;
}
} // namespace

float CUnit::GetHeadingOf(const D3DXVECTOR3& direction)
{
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y))
        return std::numeric_limits<float>::quiet_NaN();
    const float s = sqrtf(direction.x * direction.x + direction.y * direction.y);
    // A vector with no horizontal part gets pi/2, the same heading as +x.
    if (s == 0.0f)
        return kPi / 2.0f;
    // asin of the clamped sine lies in -pi/2..pi/2, and mirroring for negative x extends it to
    // -pi/2..3pi/2. Adding pi/2 then gives (1,0) -> pi/2, (0,1) -> pi, (-1,0) -> 3pi/2 and (0,-1)
    // -> 0. The clamp keeps rounding in y/s from leaving asin's domain.
    float h = asinf(std::max(-1.0f, std::min(1.0f, direction.y / s)));
    if (direction.x < 0.0f)
        h = kPi - h;
    // Just left of -y this is a whole turn, which is 0.
    return WrapAngleTwoPi(h + kPi / 2.0f);
}

// The result lies in [-pi, pi] because remainderf rounds the quotient to the nearest integer: 4
// radians becomes about -2.28.
float CUnit::WrapAngle(float radians)
{
    // At once rather than turn by turn: far beyond a turn a step of 2pi no
    // longer changes the float.
    return remainderf(radians, kTwoPi);
}

void CUnit::PrepareHeadings(float& target)
{
    // An unset heading adopts the target, so the first turn completes at once.
    if (m_Heading == kNoValue)
        m_Heading = target;
    m_Heading = WrapAngleTwoPi(m_Heading);
    target = WrapAngleTwoPi(target);
}

float CUnit::SmoothRotate(float targetHeading)
{
    // No heading to turn to (GetHeadingOf).
    if (std::isnan(targetHeading))
        return m_Heading;
    if (!m_UseSmoothRotation)
    {
        m_Heading = targetHeading;
        return m_Heading;
    }
    // With both accelerations on, the turn rate blends the rotation limits by where the speed sits
    // between its limits. Min 2, max 6 and speed 3 give s = 0.25, so the rate is 0.75 of
    // m_MinRotSpeed plus 0.25 of m_MaxRotSpeed.
    float rate = m_RotationSpeed;
    if (m_UseAcceleration && m_UseRotAcceleration)
    {
        // Equal limits leave no range to place the speed in: full rate.
        const float range = m_MaxSpeed - m_MinSpeed;
        const float s = range != 0.0f ? (m_Speed - m_MinSpeed) / range : 1.0f;
        rate = (1.0f - s) * m_MinRotSpeed + s * m_MaxRotSpeed;
    }
    PrepareHeadings(targetHeading);
    const float step = static_cast<float>(m_Timer.GetFrameDelta()) * rate;
    const float gap = fabsf(targetHeading - m_Heading);
    // The heading snaps when one step covers the gap either way round. Heading 0.1 and target 6.2
    // give a gap of 6.1 and about 0.18 the other way, so a step of 0.2 snaps.
    if (step >= gap || step >= kTwoPi - gap)
        m_Heading = targetHeading;
    else
        m_Heading = StepHeading(m_Heading, targetHeading, step);
    return m_Heading;
}

float CUnit::SmoothRotateAccelerated(float targetHeading)
{
    if (!m_UseRotAcceleration || std::isnan(targetHeading))
        return SmoothRotate(targetHeading);
    PrepareHeadings(targetHeading);
    const float dt = static_cast<float>(m_Timer.GetFrameDelta());
    const float gap = fabsf(targetHeading - m_Heading);
    // The snap test uses the plain m_RotationSpeed, not the profile's rate.
    if (gap <= dt * m_RotationSpeed)
    {
        m_Heading = targetHeading;
        return m_Heading;
    }
    // The turn's start comes from the direction recorded when the turn began. Without one, the
    // current heading is the start and the turn counts as just begun.
    const float start = m_RotationStartDir.x != kNoValue ? GetHeadingOf(m_RotationStartDir) : m_Heading;
    const float whole = fabsf(targetHeading - start);
    // The whole turn is measured the short way: 5.5 radians counts as about 0.78.
    const float total = whole < kPi ? whole : kTwoPi - whole;
    // Tells whether the short way raises the heading. Heading 6.0 and target 0.3 give a gap of
    // 5.7, at least pi, so the turn increases through 2pi.
    const bool bIncreasing = targetHeading > m_Heading ? gap < kPi : gap >= kPi;
    const float position = WrapAngleTwoPi(bIncreasing ? m_Heading - start : m_Heading - targetHeading);
    const SpeedProfile profile{m_MaxRotSpeed, m_MinRotSpeed, m_RotAccelerationDist, m_RotDecelerationDist};
    // Only the magnitude of the profile's value is used, because StepHeading supplies the
    // direction.
    const float rate = fabsf(profile.Evaluate(position, total));
    m_Heading = StepHeading(m_Heading, targetHeading, dt * rate);
    return m_Heading;
}

void CUnit::WriteMatrix()
{
    if (!m_pRootDummy)
        return;
    D3DXMATRIX user, turn, scale, move;
    D3DXMatrixRotationYawPitchRoll(&user, m_UserAngles[1], m_UserAngles[0], m_UserAngles[2]);
    D3DXMatrixRotationZ(&turn, m_Heading);
    D3DXMatrixScaling(&scale, m_Scale, m_Scale, m_Scale);
    D3DXMatrixTranslation(&move, m_Position.x, m_Position.y, m_Position.z);
    // With D3DX's row vectors, the unit is scaled first, then rotated by the user angles in model
    // space, then turned about z by the heading, and moved last. m_UserAngles[1] is the yaw, [0]
    // the pitch and [2] the roll.
    m_pRootDummy->SetLocalMatrix(scale * user * turn * move);
}

void CUnit::UpdateTransform(float z0)
{
    if (m_PositionFromSurface && m_pSurface)
        m_pSurface->ProjectOnSurface(m_Position.x, m_Position.y, &m_Position);
    D3DXVec3Normalize(&m_Direction, &m_Direction);
    SmoothRotate(GetHeadingOf(m_Direction));
    if (m_PositionFromSurface)
    {
        // z0 is the height before this update, and z moves from it by at most frame delta times
        // m_ZChangeSpeed. z0 10, speed 2 and delta 0.5 give a limit of 1, so a surface at 13 puts
        // the unit at 11.
        const float limit = static_cast<float>(m_Timer.GetFrameDelta()) * m_ZChangeSpeed;
        m_Position.z = std::max(z0 - limit, std::min(z0 + limit, m_Position.z));
    }
    WriteMatrix();
}

void CUnit::SetScale(float scale)
{
    m_Scale = scale;
    // Rebuilding the transform also runs one frame's SmoothRotate toward m_Direction.
    UpdateTransform(m_Position.z);
}

bool CUnit::TurnToPoint(const D3DXVECTOR3& point)
{
    // A point with no horizontal direction counts as a finished turn.
    if (!HasDirectionTo(point))
        return true;
    // The start is recorded only on the first call of a turn, so every later frame measures the
    // profile from the same start.
    if (m_RotationStartDir.x == kNoValue)
        m_RotationStartDir = Horizontal(m_Direction);
    m_Direction = Horizontal(point - m_Position);
    return FinishTurn();
}

bool CUnit::HasDirectionTo(const D3DXVECTOR3& point) const
{
    // A point straight above or below, or one that is not finite, gives no
    // direction to turn to.
    const D3DXVECTOR3 offset = point - m_Position;
    return std::isfinite(offset.x) && std::isfinite(offset.y) && (offset.x != 0.0f || offset.y != 0.0f);
}

bool CUnit::FinishTurn()
{
    const float target = GetHeadingOf(m_Direction);
    // A NaN target also ends the turn. The == holds only after a snap, which assigns the target
    // exactly.
    const bool bDone = std::isnan(target) || SmoothRotateAccelerated(target) == target;
    if (bDone)
        m_RotationStartDir = D3DXVECTOR3(kNoValue, kNoValue, kNoValue);
    WriteMatrix();
    return bDone;
}

bool CUnit::TurnToPathDirection(const D3DXVECTOR3& point)
{
    // Only a change in x or y starts a new path; z is ignored.
    if (point.x != m_Target.x || point.y != m_Target.y)
    {
        m_Target = point;
        m_pTargetNode = m_pSurface ? m_pSurface->FindNodeNear(point.x, point.y) : nullptr;
        m_Arrived = false;
        // If no path can be built, the target is cleared and the turn reports finished.
        if (!m_Path.BuildPath(m_Position, point))
        {
            ClearTarget();
            return true;
        }
        m_State = UNIT_MOVING;
    }
    if (m_RotationStartDir.x == kNoValue)
        m_RotationStartDir = Horizontal(m_Direction);
    // The direction is sampled one unit along the path. If GetPosition fails, m_Direction keeps
    // its old value.
    float distance = 1.0f;
    D3DXVECTOR3 position = m_Position;
    if (m_Path.GetPosition(distance, &position))
        m_Direction = Horizontal(m_Path.GetDirection());
    return FinishTurn();
}

void CUnit::TurnToPositionAtOnce(const D3DXVECTOR3& point)
{
    if (!HasDirectionTo(point))
        return;
    m_Direction = Horizontal(point - m_Position);
    // Snaps the heading without touching m_RotationStartDir or smooth rotation.
    m_Heading = GetHeadingOf(m_Direction);
    WriteMatrix();
}

void CUnit::RotateDirection(float radians)
{
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, radians);
    D3DXVec3TransformNormal(&m_Direction, &m_Direction, &turn);
    // Renormalising keeps repeated rotations from drifting the length away from 1.
    D3DXVec3Normalize(&m_Direction, &m_Direction);
}

void CUnit::TurnByAngle(float radians)
{
    RotateDirection(radians);
    UpdateTransform(m_Position.z);
}

void CUnit::TurnLeft()
{
    // A positive angle turns counterclockwise about z. Only m_Direction changes here; the heading
    // follows on the next UpdateTransform.
    RotateDirection(static_cast<float>(m_Timer.GetFrameDelta()) * m_RotationSpeed);
}

void CUnit::TurnRight()
{
    RotateDirection(-static_cast<float>(m_Timer.GetFrameDelta()) * m_RotationSpeed);
}

void CUnit::UpdateSpeed()
{
    m_CollisionDetected = false;
    if (!m_UseAcceleration)
        return;
    // 1 is "Automatic" (SetAccelerationType): the speed comes from the profile at m_PathDistance
    // along the path's length.
    if (m_AccelerationType == 1)
    {
        const SpeedProfile profile{m_MaxSpeed, m_MinSpeed, m_AccelerationDist, m_DecelerationDist};
        m_Speed = profile.Evaluate(m_PathDistance, m_Path.GetLength());
        return;
    }
    if (m_Speed == m_DestSpeed)
    {
        m_ReachedSpeed = m_DestSpeed;
        return;
    }
    // A constant acceleration of (max - min)^2 / (2 * distance).
    const float range = m_MaxSpeed - m_MinSpeed;
    // Dividing by the acceleration or deceleration distance gives this frame's change. Min 0, max
    // 4, distance 8 and delta 0.5 give 0.5 * 16 * 0.5 / 8 = 0.5. The setters keep both distances
    // at 0.1 or more.
    const float rate = static_cast<float>(m_Timer.GetFrameDelta()) * range * range * 0.5f;
    if (m_Speed > m_DestSpeed)
        m_Speed = std::max(m_Speed - fabsf(rate / m_DecelerationDist), m_DestSpeed);
    else
        m_Speed = std::min(m_Speed + fabsf(rate / m_AccelerationDist), m_DestSpeed);
    if (m_Speed == m_DestSpeed)
        m_ReachedSpeed = m_DestSpeed;
}

void CUnit::SetPositionFromObject(const lua_Object* pObject)
{
    if (!pObject || !pObject->GetObject())
        return;
    const Object* pSource = pObject->GetObject();
    m_Position = pSource->GetWorldPosition();
    // The direction's angle is the object's Euler y angle less pi/2, taken in the horizontal
    // plane.
    const float angle = lua_Object::ComputeEulerAngles(pSource->GetWorldMatrix()).y - kPi / 2.0f;
    m_Direction = D3DXVECTOR3(cosf(angle), sinf(angle), 0.0f);
    // The heading snaps to the object's.
    const bool bSmooth = m_UseSmoothRotation;
    m_UseSmoothRotation = false;
    UpdateTransform(m_Position.z);
    m_UseSmoothRotation = bSmooth;
}

void CUnit::Link(lua_Object* pObject)
{
    Object* pChild = GetLinkedObject(pObject, "CUnit::Link");
    if (pChild && m_pRootDummy)
        Reparent(pChild, m_pRootDummy, m_pRootDummy->GetWorldMatrix(), "CUnit::Link");
}

void CUnit::Unlink(lua_Object* pObject)
{
    Object* pChild = GetLinkedObject(pObject, "CUnit::Unlink");
    if (pChild && m_pScene)
        Reparent(pChild, m_pScene->GetRoot(), m_pScene->GetRoot()->GetLocalMatrix(), "CUnit::Unlink");
}

Object* CUnit::GetLinkedObject(lua_Object* pObject, const char* function) const
{
    if (!pObject)
    {
        LogPrintf(&g_MainLog, "%s wrong argument passed\n", function);
        return nullptr;
    }
    if (!pObject->GetObject())
        LogPrintf(&g_MainLog, "%s lua_Object does not have attached Object\n", function);
    return pObject->GetObject();
}

void CUnit::Reparent(Object* pChild, Object* pParent, const D3DXMATRIX& parentMatrix, const char* function)
{
    // A node under itself would make the hierarchy a loop.
    if (lua_Object::IsInSubtree(pChild, pParent))
    {
        LogPrintf(&g_MainLog, "%s \"%s\" cannot be put under itself\n", function, pChild->GetName().c_str());
        return;
    }
    D3DXMATRIX toParent;
    // A singular parent matrix leaves the child where it is.
    if (!D3DXMatrixInverse(&toParent, nullptr, &parentMatrix))
        return;
    D3DXMATRIX oldParentWorld;
    if (pChild->GetParent())
        oldParentWorld = pChild->GetParent()->GetWorldMatrix();
    else
        D3DXMatrixIdentity(&oldParentWorld);
    // Old local times old parent world gives the child's world matrix. Multiplying by the inverse
    // of the new parent matrix gives the local matrix that keeps that placement under the new
    // parent.
    pChild->SetLocalMatrix(pChild->GetLocalMatrix() * oldParentWorld * toParent);
    // From its real parent, so that it never sits in two child lists.
    if (pChild->GetParent())
        pChild->GetParent()->DetachChild(pChild);
    pParent->AttachChild(pChild);
}

void CUnit::SetUseAcceleration(bool bUse)
{
    m_UseAcceleration = bUse;
    // Turning acceleration off puts the unit at full speed at once.
    if (!bUse)
        m_Speed = m_MaxSpeed;
}

void CUnit::SetUseRotAcceleration(bool bUse)
{
    m_UseRotAcceleration = bUse;
    if (!bUse)
        m_RotationSpeed = m_MaxRotSpeed;
}

void CUnit::SetAccelerationDist(float distance)
{
    // The floor of 0.1 keeps UpdateSpeed's division away from zero.
    m_AccelerationDist = std::max(distance, 0.1f);
}

void CUnit::SetDecelerationDist(float distance)
{
    m_DecelerationDist = std::max(distance, 0.1f);
}

void CUnit::SetDestSpeed(float speed)
{
    // m_ReachedSpeed holds the speed at the start of the change until UpdateSpeed reaches the new
    // destination.
    m_ReachedSpeed = m_Speed;
    m_DestSpeed = speed;
}

bool CUnit::SetAccelerationType(const std::string& type)
{
    if (type == "Automatic")
        m_AccelerationType = 1;
    else if (type == "Manual")
        m_AccelerationType = 2;
    else
    {
        // Any other text only logs, and the acceleration type keeps its value.
        LogPrintf(&g_MainLog, "Error at function CUnit::SetAccelerationType, bad acceleration type, only valid values "
                              "are (Automatic, Manual).\n");
        return false;
    }
    return true;
}

void CUnit::SetRotationSpeed(float degreesPerSecond)
{
    // Stored in radians per second; the script side uses degrees.
    m_RotationSpeed = degreesPerSecond * kDegreesToRadians;
}

float CUnit::GetRotationSpeed() const
{
    return m_RotationSpeed * kRadiansToDegrees;
}

bool CUnit::SetZPosChangeSpeed(float speed)
{
    // Zero is allowed and keeps z at its old value in UpdateTransform.
    if (speed < 0.0f)
    {
        LogPrintf(&g_MainLog, "Units Error: Unable to set ZPosChangeSpeed as negative value. \n");
        return false;
    }
    m_ZChangeSpeed = speed;
    return true;
}

void CUnit::SetUserAngles(float x, float y, float z)
{
    SetUserAngleX(x);
    SetUserAngleY(y);
    SetUserAngleZ(z);
}

void CUnit::SetUserAngleX(float degrees)
{
    // Index 0 is the x angle, which WriteMatrix uses as the pitch.
    m_UserAngles[0] = degrees * kDegreesToRadians;
}

void CUnit::SetUserAngleY(float degrees)
{
    m_UserAngles[1] = degrees * kDegreesToRadians;
}

void CUnit::SetUserAngleZ(float degrees)
{
    m_UserAngles[2] = degrees * kDegreesToRadians;
}
