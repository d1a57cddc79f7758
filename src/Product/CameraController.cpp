/*
 * Directs the scripted view. A moving camera turns toward a tracked point at a limited angular
 * speed and, after a random track time, blends over to another point chosen by distance and view
 * angle. Its field of view cycles between a base value and random zoomed values, with random hold
 * times between the changes. A swap timer switches to and from the singleton interactive camera,
 * and GetFade derives the screen fade from the elapsed time and the swap timer. Update always runs
 * the swap timer; the look, aim and zoom stages run only for a moving camera without a static one.
 * LoadParameters resets the view to m_BaseFov, which SetMovingCamera sets, so that call comes
 * first.
 */
#include "Product/CameraController.h"

#include "Platform/MathUtils.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/StaticControlledCamera.h"
#include "Tuning/TuningControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kPi = 3.1415927f;
// The number of degrees in one radian, that is 180/pi.
constexpr float kDegreesPerRadian = 57.295776f;

// 0 at the start of a transition, 1 at its end.
float EaseFactor(float fElapsed, float fDuration)
{
    if (fDuration <= 0.0f || fElapsed >= fDuration)
        return 1.0f;
    // A cosine ease: elapsed 0 gives (1+cos(-pi))/2 = 0, half the duration gives 0.5, and the full
    // duration gives 1.
    return (1.0f + cosf((1.0f - fElapsed / fDuration) * -kPi)) * 0.5f;
}

// The angle between two directions, neither of which needs unit length.
float AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 na, nb, cross;
    D3DXVec3Normalize(&na, &a);
    D3DXVec3Normalize(&nb, &b);
    D3DXVec3Cross(&cross, &na, &nb);
    // atan2 of the cross length and the dot gives an angle in [0, pi] that stays accurate near 0
    // and pi, where acos loses precision.
    return atan2f(D3DXVec3Length(&cross), D3DXVec3Dot(&na, &nb));
}

float ReadDegrees(TuningControl& tuning, const char* name, float fDefault)
{
    // Tuning holds degrees and is stored in radians: 60 becomes about 1.047.
    return *tuning.GetValuePtrWithDefault(name, fDefault) / kDegreesPerRadian;
}
}

float CCameraController::Ease(float fStart, float fEnd, float fElapsed, float fDuration)
{
    // A zero or negative duration jumps straight to the end value.
    if (fDuration <= 0.0f || fElapsed >= fDuration)
        return fEnd;
    return fStart + (fEnd - fStart) * EaseFactor(fElapsed, fDuration);
}

void CCameraController::SetMovingCamera(Camera* pCamera)
{
    m_pMovingCamera = pCamera;
    if (!pCamera)
        return;
    // All four fields of view are equal, so UpdateZoom sees no transition in progress.
    m_BaseFov = m_CurrentFov = m_StartFov = m_EndFov = pCamera->GetFOV();
    m_ZoomElapsed = m_ZoomDuration;
}

float CCameraController::DrawZoomFov() const
{
    const float fov = m_BaseFov * RandomFloat(m_ZoomFovMin, m_ZoomFovMax);
    // Zoom keys left at 0 would close the view to nothing.
    return fov > 0.0f ? fov : m_BaseFov;
}

