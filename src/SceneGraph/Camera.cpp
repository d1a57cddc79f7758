/*
 * Scene camera: it keeps view and projection matrices, six frustum planes and a current camera
 * shared by the whole program. Every setter rebuilds the projection from the FOV, aspect, near and
 * far planes or the orthographic size. UpdateView steps a cosine-eased FOV transition, builds the
 * view from the world matrix, uses a look-at instead when a target object or point is set, and can
 * mirror the result. Activate runs UpdateView and then sends both matrices to the render device
 * and publishes the frustum planes built from them.
 */
#include "SceneGraph/Camera.h"

#include "Graphics/EnvironmentMap.h"
#include "Graphics/MaterialEffect.h"
#include "Graphics/ProjectionMap.h"
#include "Platform/Timer.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "SceneFormat/SceneMessages.h"

#include <cmath>
#include <utility>

namespace
{
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kPi = 3.1415927f;
Camera* g_pCurrentCamera = nullptr;
}

Camera::Camera(const char* szName) : Object(szName), m_FOVTimer(1.0f, 0.0f, GetGlobalTimer())
{
    InitDefaults();
    UpdateProjection();
}

Camera::Camera(const ScenePack::Camera& message) : Object(message.object()), m_FOVTimer(1.0f, 0.0f, GetGlobalTimer())
{
    InitDefaults();
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Starts from identity, so a message with fewer values leaves identity entries.
    MatrixFromMessage(m, message.projectionmatrix());
    // Undoes D3DX's projection layout: _11 is _22 divided by the aspect, so their ratio gives the
    // aspect.
    m_fAspect = m._22 / m._11;
    m_bOrthographic = m._44 > 0.0f;
    if (m_bOrthographic)
    {
        m_fOrthoWidth = 2.0f / m._11;
        m_fOrthoHeight = 2.0f / m._22;
        // The orthographic layout has _33 = 1/(far-near) and _43 = -near*_33, which gives near and
        // then far.
        m_fNear = -m._43 / m._33;
        m_fFar = 1.0f / m._33 + m_fNear;
    }
    else
    {
        m_fOrthoWidth = 0.0f;
        m_fOrthoHeight = 0.0f;
        // The perspective layout has _33 = far/(far-near). For example, near 1 and far 101 give
        // _33 = 1.01 and _43 = -1.01, so far = -1.01/(1-1.01) = 101 and near = (1-1/1.01)*101 = 1.
        m_fFar = m._43 / (1.0f - m._33);
        m_fNear = (1.0f - 1.0f / m._33) * m_fFar;
    }
    // _22 is the cotangent of half the vertical FOV. An orthographic matrix gives an angle here
    // that its projection never uses.
    m_fFOV = 2.0f * atanf(1.0f / m._22);
    UpdateProjection();
}

Camera::Camera(const Camera& source, const std::string& name)
    : Object(source, name), m_pTargetObject(source.m_pTargetObject), m_TargetPoint(source.m_TargetPoint),
      m_bHasTargetPoint(source.m_bHasTargetPoint), m_fLockedHeight(source.m_fLockedHeight),
      m_bHeightLock(source.m_bHeightLock), m_bHeightCaptured(source.m_bHeightCaptured),
      m_bMirrorMode(source.m_bMirrorMode), m_bOrthographic(source.m_bOrthographic), m_MirrorScale(source.m_MirrorScale),
      m_Reflection(source.m_Reflection), m_Projection(source.m_Projection), m_View(source.m_View), m_Up(source.m_Up),
      m_Right(source.m_Right), m_fFOV(source.m_fFOV), m_fFOVTransitionTime(source.m_fFOVTransitionTime),
      m_FOVTimer(source.m_FOVTimer), m_fFOVTarget(source.m_fFOVTarget), m_fFOVStart(source.m_fFOVStart),
      m_fNear(source.m_fNear), m_fFar(source.m_fFar), m_fAspect(source.m_fAspect), m_bSwizzleYZ(source.m_bSwizzleYZ),
      m_bHorizontalFov(source.m_bHorizontalFov), m_fOrthoWidth(source.m_fOrthoWidth),
      m_fOrthoHeight(source.m_fOrthoHeight)
{
    // The target object is shared with the source camera, not duplicated, and so are the timer's
    // state and any running FOV transition.
    for (int i = 0; i < 6; ++i)
        m_FrustumPlanes[i] = source.m_FrustumPlanes[i];
}

Camera::~Camera()
{
    // Nothing may keep drawing with a camera that is gone.
    if (g_pCurrentCamera == this)
        g_pCurrentCamera = nullptr;
    if (Object::GetCamera() == this)
        Object::SetCamera(nullptr);
    ProjectionMap::ForgetCamera(this);
    EnvironmentMap::ForgetCamera(this);
    MaterialEffect::ForgetCamera(this);
}

