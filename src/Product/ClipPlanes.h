#pragma once
// The far and near planes from the tuning values for the camera in use.
// Values that would give no usable projection (a near plane not above 0, a
// far plane not beyond it, as when the values are missing and read as 0)
// leave the camera's own planes, from its scene file, in place.

class Camera;

void ApplyClipPlanes(Camera& camera, float fNear, float fFar);
