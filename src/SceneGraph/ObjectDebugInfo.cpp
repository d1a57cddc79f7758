// The debug overlay of one scene object.
#include "SceneGraph/Object.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeometricTests.h"
#include "SceneGraph/VectorValues.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Text/DebugInfo.h"

#include <algorithm>

namespace
{
// Length of each axis arrow in world units.
constexpr float kAxisLength = 10.0f;
// Far enough ahead of the camera that the label's height is that of the
// object's direction, not of its distance.
constexpr float kEdgeDistance = 1000.0f;
// Red, green and blue for the x, y and z axes.
const D3DXCOLOR kAxisColours[3] = {D3DXCOLOR(1, 0, 0, 1), D3DXCOLOR(0, 1, 0, 1), D3DXCOLOR(0, 0, 1, 1)};
const D3DXCOLOR kNameColour(1.0f, 1.0f, 1.0f, 1.0f);
const D3DXCOLOR kEdgeNameColour(1.0f, 0.7f, 0.7f, 1.0f);
const D3DXCOLOR kKeyPathColour(1.0f, 1.0f, 1.0f, 0.5f);

// Only the heading is kept; the second angle is not asked for.
float Heading(const D3DXVECTOR3& direction)
{
    float fHeading = 0.0f;
    DirectionToAngles(direction, &fHeading, nullptr);
    return fHeading;
}

// The name held at the edge of the view on the side of the object: x from
// the object's own projection, y from its direction turned into the view.
void DrawEdgeName(CDebugInfo* pDebug, const std::string& name, const D3DXVECTOR3& position, const D3DXVECTOR3& screen,
                  const D3DVIEWPORT9& viewport)
{
    // Uses the current camera, which may not be the billboard camera.
    Camera* pCamera = GetCurrentCamera();
    if (!pCamera)
        return;
    const D3DXVECTOR3 eye = pCamera->GetWorldPosition();
    const D3DXVECTOR3 d = Normalised(position - eye);
    // Turns the direction to the object by the heading gap between view and object, plus half the
    // FOV times the aspect ratio. Only the y of this point's projection is used.
    const float fTurn =
        Heading(pCamera->GetViewDirection()) - Heading(d) + 0.5f * pCamera->GetFOV() * pCamera->GetAspectRatio();
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, fTurn);
    const D3DXVECTOR3 ahead = eye + kEdgeDistance * TransformedNormal(d, turn);
    D3DXVECTOR3 edge;
    DXUtil::ProjectToScreen(&edge, &ahead);

    const int width = static_cast<int>(viewport.Width), height = static_cast<int>(viewport.Height);
    const int textWidth = pDebug->GetTextWidth(name.c_str());
    const float depth = screen.z;
    int x = static_cast<int>(screen.x);
    // A name that runs off a side is pinned to that side. With a negative screen.z, the halves
    // swap: a point in the left half goes to the right edge.
    if ((x + textWidth > width && depth > 0.0f) || (x < width / 2 && depth < 0.0f))
        x = width - textWidth;
    else if ((x < 0 && depth > 0.0f) || (x >= width / 2 && depth < 0.0f))
        x = 0;
    const int y = std::min(std::max(static_cast<int>(edge.y), 0), height);
    // Near the bottom, the text is aligned on its lower edge so the line still fits.
    const float alignY = y + pDebug->GetLineHeight() > height ? 1.0f : 0.0f;
    // A name wider than the view starts at its left edge.
    pDebug->AddAlignedText(static_cast<unsigned>(std::max(x, 0)), static_cast<unsigned>(y), 0.0f, alignY, name.c_str(),
                           kEdgeNameColour, 1.0f, true);
}
}

void Object::DrawDebugInfo()
{
    CDebugInfo* pDebug = GetDebugInfo();
    const D3DXVECTOR3 position = GetWorldPosition();
    for (int axis = 0; axis < 3; ++axis)
    {
        D3DXVECTOR3 unit(0.0f, 0.0f, 0.0f);
        unit[axis] = 1.0f;
        // Each arrow follows one local axis of the world matrix, normalised so scale does not
        // change its length.
        const D3DXVECTOR3 direction = Normalised(TransformedNormal(unit, m_WorldMatrix));
        pDebug->AddArrow(position, position + direction * kAxisLength, 0.0f, kAxisColours[axis]);
    }

    if (IDirect3DDevice9* pDevice = GetRenderDevice()->GetDevice())
    {
        D3DVIEWPORT9 viewport = {};
        pDevice->GetViewport(&viewport);
        D3DXVECTOR3 screen;
        DXUtil::ProjectToScreen(&screen, &position);
        const int x = static_cast<int>(screen.x), y = static_cast<int>(screen.y);
        // The name is drawn at the object only when screen.z is positive and the point lies inside
        // the viewport; otherwise it goes to the edge.
        if (screen.z > 0.0f && x >= 0 && x < static_cast<int>(viewport.Width) && y >= 0 &&
            y < static_cast<int>(viewport.Height))
            pDebug->AddText(static_cast<unsigned>(x), static_cast<unsigned>(y), m_strName.c_str(), kNameColour, 0.0f,
                            true);
        else
            DrawEdgeName(pDebug, m_strName, position, screen, viewport);
    }

    const std::vector<D3DXMATRIX>& keys = *m_pKeyMatrices;
    // A key path needs at least two keys.
    if (keys.size() < 2)
        return;
    D3DXMATRIX parentWorld;
    D3DXMatrixIdentity(&parentWorld);
    if (m_pParent)
        parentWorld = m_pParent->GetWorldMatrix();
    auto keyPosition = [&](const D3DXMATRIX& key) {
        // Keys are local matrices, so the parent's current world matrix places the path in world
        // space.
        const D3DXMATRIX world = key * parentWorld;
        return D3DXVECTOR3(world._41, world._42, world._43);
    };
    for (size_t i = 1; i < keys.size(); ++i)
        pDebug->AddLine(keyPosition(keys[i - 1]), keyPosition(keys[i]), kKeyPathColour);
}
