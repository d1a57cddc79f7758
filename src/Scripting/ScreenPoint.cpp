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
    // The viewport's offsets push points near its top and right edges off
    // the screen (above it a label's pixel row would be negative).
    const float width = static_cast<float>(viewport.Width);
    const float height = static_cast<float>(viewport.Height);
    pPixel->x = std::min((width * 0.5f + viewport.X) * (onScreen.x + 1.0f), width);
    pPixel->y = std::max(height - (height * 0.5f + viewport.Y) * (onScreen.y + 1.0f), 0.0f);
    return true;
}
