/*
 * A mouse-look camera kept as one lazily created instance. A timer started by SetInstance calls
 * HandleInput, which turns mouse motion into clamped yaw and pitch. UpdateView then turns those
 * angles into a world matrix on top of m_BaseMatrix. Cone and maximum angles are set in degrees
 * and stored in radians.
 */
#include "SceneGraph/StaticControlledCamera.h"

#include "Tuning/TuningControl.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kHalfPi = 1.5707964f;
// Mouse look stops this far (radians) from straight up and straight down.
constexpr float kPitchLimit = kHalfPi - 0.01f;
// 180/π, used to turn degree settings into radians.
constexpr float kDegreesPerRadian = 57.295776f;
}

StaticControlledCamera::StaticControlledCamera() : CControlledCamera(false)
{
    D3DXMatrixIdentity(&m_BaseMatrix);
}

StaticControlledCamera::~StaticControlledCamera()
{
    // SetInstance moves the pointer off the old camera before deleting it, so this clears the
    // pointer only when the instance is deleted some other way.
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

StaticControlledCamera* StaticControlledCamera::GetInstance()
{
    if (!s_pInstance)
        SetInstance(new StaticControlledCamera());
    return s_pInstance;
}

void StaticControlledCamera::SetInstance(StaticControlledCamera* pCamera)
{
    struct CExitDeleter
    {
        ~CExitDeleter() { SetInstance(nullptr); }
    };
    // Built on the first SetInstance call; at program exit its destructor deletes whichever
    // instance is current.
    static CExitDeleter s_Deleter;

    StaticControlledCamera* pOld = s_pInstance;
    if (pOld == pCamera)
        return;
    s_pInstance = pCamera;
    delete pOld;
    // Each new instance starts its own input timer, and the callback always reaches the current
    // camera through s_pInstance.
    if (pCamera)
        pCamera->StartInputTimer(OnInputTimer);
}

void CALLBACK StaticControlledCamera::OnInputTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (s_pInstance)
        s_pInstance->HandleInput();
}

D3DXVECTOR3 StaticControlledCamera::GetWorldPosition() const
{
    if (m_pFollowObject)
        return m_pFollowObject->GetWorldPosition();
    return Camera::GetWorldPosition();
}

void StaticControlledCamera::UpdateView()
{
    // Example: a top cone of 30 degrees keeps pitch at or above −60 degrees (−1.047 rad). This
    // narrows the ±(π/2 − 0.01) range that HandleInput allows.
    m_fPitch = std::max(-(kHalfPi - m_fTopCone), std::min(kHalfPi - m_fBottomCone, m_fPitch));
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, -m_fYaw, -m_fPitch, 0.0f);
    m_WorldMatrix = rotation * m_BaseMatrix;
    Camera::UpdateView();
}

void StaticControlledCamera::HandleInput()
{
    if (!m_bEnabled)
        return;
    int delta[3];
    PollMouseMotion(delta);
    // Example: 50 units of x motion at the default speed of 0.002 turn the yaw by 0.1 rad, and the
    // yaw is then held within ±m_fMaxYaw.
    m_fYaw = std::max(-m_fMaxYaw, std::min(m_fMaxYaw, m_fYaw + delta[0] * m_fXSpeed));
    m_fPitch = std::max(-kPitchLimit, std::min(kPitchLimit, m_fPitch + delta[1] * m_fYSpeed));
}

bool StaticControlledCamera::IsControlKey(int nKey)
{
    return ClaimsKey(nKey, {VK_END, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_INSERT}, {});
}

void StaticControlledCamera::SetBottomConeAngle(float fDegrees)
{
    m_fBottomCone = fDegrees / kDegreesPerRadian;
}

void StaticControlledCamera::SetTopConeAngle(float fDegrees)
{
    m_fTopCone = fDegrees / kDegreesPerRadian;
}

void StaticControlledCamera::SetMaxAngle(float fDegrees)
{
    m_fMaxYaw = fDegrees * 3.1415927f / 180.0f;
}

void StaticControlledCamera::ResetAngles()
{
    m_fPitch = 0.0f;
    m_fYaw = 0.0f;
}

void StaticControlledCamera::AlignToCurrentCamera()
{
    Camera* pCurrent = GetCurrentCamera();
    if (!pCurrent)
        return;
    pCurrent->UpdateView();
    const D3DXMATRIX& view = pCurrent->GetViewMatrix();
    const float x = view._13, y = view._23;
    // atan2 of |x|, with the sign of x applied after, gives a yaw in [−π, π] from the view's third
    // column. Pitch resets to level, and yaw is not clamped until the next HandleInput.
    m_fYaw = atan2f(std::fabs(x), y);
    if (x < 0.0f)
        m_fYaw = -m_fYaw;
    m_fPitch = 0.0f;
    pCurrent->SetFOV(m_fStoredFOV);
}

void StaticControlledCamera::ReadTuningValues(TuningControl* pTuning)
{
    // Read once here, so a later tuning change takes effect only when this runs again.
    m_fXSpeed = *pTuning->GetValuePtrWithDefault("Camera.ControlledCamera.XSpeed", 0.002f);
    m_fYSpeed = *pTuning->GetValuePtrWithDefault("Camera.ControlledCamera.YSpeed", 0.002f);
}
