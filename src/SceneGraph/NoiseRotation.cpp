/*
 * Turns an object by three noise angles each time Apply runs, sampling the noise at the object's
 * current world position.
 */
#include "SceneGraph/NoiseRotation.h"

#include "SceneGraph/Object.h"

#include <cmath>

namespace
{
// Angles within float epsilon of zero give an identity matrix instead of calling the rotation
// function.
D3DXMATRIX Rotation(D3DXMATRIX*(WINAPI* pRotate)(D3DXMATRIX*, FLOAT), float fAngle)
{
    D3DXMATRIX m;
    if (std::fabs(fAngle) <= 1.1920929e-7f)
        D3DXMatrixIdentity(&m);
    else
        pRotate(&m, fAngle);
    return m;
}
}

void CNoiseRotation::Apply(Object* pObject)
{
    const D3DXMATRIX& world = pObject->GetWorldMatrix();
    // Sampling at the world translation gives objects in different places different rotations.
    SetPosition(D3DXVECTOR3(world._41, world._42, world._43));
    const D3DXVECTOR3 n = Evaluate();
    const D3DXMATRIX rx = Rotation(D3DXMatrixRotationX, n.x);
    const D3DXMATRIX ry = Rotation(D3DXMatrixRotationY, n.y);
    const D3DXMATRIX rz = Rotation(D3DXMatrixRotationZ, n.z);
    // The order is Y, then X, then Z, all put before the world matrix, so the turns act about the
    // object's own axes.
    pObject->SetWorldMatrix(ry * rx * rz * world);
    if (pObject->IsStatic())
        pObject->Invalidate();
}
