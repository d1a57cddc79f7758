#pragma once
// A test device seen through an orthographic view of one world unit a
// pixel, for the debug drawings that render straight to the device: world
// (x, y) lands on pixel (128 + x, 128 - y). Each drawing happens over a
// black frame with states that would hide or move what it draws (a world
// matrix, blending that keeps the frame, a texture, another texture factor),
// so a drawing in its colour and place shows it set its own; afterwards the
// render device must hold those states again (the world matrix is no state:
// it stays the drawing's).

#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/PixelReadback.h"
#include "TestSupport/SolidTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

class DirectDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        RenderDevice* rd = GetRenderDevice();
        rd->SetDevice(m_Device.Get());
        D3DXMATRIX view, projection;
        D3DXMatrixIdentity(&view);
        D3DXMatrixOrthoLH(&projection, 256.0f, 256.0f, -100.0f, 100.0f);
        rd->SetTransform(D3DTS_VIEW, &view);
        rd->SetTransform(D3DTS_PROJECTION, &projection);
        rd->SetRenderState(D3DRS_LIGHTING, FALSE);
        rd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pTexture = SolidTexture(m_Device.Get(), 0xFF0000FF);
    }

    void TearDown() override
    {
        if (m_pTexture)
            m_pTexture->Release();
        GetRenderDevice()->SetDevice(nullptr);
    }

    // The frame's pixels after the drawing; the states it met are checked
    // to be back.
    template <class TDraw>
    std::vector<D3DCOLOR> Draw(TDraw draw)
    {
        RenderDevice* rd = GetRenderDevice();
        D3DXMATRIX moved;
        D3DXMatrixTranslation(&moved, 60.0f, 60.0f, 0.0f);
        rd->SetTransform(D3DTS_WORLD, &moved);
        rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        rd->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
        rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_Device->SetTexture(0, m_pTexture);
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_TRUE(SUCCEEDED(m_Device->BeginScene()));
        draw();
        m_Device->EndScene();

        EXPECT_EQ(rd->GetRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
        EXPECT_EQ(rd->GetRenderState(D3DRS_TEXTUREFACTOR), 0xFF00FF00u);
        EXPECT_EQ(rd->GetTextureStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
        EXPECT_EQ(rd->GetTextureStageState(0, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_TEXTURE));
        DWORD value = 0;
        m_Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
        EXPECT_EQ(value, static_cast<DWORD>(TRUE)) << "on the device too";
        return ReadBackBufferPixels(m_Device.Get());
    }

    // The colour at the world point's pixel, or at a pixel next to it
    // (rasterised lines may step past the exact one).
    static bool Shows(const std::vector<D3DCOLOR>& pixels, const D3DXVECTOR3& point, D3DCOLOR colour)
    {
        const int x = static_cast<int>(std::lround(128.0f + point.x));
        const int y = static_cast<int>(std::lround(128.0f - point.y));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && px < 256 && py >= 0 && py < 256 && pixels[py * 256 + px] == colour)
                    return true;
            }
        return false;
    }

    static size_t CountOf(const std::vector<D3DCOLOR>& pixels, D3DCOLOR colour)
    {
        size_t count = 0;
        for (D3DCOLOR pixel : pixels)
            count += pixel == colour;
        return count;
    }

    D3DTestDevice m_Device;
    IDirect3DTexture9* m_pTexture = nullptr;
};
