// The net drawn on the debug overlay.
#include "Scripting/RegularNet.h"

#include "Platform/FormatString.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Text/DebugInfo.h"

#include <climits>

namespace
{
const D3DXCOLOR kLinkColour(1.0f, 1.0f, 1.0f, 1.0f);
const D3DXCOLOR kTextColour(1.0f, 0.0f, 0.0f, 1.0f);

// Use counters start at FLT_MAX: held within int before conversion.
int CounterAsInt(float fCounter)
{
    // NaN and values at or below INT_MIN give INT_MIN, and values at or above INT_MAX give
    // INT_MAX, so the cast never sees an out-of-range float; FLT_MAX prints as 2147483647.
    if (!(fCounter > static_cast<float>(INT_MIN)))
        return INT_MIN;
    return fCounter >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(fCounter);
}
}

void RegularNet::DrawDebug(CDebugInfo* pDebug, bool bShowSteps, bool bShowUseCounts) const
{
    // Numbers are placed in the device's viewport: none without a device.
    D3DVIEWPORT9 viewport = {};
    IDirect3DDevice9* pDevice = GetRenderDevice()->GetDevice();
    if (pDevice)
        pDevice->GetViewport(&viewport);
    for (const auto& row : m_Rows)
    {
        for (const auto& pNode : row)
        {
            if (!pNode)
                continue;
            // Links are symmetric, so each link is drawn once from each end.
            for (const NetLink& link : pNode->m_Links)
                pDebug->AddLine(pNode->m_Position, link.node->m_Position, kLinkColour);
            // INT_MAX marks nodes the last search did not reach, so those show no step number.
            const bool bStep = pDevice && bShowSteps && pNode->m_nStep != INT_MAX;
            const bool bUseCount = pDevice && bShowUseCounts;
            if (!bStep && !bUseCount)
                continue;
            D3DXVECTOR3 screen;
            DXUtil::ProjectToScreen(&screen, &pNode->m_Position);
            // Only points in front of the camera and within the viewport get text.
            const bool bInside = screen.z > 0.0f && screen.x >= 0.0f && screen.y >= 0.0f &&
                                 screen.x < static_cast<float>(viewport.Width) &&
                                 screen.y < static_cast<float>(viewport.Height);
            if (!bInside)
                continue;
            // Pixel positions are truncated. When both numbers are shown they are drawn at the
            // same position.
            const unsigned x = static_cast<unsigned>(screen.x);
            const unsigned y = static_cast<unsigned>(screen.y);
            if (bStep)
                pDebug->AddText(x, y, FormatString("%d", pNode->m_nStep).c_str(), kTextColour, 0.0f, false);
            if (bUseCount)
                pDebug->AddText(x, y, FormatString("%d", CounterAsInt(pNode->m_fUseCounter)).c_str(), kTextColour, 0.0f,
                                false);
        }
    }
}
