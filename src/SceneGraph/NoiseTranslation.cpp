/*
 * Offsets an object by a noise vector put after its world matrix, so the offset runs along world
 * axes, then clears the static flag on the object and its children.
 */
#include "SceneGraph/NoiseTranslation.h"

#include "SceneGraph/Object.h"

void CNoiseTranslation::Apply(Object* pObject)
{
    const D3DXVECTOR3 n = Evaluate();
    D3DXMATRIX offset;
    D3DXMatrixTranslation(&offset, n.x, n.y, n.z);
    pObject->SetWorldMatrix(pObject->GetWorldMatrix() * offset);
    if (pObject->IsStatic())
        pObject->Invalidate();
}
