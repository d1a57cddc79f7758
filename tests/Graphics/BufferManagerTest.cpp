/*
 * Tests how the vertex and index buffer managers pack handles into shared Direct3D buffers on a
 * test device. Each handle asks its manager for a span, and handles with the same key settle back
 * to back in one pool. A pool's buffer is sized with room to spare and counted in the render
 * device's memory totals. Each handle keeps a CPU copy, and uploads write changed spans, or whole
 * pools for dynamic usage, into the buffer. The fixture destroys both singleton managers before
 * and after each test, so pools from other code never mix with the ones measured.
 */
#include "Graphics/BufferManager.h"
#include "TestSupport/D3DTestDevice.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kFvf12 = D3DFVF_XYZ;                               // 12 bytes
constexpr DWORD kFvf32 = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 32 bytes

class BufferManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        // Start from empty managers: code tested earlier in the program keeps
        // buffers of its own in them.
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        // The baseline is taken after the managers are emptied, so memory checks compare against
        // what other code still holds.
        m_nVertexMemoryAtStart = GetRenderDevice()->GetVertexBufferMemory();
    }

    void TearDown() override
    {
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
    }

    // Creates a vertex handle with a 12-byte format in the managed pool unless told otherwise;
    // bSeparate starts a new pool instead of joining one.
    std::shared_ptr<CManagedVertexBuffer> Vertices(uint32_t bytes, DWORD fvf = kFvf12, DWORD usage = 0,
                                                   D3DPOOL pool = D3DPOOL_MANAGED, bool bSeparate = false)
    {
        return CVertexBufferManager::GetInstance()->CreateManagedBuffer(bytes, fvf, usage, pool, bSeparate, "Test");
    }

    // Fills the CPU copy with one byte value.
    static void Fill(CManagedVertexBuffer& handle, BYTE value) { memset(handle.Lock(true), value, handle.GetSize()); }

    // The bytes of the Direct3D buffer at the handle's place.
    static std::vector<BYTE> ReadBack(CManagedVertexBuffer& handle)
    {
        // Reads the span at the handle's offset straight from the Direct3D buffer. If the buffer
        // is missing or the lock fails, it returns zeros of the handle's size.
        IDirect3DVertexBuffer9* pBuffer = handle.GetBuffer();
        std::vector<BYTE> bytes(handle.GetSize());
        void* p = nullptr;
        if (pBuffer && SUCCEEDED(pBuffer->Lock(handle.GetOffset(), handle.GetSize(), &p, D3DLOCK_READONLY)))
        {
            memcpy(bytes.data(), p, bytes.size());
            pBuffer->Unlock();
        }
        return bytes;
    }

    // Writes over the handle's bytes in the Direct3D buffer behind the pool's
    // back, to see which bytes the next upload rewrites.
    static void Tamper(CManagedVertexBuffer& handle, BYTE value)
    {
        void* p = nullptr;
        ASSERT_EQ(handle.GetBuffer()->Lock(handle.GetOffset(), handle.GetSize(), &p, 0), D3D_OK);
        memset(p, value, handle.GetSize());
        handle.GetBuffer()->Unlock();
    }

    static std::vector<BYTE> Bytes(size_t count, BYTE value) { return std::vector<BYTE>(count, value); }

    // SetUp fails at once if this device could not be made, before any manager is touched.
    D3DTestDevice m_Device;
    uint32_t m_nVertexMemoryAtStart = 0;
};
}