void Camera::InitDefaults()
{
    // The FOV timer counts down the running transition.
    m_FOVTimer.SetSpeed(-1.0f);
    // The mirror scale flips y. The default reflection plane is z = 0, and SetReflectionPlane
    // replaces it.
    D3DXMatrixScaling(&m_MirrorScale, 1.0f, -1.0f, 1.0f);
    const D3DXPLANE ground(0.0f, 0.0f, 1.0f, 0.0f);
    D3DXMatrixReflect(&m_Reflection, &ground);
    D3DXMatrixIdentity(&m_View);
    for (D3DXPLANE& plane : m_FrustumPlanes)
        plane = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
}

D3DXVECTOR3 Camera::GetWorldPosition() const
{
    // With the y/z swizzle, the position is returned in the same exchanged order that SetPosition
    // takes.
    if (m_bSwizzleYZ)
        return D3DXVECTOR3(m_WorldMatrix._41, m_WorldMatrix._43, m_WorldMatrix._42);
    return Object::GetWorldPosition();
}

Camera* Camera::Activate()
{
    g_pCurrentCamera = this;
    // The view is refreshed first, which also steps the FOV transition. The frustum planes are
    // then built from the matrices the device has just received.
    UpdateView();
    RenderDevice* pRenderDevice = GetRenderDevice();
    pRenderDevice->SetTransform(D3DTS_VIEW, &m_View);
    pRenderDevice->SetTransform(D3DTS_PROJECTION, &m_Projection);
    PublishFrustumPlanes(UpdateFrustumPlanes());
    return this;
}

void Camera::SetPosition(float x, float y, float z)
{
    SetLocalPosition(m_bSwizzleYZ ? D3DXVECTOR3(x, z, y) : D3DXVECTOR3(x, y, z));
    UpdateHierarchy();
}

void Camera::StepFOVTransition()
{
    // Outside a transition m_fFOVTransitionTime is 0, so the FOV is left alone.
    if (m_fFOVTransitionTime <= kEpsilon)
        return;
    const float remaining = static_cast<float>(m_FOVTimer.GetTime());
    if (remaining > 0.0f)
    {
        const float s = remaining / m_fFOVTransitionTime;
        // s falls from 1 to 0 as the timer counts down, and f eases from 1 to 0 with it, so the
        // FOV moves from its start value to the target. Halfway, s = 0.5 gives f = 0.5, which is
        // the mean of the two.
        const float f = 0.5f - 0.5f * cosf(kPi * s);
        m_fFOV = (1.0f - f) * m_fFOVTarget + f * m_fFOVStart;
    }
    else
    {
        m_fFOV = m_fFOVTarget;
        m_fFOVTransitionTime = 0.0f;
    }
    UpdateProjection();
}

void Camera::UpdateView()
{
    StepFOVTransition();
    // The first update after locking captures the world z. Later updates write it back into the
    // world matrix itself, not only into the view.
    if (m_bHeightLock)
    {
        if (m_bHeightCaptured)
            m_WorldMatrix._43 = m_fLockedHeight;
        else
        {
            m_fLockedHeight = m_WorldMatrix._43;
            m_bHeightCaptured = true;
        }
    }
    // The camera looks along its negative z axis.
    D3DXMATRIX pose = m_WorldMatrix;
    pose._31 = -pose._31;
    pose._32 = -pose._32;
    pose._33 = -pose._33;
    D3DXMatrixInverse(&m_View, nullptr, &pose);
    if (m_pTargetObject || m_bHasTargetPoint)
    {
        // Scene positions are right-handed: the look-at runs on x and y exchanged.
        const D3DXVECTOR3 target = GetTargetPosition();
        const D3DXVECTOR3 eye(m_WorldMatrix._42, m_WorldMatrix._41, m_WorldMatrix._43);
        const D3DXVECTOR3 at(target.y, target.x, target.z);
        const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
        D3DXMatrixLookAtLH(&m_View, &eye, &at, &up);
        for (int column = 0; column < 3; ++column)
            std::swap(m_View(0, column), m_View(1, column));
    }
    if (m_bMirrorMode)
        m_View = m_Reflection * m_View * m_MirrorScale;
    // The view's first two columns hold the camera's right and up axes in world space.
    const D3DXVECTOR3 up(m_View._12, m_View._22, m_View._32);
    const D3DXVECTOR3 right(m_View._11, m_View._21, m_View._31);
    D3DXVec3Normalize(&m_Up, &up);
    D3DXVec3Normalize(&m_Right, &right);
}

void Camera::UpdateProjection()
{
    if (m_bOrthographic)
    {
        D3DXMatrixOrthoLH(&m_Projection, m_fOrthoWidth, m_fOrthoHeight, m_fNear, m_fFar);
        return;
    }
    float fovY = m_fFOV;
    if (m_bHorizontalFov)
        fovY = 2.0f * atan2f(tanf(m_fFOV * 0.5f) * 1.3333334f, m_fAspect);
    D3DXMatrixPerspectiveFovLH(&m_Projection, fovY, m_fAspect, m_fNear, m_fFar);
}

void Camera::SetFOV(float fFov)
{
    m_fFOV = fFov;
    UpdateProjection();
}