void CCameraController::LoadParameters(TuningControl& tuning)
{
    // Zoom keys that are missing read as 0, which gives no zoom and zero hold times.
    m_ZoomedTimeMax = *tuning.GetValuePtrWithDefault("Camera.Parameters.Zoom.ZoomedTimeMax", 0.0f);
    m_ZoomedTimeMin = *tuning.GetValuePtrWithDefault("Camera.Parameters.Zoom.ZoomedTimeMin", 0.0f);
    m_UnzoomedTimeMax = *tuning.GetValuePtrWithDefault("Camera.Parameters.Zoom.UnzoomedTimeMax", 0.0f);
    m_UnzoomedTimeMin = *tuning.GetValuePtrWithDefault("Camera.Parameters.Zoom.UnzoomedTimeMin", 0.0f);
    m_ZoomFovMax = *tuning.GetValuePtrWithDefault("Camera.Parameters.Zoom.ZoomFOVMax", 0.0f);
    m_ZoomFovMin = *tuning.GetValuePtrWithDefault("Camera.Parameters.Zoom.ZoomFOVMin", 0.0f);
    m_ZoomTimeMax = *tuning.GetValuePtrWithDefault("Camera.Parameters.Zoom.ZoomTimeMax", 0.0f);
    m_ZoomTimeMin = *tuning.GetValuePtrWithDefault("Camera.Parameters.Zoom.ZoomTimeMin", 0.0f);

    m_ZoomFov = DrawZoomFov();
    m_CurrentFov = m_StartFov = m_EndFov = m_BaseFov;
    // Elapsed equal to the duration marks the zoom as finished, so the first zoom starts once the
    // unzoomed hold drawn below has run out.
    m_ZoomDuration = m_ZoomElapsed = RandomFloat(m_ZoomTimeMin, m_ZoomTimeMax);
    m_ZoomedHold = 0.0f;
    m_UnzoomedHold = RandomFloat(m_UnzoomedTimeMin, m_UnzoomedTimeMax);

    m_TrackTimeMin = *tuning.GetValuePtrWithDefault("Camera.Tracking.TrackTimeMin", 5.0f);
    m_TrackTimeMax = *tuning.GetValuePtrWithDefault("Camera.Tracking.TrackTimeMax", 7.0f);
    m_ChangeTargetTimeMin = *tuning.GetValuePtrWithDefault("Camera.Tracking.ChangeTargetTimeMin", 1.0f);
    m_ChangeTargetTimeMax = *tuning.GetValuePtrWithDefault("Camera.Tracking.ChangeTargetTimeMax", 1.5f);
    m_MaxAngleSpeed = ReadDegrees(tuning, "Camera.Tracking.MaxAngleSpeed", 60.0f);
    m_StartSlowDownAngle = ReadDegrees(tuning, "Camera.Tracking.StartSlowDownAngle", 6.0f);
    // The first change of target comes after this random track time.
    m_TrackTime = RandomFloat(m_TrackTimeMin, m_TrackTimeMax);
    m_ChangeTimer = 0.0f;
    m_ChangeTargetTime = RandomFloat(m_ChangeTargetTimeMin, m_ChangeTargetTimeMax);

    m_NextTrackingAngle = ReadDegrees(tuning, "Camera.Tracking.NextTrackingVelunareAngle", 90.0f);
    m_NextTrackingMinDistance =
        *tuning.GetValuePtrWithDefault("Camera.Tracking.NextTrackingVelunareMinDistance", 100.0f);
    m_NextTrackingMaxDistance =
        *tuning.GetValuePtrWithDefault("Camera.Tracking.NextTrackingVelunareMaxDistance", 500.0f);
    m_TimeToSwap = *tuning.GetValuePtrWithDefault("Camera.ControlledCamera.TimeToSwap", 1.0f);
    m_BlackTime = *tuning.GetValuePtrWithDefault("Camera.BlackTime", 3.0f);
}

void CCameraController::Update(float dt)
{
    m_Elapsed += dt;

    const float oldSwapTimer = m_SwapTimer;
    m_SwapTimer -= dt;
    // Only the crossing from positive to non-positive toggles, once per swap. The timer keeps
    // falling below 0 afterwards, and GetFade and ToggleInteractive read how far below it is.
    if (oldSwapTimer > 0.0f && m_SwapTimer <= 0.0f)
    {
        m_bInteractive = !m_bInteractive;
        if (m_bInteractive)
            TakeOverPose();
    }

    // The static camera is only rocked by its noise.
    if (m_pStaticCamera || !m_pMovingCamera)
        return;

    D3DXVECTOR3 lookPoint;
    // Without a target the aim is skipped, but the zoom still runs.
    if (ChooseLookPoint(dt, &lookPoint))
        Aim(lookPoint, dt);
    UpdateZoom(dt);
}

void CCameraController::TakeOverPose()
{
    StaticControlledCamera* pLook = StaticControlledCamera::GetInstance();
    // Angles are reset before the base is set, so no earlier rotation carries over.
    pLook->ResetAngles();
    if (m_pStaticCamera)
    {
        pLook->SetBaseMatrix(m_pStaticCamera->GetWorldMatrix());
        return;
    }
    if (!m_pMovingCamera)
        return;
    m_pMovingCamera->SetFOV(pLook->GetStoredFOV());
    // The moving camera looks at a point: the interactive camera stands where
    // it stands, level on the heading it looks along, and tilted by its pitch.
    const D3DXVECTOR3 forward = m_pMovingCamera->GetViewDirection();
    D3DXVECTOR3 heading(forward.x, forward.y, 0.0f);
    // When looking straight up or down there is no horizontal heading, so the camera's own world
    // matrix becomes the base.
    if (D3DXVec3Length(&heading) < 1e-6f)
    {
        pLook->SetBaseMatrix(m_pMovingCamera->GetWorldMatrix());
        return;
    }
    D3DXVec3Normalize(&heading, &heading);
    const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f), back = -heading;
    D3DXVECTOR3 right;
    // The rows are right, up, back and eye, with z up. A heading of (1,0,0) gives back (-1,0,0)
    // and right (0,-1,0).
    D3DXVec3Cross(&right, &up, &back);
    const D3DXVECTOR3 eye = m_pMovingCamera->GetWorldPosition();
    const D3DXMATRIX base(right.x, right.y, right.z, 0.0f, up.x, up.y, up.z, 0.0f, back.x, back.y, back.z, 0.0f, eye.x,
                          eye.y, eye.z, 1.0f);
    pLook->SetBaseMatrix(base);
    // A positive pitch turns the interactive view down.
    pLook->SetRotationAngles(-asinf(std::max(-1.0f, std::min(1.0f, forward.z))), 0.0f);
}

