#pragma once
// A scene node with a view and a projection. The view's third column is the
// forward axis; with SwizzleYZ set, positions exchange y and z between the
// caller's frame and the node's.

#include "Graphics/ViewCamera.h"
#include "SceneGraph/Object.h"

class Camera : public Object, public IViewCamera
{
public:
    explicit Camera(const char* szName);

    // Steps a running field-of-view transition and rebuilds the view matrix
    // and the up and right vectors.
    void UpdateView();
    // Stores the aspect ratio (width / height) and rebuilds the projection.
    void SetAspectRatio(float fAspect);
    // Recomputes the six planes (left, right, top, bottom, near, far) from
    // view x projection; a point with a*x + b*y + c*z + d < 0 is outside.
    const D3DXPLANE* UpdateFrustumPlanes();

    const D3DXMATRIX& GetViewMatrix() const { return m_View; }

    // What the maps and materials read of the camera being rendered.
    void UpdateViewMatrix() override { UpdateView(); }
    const D3DXMATRIX& GetCameraView() const override { return m_View; }
    D3DXVECTOR3 GetCameraPosition() override { return *GetWorldPosition(); }
    const D3DXVECTOR3& GetUpVector() const { return m_Up; }

    bool SwizzleYZ = false;

protected:
    D3DXPLANE m_FrustumPlanes[6];
    D3DXMATRIX m_Projection;
    D3DXMATRIX m_View;
    D3DXVECTOR3 m_Up;
};
