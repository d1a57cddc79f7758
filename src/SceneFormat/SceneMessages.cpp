/*
 * Turns scene-file colour and matrix messages into D3DX values; a matrix is filled in place,
 * sixteen floats at most.
 */
#include "SceneFormat/SceneMessages.h"

#include <algorithm>

D3DXCOLOR ColorFromMessage(const ScenePack::Color& color)
{
    return D3DXCOLOR(color.r(), color.g(), color.b(), color.a());
}

void MatrixFromMessage(D3DXMATRIX& out, const ScenePack::Matrix& matrix)
{
    const int count = std::min(matrix.values_size(), 16);
    float* target = out;
    for (int i = 0; i < count; ++i)
        target[i] = matrix.values(i);
}
