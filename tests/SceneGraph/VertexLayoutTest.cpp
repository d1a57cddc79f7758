/*
 * Checks VertexLayout, which derives the vertex size, element offsets and texture-coordinate set
 * sizes from a Direct3D FVF code and returns element pointers into a vertex buffer. Each
 * LayoutCase lists the expected numbers for one code.
 */
#include "VertexLayout.h"

#include <gtest/gtest.h>

namespace
{
// Offsets are in bytes. An absent element reports where it would sit, so in the first case diffuse
// and specular both read 24.
struct LayoutCase
{
    DWORD fvf;
    uint32_t size;
    uint32_t normal, diffuse, specular;
    int sets;
    // Set sizes are counted in floats.
    int sizes[3];
    uint32_t offsets[3];
};

TEST(VertexLayoutTest, OffsetsFollowTheFormatBits)
{
    // First case: position 12 bytes, then the normal at 12, one two-float set at 24, giving a
    // 32-byte vertex.
    const LayoutCase cases[] = {
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32, 12, 24, 24, 1, {2}, {24}},
        // The 48-byte skinning layout: three sets of two floats.
        {0x312, 48, 12, 24, 24, 3, {2, 2, 2}, {24, 32, 40}},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(0) |
             D3DFVF_TEXCOORDSIZE4(1),
         40,
         12,
         12,
         16,
         2,
         {1, 4},
         {20, 24}},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE3(1),
         56,
         12,
         24,
         28,
         3,
         {2, 3, 2},
         {28, 36, 48}},
        {D3DFVF_NORMAL, 12, 0, 12, 12, 0, {}, {}},
    };
    for (const LayoutCase& c : cases)
    {
        const VertexLayout layout(c.fvf);
        SCOPED_TRACE(c.fvf);
        EXPECT_EQ(c.size, layout.GetVertexSize());
        EXPECT_EQ(c.normal, layout.GetNormalOffset());
        EXPECT_EQ(c.diffuse, layout.GetDiffuseOffset());
        EXPECT_EQ(c.specular, layout.GetSpecularOffset());
        ASSERT_EQ(c.sets, layout.GetTexCoordSetCount());
        for (int set = 0; set < c.sets; ++set)
        {
            EXPECT_EQ(c.sizes[set], layout.GetTexCoordSize(set)) << set;
            EXPECT_EQ(c.offsets[set], layout.GetTexCoordOffset(set)) << set;
        }
        // The last set ends where the vertex ends.
        if (c.sets > 0)
        {
            // Example from the third case: 24 + 4 × 4 = 40.
            EXPECT_EQ(c.size, layout.GetTexCoordOffset(c.sets - 1) + 4 * layout.GetTexCoordSize(c.sets - 1));
        }
    }
}

TEST(VertexLayoutTest, AccessorsAddressVertexIOfABuffer)
{
    // Eleven floats per vertex: position 3, normal 3, diffuse 1, and two sets of 2.
    const VertexLayout layout(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    EXPECT_TRUE(layout.HasPosition());
    EXPECT_TRUE(layout.HasNormal());
    EXPECT_TRUE(layout.HasDiffuse());
    EXPECT_FALSE(layout.HasSpecular());
    float buffer[3 * 11] = {};
    // Vertex 2 starts at float 22 and its normal at 25; vertex 1's sets sit at 11 + 7 and 11 + 9.
    EXPECT_EQ(buffer + 22, layout.GetPosition(buffer, 2));
    EXPECT_EQ(buffer + 25, layout.GetNormal(buffer, 2));
    EXPECT_EQ(buffer + 11 + 7, layout.GetTexCoord(buffer, 1, 0));
    // The const overload gives the same addresses.
    EXPECT_EQ(buffer + 11 + 9, layout.GetTexCoord(static_cast<const void*>(buffer), 1, 1));
}
} // namespace
