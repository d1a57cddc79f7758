#include "ScreenPoint.h"

#include "Render/RenderDevice.h"

#include <algorithm>

bool ProjectToViewport(const D3DXVECTOR3& world, D3DXVECTOR2* pPixel)
{
    RenderDevice* pRenderDevice = GetRenderDevice();
    D3DVIEWPORT9 viewport;
    if (!pRenderDevice->GetDevice() || FAILED(pRenderDevice->GetDevice()->GetViewport(&viewport)))
        return false;
    D3DXVECTOR3 inView, onScreen;
    D3DXVec3TransformCoord(&inView, &world,
                           reinterpret_cast<const D3DXMATRIX*>(pRenderDevice->GetTransformSlot(D3DTS_VIEW)));
    D3DXVec3TransformCoord(&onScreen, &inView,
                           reinterpret_cast<const D3DXMATRIX*>(pRenderDevice->GetTransformSlot(D3DTS_PROJECTION)));
    if (!(onScreen.x > -1.0f && onScreen.x < 1.0f && onScreen.y > -1.0f && onScreen.y < 1.0f && inView.z > 0.0f))
        return false;
    // With a viewport offset (a letterboxed view) the label can land off the
    // screen, even above it: kept on the screen, whose pixels are unsigned.
    pPixel->x = std::clamp((viewport.Width * 0.5f + viewport.X) * (onScreen.x + 1.0f), 0.0f,
                           static_cast<float>(viewport.X + viewport.Width));
    pPixel->y = std::clamp(viewport.Height - (viewport.Height * 0.5f + viewport.Y) * (onScreen.y + 1.0f), 0.0f,
                           static_cast<float>(viewport.Y + viewport.Height));
    return true;
}
