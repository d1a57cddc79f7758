/*
 * Drives a camera whose up direction is the line from m_Centre to the eye: movement keys rotate
 * the eye about axes through the world origin, altitude keys move it along that line, and the
 * mouse turns and tilts the forward direction. HandleInput reads keys and cursor on each call, and
 * UpdateView rebuilds the view and world matrices from eye, forward, roll and centre. Poses are
 * saved to slots, and slot 1 is restored at construction when states persist.
 */
#include "SceneGraph/RoundControlledCamera.h"

#include "CameraInput.h"
#include "SceneGraph/VectorValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Turn and tilt are radians per pixel of cursor motion; walk and roll steps are radians per call,
// the altitude step world units per call.
constexpr float kTurnSpeed = -0.002f;
constexpr float kTiltSpeed = -0.0003f;
constexpr float kWalkStep = 0.01f;
constexpr float kRollStep = 0.01f;
constexpr float kAltitudeStep = 100.0f;
// The cursor is pulled back to this point before it leaves the band
// [10, 400] in which motion is measured.
constexpr int kCursorHome = 200;
constexpr int kCursorLow = 10;
constexpr int kCursorHigh = 400;

D3DXVECTOR3 Rotated(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float fAngle)
{
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &axis, fAngle);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &rotation);
    return out;
}

// Keeps a cursor coordinate inside the measuring band, moving the last
// position along so the jump does not count as motion.
void PullBack(LONG& value, LONG& last)
{
    // Example: value 405 with last 400 becomes 200 with last 195, so the measured motion stays 5.
    if (value < kCursorLow || value > kCursorHigh)
    {
        last += kCursorHome - value;
        value = kCursorHome;
    }
}

struct TKeyBindings
{
    int left, right, forward, back, up, down;
};
constexpr TKeyBindings kArrowKeys = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_END, VK_INSERT};
constexpr TKeyBindings kLetterKeys = {'A', 'D', 'W', 'S', 'R', 'F'};
}

CRoundControlledCamera::CRoundControlledCamera(bool bPersistStates) : CControlledCamera(bPersistStates)
{
    m_Eye = D3DXVECTOR3(0.0f, 0.0f, 20000.0f);
    if (bPersistStates)
    {
        LoadStates(kStateFileName);
        if (m_States[1].valid)
        {
            RestoreState(1);
            UpdateProjection();
        }
    }
    UpdateView();
}

CControlledCamera* CRoundControlledCamera::GetInstance(bool bPersistStates)
{
    // Only the first call creates the camera, so later bPersistStates values have no effect.
    if (!HasInstance())
        SetInstance(new CRoundControlledCamera(bPersistStates));
    return CControlledCamera::GetInstance(nullptr);
}

void CRoundControlledCamera::UpdateView()
{
    StepFOVTransition();
    // Roll turns the radial direction about forward; right and viewUp are then made perpendicular
    // to forward.
    const D3DXVECTOR3 up = Rotated(Normalised(m_Eye - m_Centre), m_Forward, m_fRoll);
    const D3DXVECTOR3 right = Normalised(Cross(m_Forward, up));
    const D3DXVECTOR3 viewUp = Normalised(Cross(right, m_Forward));
    m_View = ViewMatrixFromAxes(right, viewUp, m_Forward, m_Eye);
    m_Up = viewUp;
    D3DXMatrixTranslation(&m_WorldMatrix, m_Eye.x, m_Eye.y, m_Eye.z);
}

