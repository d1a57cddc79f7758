#pragma once
// The process-wide mouse-look camera: it stands at the pose of its base
// matrix and the mouse turns the view, pitch kept off straight up and down
// by the two cone angles, yaw within an optional limit. The keyboard is not
// read. It never saves views.
//
//   StaticControlledCamera* pLook = StaticControlledCamera::GetInstance();
//   pLook->SetFollowObject(pCamera02);         // position for sound and sorting
//   pLook->SetBaseMatrix(pShowing->GetWorldMatrix());
//   pLook->AlignToCurrentCamera();
//
// Until its owner gives them, the base matrix is the identity and the
// position is the camera's own (the base matrix's translation). The pose
// changes only in UpdateView. Main thread only.

#include "SceneGraph/ControlledCamera.h"

class TuningControl;

class StaticControlledCamera : public CControlledCamera
{
public:
    StaticControlledCamera();
    ~StaticControlledCamera() override;

    // The singleton, created on first use with its own 20 ms input timer.
    static StaticControlledCamera* GetInstance();
    // Destroys the previous singleton and its timer; the new one (null
    // allowed) gets a timer.
    static void SetInstance(StaticControlledCamera* pCamera);

    // The followed object's position, else the camera's own.
    D3DXVECTOR3 GetWorldPosition() const override;
    void UpdateView() override;
    void HandleInput() override;
    bool IsControlKey(int nKey) override;

    void SetFollowObject(Object* pObject) { m_pFollowObject = pObject; }
    Object* GetFollowObject() const { return m_pFollowObject; }
    // Degrees.
    void SetBottomConeAngle(float fDegrees);
    void SetTopConeAngle(float fDegrees);
    void SetMaxAngle(float fDegrees);
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    void SetBaseMatrix(const D3DXMATRIX& base) { m_BaseMatrix = base; }
    const D3DXMATRIX& GetBaseMatrix() const { return m_BaseMatrix; }
    void ResetAngles();
    // Yaw from the current camera's heading, pitch 0, and the stored FOV
    // given to the current camera. Nothing happens without a current camera.
    void AlignToCurrentCamera();
    float GetStoredFOV() const { return m_fStoredFOV; }
    // Mouse speeds from "Camera.ControlledCamera.XSpeed" and ".YSpeed"
    // (created with 0.002 when missing).
    void ReadTuningValues(TuningControl* pTuning);

private:
    static void CALLBACK OnInputTimer(HWND hWnd, UINT uMsg, UINT_PTR nId, DWORD dwTime);

    Object* m_pFollowObject = nullptr;
    float m_fBottomCone = 0.0f;
    float m_fTopCone = 0.0f;
    bool m_bEnabled = true;
    D3DXMATRIX m_BaseMatrix;
    float m_fXSpeed = 0.002f;
    float m_fYSpeed = 0.002f;
    float m_fMaxYaw = 3.4028235e38f;
    float m_fStoredFOV = 1.5707964f;

    static inline StaticControlledCamera* s_pInstance = nullptr;
};
