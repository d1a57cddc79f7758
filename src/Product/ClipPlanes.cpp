/*
 * Sets far then near planes only when 0 < near < far.
 */
#include "ClipPlanes.h"

#include "SceneGraph/Camera.h"

void ApplyClipPlanes(Camera& camera, float fNear, float fFar)
{
    if (!(fNear > 0.0f && fFar > fNear))
        return;
    camera.SetFarPlane(fFar);
    camera.SetNearPlane(fNear);
}
