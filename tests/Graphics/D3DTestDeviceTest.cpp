/*
 * Makes a test device, clears and presents it, resets it, and checks that the cooperative level
 * reports it usable again.
 */
#include "TestSupport/D3DTestDevice.h"

#include <gtest/gtest.h>

TEST(D3DTestDevice, CreatesClearsAndResets)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device.Reset(), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}
