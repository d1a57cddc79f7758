#include "SceneGraph/RenderQueue.h"

#include "SceneGraph/RenderQueueObject.h"
#include "SceneGraph/RenderQueueObjectPart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A stand-in for a mesh part: a position, a mesh index, a buffer number and
// transparency, keyed the way mesh parts are against a shared eye.
class TestPart : public RenderQueueObjectPart
{
public:
    TestPart(std::string name, D3DXVECTOR3 position, unsigned meshIndex, int buffer, bool bTransparent,
             const D3DXVECTOR3* pEye, std::vector<std::string>* pDrawn)
        : m_Name(std::move(name)), m_Position(position), m_nMeshIndex(meshIndex), m_nBuffer(buffer),
          m_bTransparent(bTransparent), m_pEye(pEye), m_pDrawn(pDrawn)
    {
        m_nSortGroup = bTransparent ? RenderQueue::kTransparentGroup : RenderQueue::kOpaqueGroup + buffer;
    }
    void Render() override { m_pDrawn->push_back(m_Name); }
    void UpdateSortKey() override
    {
        m_fSortKey = RenderQueue::ComputeSortKey(*m_pEye, m_Position, m_nMeshIndex, m_bTransparent);
    }

private:
    std::string m_Name;
    D3DXVECTOR3 m_Position;
    unsigned m_nMeshIndex;
    int m_nBuffer;
    bool m_bTransparent;
    const D3DXVECTOR3* m_pEye;
    std::vector<std::string>* m_pDrawn;
};

class TestObject : public RenderQueueObject
{
public:
    unsigned GetPartCount() override { return static_cast<unsigned>(m_Parts.size()); }
    RenderQueueObjectPart* GetPart(unsigned index) override { return m_Parts[index].get(); }
    std::vector<std::unique_ptr<TestPart>> m_Parts;
};
}

TEST(RenderQueue, DrawsOpaqueByBufferNearestFirstThenTransparentFarthestFirst)
{
    struct PartSpec
    {
        const char* name;
        D3DXVECTOR3 position;
        unsigned meshIndex;
        int buffer;
        bool transparent;
    };
    // Two objects of three parts each along the x axis; rock's two opaque
    // parts share a buffer, so its mesh index orders them.
    const PartSpec partCases[] = {
        {"rock0", D3DXVECTOR3(10, 0, 0), 0, 0, false},  {"rock1", D3DXVECTOR3(10, 0, 0), 1, 0, false},
        {"glass", D3DXVECTOR3(10, 0, 0), 2, 0, true},   {"fish0", D3DXVECTOR3(-20, 0, 0), 0, 0, false},
        {"fish1", D3DXVECTOR3(-20, 0, 0), 1, 1, false}, {"veil", D3DXVECTOR3(-20, 0, 0), 2, 0, true},
    };
    struct Case
    {
        D3DXVECTOR3 eye;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {D3DXVECTOR3(0, 0, 0), {"rock0", "rock1", "fish0", "fish1", "veil", "glass"}},
        {D3DXVECTOR3(-15, 0, 0), {"fish0", "rock0", "rock1", "fish1", "glass", "veil"}},
        {D3DXVECTOR3(5, 30, 0), {"rock0", "rock1", "fish0", "fish1", "veil", "glass"}},
    };
    for (const Case& c : cases)
    {
        D3DXVECTOR3 eye = c.eye;
        std::vector<std::string> drawn;
        TestObject rock, fish;
        for (size_t i = 0; i < 6; ++i)
        {
            const PartSpec& s = partCases[i];
            (i < 3 ? rock : fish)
                .m_Parts.push_back(
                    std::make_unique<TestPart>(s.name, s.position, s.meshIndex, s.buffer, s.transparent, &eye, &drawn));
        }
        RenderQueue queue;
        queue.AddObject(&rock);
        queue.AddObject(&fish);
        queue.Render();
        EXPECT_EQ(drawn, c.order) << "eye x " << c.eye.x;
    }
}

TEST(RenderQueue, RemovingAnObjectTakesOutExactlyItsParts)
{
    D3DXVECTOR3 eye(0, 0, 0);
    std::vector<std::string> drawn;
    TestObject a, b, empty;
    a.m_Parts.push_back(std::make_unique<TestPart>("a0", eye, 0, 0, false, &eye, &drawn));
    a.m_Parts.push_back(std::make_unique<TestPart>("a1", eye, 1, 0, false, &eye, &drawn));
    b.m_Parts.push_back(std::make_unique<TestPart>("b0", eye, 0, 0, false, &eye, &drawn));
    RenderQueue queue;
    queue.AddObject(&a);
    queue.AddObject(&empty);
    queue.AddObject(&b);
    EXPECT_EQ(queue.GetParts().size(), 3u);
    queue.RemoveObject(&a);
    ASSERT_EQ(queue.GetParts().size(), 1u);
    EXPECT_EQ(queue.GetParts()[0], b.GetPart(0));
    // Removing again changes nothing.
    queue.RemoveObject(&a);
    EXPECT_EQ(queue.GetParts().size(), 1u);
}

TEST(RenderQueue, SortKeysAndBufferGroups)
{
    const D3DXVECTOR3 eye(1, 2, 3);
    EXPECT_FLOAT_EQ(RenderQueue::ComputeSortKey(eye, D3DXVECTOR3(4, 6, 3), 2, false), 5.0002f);
    EXPECT_FLOAT_EQ(RenderQueue::ComputeSortKey(eye, D3DXVECTOR3(4, 6, 3), 2, true), -5.0002f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(RenderQueue::ComputeSortKey(eye, D3DXVECTOR3(nan, 0, 0), 3, false), 0.0003f);
    EXPECT_FLOAT_EQ(RenderQueue::ComputeSortKey(eye, D3DXVECTOR3(nan, 0, 0), 3, true), -0.0003f);

    // Buffers are numbered in the order they are first seen, for good.
    auto* first = reinterpret_cast<IDirect3DVertexBuffer9*>(0x1000);
    auto* second = reinterpret_cast<IDirect3DVertexBuffer9*>(0x2000);
    const int firstGroup = RenderQueue::GetVertexBufferGroup(first);
    EXPECT_GE(firstGroup, RenderQueue::kOpaqueGroup);
    EXPECT_EQ(RenderQueue::GetVertexBufferGroup(second), firstGroup + 1);
    EXPECT_EQ(RenderQueue::GetVertexBufferGroup(first), firstGroup);
}
