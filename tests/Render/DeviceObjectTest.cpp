/*
 * Checks how RenderDevice tells live CDeviceObject instances about device loss. A reset, a switch
 * to another device, or a switch to no device calls OnLostDevice on each live object in creation
 * order, so default-pool resources can be dropped and built again. It also covers a reset that
 * fails because of a stray default-pool buffer, and the lifetime of the singleton template. These
 * tests share the RenderDevice from GetRenderDevice, so each one first points it at its own
 * D3DTestDevice.
 */
#include "TestSupport/D3DTestDevice.h"
#include "Render/DeviceObject.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "Platform/Singleton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Appends its id to a shared list on each OnLostDevice, so the list shows both which objects were
// told and in what order. A copy carries the same id.
class CRecorder : public CDeviceObject
{
public:
    CRecorder(std::vector<int>& calls, int id) : m_Calls(calls), m_nId(id) {}
    void OnLostDevice() override { m_Calls.push_back(m_nId); }

private:
    // Held by reference, so the list must outlive every recorder that writes to it.
    std::vector<int>& m_Calls;
    int m_nId;
};

// Holds a default-pool buffer, which must not exist while the device is
// reset, and makes it again when asked for it.
class CDefaultPoolBuffer : public CDeviceObject
{
public:
    // Releases the buffer through the same path a device loss takes.
    ~CDefaultPoolBuffer() override { OnLostDevice(); }

    // Builds the 256-byte buffer lazily on whatever device RenderDevice holds at the moment. After
    // a loss or a device switch, the next call builds it on the current device. A failed creation
    // leaves it null, and the next call tries again.
    IDirect3DVertexBuffer9* Get()
    {
        if (!m_pBuffer)
            GetRenderDevice()->GetDevice()->CreateVertexBuffer(256, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &m_pBuffer,
                                                               nullptr);
        return m_pBuffer;
    }

    // Nulling after the release tells Get to rebuild, and makes a second call do nothing.
    void OnLostDevice() override
    {
        if (m_pBuffer)
            m_pBuffer->Release();
        m_pBuffer = nullptr;
    }

private:
    IDirect3DVertexBuffer9* m_pBuffer = nullptr;
};
}

TEST(DeviceObject, ResetNotifiesTheLiveObjectsInCreationOrder)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    RenderDevice* pRender = GetRenderDevice();
    pRender->SetDevice(device.Get());

    std::vector<int> calls;
    CRecorder first(calls, 1);
    auto pSecond = std::make_unique<CRecorder>(calls, 2);
    CRecorder third(calls, 3);
    // The copy registers as a live object of its own, after third, which gives the trailing 1.
    CRecorder copy(first);
    // Destroying the second object takes it out of the notifications, so id 2 never appears.
    pSecond.reset();

    ASSERT_TRUE(pRender->ResetDevice(&device.GetParams()));
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 1}));
}

TEST(DeviceObject, ResourcesAreReleasedForAResetAndMadeAgainOnUse)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    RenderDevice* pRender = GetRenderDevice();
    pRender->SetDevice(device.Get());

    CDefaultPoolBuffer buffer;
    // A device reset cannot succeed while default-pool resources exist, so the reset passing below
    // shows that OnLostDevice freed this buffer.
    ASSERT_NE(buffer.Get(), nullptr);
    ASSERT_TRUE(pRender->ResetDevice(&device.GetParams()));
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Get rebuilds the buffer that the reset released.
    EXPECT_NE(buffer.Get(), nullptr);

    // A default-pool buffer that no device object owns makes the reset fail;
    // it is logged, and the caller can try again once the buffer is gone.
    IDirect3DVertexBuffer9* pStray = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &pStray, nullptr), D3D_OK);
    // A non-default state set before the failing reset, checked after it.
    pRender->SetRenderState(D3DRS_LIGHTING, FALSE);
    size_t logStart = g_MainLog.GetContents().size();
    // Wine's tick count lags under load: the performance counter tells the wait.
    const auto start = std::chrono::steady_clock::now();
    // ResetDevice is expected to take at least 450 ms before it reports failure.
    EXPECT_FALSE(pRender->ResetDevice(&device.GetParams()));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_NE(g_MainLog.GetContents().find("FAILED to reset device: D3DERR_INVALIDCALL\n", logStart),
              std::string::npos);
    // A failed reset keeps the cached values set before it. The successful reset below returns
    // lighting to its default TRUE.
    EXPECT_EQ(pRender->GetRenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));

    pStray->Release();
    // With the stray buffer released, the same reset succeeds.
    ASSERT_TRUE(pRender->ResetDevice(&device.GetParams()));
    EXPECT_EQ(pRender->GetRenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    EXPECT_NE(buffer.Get(), nullptr);
}

TEST(DeviceObject, AnotherDeviceOrNoneNotifiesTheLiveObjects)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    RenderDevice* pRender = GetRenderDevice();
    pRender->SetDevice(device.Get());
    std::vector<int> calls;
    CRecorder recorder(calls, 1);

    // The same device again (as after a reset) is no loss.
    pRender->SetDevice(device.Get());
    // Setting the device already held notifies nobody.
    EXPECT_TRUE(calls.empty());
    pRender->SetDevice(nullptr);
    // Dropping to no device notifies the live recorder once.
    EXPECT_EQ(calls, std::vector<int>{1});

    // Pooled buffers made on the first device are made again on the next one.
    CDefaultPoolBuffer buffer;
    pRender->SetDevice(device.Get());
    ASSERT_NE(buffer.Get(), nullptr);
    D3DTestDevice next;
    ASSERT_TRUE(next);
    // Switching to a second device counts as a loss. The recorder gets its second call, and the
    // buffer is released so Get builds it on the new device.
    pRender->SetDevice(next.Get());
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
    IDirect3DVertexBuffer9* pBuffer = buffer.Get();
    ASSERT_NE(pBuffer, nullptr);
    IDirect3DDevice9* pOwner = nullptr;
    // GetDevice adds a reference, which is released at once because only the pointer is compared.
    ASSERT_EQ(pBuffer->GetDevice(&pOwner), D3D_OK);
    pOwner->Release();
    EXPECT_EQ(pOwner, next.Get());
    // Leaves the shared RenderDevice without a device, so it does not keep a pointer to the
    // devices that go away when this test ends.
    pRender->SetDevice(nullptr);
}

namespace
{
// Counts live instances so the test can see exactly when the singleton constructs and destroys its
// object.
struct CCounted
{
    CCounted() { ++s_nAlive; }
    ~CCounted() { --s_nAlive; }
    static inline int s_nAlive = 0;
};
}

TEST(Singleton, CreatedOnFirstUseAndDestroyedOnRequest)
{
    // Relies on nothing earlier in the test binary having created the CCounted singleton.
    EXPECT_FALSE(singleton<CCounted>::HasInstance());
    CCounted* pFirst = singleton<CCounted>::GetInstance();
    EXPECT_EQ(singleton<CCounted>::GetInstance(), pFirst);
    EXPECT_EQ(CCounted::s_nAlive, 1);
    singleton<CCounted>::DestroyInstance();
    EXPECT_FALSE(singleton<CCounted>::HasInstance());
    EXPECT_EQ(CCounted::s_nAlive, 0);
    // A second DestroyInstance with no instance is accepted, and GetInstance then makes a fresh
    // object.
    singleton<CCounted>::DestroyInstance();
    EXPECT_NE(singleton<CCounted>::GetInstance(), nullptr);
    EXPECT_EQ(CCounted::s_nAlive, 1);
}