void CRoundControlledCamera::HandleInput()
{
    POINT cursor = {0, 0};
    m_pInput->GetCursorPos(&cursor);
    // The first call takes the current cursor as the last one, so it yields no motion.
    if (!m_bHaveLastCursor)
    {
        m_LastCursor = cursor;
        m_bHaveLastCursor = true;
    }
    const TKeyBindings& keys = m_bLetterKeys ? kLetterKeys : kArrowKeys;
    const bool bLeft = IsKeyDown(keys.left), bRight = IsKeyDown(keys.right);
    const bool bForward = IsKeyDown(keys.forward), bBack = IsKeyDown(keys.back);
    const bool bUp = IsKeyDown(keys.up), bDown = IsKeyDown(keys.down);
    const bool bRollLeft = IsKeyDown(VK_DELETE), bRollRight = IsKeyDown(VK_NEXT);

    // When the left button is required and released, the cursor returns to where it was hidden and
    // shows again.
    if (!m_bMouseNeedsButton || IsKeyDown(VK_LBUTTON))
        SteerWithMouse(cursor);
    else if (!m_bCursorVisible)
    {
        m_pInput->SetCursorPos(m_HiddenCursor.x, m_HiddenCursor.y);
        m_pInput->ShowCursor(true);
        m_bCursorVisible = true;
    }
    // SteerWithMouse may have pulled the cursor back into its band, so the pulled position becomes
    // the last one.
    m_LastCursor = cursor;

    if (bLeft || bRight || bForward || bBack)
    {
        // Left and right rotate about the axis perpendicular to the radial and side directions,
        // forward and back about the side axis.
        const D3DXVECTOR3 u = Normalised(m_Eye - m_Centre);
        const D3DXVECTOR3 side = Cross(m_Forward, u);
        if (bLeft || bRight)
            Walk(Normalised(Cross(u, side)), (bLeft ? -1.0f : 1.0f) * kWalkStep);
        if (bForward || bBack)
            Walk(Normalised(side), (bForward ? -1.0f : 1.0f) * kWalkStep);
    }
    if (m_bAltitudeKeys && (bUp || bDown))
        m_Eye += Normalised(m_Eye - m_Centre) * ((bUp ? 1.0f : -1.0f) * kAltitudeStep);
    if (m_bRollKeys)
    {
        // Delete wins when both roll keys are held.
        if (bRollLeft)
            m_fRoll -= kRollStep;
        else if (bRollRight)
            m_fRoll += kRollStep;
    }
    HandleDigitKeys();
}

void CRoundControlledCamera::SteerWithMouse(POINT& cursor)
{
    if (m_bCursorVisible)
    {
        m_pInput->ShowCursor(false);
        m_HiddenCursor = cursor;
        m_bCursorVisible = false;
    }
    PullBack(cursor.x, m_LastCursor.x);
    PullBack(cursor.y, m_LastCursor.y);
    m_pInput->SetCursorPos(cursor.x, cursor.y);

    const int dx = cursor.x - m_LastCursor.x, dy = cursor.y - m_LastCursor.y;
    if (dx == 0 && dy == 0)
        return;
    const D3DXVECTOR3 radial = Normalised(m_Eye - m_Centre);
    const D3DXVECTOR3 up = Rotated(radial, m_Forward, m_fRoll);
    m_Forward = Rotated(m_Forward, up, dx * kTurnSpeed);
    const D3DXVECTOR3 turned = m_Forward;
    m_Forward = Rotated(m_Forward, Cross(m_Forward, up), dy * kTiltSpeed);
    if (m_bTiltLimit)
    {
        m_Forward = Normalised(m_Forward);
        const float tilt = acosf(std::max(-1.0f, std::min(1.0f, -D3DXVec3Dot(&radial, &m_Forward))));
        // tilt is the angle between forward and the direction to the centre. Example: with limits
        // 0.2 and 1.0 a tilt of 1.1 undoes only the tilt and keeps the turn.
        if (tilt < m_fMinTilt || tilt > m_fMaxTilt)
            m_Forward = turned;
    }
}

void CRoundControlledCamera::Walk(const D3DXVECTOR3& axis, float fAngle)
{
    // A point 1000 units ahead turns with the eye, so the new forward is its direction from the
    // new eye.
    const D3DXVECTOR3 ahead = m_Eye + m_Forward * 1000.0f;
    const D3DXVECTOR3 eye = Rotated(m_Eye, axis, fAngle);
    m_Forward = Normalised(Rotated(ahead, axis, fAngle) - eye);
    m_Eye = eye;
}

