/*
 * Tests DXUtil::DrawScreenRect, which blends a texture over a width × height pixel rectangle at
 * the back buffer's top left corner. It checks the colour just inside the rectangle's far corner
 * and the untouched background just past its right and bottom edges, that the rectangle draws from
 * its own index buffer rather than another one of the same kind, which render states it leaves
 * set, and that a null device is tolerated.
 */
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/PixelReadback.h"

#include "Graphics/BufferManager.h"
#include "Graphics/ScreenRect.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

namespace
{
// Red 100 with zero alpha, so what the blend keeps of the background is visible.
constexpr D3DCOLOR BACKGROUND = 0x00640000;

}

TEST(ScreenRect, BlendsTheTextureOverThePixelRectangle)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    RenderDevice* rd = GetRenderDevice();
    rd->SetDevice(device.Get());

    // Another user's indices of the same kind, all degenerate: drawing them
    // instead of our own would draw nothing.
    auto other = CIndexBufferManager::GetInstance()->CreateManagedBuffer(6 * sizeof(WORD), D3DFMT_INDEX16,
                                                                         D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
                                                                         "Other");
    memset(other->Lock(), 0, 6 * sizeof(WORD));

    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    pTexture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0x8000C800;
    pTexture->UnlockRect(0);

    struct Size
    {
        int width, height;
    };
    // One wide and one tall size, so swapped width and height would be caught.
    for (const Size& size : {Size{32, 16}, Size{20, 40}})
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, BACKGROUND, 1.0f, 0);
        device->BeginScene();
        DXUtil::DrawScreenRect(device.Get(), size.width, size.height, pTexture);
        device->EndScene();

        D3DCOLOR inside = ReadBackBufferPixel(device.Get(), size.width - 1, size.height - 1);
        // The texel has alpha 0x80 and green 200; blending source × alpha plus background × (1 −
        // alpha) with alpha 128/255 gives red ≈ 100 × 0.5 = 50 and green ≈ 200 × 0.5 = 100.
        EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 50, 2) << size.width << "x" << size.height;
        EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xFF), 100, 2) << size.width << "x" << size.height;
        // The first pixels past the right and bottom edges keep the background exactly.
        EXPECT_EQ(ReadBackBufferPixel(device.Get(), size.width, 0), BACKGROUND);
        EXPECT_EQ(ReadBackBufferPixel(device.Get(), 0, size.height), BACKGROUND);
    }
    // The rectangle's buffers are its own: the other user's pool holds only
    // the other user's indices.
    EXPECT_EQ(other->GetPool()->Members.size(), 1u);
    // Its states stay set for whoever draws next.
    EXPECT_EQ(rd->GetRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(rd->GetRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    // Stage 1 stays disabled, so only stage 0's texture feeds the colour.
    EXPECT_EQ(rd->GetTextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));

    // With no device the call must simply return; nothing further is checked.
    DXUtil::DrawScreenRect(nullptr, 32, 32, pTexture);
    pTexture->Release();
}