TEST_F(BufferManagerTest, HandlesWithOneKeyShareABufferBackToBack)
{
    auto a = Vertices(120);
    auto b = Vertices(240);
    // WRITEONLY changes the key, so this handle gets a second pool at offset 0, while c continues
    // the first pool after 120 + 240 = 360 bytes.
    auto other = Vertices(36, kFvf12, D3DUSAGE_WRITEONLY);
    auto c = Vertices(36);
    EXPECT_EQ(a->GetBuffer(), b->GetBuffer());
    EXPECT_EQ(a->GetBuffer(), c->GetBuffer());
    EXPECT_NE(a->GetBuffer(), other->GetBuffer());
    EXPECT_EQ(a->GetOffset(), 0u);
    EXPECT_EQ(b->GetOffset(), 120u);
    EXPECT_EQ(c->GetOffset(), 360u);
    EXPECT_EQ(other->GetOffset(), 0u);
    EXPECT_EQ(a->GetElementSize(), 12u);
    // b holds 240 bytes of 12-byte vertices, which makes 20 elements.
    EXPECT_EQ(b->GetElementCount(), 20u);
    EXPECT_EQ(CVertexBufferManager::GetInstance()->GetPools().size(), 2u);
}

TEST_F(BufferManagerTest, SeparateHandleStartsItsOwnPool)
{
    auto shared = Vertices(120);
    auto separate = Vertices(60, kFvf12, 0, D3DPOOL_MANAGED, true);
    auto later = Vertices(24);
    EXPECT_NE(separate->GetBuffer(), shared->GetBuffer());
    EXPECT_EQ(separate->GetOffset(), 0u);
    EXPECT_TRUE(separate->IsSeparate());
    // A later handle joins the first pool that fits.
    EXPECT_EQ(later->GetPool(), shared->GetPool());
    EXPECT_EQ(later->GetOffset(), 120u);

    // A handle that is not separate may still join a pool a separate one began.
    CVertexBufferManager::DestroyInstance();
    // The separate flag affects only the handle that asks for it; it does not close the pool it
    // starts to later handles.
    auto first = Vertices(60, kFvf12, 0, D3DPOOL_MANAGED, true);
    auto joiner = Vertices(24);
    EXPECT_EQ(joiner->GetPool(), first->GetPool());
    EXPECT_EQ(joiner->GetOffset(), 60u);
}

TEST_F(BufferManagerTest, BuffersGrowInWholeStepsWithRoomToSpare)
{
    struct Case
    {
        const char* name;
        uint32_t bytes;
        bool bIndex;
        uint32_t expectedLength;
        DWORD fvf = kFvf32;
    };
    // Pool length is in bytes. 40000 vertices of 32 bytes ask for 1,280,000 bytes but get 45000
    // vertices (1,440,000). 5000 vertices get 10000 (320,000), and 60000 two-byte indices get
    // 80000 (160,000).
    const Case cases[] = {
        {"40000 vertices of 32 bytes", 40000 * 32, false, 1440000},
        {"exactly one step of vertices", 5000 * 32, false, 320000},
        {"60000 16-bit indices", 60000 * 2, true, 160000},
        // No vertex format: elements of 0 bytes, steps of bytes.
        {"data without a vertex format", 100, false, 5000, 0},
    };
    for (const Case& c : cases)
    {
        RenderDevice* pRender = GetRenderDevice();
        const auto counter = [&c, pRender] {
            return c.bIndex ? pRender->GetIndexBufferMemory() : pRender->GetVertexBufferMemory();
        };
        const uint32_t before = counter();
        uint32_t length = 0, after = 0;
        // Measured while the handle holds its pool.
        const auto measure = [&](auto& pHandle) {
            ASSERT_NE(pHandle->GetBuffer(), nullptr) << c.name;
            length = pHandle->GetPool()->nLength;
            after = counter();
        };
        if (c.bIndex)
        {
            auto h = CIndexBufferManager::GetInstance()->CreateManagedBuffer(c.bytes, D3DFMT_INDEX16, 0,
                                                                             D3DPOOL_MANAGED, false, "Test");
            measure(h);
        }
        else
        {
            auto h = Vertices(c.bytes, c.fvf);
            measure(h);
        }
        EXPECT_EQ(length, c.expectedLength) << c.name;
        // The memory counter must rise by exactly the pool's length.
        EXPECT_EQ(after - before, c.expectedLength) << c.name;
        // The managers are emptied inside the loop, so each case starts with no pool.
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
    }
}