bool CCameraController::ChooseLookPoint(float dt, D3DXVECTOR3* pLookPoint)
{
    // With an empty pod there is nothing to look at: the view holds.
    if (!m_pTarget)
        return false;
    *pLookPoint = *m_pTarget;
    if (m_ChangeTimer > 0.0f)
    {
        // The clamp makes the countdown end exactly at 0 and the ease reach 1.
        m_ChangeTimer = std::max(0.0f, m_ChangeTimer - dt);
        // Both positions are read live through their pointers. With a change time of 1.2 and 0.6
        // left, the factor is 0.5 and the look point is halfway.
        D3DXVec3Lerp(pLookPoint, m_pPreviousTarget, m_pTarget,
                     EaseFactor(m_ChangeTargetTime - m_ChangeTimer, m_ChangeTargetTime));
        if (m_ChangeTimer <= 0.0f)
            m_TrackTime = RandomFloat(m_TrackTimeMin, m_TrackTimeMax);
    }
    else if (m_TrackTime >= 0.0f)
    {
        m_TrackTime -= dt;
        if (m_TrackTime <= 0.0f)
        {
            // Holding at 0 means the next frame passes the check above, goes below 0 and tries to
            // pick again.
            m_TrackTime = 0.0f;
            // Without a candidate the next frame tries again.
            if (const D3DXVECTOR3* pNext = PickNextTarget())
            {
                m_pPreviousTarget = m_pTarget;
                m_pTarget = pNext;
                // One draw sets both the blend length and its countdown, so the ease runs from 0
                // to 1.
                m_ChangeTargetTime = m_ChangeTimer = RandomFloat(m_ChangeTargetTimeMin, m_ChangeTargetTimeMax);
            }
        }
    }
    return true;
}

void CCameraController::Aim(const D3DXVECTOR3& lookPoint, float dt)
{
    const D3DXVECTOR3 eye = m_pMovingCamera->GetWorldPosition();
    const D3DXVECTOR3 current = m_pMovingCamera->GetTargetPosition();
    const float angle = AngleBetween(current - eye, lookPoint - eye);
    float step = m_MaxAngleSpeed * dt;
    if (angle < m_StartSlowDownAngle)
        step *= angle / m_StartSlowDownAngle;
    // The aim point moves the fraction step/angle of the straight line toward the look point. This
    // branch needs angle > step >= 0, so the division never meets 0; otherwise the aim lands on
    // the point.
    const D3DXVECTOR3 next = angle > step ? current + (lookPoint - current) * (step / angle) : lookPoint;
    m_pMovingCamera->SetTargetPoint(next.x, next.y, next.z);
}