bool CRoundControlledCamera::IsControlKey(int nKey)
{
    return ClaimsKey(nKey, {VK_NEXT, VK_END, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_INSERT, VK_DELETE}, {});
}

bool CRoundControlledCamera::IsSaneView(const TCameraState& state) const
{
    const D3DXVECTOR3 forward(state.forward), up = D3DXVECTOR3(state.eye) - D3DXVECTOR3(state.centre);
    const float lens[] = {state.nearPlane, state.farPlane, state.fov, state.roll};
    // A view needs planes in front of the eye, an opening, a direction to
    // look in and a way up.
    return AreViewValuesSane(state.eye, 3) && AreViewValuesSane(state.centre, 3) &&
           AreViewValuesSane(state.forward, 3) && AreViewValuesSane(lens, 4) && state.nearPlane > 0.0f &&
           state.farPlane > state.nearPlane && IsViewOpening(state.fov) && D3DXVec3Length(&forward) > 0.0f &&
           D3DXVec3Length(&up) > 0.0f;
}

void CRoundControlledCamera::RestoreState(int nSlot)
{
    if (!CanRestore(nSlot))
        return;
    const TCameraState& state = m_States[nSlot];
    m_fNear = state.nearPlane;
    m_fFar = state.farPlane;
    m_Eye = D3DXVECTOR3(state.eye);
    m_Forward = D3DXVECTOR3(state.forward);
    m_Centre = D3DXVECTOR3(state.centre);
    m_fRoll = state.roll;
    m_fFOV = state.fov;
}

void CRoundControlledCamera::SaveState(int nSlot)
{
    // Out-of-range slots are ignored; a saved slot is marked valid, which the constructor checks
    // for slot 1.
    if (nSlot < 0 || nSlot >= kStateSlots)
        return;
    TCameraState& state = m_States[nSlot];
    state.nearPlane = m_fNear;
    state.farPlane = m_fFar;
    std::memcpy(state.eye, &m_Eye, sizeof(state.eye));
    std::memcpy(state.forward, &m_Forward, sizeof(state.forward));
    std::memcpy(state.centre, &m_Centre, sizeof(state.centre));
    state.roll = m_fRoll;
    state.fov = m_fFOV;
    state.valid = 1;
}

void CRoundControlledCamera::SetTiltLimits(float fMin, float fMax)
{
    m_fMinTilt = fMin;
    m_fMaxTilt = fMax;
    // The limits apply at once: forward turns to the middle of the range.
    TurnToMeanTilt(Cross(Normalised(m_Eye - m_Centre), m_Forward));
}

void CRoundControlledCamera::SetRadius(float fRadius)
{
    // Keeps the eye's direction from the centre and sets only its distance.
    m_Eye = m_Centre + Normalised(m_Eye - m_Centre) * fRadius;
}

void CRoundControlledCamera::SetPose(const D3DXVECTOR3& eye, const D3DXVECTOR3& forward)
{
    m_Eye = eye;
    m_Forward = forward;
    TurnToMeanTilt(Cross(m_Forward, Normalised(m_Eye - m_Centre)));
}

void CRoundControlledCamera::TurnToMeanTilt(const D3DXVECTOR3& axis)
{
    // Starts by looking straight at the centre and rotates by the mean limit; limits 0.2 and 1.0
    // give 0.6 radians.
    m_Forward = Rotated(-Normalised(m_Eye - m_Centre), axis, (m_fMinTilt + m_fMaxTilt) * 0.5f);
}

void CRoundControlledCamera::SetOptions(bool bMouseNeedsButton, bool bRollKeys, bool bAltitudeKeys, bool bTiltLimit)
{
    m_bMouseNeedsButton = bMouseNeedsButton;
    m_bRollKeys = bRollKeys;
    m_bAltitudeKeys = bAltitudeKeys;
    m_bTiltLimit = bTiltLimit;
}
