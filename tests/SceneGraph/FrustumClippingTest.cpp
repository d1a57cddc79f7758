#include "SceneGraph/FrustumClipping.h"

#include "SceneGraph/Camera.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// A camera at the origin looking down the negative z axis (90 degrees, 4:3,
// near 10) and one mesh of the given triangles.
class FrustumClippingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        m_Camera.UpdateView();
    }
    void TearDown() override { GetRenderDevice()->SetDevice(nullptr); }

    void Clip(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices)
    {
        auto pVertices = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
            static_cast<uint32_t>(vertices.size() * sizeof(Vertex)), kVertexFvf, 0, D3DPOOL_MANAGED, true, "Test");
        std::memcpy(pVertices->Lock(true), vertices.data(), vertices.size() * sizeof(Vertex));
        auto pIndices = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
            static_cast<uint32_t>(indices.size() * 2), D3DFMT_INDEX16, 0, D3DPOOL_MANAGED, true, "Test");
        std::memcpy(pIndices->Lock(true), indices.data(), indices.size() * 2);
        m_Clipper.Create(pVertices, pIndices);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        m_Clipper.Clip(identity);
    }

    std::vector<uint16_t> Result() const
    {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(m_Clipper.GetIndexBuffer()->GetData());
        return std::vector<uint16_t>(p, p + m_Clipper.GetOutputIndexCount());
    }

    const Vertex& ResultVertex(uint16_t index) const
    {
        return reinterpret_cast<const Vertex*>(m_Clipper.GetVertexBuffer()->GetData())[index];
    }

    D3DTestDevice m_Device;
    Camera m_Camera{"Camera01"};
    FrustumClipping m_Clipper{&m_Camera};
};
}

TEST_F(FrustumClippingTest, TrianglesInsideStayAndTrianglesOutsideGo)
{
    const std::vector<Vertex> vertices = {
        {-1, 0, -50, 0, 0, 1, 0, 0}, {1, 0, -50, 0, 0, 1, 1, 0}, {0, 1, -50, 0, 0, 1, 0, 1},
        {-1, 0, 50, 0, 0, 1, 0, 0},  {1, 0, 50, 0, 0, 1, 1, 0},  {0, 1, 50, 0, 0, 1, 0, 1},
    };
    Clip(vertices, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(Result(), (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(FrustumClippingTest, ATriangleAcrossTheRightPlaneIsCutIntoAFan)
{
    // At z = -50 the right plane lies at x = 50 * 4 / 3.
    const float edge = 50.0f * 4.0f / 3.0f;
    // With a second triangle inside, the results have room for the cut.
    const std::vector<Vertex> vertices = {
        {0, -5, -50, 0, 0, 1, 0, 0}, {2 * edge, -5, -50, 0, 0, 1, 1, 0}, {0, 5, -50, 0, 0, 1, 0, 1},
        {-1, 0, -50, 0, 0, 1, 0, 0}, {-2, 0, -50, 0, 0, 1, 0, 0},        {-1, 1, -50, 0, 0, 1, 0, 0},
    };
    Clip(vertices, {0, 1, 2, 3, 4, 5});
    const std::vector<uint16_t> result = Result();
    // One corner cut off: a quad of two triangles over two new vertices,
    // then the triangle inside.
    ASSERT_EQ(result.size(), 9u);
    EXPECT_EQ(std::vector<uint16_t>(result.begin() + 6, result.end()), (std::vector<uint16_t>{3, 4, 5}));
    for (uint16_t index : result)
    {
        const Vertex& v = ResultVertex(index);
        EXPECT_LE(v.x, edge + 1e-3f);
        if (index >= 6)
        {
            EXPECT_NEAR(v.x, edge, 1e-2f);
            // The texture coordinate follows the position along the edge.
            EXPECT_NEAR(v.u, v.x / (2 * edge), 1e-4f);
        }
    }
}
