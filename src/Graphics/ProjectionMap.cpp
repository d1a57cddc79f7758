/*
 * Builds a texture matrix that projects a map from a projector camera onto what the view camera
 * sees. Both cameras are statics shared by every ProjectionMap, and ForgetCamera clears whichever
 * slot holds a given camera.
 */
#include "Graphics/ProjectionMap.h"

#include "Graphics/ViewCamera.h"

IViewCamera* ProjectionMap::s_pViewCamera = nullptr;
IViewCamera* ProjectionMap::s_pProjectorCamera = nullptr;

void ProjectionMap::ForgetCamera(const IViewCamera* pCamera)
{
    if (s_pViewCamera == pCamera)
        s_pViewCamera = nullptr;
    if (s_pProjectorCamera == pCamera)
        s_pProjectorCamera = nullptr;
}

void ProjectionMap::SetProjectionSize(float width, float height)
{
    m_fProjectionWidth = width;
    m_fProjectionHeight = height;
}

void ProjectionMap::UpdateTextureMatrix()
{
    // Every early return below leaves the base matrix in place and m_bChanged untouched.
    Map::UpdateTextureMatrix();
    if (!s_pProjectorCamera || !s_pViewCamera)
        return;
    s_pProjectorCamera->UpdateViewMatrix();
    s_pViewCamera->UpdateViewMatrix();
    D3DXMATRIX inverseView;
    if (!D3DXMatrixInverse(&inverseView, nullptr, &s_pViewCamera->GetCameraView()))
        return;
    // A zero projection size would put infinities into the matrix.
    if (m_fProjectionWidth == 0.0f || m_fProjectionHeight == 0.0f)
        return;
    D3DXMATRIX bias(0.5f / m_fProjectionWidth, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f / m_fProjectionHeight, 0.0f, 0.0f, 0.0f,
                    0.0f, 1.0f, 0.0f, m_TextureMatrix._31 + 0.5f, m_TextureMatrix._32 + 0.5f, 0.0f, 1.0f);
    // The chain runs from view space to the world, into projector space, then scales by half the
    // projection size and adds 0.5. With a width of 10, an x of 5 becomes 5 × 0.05 + 0.5 = 0.75.
    m_TextureMatrix = inverseView * s_pProjectorCamera->GetCameraView() * bias;
    m_bChanged = true;
}