TEST_F(BufferManagerTest, IndexPoolsHoldAtMostAMillionIndices)
{
    CIndexBufferManager* pManager = CIndexBufferManager::GetInstance();
    // 999000 + 1000 indices make exactly a million and share a pool; one index more needs a new
    // pool.
    auto big = pManager->CreateManagedBuffer(999000 * 2, D3DFMT_INDEX16, 0, D3DPOOL_MANAGED, false, "Big");
    auto fits = pManager->CreateManagedBuffer(1000 * 2, D3DFMT_INDEX16, 0, D3DPOOL_MANAGED, false, "Fits");
    auto over = pManager->CreateManagedBuffer(1 * 2, D3DFMT_INDEX16, 0, D3DPOOL_MANAGED, false, "Over");
    EXPECT_EQ(fits->GetPool(), big->GetPool());
    EXPECT_NE(over->GetPool(), big->GetPool());

    CIndexBufferManager::DestroyInstance();
    pManager = CIndexBufferManager::GetInstance();
    big = pManager->CreateManagedBuffer(999000 * 2, D3DFMT_INDEX16, 0, D3DPOOL_MANAGED, false, "Big");
    // 999000 + 1001 is one over a million, so this handle cannot join the first pool.
    over = pManager->CreateManagedBuffer(1001 * 2, D3DFMT_INDEX16, 0, D3DPOOL_MANAGED, false, "Over");
    EXPECT_NE(over->GetPool(), big->GetPool());

    // Vertex pools never refuse for size.
    auto v1 = Vertices(2000000 * 12);
    // Two million vertices plus one still share a pool, because only index pools have the cap.
    auto v2 = Vertices(12);
    EXPECT_EQ(v1->GetPool(), v2->GetPool());
}

TEST_F(BufferManagerTest, IndexElementSizeFollowsTheFormat)
{
    struct Case
    {
        D3DFORMAT format;
        uint32_t bytes;
        uint32_t size;
        uint32_t count;
    };
    // The count is the byte size divided by the element size, rounded down, so 7 bytes of 16-bit
    // indices give 3. An unknown format is sized as 4 bytes.
    const Case cases[] = {
        {D3DFMT_INDEX16, 12, 2, 6},
        {D3DFMT_INDEX16, 7, 2, 3},
        {D3DFMT_INDEX32, 12, 4, 3},
        {D3DFMT_UNKNOWN, 10, 4, 2},
    };
    for (const Case& c : cases)
    {
        auto h = CIndexBufferManager::GetInstance()->CreateManagedBuffer(c.bytes, c.format, 0, D3DPOOL_MANAGED, false,
                                                                         "Test");
        EXPECT_EQ(h->GetElementSize(), c.size) << c.format;
        EXPECT_EQ(h->GetElementCount(), c.count) << c.format;
    }
}

TEST_F(BufferManagerTest, StaticPoolsRewriteOnlyTheChangedSpan)
{
    auto a = Vertices(24);
    auto b = Vertices(36);
    auto c = Vertices(12);
    Fill(*a, 1);
    Fill(*b, 2);
    Fill(*c, 3);
    EXPECT_EQ(ReadBack(*b), Bytes(36, 2));
    EXPECT_TRUE(a->GetPool()->bUpToDate);

    // The tampered bytes outside b's span survive b's upload, which shows that only the changed
    // span is written.
    Tamper(*a, 9);
    Tamper(*c, 9);
    Fill(*b, 5);
    // Writing to b marks b as not uploaded and its pool as not up to date until Update runs.
    EXPECT_FALSE(b->IsUploaded());
    EXPECT_FALSE(a->GetPool()->bUpToDate);
    b->Update();
    EXPECT_EQ(ReadBack(*b), Bytes(36, 5));
    EXPECT_EQ(ReadBack(*a), Bytes(24, 9));
    EXPECT_EQ(ReadBack(*c), Bytes(12, 9));

    // In-place writers mark the buffer changed themselves.
    memset(const_cast<uint8_t*>(c->GetData()), 7, c->GetSize());
    // Writing through GetData bypasses the lock, so MarkChanged is what gets the 7s into the
    // buffer.
    c->MarkChanged();
    EXPECT_EQ(ReadBack(*c), Bytes(12, 7));
}

