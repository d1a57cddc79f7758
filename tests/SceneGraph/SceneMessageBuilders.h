#pragma once
// Fills scene-file messages for the scene graph tests.

#include "SceneFormat/Scene.pb.h"

#include <d3dx9.h>

inline void SetMatrix(ScenePack::Matrix* pMatrix, const D3DXMATRIX& m)
{
    pMatrix->clear_values();
    for (int i = 0; i < 16; ++i)
        pMatrix->add_values(m[i]);
}

inline void SetColor(ScenePack::Color* pColor, float r, float g, float b)
{
    pColor->set_r(r);
    pColor->set_g(g);
    pColor->set_b(b);
    pColor->set_a(1.0f);
}

// Name, parent and one matrix key at time 0.
inline void SetObject(ScenePack::ObjectProperties* pObject, const char* name, const char* parent,
                      const D3DXMATRIX& local)
{
    pObject->set_name(name);
    if (parent)
        pObject->set_parentname(parent);
    ScenePack::MatrixFrame* pFrame = pObject->add_matrixframe();
    pFrame->set_time(0);
    SetMatrix(pFrame->mutable_matrix(), local);
}

inline D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}
