/*
 * Builds a facing pose from a heading, and samples a per-axis noise offset over time.
 */
#include "HeadingPose.h"

#include "SceneGraph/Noise.h"

#include "VectorMath.h"

D3DXMATRIX HeadingPose(const D3DXVECTOR3& position, const D3DXVECTOR3& heading, float scale)
{
    // Right is the heading turned a quarter in the horizontal plane. For heading (1,0,0) it is
    // (0,-1,0), and up comes out as (0,0,1).
    const D3DXVECTOR3 right = Normalised(D3DXVECTOR3(heading.y, -heading.x, 0.0f));
    const D3DXVECTOR3 up = Normalised(Cross(right, heading));
    const D3DXMATRIX rotation(right.x, right.y, right.z, 0.0f, heading.x, heading.y, heading.z, 0.0f, up.x, up.y, up.z,
                              0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    D3DXMATRIX scaling, translation;
    D3DXMatrixScaling(&scaling, scale, scale, scale);
    D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
    return rotation * scaling * translation;
}

D3DXVECTOR3 DisplayNoise(float time, const D3DXVECTOR3& frequency, const D3DXVECTOR3& scale)
{
    D3DXVECTOR3 offset;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float f = time * frequency[axis];
        offset[axis] = PerlinNoise3D(f, f, f) * scale[axis];
    }
    return offset;
}
