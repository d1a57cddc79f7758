#pragma once
// The product's view: the moving scene camera aims at one velunar after
// another, easing from each to the next with a limited turn speed, and zooms
// slowly in and out; a static scene camera only rocks with its noise. Enter
// swaps to the interactive camera and back through a fade, and the picture
// fades in from the fade colour at start.
//
//   CCameraController controller;
//   controller.SetMovingCamera(pCamera01);        // or SetStaticCamera(pCamera02)
//   controller.LoadParameters(tuning);
//   controller.SetTargets(positions);             // the velunars' positions
//   controller.Update(dt);                        // every frame
//   Camera* pShow = controller.GetActiveCamera();
//   float fade = controller.GetFade();            // 0 black .. 1 clear
//
// The velunars are seen only by their logical positions, which must stay in
// place while the controller holds them. Without targets the moving camera
// holds its view. Random draws use the C library's rand. The interactive
// camera is the process-wide StaticControlledCamera. Main thread only.

#include <d3dx9.h>

#include <vector>

class Camera;
class TuningControl;

class CCameraController
{
public:
    using TTargets = std::vector<const D3DXVECTOR3*>;

    // The eased transition from fStart to fEnd over fDuration after fElapsed
    // (clamped to the duration): zero slope at both ends, exactly fEnd at the
    // end and for a duration of 0 or less.
    static float Ease(float fStart, float fEnd, float fElapsed, float fDuration);

    // The static camera: no tracking and no zoom.
    void SetStaticCamera(Camera* pCamera) { m_pStaticCamera = pCamera; }
    // The moving camera; its field of view becomes the unzoomed one.
    void SetMovingCamera(Camera* pCamera);
    Camera* GetStaticCamera() const { return m_pStaticCamera; }
    Camera* GetMovingCamera() const { return m_pMovingCamera; }

    void LoadParameters(TuningControl& tuning);
    void Update(float dt);
    // Null when no velunar is in the distance range and view cone.
    const D3DXVECTOR3* PickNextTarget();
    Camera* GetActiveCamera() const;
    // A random one of the targets becomes current and previous, and the
    // moving camera looks at it. An empty list leaves no target.
    void SetTargets(const TTargets& targets);
    // 0 (fade colour only) to 1 (the picture only).
    float GetFade() const;
    // Enter: ignored during the start fade and while a swap runs.
    void ToggleInteractive();

    bool IsInteractive() const { return m_bInteractive; }
    bool IsZoomed() const { return m_bZoomed; }
    float GetCurrentFov() const { return m_CurrentFov; }
    const D3DXVECTOR3* GetTarget() const { return m_pTarget; }
    const D3DXVECTOR3* GetPreviousTarget() const { return m_pPreviousTarget; }

private:
    // The zoom-in field of view; the unzoomed one when the draw gives none.
    float DrawZoomFov() const;
    // Swapping in: the interactive camera takes the pose of the scene camera.
    void TakeOverPose();
    // Tracking and the change of target; false without a target.
    bool ChooseLookPoint(float dt, D3DXVECTOR3* pLookPoint);
    void Aim(const D3DXVECTOR3& lookPoint, float dt);
    void UpdateZoom(float dt);

    Camera* m_pMovingCamera = nullptr;
    Camera* m_pStaticCamera = nullptr;
    float m_BaseFov = 1.0f;
    float m_ZoomFov = 0.3f;
    float m_ZoomDuration = 1.0f;
    float m_CurrentFov = 1.0f;
    float m_StartFov = 1.0f;
    float m_EndFov = 1.0f;
    float m_ZoomElapsed = 1.0f;
    float m_ZoomFovMax = 0.8f;
    float m_ZoomFovMin = 0.7f;
    float m_ZoomTimeMax = 0.6f;
    float m_ZoomTimeMin = 0.3f;
    float m_ZoomedHold = 0.0f;
    float m_ZoomedTimeMax = 2.0f;
    float m_ZoomedTimeMin = 1.0f;
    float m_UnzoomedHold = 2.0f;
    float m_UnzoomedTimeMax = 2.0f;
    float m_UnzoomedTimeMin = 1.0f;
    bool m_bZoomed = false;
    TTargets m_Targets;
    float m_TrackTime = 0.0f;
    float m_TrackTimeMin = 0.0f;
    float m_TrackTimeMax = 0.0f;
    float m_ChangeTargetTime = 0.0f;
    float m_ChangeTimer = 0.0f;
    float m_ChangeTargetTimeMin = 0.0f;
    float m_ChangeTargetTimeMax = 0.0f;
    const D3DXVECTOR3* m_pTarget = nullptr;
    const D3DXVECTOR3* m_pPreviousTarget = nullptr;
    float m_NextTrackingAngle = 1.5707964f;
    float m_NextTrackingMinDistance = 100.0f;
    float m_NextTrackingMaxDistance = 500.0f;
    float m_MaxAngleSpeed = 1.5707964f;
    float m_StartSlowDownAngle = 0.03490658f;
    // Positive while fading out before a swap, negative while fading in.
    float m_SwapTimer = 0.0f;
    float m_TimeToSwap = 2.0f;
    bool m_bInteractive = false;
    float m_Elapsed = 0.0f;
    float m_BlackTime = 2.0f;
};
