/*
 * Checks the geometry helpers: frustum planes taken from a view-projection matrix, byte layouts
 * read from FVF codes, float/DWORD bit conversion and plane normalising, and the four-wide
 * BoxCorners path. That path transforms a box's eight corners and tests them against a plane. It
 * is compared bit for bit with D3DX's per-corner transform and PlaneDotCoord over 2000 repeatable
 * pseudo-random boxes and matrices, so any change in its arithmetic or rounding shows.
 */
#include "Render/GeometryHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(GeometryHelpers, FrustumPlanesOfAPerspectiveView)
{
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A 90° field of view with aspect 1 makes the side planes 45° wide, so at z=50 the frustum
    // spans −50 to 50 in x and y and ±60 is outside. Near 1 and far 100 exclude z 0.5 and z 150.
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
        // A negative PlaneDotCoord means outside, and each point must be outside only its expected
        // plane.
        for (int i = 0; i < FRUSTUM_PLANES; ++i)
            EXPECT_EQ(PlaneDotCoord(planes[i], c.point) < 0.0f, i == c.outside)
                << "plane " << i << " point " << c.point.x << " " << c.point.y << " " << c.point.z;
    }

    // After publishing, GetFrustumPlanes must return planes equal to those extracted.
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
    // Offsets are in bytes: position 12, normal 12, diffuse 4 and specular 4. So
    // XYZ|NORMAL|DIFFUSE|TEX1 puts colour at 24 and textures at 28, and adding specular puts
    // textures at 20.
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
    // These are the IEEE-754 single-precision bit patterns of 1.0 and −2.0.
    EXPECT_EQ(DWordToFloat(0x3F800000), 1.0f);
    EXPECT_EQ(DWordToFloat(0xC0000000), -2.0f);
    float plane[4] = {0.0f, 3.0f, 4.0f, 10.0f};
    // Divides all four values by the length of (a,b,c), here 5, so d becomes 10/5 = 2. The
    // tolerances allow an approximate result.
    NormalizeFast(plane);
    EXPECT_NEAR(plane[1], 0.6f, 1e-4f);
    EXPECT_NEAR(plane[2], 0.8f, 1e-4f);
    EXPECT_NEAR(plane[3], 2.0f, 1e-3f);
}

// The four-wide box corners against the plain forms they replace, bit for
// bit: D3DXVec3TransformCoord for each corner and PlaneDotCoord > 0 for the
// plane test, on boxes across planes, under affine matrices (w exactly 1)
// and projective ones (w divides).
TEST(GeometryHelpers, BoxCornersMatchThePlainTransformAndPlaneTest)
{
    // A fixed-seed linear congruential generator makes every run replay the same cases. The top 24
    // bits of its state become a float in [a, b).
    uint32_t seed = 7;
    const auto random = [&seed](float a, float b) {
        seed = seed * 1664525u + 1013904223u;
        return a + (b - a) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    int positives = 0, negatives = 0;
    for (int run = 0; run < 2000; ++run)
    {
        D3DXVECTOR3 points[8];
        const D3DXVECTOR3 low(random(-50, 0), random(-50, 0), random(-50, 0));
        const D3DXVECTOR3 high(random(0, 50), random(0, 50), random(0, 50));
        for (int i = 0; i < 8; ++i)
            points[i] = D3DXVECTOR3(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
        D3DXMATRIX m;
        D3DXMatrixRotationYawPitchRoll(&m, random(-3, 3), random(-3, 3), random(-3, 3));
        m._41 = random(-500, 500);
        m._42 = random(-500, 500);
        m._43 = random(-500, 500);
        // Stretching one axis makes the matrix non-uniform.
        m._11 *= random(0.1f, 10.0f);
        // Every third run gets a projective column and a _44 other than 1, so w varies and the
        // transform must divide by it.
        if (run % 3 == 0)
        {
            m._14 = random(-0.01f, 0.01f);
            m._24 = random(-0.01f, 0.01f);
            m._44 = random(0.5f, 2.0f);
        }
        BoxCorners corners, transformed;
        SetBoxCorners(&corners, points);
        TransformBoxCorners(corners, m, &transformed);
        D3DXVECTOR3 plain[8];
        for (int i = 0; i < 8; ++i)
        {
            D3DXVec3TransformCoord(&plain[i], &points[i], &m);
            // memcmp compares raw bits, so even a different rounding, or −0 against +0, fails.
            ASSERT_EQ(std::memcmp(&plain[i].x, &transformed.x[i], 4), 0) << "run " << run << " corner " << i;
            ASSERT_EQ(std::memcmp(&plain[i].y, &transformed.y[i], 4), 0) << "run " << run << " corner " << i;
            ASSERT_EQ(std::memcmp(&plain[i].z, &transformed.z[i], 4), 0) << "run " << run << " corner " << i;
        }
        // Planes through the box's neighbourhood, so both answers occur.
        D3DXPLANE plane(random(-1, 1), random(-1, 1), random(-1, 1), 0.0f);
        // d puts the plane within ±20 of corner run%8, so both answers occur often. The counts at
        // the end check this.
        plane.d =
            -(plane.a * plain[run % 8].x + plane.b * plain[run % 8].y + plane.c * plain[run % 8].z) + random(-20, 20);
        bool bPlain = false;
        for (int i = 0; i < 8; ++i)
            bPlain = bPlain || PlaneDotCoord(plane, plain[i]) > 0.0f;
        ASSERT_EQ(AnyCornerPositive(plane, transformed), bPlain) << "run " << run;
        (bPlain ? positives : negatives) += 1;
    }
    // A plane through a corner with the value exactly 0 there is not positive.
    D3DXVECTOR3 points[8];
    for (int i = 0; i < 8; ++i)
        points[i] = D3DXVECTOR3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    BoxCorners unit;
    SetBoxCorners(&unit, points);
    // x−1 is exactly 0 at the x=1 corners, which counts as not positive. Moving the plane by 0.001
    // makes them positive.
    EXPECT_FALSE(AnyCornerPositive(D3DXPLANE(1, 0, 0, -1), unit));
    EXPECT_TRUE(AnyCornerPositive(D3DXPLANE(1, 0, 0, -0.999f), unit));
    EXPECT_GT(positives, 200);
    EXPECT_GT(negatives, 200);
}