void Camera::SetFOVAnimated(float fFov, float fSeconds)
{
    // Anything shorter than kEpsilon seconds applies at once. Otherwise the transition starts
    // again from the FOV shown now, even in the middle of one, and the projection only changes as
    // UpdateView steps it.
    if (fSeconds < kEpsilon)
    {
        SetFOV(fFov);
        return;
    }
    m_fFOVStart = m_fFOV;
    m_fFOVTarget = fFov;
    m_FOVTimer.Reset(fSeconds);
    m_fFOVTransitionTime = fSeconds;
}

void Camera::SetNearPlane(float fNear)
{
    m_fNear = fNear;
    UpdateProjection();
}

void Camera::SetFarPlane(float fFar)
{
    m_fFar = fFar;
    UpdateProjection();
}

void Camera::SetAspectRatio(float fAspect)
{
    m_fAspect = fAspect;
    UpdateProjection();
}

void Camera::SetOrthoSize(float fWidth, float fHeight)
{
    m_fOrthoWidth = fWidth;
    m_fOrthoHeight = fHeight;
    UpdateProjection();
}

void Camera::SetHorizontalFov(bool bHorizontal)
{
    m_bHorizontalFov = bHorizontal;
    UpdateProjection();
}

void Camera::SetHeightLock(bool bLock)
{
    m_bHeightLock = bLock;
    // Unlocking drops the captured height, so the next lock captures a fresh one.
    if (!bLock)
        m_bHeightCaptured = false;
}

void Camera::SetReflectionPlane(const D3DXPLANE& plane)
{
    // This reflection is used only in mirror mode.
    D3DXMatrixReflect(&m_Reflection, &plane);
}

void Camera::SetTargetObject(Object* pTarget)
{
    // An object target and a target point exclude each other; setting one clears the other.
    m_pTargetObject = pTarget;
    m_bHasTargetPoint = false;
}

void Camera::SetTargetPoint(float x, float y, float z)
{
    m_TargetPoint = D3DXVECTOR3(x, y, z);
    m_bHasTargetPoint = true;
    m_pTargetObject = nullptr;
}

void Camera::ClearTarget()
{
    m_pTargetObject = nullptr;
    m_TargetPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    m_bHasTargetPoint = false;
}

D3DXVECTOR3 Camera::GetTargetPosition() const
{
    if (m_pTargetObject)
        return m_pTargetObject->GetWorldPosition();
    if (m_bHasTargetPoint)
        return m_TargetPoint;
    return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

D3DXVECTOR3 Camera::GetViewDirection()
{
    // Runs a full UpdateView, so asking for the direction also steps the FOV transition and
    // applies the height lock.
    UpdateView();
    return D3DXVECTOR3(m_View._13, m_View._23, m_View._33);
}

D3DXVECTOR3 Camera::GetUpVector()
{
    UpdateView();
    if (m_bSwizzleYZ)
        return D3DXVECTOR3(m_Up.x, m_Up.z, m_Up.y);
    return m_Up;
}

const D3DXPLANE* Camera::UpdateFrustumPlanes()
{
    ExtractFrustumPlanes(m_FrustumPlanes, m_View * m_Projection);
    return m_FrustumPlanes;
}

bool Camera::GetWorldEulerAngles(D3DXVECTOR3* pAngles) const
{
    const D3DXMATRIX& m = m_WorldMatrix;
    // m._13 is the sine of the y angle. At ±1 the z angle is set to 0, x takes the remaining
    // rotation, and the result is false.
    if (m._13 < 1.0f && m._13 > -1.0f)
    {
        *pAngles = D3DXVECTOR3(atan2f(-m._23, m._33), asinf(m._13), atan2f(-m._12, m._11));
        return true;
    }
    if (m._13 >= 1.0f)
        *pAngles = D3DXVECTOR3(atan2f(m._21, m._22), kPi * 0.5f, 0.0f);
    else
        *pAngles = D3DXVECTOR3(-atan2f(m._21, m._22), -kPi * 0.5f, 0.0f);
    return false;
}

D3DXVECTOR3 Camera::ScreenPointToRay(float x, float y) const
{
    D3DXMATRIX viewProjection = m_View * m_Projection, inverse;
    D3DXMatrixInverse(&inverse, nullptr, &viewProjection);
    // x and y run from 0 to 1 with y pointing down, and are mapped to clip coordinates from -1 to
    // 1; (0.5, 0.5) is the centre. Only the direction from the camera to the unprojected point is
    // used.
    const D3DXVECTOR3 screen(2.0f * x - 1.0f, 1.0f - 2.0f * y, -100.0f);
    D3DXVECTOR3 point;
    D3DXVec3TransformCoord(&point, &screen, &inverse);
    D3DXVECTOR3 direction = point - GetWorldPosition(), out;
    D3DXVec3Normalize(&out, &direction);
    return out;
}

Camera* GetCurrentCamera()
{
    // Null until some camera is activated, and null again once that camera is destroyed.
    return g_pCurrentCamera;
}