void CCameraController::UpdateZoom(float dt)
{
    // A transition is in progress while the current field of view differs from the end value.
    if (m_CurrentFov != m_EndFov)
    {
        m_ZoomElapsed = std::min(m_ZoomElapsed + dt, m_ZoomDuration);
        m_CurrentFov = Ease(m_StartFov, m_EndFov, m_ZoomElapsed, m_ZoomDuration);
    }
    // A camera whose field of view came out as 0 keeps the one it has.
    if (m_CurrentFov > 0.0f)
        m_pMovingCamera->SetFOV(m_CurrentFov);
    // The hold timers below wait until the transition has finished.
    if (m_CurrentFov != m_EndFov)
        return;

    if (!m_bZoomed)
    {
        // Unzoomed phase: when the hold runs out, a new zoom value and duration are drawn.
        m_UnzoomedHold -= dt;
        if (m_UnzoomedHold > 0.0f)
            return;
        m_ZoomFov = DrawZoomFov();
        m_ZoomDuration = RandomFloat(m_ZoomTimeMin, m_ZoomTimeMax);
        // A drawn value equal to the base, such as the fallback, starts no transition but still
        // enters the zoomed hold.
        if (m_ZoomFov != m_BaseFov)
        {
            m_StartFov = m_BaseFov;
            m_EndFov = m_ZoomFov;
            m_ZoomElapsed = 0.0f;
        }
        m_ZoomedHold = RandomFloat(m_ZoomedTimeMin, m_ZoomedTimeMax);
        m_bZoomed = true;
    }

    // Once a zoom-in has started, later frames return early above, so this hold counts down mainly
    // after the zoom-in has finished.
    m_ZoomedHold -= dt;
    if (m_ZoomedHold > 0.0f)
        return;
    // The return to the base starts only when the view is, or is heading, away from the base.
    if (m_CurrentFov != m_BaseFov && m_EndFov != m_BaseFov)
    {
        m_StartFov = m_CurrentFov;
        m_EndFov = m_BaseFov;
        m_ZoomElapsed = 0.0f;
    }
    m_UnzoomedHold = RandomFloat(m_UnzoomedTimeMin, m_UnzoomedTimeMax);
    m_bZoomed = false;
}

const D3DXVECTOR3* CCameraController::PickNextTarget()
{
    if (!m_pMovingCamera)
        return nullptr;
    const D3DXVECTOR3 eye = m_pMovingCamera->GetWorldPosition();
    const D3DXVECTOR3 forward = m_pMovingCamera->GetViewDirection();
    TTargets candidates;
    // Candidates are the other targets within the distance band and within the angle of the
    // current view direction.
    for (const D3DXVECTOR3* pPosition : m_Targets)
    {
        if (pPosition == m_pTarget)
            continue;
        const D3DXVECTOR3 toTarget = *pPosition - eye;
        const float distance = D3DXVec3Length(&toTarget);
        if (distance >= m_NextTrackingMinDistance && distance <= m_NextTrackingMaxDistance &&
            AngleBetween(forward, toTarget) < m_NextTrackingAngle)
            candidates.push_back(pPosition);
    }
    if (candidates.empty())
        return nullptr;
    // rand() modulo the count picks one candidate.
    return candidates[rand() % static_cast<int>(candidates.size())];
}

Camera* CCameraController::GetActiveCamera() const
{
    // Interactive mode comes first; otherwise the static camera is used ahead of the moving one.
    if (m_bInteractive)
        return StaticControlledCamera::GetInstance();
    return m_pStaticCamera ? m_pStaticCamera : m_pMovingCamera;
}

void CCameraController::SetTargets(const TTargets& targets)
{
    // The pointers are kept and read every frame, so the positions they point to must stay valid
    // while they are set.
    m_Targets = targets;
    m_pTarget = m_pPreviousTarget = nullptr;
    if (targets.empty())
        return;
    // Previous and current are the same, so there is nothing to blend until the first change.
    m_pTarget = m_pPreviousTarget = targets[rand() % static_cast<int>(targets.size())];
    if (!m_pMovingCamera)
        return;
    m_pMovingCamera->SetTargetPoint(m_pTarget->x, m_pTarget->y, m_pTarget->z);
    D3DXMATRIX parentWorld;
    D3DXMatrixIdentity(&parentWorld);
    if (const Object* pParent = m_pMovingCamera->GetParent())
        parentWorld = pParent->GetWorldMatrix();
    // Updating with the parent's world matrix applies the new aim at once, before the next frame.
    m_pMovingCamera->Update(parentWorld);
}

float CCameraController::GetFade() const
{
    // The fade rises over the opening black time: with 3 s of black, 1.5 s gives 0.5.
    if (m_Elapsed < m_BlackTime)
        return m_Elapsed / m_BlackTime;
    // During a swap the value falls from 1 to 0 and then rises back over the same time. The camera
    // toggles at 0, on the darkest frame.
    if (m_SwapTimer > 0.0f)
        return m_SwapTimer / m_TimeToSwap;
    return std::min(1.0f, std::fabs(m_SwapTimer) / m_TimeToSwap);
}

void CCameraController::ToggleInteractive()
{
    // Requests are ignored during the opening black and until the previous swap's fade back has
    // finished.
    if (m_Elapsed < m_BlackTime || m_SwapTimer > -m_TimeToSwap)
        return;
    m_SwapTimer = m_TimeToSwap;
}
