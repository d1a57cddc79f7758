#pragma once
// The framework's state for the splash: the last loading frame, kept in a
// render target and faded out over the first frames of the scene.

#include <d3dx9.h>

class CRenderToTexture;

struct CSplash
{
    CRenderToTexture* m_pSplashTarget = nullptr;
    D3DXCOLOR m_SplashColor = D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.0f);
    float m_fSplashFade = 1.0f;
};