TEST_F(BufferManagerTest, DynamicPoolsRewriteTheWholePool)
{
    auto a = Vertices(24, kFvf12, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM);
    auto b = Vertices(36, kFvf12, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM);
    Fill(*a, 1);
    Fill(*b, 2);
    ASSERT_NE(b->GetBuffer(), nullptr);
    Tamper(*a, 9);
    Fill(*b, 5);
    EXPECT_EQ(ReadBack(*b), Bytes(36, 5));
    // a's tampered 9s are replaced by its CPU copy of 1s, because a dynamic upload rewrites every
    // member.
    EXPECT_EQ(ReadBack(*a), Bytes(24, 1));
}

TEST_F(BufferManagerTest, DroppedHandlesLeaveAtTheNextUpload)
{
    auto a = Vertices(24);
    auto b = Vertices(36);
    auto c = Vertices(12);
    Fill(*a, 1);
    Fill(*b, 2);
    Fill(*c, 3);
    ASSERT_EQ(c->GetOffset(), 60u);

    auto pPool = a->GetPool();
    b.reset();
    // Dropping b does not shrink the pool at once; it still needs 24 + 36 + 12 = 72 bytes.
    EXPECT_EQ(pPool->nNeeded, 72u);
    // A new handle joins after the dropped one and triggers the upload.
    auto d = Vertices(12);
    Fill(*d, 4);
    // After the upload the gap is closed: c moves from 60 to 24 and d follows at 36. That gives 48
    // bytes in 4 twelve-byte elements across 3 members, and each member keeps its bytes.
    EXPECT_EQ(d->GetOffset(), 36u);
    EXPECT_EQ(c->GetOffset(), 24u);
    EXPECT_EQ(pPool->nNeeded, 48u);
    EXPECT_EQ(pPool->nElementCount, 4u);
    EXPECT_EQ(pPool->Members.size(), 3u);
    EXPECT_EQ(ReadBack(*a), Bytes(24, 1));
    EXPECT_EQ(ReadBack(*c), Bytes(12, 3));
    EXPECT_EQ(ReadBack(*d), Bytes(12, 4));
}

TEST_F(BufferManagerTest, DeviceResetDropsAndRefillsTheBuffers)
{
    auto a = Vertices(24, kFvf12, 0, D3DPOOL_DEFAULT);
    auto b = Vertices(12, kFvf12, 0, D3DPOOL_DEFAULT);
    auto indices =
        CIndexBufferManager::GetInstance()->CreateManagedBuffer(12, D3DFMT_INDEX16, 0, D3DPOOL_DEFAULT, false, "Test");
    Fill(*a, 1);
    Fill(*b, 2);
    ASSERT_NE(b->GetBuffer(), nullptr);
    ASSERT_NE(indices->GetBuffer(), nullptr);
    // Both default-pool vertex handles share one buffer of 60000 bytes, although they need only
    // 36.
    EXPECT_EQ(GetRenderDevice()->GetVertexBufferMemory() - m_nVertexMemoryAtStart, 60000u);

    // A default-pool buffer left alive would make the reset fail.
    ASSERT_TRUE(GetRenderDevice()->ResetDevice(&m_Device.GetParams()));
    // The reset releases the default-pool buffers, so handles are no longer uploaded and the
    // vertex memory counter returns to its baseline.
    EXPECT_FALSE(a->IsUploaded());
    EXPECT_EQ(GetRenderDevice()->GetVertexBufferMemory(), m_nVertexMemoryAtStart);

    // Reading back makes the buffer again at its old length and refills it from the CPU copies.
    EXPECT_EQ(ReadBack(*b), Bytes(12, 2));
    EXPECT_EQ(ReadBack(*a), Bytes(24, 1));
    EXPECT_EQ(a->GetPool()->nLength, 60000u);
    EXPECT_NE(indices->GetBuffer(), nullptr);
}

