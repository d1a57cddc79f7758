#pragma once
// Copies scene-file colour and matrix messages into Direct3D types.

#include "SceneFormat/Scene.pb.h"

#include <d3dx9.h>

D3DXCOLOR ColorFromMessage(const ScenePack::Color& color);

// The message's values row by row. A message with fewer than 16 values
// leaves the later entries as they were; values past the 16th are ignored.
void MatrixFromMessage(D3DXMATRIX& out, const ScenePack::Matrix& matrix);
