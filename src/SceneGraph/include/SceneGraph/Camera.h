#pragma once
// A scene node with a view and a projection. The camera looks along the
// negative z axis of its world matrix (scene data is right-handed and z-up,
// rendering is Direct3D's left-handed). With a target the view is a look-at
// whose x and y are exchanged; with SwizzleYZ set, positions exchange y and
// z between the caller's frame and the node's.
//
//   camera->SetFOV(0.8f);                 // setters rebuild the projection
//   camera->Activate();                   // once per frame, by the scene
//   ... GetCurrentCamera(), GetFrustumPlanes() ...
//
// Activate makes the camera the process-wide current one, hands view and
// projection to the render device (which must have its Direct3D device) and
// publishes the six frustum planes (Render/GeometryHelpers.h). Main thread
// only. Destroying the current camera leaves no current camera.

#include "SceneGraph/Object.h"

#include "Graphics/ViewCamera.h"
#include "Platform/LocalTimer.h"

namespace ScenePack
{
class Camera;
}

class Camera : public Object, public IViewCamera
{
public:
    explicit Camera(const char* szName);
    // Parameters read back from the file's projection matrix, which is then
    // rebuilt from them.
    explicit Camera(const ScenePack::Camera& message);
    Camera(const Camera& source, const std::string& name);
    ~Camera() override;

    int GetObjectType() const override { return OBJECT_CAMERA; }
    // With SwizzleYZ set: (x, z, y) of the world translation.
    D3DXVECTOR3 GetWorldPosition() const override;

    virtual Camera* Activate();
    // The local translation (x, y, z), or (x, z, y) with SwizzleYZ; the
    // children follow at once, the camera itself at its parent's next walk.
    virtual void SetPosition(float x, float y, float z);
    // Steps a running field-of-view transition and rebuilds the view matrix
    // and the up and right vectors.
    virtual void UpdateView();
    void UpdateProjection();

    // Radians, vertical unless HorizontalFov is set.
    void SetFOV(float fFov);
    // A cosine ease to the value over the given seconds; at once below
    // about 1e-7 s.
    void SetFOVAnimated(float fFov, float fSeconds);
    float GetFOV() const { return m_fFOV; }
    void SetNearPlane(float fNear);
    float GetNearPlane() const { return m_fNear; }
    void SetFarPlane(float fFar);
    float GetFarPlane() const { return m_fFar; }
    // Width / height.
    void SetAspectRatio(float fAspect);
    float GetAspectRatio() const { return m_fAspect; }
    void SetOrthoSize(float fWidth, float fHeight);
    float GetOrthoWidth() const { return m_fOrthoWidth; }
    float GetOrthoHeight() const { return m_fOrthoHeight; }
    bool IsOrthographic() const { return m_bOrthographic; }
    // Keeps the horizontal extent a 4:3 view would have with the FOV.
    void SetHorizontalFov(bool bHorizontal);
    void SetSwizzleYZ(bool bSwizzle) { m_bSwizzleYZ = bSwizzle; }
    bool GetSwizzleYZ() const { return m_bSwizzleYZ; }
    // Keeps the world height taken at the next view update.
    void SetHeightLock(bool bLock);
    // Reflects the view in the reflection plane (z = 0 unless set).
    void SetMirrorMode(bool bMirror) { m_bMirrorMode = bMirror; }
    void SetReflectionPlane(const D3DXPLANE& plane);

    // Targets: an object and a point exclude each other.
    void SetTargetObject(Object* pTarget);
    void SetTargetPoint(float x, float y, float z);
    void ClearTarget();
    Object* GetTargetObject() const { return m_pTargetObject; }
    // The target object's world position, else the target point, else 0.
    D3DXVECTOR3 GetTargetPosition() const;

    // What the materials and maps read: the view of the moment and the
    // world position.
    void UpdateViewMatrix() override { UpdateView(); }
    const D3DXMATRIX& GetCameraView() const override { return m_View; }
    D3DXVECTOR3 GetCameraPosition() override { return GetWorldPosition(); }

    const D3DXMATRIX& GetViewMatrix() const { return m_View; }
    const D3DXMATRIX& GetProjectionMatrix() const { return m_Projection; }
    // Rebuilds the view; the third column of the view matrix.
    D3DXVECTOR3 GetViewDirection();
    // Rebuilds the view; y and z exchanged with SwizzleYZ.
    D3DXVECTOR3 GetUpVector();
    const D3DXVECTOR3& GetRightVector() const { return m_Right; }
    // The planes of view x projection (left, right, top, bottom, near, far),
    // kept in the camera and not published.
    const D3DXPLANE* UpdateFrustumPlanes();
    // Euler angles of the world rotation; false at the two poles.
    bool GetWorldEulerAngles(D3DXVECTOR3* pAngles) const;
    // Normalised direction from the camera through a viewport point given
    // in 0..1 across and down.
    D3DXVECTOR3 ScreenPointToRay(float x, float y) const;

protected:
    void StepFOVTransition();
    // Object was given by its own name constructor or copied.
    void InitDefaults();

    Object* m_pTargetObject = nullptr;
    D3DXVECTOR3 m_TargetPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    bool m_bHasTargetPoint = false;
    float m_fLockedHeight = 0.0f;
    bool m_bHeightLock = false;
    bool m_bHeightCaptured = false;
    D3DXPLANE m_FrustumPlanes[6];
    bool m_bMirrorMode = false;
    bool m_bOrthographic = false;
    D3DXMATRIX m_MirrorScale;
    D3DXMATRIX m_Reflection;
    D3DXMATRIX m_Projection;
    D3DXMATRIX m_View;
    D3DXVECTOR3 m_Up = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 m_Right = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    float m_fFOV = 1.5707964f;
    float m_fFOVTransitionTime = 0.0f;
    CLocalTimer m_FOVTimer;
    float m_fFOVTarget = 0.0f;
    float m_fFOVStart = 0.0f;
    float m_fNear = 10.0f;
    float m_fFar = 10000.0f;
    float m_fAspect = 1.3333334f;
    bool m_bSwizzleYZ = false;
    bool m_bHorizontalFov = false;
    float m_fOrthoWidth = 1.0f;
    float m_fOrthoHeight = 1.0f;
};

// The camera activated last, or null.
Camera* GetCurrentCamera();