TEST_F(BufferManagerTest, FailedCreationIsLoggedAndRetried)
{
    // Vertex buffers cannot live in the scratch pool.
    auto h = Vertices(24, kFvf12, 0, D3DPOOL_SCRATCH);
    // Remembers where the log ends, so only messages from this creation are searched.
    size_t logStart = g_MainLog.GetContents().size();
    EXPECT_EQ(h->GetBuffer(), nullptr);
    EXPECT_FALSE(h->IsUploaded());
    std::string log = g_MainLog.GetContents().substr(logStart);
    EXPECT_NE(log.find("FAILED to create buffer: CBufferManager<struct IDirect3DVertexBuffer9 *,unsigned "
                       "long,4294967295,5000>::TBufferInfo::UpdateManagedBuffers (D3DERR_INVALIDCALL)\n"),
              std::string::npos)
        << log;
    // A failed creation leaves the pool at length 0 and adds nothing to the memory counter; asking
    // for the buffer again still yields null.
    EXPECT_EQ(h->GetPool()->nLength, 0u);
    EXPECT_EQ(h->GetBuffer(), nullptr);
    EXPECT_EQ(GetRenderDevice()->GetVertexBufferMemory(), m_nVertexMemoryAtStart);
}

TEST_F(BufferManagerTest, HandlesOutlivingTheManagerKeepNoBuffer)
{
    auto h = Vertices(24);
    ASSERT_NE(h->GetBuffer(), nullptr);
    CVertexBufferManager::DestroyInstance();
    // Destroying the manager takes the buffer away from the live handle, but its CPU copy can
    // still be locked.
    EXPECT_EQ(h->GetBuffer(), nullptr);
    EXPECT_NE(h->Lock(true), nullptr);
}

TEST_F(BufferManagerTest, APoolGoesWithItsLastHandle)
{
    CVertexBufferManager* pManager = CVertexBufferManager::GetInstance();
    auto a = Vertices(24, kFvf12, 0, D3DPOOL_DEFAULT);
    auto b = Vertices(36, kFvf12, 0, D3DPOOL_DEFAULT);
    auto other = Vertices(12, kFvf12, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT);
    ASSERT_NE(a->GetBuffer(), nullptr);
    ASSERT_NE(other->GetBuffer(), nullptr);
    const uint32_t otherLength = other->GetPool()->nLength;

    a.reset();
    // A pool stays while any handle holds it. Once b goes, only the WRITEONLY pool is left, and
    // memory exceeds the baseline by just that pool's length.
    EXPECT_EQ(pManager->GetPools().size(), 2u);
    EXPECT_NE(b->GetBuffer(), nullptr);
    b.reset();
    ASSERT_EQ(pManager->GetPools().size(), 1u);
    EXPECT_EQ(pManager->GetPools()[0], other->GetPool());
    EXPECT_EQ(GetRenderDevice()->GetVertexBufferMemory() - m_nVertexMemoryAtStart, otherLength);

    // Meshes loaded and released again, each in a pool of its own as on a
    // device without stream offsets: nothing stays behind.
    other.reset();
    // Each load's ten separate meshes are released when the vector leaves scope, so 200 pools are
    // made and freed. None may remain, and memory must return to the baseline.
    for (int load = 0; load < 20; ++load)
    {
        std::vector<std::shared_ptr<CManagedVertexBuffer>> meshes;
        for (int mesh = 0; mesh < 10; ++mesh)
        {
            meshes.push_back(Vertices(5000 * 32, kFvf32, 0, D3DPOOL_DEFAULT, true));
            ASSERT_NE(meshes.back()->GetBuffer(), nullptr);
        }
    }
    EXPECT_TRUE(pManager->GetPools().empty());
    EXPECT_EQ(GetRenderDevice()->GetVertexBufferMemory(), m_nVertexMemoryAtStart);
}
