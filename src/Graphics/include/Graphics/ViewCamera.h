#pragma once
// What the maps and materials need of a scene camera: its view matrix,
// rebuilt on request, and its position. The scene graph's Camera implements
// it.

#include <d3dx9.h>

class IViewCamera
{
public:
    // Rebuilds the view matrix from the camera's current placement.
    virtual void UpdateViewMatrix() = 0;
    virtual const D3DXMATRIX& GetCameraView() const = 0;
    virtual D3DXVECTOR3 GetCameraPosition() = 0;

protected:
    ~IViewCamera() = default;
};
