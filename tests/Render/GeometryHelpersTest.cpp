#include "Render/GeometryHelpers.h"

#include <gtest/gtest.h>

TEST(GeometryHelpers, FrustumPlanesOfAPerspectiveView)
{
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    D3DXPLANE planes[FRUSTUM_PLANES];
    ExtractFrustumPlanes(planes, view * projection);

    struct Case
    {
        D3DXVECTOR3 point;
        int outside; // the one plane that puts it outside, or -1
    };
    const Case cases[] = {
        {D3DXVECTOR3(0, 0, 50), -1},
        {D3DXVECTOR3(-60, 0, 50), FRUSTUM_LEFT},
        {D3DXVECTOR3(60, 0, 50), FRUSTUM_RIGHT},
        {D3DXVECTOR3(0, 60, 50), FRUSTUM_TOP},
        {D3DXVECTOR3(0, -60, 50), FRUSTUM_BOTTOM},
        {D3DXVECTOR3(0, 0, 0.5f), FRUSTUM_NEAR},
        {D3DXVECTOR3(0, 0, 150), FRUSTUM_FAR},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < FRUSTUM_PLANES; ++i)
            EXPECT_EQ(PlaneDotCoord(planes[i], c.point) < 0.0f, i == c.outside)
                << "plane " << i << " point " << c.point.x << " " << c.point.y << " " << c.point.z;
    }

    PublishFrustumPlanes(planes);
    EXPECT_EQ(GetFrustumPlanes()[FRUSTUM_FAR], planes[FRUSTUM_FAR]);
}

TEST(GeometryHelpers, VertexLayouts)
{
    struct Case
    {
        DWORD fvf;
        bool hasNormal;
        bool hasDiffuse;
        uint8_t colorOffset, texCount, texOffset;
    };
    const Case cases[] = {
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, true, true, 24, 1, 28},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE, false, false, 12, 0, 12},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, true, false, 24, 2, 24},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, false, true, 12, 1, 20},
    };
    for (const Case& c : cases)
    {
        const FVFLayout layout = GetFVFLayout(c.fvf);
        EXPECT_EQ(layout.hasNormal, c.hasNormal) << c.fvf;
        EXPECT_EQ(layout.normalOffset, 12) << c.fvf;
        EXPECT_EQ(layout.hasDiffuse, c.hasDiffuse) << c.fvf;
        EXPECT_EQ(layout.colorOffset, c.colorOffset) << c.fvf;
        EXPECT_EQ(layout.texCount, c.texCount) << c.fvf;
        EXPECT_EQ(layout.texOffset, c.texOffset) << c.fvf;
    }
}

TEST(GeometryHelpers, SmallConversions)
{
    EXPECT_EQ(DWordToFloat(0x3F800000), 1.0f);
    EXPECT_EQ(DWordToFloat(0xC0000000), -2.0f);
    float plane[4] = {0.0f, 3.0f, 4.0f, 10.0f};
    NormalizeFast(plane);
    EXPECT_NEAR(plane[1], 0.6f, 1e-4f);
    EXPECT_NEAR(plane[2], 0.8f, 1e-4f);
    EXPECT_NEAR(plane[3], 2.0f, 1e-3f);
}
