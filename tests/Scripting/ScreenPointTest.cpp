#include "ScreenPoint.h"

#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"

#include <gtest/gtest.h>

TEST(ScreenPoint, LabelsOfALetterboxedViewStayOnTheScreen)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    RenderDevice* pRenderDevice = GetRenderDevice();
    pRenderDevice->SetDevice(device.Get());
    // Bars of 32 pixels above and below and of 16 at the sides, and
    // transforms that leave the points as they are.
    D3DVIEWPORT9 viewport = {16, 32, 224, 192, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    pRenderDevice->SetTransform(D3DTS_VIEW, &identity);
    pRenderDevice->SetTransform(D3DTS_PROJECTION, &identity);
    const struct
    {
        const char* name;
        D3DXVECTOR3 world;
        bool bShown;
        D3DXVECTOR2 pixel;
    } cases[] = {
        {"centre", {0, 0, 0.5f}, true, {128, 64}},
        {"bottom left", {-0.5f, -0.5f, 0.5f}, true, {64, 128}},
        // The offsets would take these beyond the top and the right edge.
        {"top right", {0.9f, 0.9f, 0.5f}, true, {224, 0}},
        {"outside", {1.5f, 0, 0.5f}, false, {}},
        {"behind", {0, 0, -0.5f}, false, {}},
    };
    for (const auto& c : cases)
    {
        D3DXVECTOR2 pixel(-1, -1);
        EXPECT_EQ(ProjectToViewport(c.world, &pixel), c.bShown) << c.name;
        if (!c.bShown)
            continue;
        EXPECT_NEAR(pixel.x, c.pixel.x, 1e-3f) << c.name;
        EXPECT_NEAR(pixel.y, c.pixel.y, 1e-3f) << c.name;
    }
    pRenderDevice->SetDevice(nullptr);
}
