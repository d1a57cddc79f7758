/*
 * Tests RenderQueue, which gathers every part of each added object, sorts the parts by group and
 * then by key, and renders them in that order. TestPart keys itself with ComputeSortKey against an
 * eye held by pointer, so the keys follow the eye at the moment the queue asks for them. Opaque
 * parts fall into groups by buffer number, and transparent ones share kTransparentGroup. The last
 * test checks the queue's own sort against std::sort over the same (group, key) pairs, for many
 * sizes and extreme values.
 */
#include "SceneGraph/RenderQueue.h"

#include "SceneGraph/RenderQueueObject.h"
#include "SceneGraph/RenderQueueObjectPart.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // Transparent parts share one group; opaque ones sit at kOpaqueGroup offset by their
        // buffer number.
        m_nSortGroup = bTransparent ? RenderQueue::kTransparentGroup : RenderQueue::kOpaqueGroup + buffer;
    }
    void Render() override { m_pDrawn->push_back(m_Name); }
    void UpdateSortKey() override
    {
        // Reads the eye through the pointer, so the key reflects wherever the eye is now.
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
    // Keys are distance plus 0.0001 per mesh index, negated for transparent parts. With the eye at
    // the origin, rock0 scores 10 and rock1 10.0001, then fish0 20 follows, and fish1 comes alone
    // in buffer 1. Veil at -20.0002 then precedes glass at -10.0002, so the farthest transparent
    // part draws first.
    const Case cases[] = {
        {D3DXVECTOR3(0, 0, 0), {"rock0", "rock1", "fish0", "fish1", "veil", "glass"}},
        {D3DXVECTOR3(-15, 0, 0), {"fish0", "rock0", "rock1", "fish1", "glass", "veil"}},
        {D3DXVECTOR3(5, 30, 0), {"rock0", "rock1", "fish0", "fish1", "veil", "glass"}},
    };
    for (const Case& c : cases)
    {
        D3DXVECTOR3 eye = c.eye;
        std::vector<std::string> drawn;
        // Fresh objects for each case, keyed against this case's eye.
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
    // The empty object adds no parts: 2 + 0 + 1 = 3.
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
    // The distance from (1, 2, 3) to (4, 6, 3) is 5, and mesh index 2 adds 0.0002.
    EXPECT_FLOAT_EQ(RenderQueue::ComputeSortKey(eye, D3DXVECTOR3(4, 6, 3), 2, false), 5.0002f);
    EXPECT_FLOAT_EQ(RenderQueue::ComputeSortKey(eye, D3DXVECTOR3(4, 6, 3), 2, true), -5.0002f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN distance counts as 0, leaving only the mesh-index term.
    EXPECT_FLOAT_EQ(RenderQueue::ComputeSortKey(eye, D3DXVECTOR3(nan, 0, 0), 3, false), 0.0003f);
    EXPECT_FLOAT_EQ(RenderQueue::ComputeSortKey(eye, D3DXVECTOR3(nan, 0, 0), 3, true), -0.0003f);

    // Buffers are numbered in the order they are first seen, for good.
    auto* first = reinterpret_cast<IDirect3DVertexBuffer9*>(0x1000);
    auto* second = reinterpret_cast<IDirect3DVertexBuffer9*>(0x2000);
    const int firstGroup = RenderQueue::GetVertexBufferGroup(first);
    // Group numbers persist across calls and tests, so only how they relate is checked.
    EXPECT_GE(firstGroup, RenderQueue::kOpaqueGroup);
    EXPECT_EQ(RenderQueue::GetVertexBufferGroup(second), firstGroup + 1);
    EXPECT_EQ(RenderQueue::GetVertexBufferGroup(first), firstGroup);
}

namespace
{
// A part whose group and key are set from outside; keying leaves them.
class FixedPart : public RenderQueueObjectPart
{
public:
    FixedPart(int group, float key)
    {
        m_nSortGroup = group;
        m_fSortKey = key;
    }
    void Render() override {}
    // Does nothing, so the keys given in the constructor stay as they are.
    void UpdateSortKey() override {}
};

class FixedObject : public RenderQueueObject
{
public:
    unsigned GetPartCount() override { return static_cast<unsigned>(m_Parts.size()); }
    RenderQueueObjectPart* GetPart(unsigned index) override { return &m_Parts[index]; }
    std::vector<FixedPart> m_Parts;
};
}

// The queue's own sort against a comparison sort by (group, key): the same
// sequence of groups and keys, for groups of both signs and keys of both
// signs, zeros of both signs, ties, infinities and tiny and huge values.
TEST(RenderQueue, SortMatchesTheComparisonOrder)
{
    const float inf = std::numeric_limits<float>::infinity();
    const int groups[] = {RenderQueue::kOpaqueGroup,
                          RenderQueue::kOpaqueGroup + 1,
                          RenderQueue::kOpaqueGroup + 300,
                          RenderQueue::kTransparentGroup,
                          -5,
                          0,
                          std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::max()};
    const float specials[] = {0.0f, -0.0f, inf, -inf, 1e-38f, -1e-38f, 3e38f, -3e38f, 1.0f, -1.0f, 0.0001f};
    uint32_t seed = 12345;
    // A 32-bit linear congruential step that wraps modulo 2^32, so every run draws the same
    // sequence.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (size_t count : {0u, 1u, 2u, 17u, 6016u})
    {
        FixedObject object;
        for (size_t i = 0; i < count; ++i)
        {
            // Groups include int minimum and maximum, so the sort must not subtract groups.
            const int group = groups[next() % 8];
            float key;
            if (next() % 4 == 0)
                key = specials[next() % 11];
            else
                key = (static_cast<float>(next() % 200000) - 50000.0f) * 0.0173f;
            object.m_Parts.emplace_back(group, key);
        }
        std::vector<std::pair<int, float>> expected;
        for (const FixedPart& part : object.m_Parts)
            expected.emplace_back(part.m_nSortGroup, part.m_fSortKey);
        // Ascending group, then ascending key. 0 and -0 compare equal here.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second < b.second;
        });
        RenderQueue queue;
        queue.AddObject(&object);
        queue.Sort();
        ASSERT_EQ(queue.GetParts().size(), count);
        for (size_t i = 0; i < count; ++i)
        {
            const RenderQueueObjectPart* pPart = queue.GetParts()[i];
            ASSERT_EQ(pPart->m_nSortGroup, expected[i].first) << "position " << i << " of " << count;
            // Keys compare equal where the comparison cannot tell them apart (0 and -0).
            ASSERT_TRUE(pPart->m_fSortKey == expected[i].second)
                << "position " << i << " of " << count << ": " << pPart->m_fSortKey << " for " << expected[i].second;
        }
        // Every part once.
        std::vector<RenderQueueObjectPart*> parts = queue.GetParts();
        // Sorted by address so that any duplicate parts sit side by side.
        std::sort(parts.begin(), parts.end());
        EXPECT_TRUE(std::adjacent_find(parts.begin(), parts.end()) == parts.end());
    }
}
