#pragma once
// A controlled camera that walks over a sphere around a centre, as on a
// planet: up points from the centre to the eye, the view looks along a
// tangent (the forward axis). The mouse (with the left button unless told
// otherwise) turns and tilts the forward axis, the movement keys carry the
// eye around the centre, up and down move it radially, Delete and Page Down
// roll the view. It takes the controlled camera's singleton slot, timer and
// digit-key views, storing its own fields in the records.
//
//   CControlledCamera* pWalker = CRoundControlledCamera::GetInstance(true);
//
// Main thread only.

#include "SceneGraph/ControlledCamera.h"

class CRoundControlledCamera : public CControlledCamera
{
public:
    // Persisting cameras read saved view 1 of the state file now and write
    // the file when destroyed.
    explicit CRoundControlledCamera(bool bPersistStates);

    // The controlled-camera singleton when one exists, else a new
    // sphere-walking camera made the singleton.
    static CControlledCamera* GetInstance(bool bPersistStates);

    void UpdateView() override;
    void HandleInput() override;
    bool IsControlKey(int nKey) override;
    void RestoreState(int nSlot) override;
    void SaveState(int nSlot) override;

    // Radians between the forward axis and the direction to the centre;
    // the forward axis turns to their mean.
    void SetTiltLimits(float fMin, float fMax);
    // Keeps the direction from the centre.
    void SetRadius(float fRadius);
    const D3DXVECTOR3& GetForwardAxis() const { return m_Forward; }
    const D3DXVECTOR3& GetCentre() const { return m_Centre; }
    float GetRoll() const { return m_fRoll; }
    // The forward axis then turns to the mean tilt, keeping its heading.
    void SetPose(const D3DXVECTOR3& eye, const D3DXVECTOR3& forward);
    void SetOptions(bool bMouseNeedsButton, bool bRollKeys, bool bAltitudeKeys, bool bTiltLimit);

protected:
    bool IsSaneView(const TCameraState& state) const override;

private:
    // Forward = the downward direction turned about the axis by the mean
    // of the tilt limits.
    void TurnToMeanTilt(const D3DXVECTOR3& axis);
    // Re-centres the cursor it is given when it nears the band's edges.
    void SteerWithMouse(POINT& cursor);
    // Carries eye and forward about an axis through the scene's origin.
    void Walk(const D3DXVECTOR3& axis, float fAngle);

    D3DXVECTOR3 m_Centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_Forward = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    float m_fRoll = 0.0f;
    float m_fMinTilt = 0.5235988f;
    float m_fMaxTilt = 2.0943952f;
    bool m_bMouseNeedsButton = true;
    bool m_bRollKeys = true;
    bool m_bTiltLimit = false;
    bool m_bAltitudeKeys = true;
    // Cursor bookkeeping of the mouse steering.
    bool m_bHaveLastCursor = false;
    POINT m_LastCursor = {0, 0};
    POINT m_HiddenCursor = {0, 0};
    bool m_bCursorVisible = true;
};
