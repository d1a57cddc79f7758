/*
 * Tests MouseInput against a scripted IDirectInputDevice8A whose GetDeviceState replays a fixed
 * list of results in order. Poll returns four running totals; a successful read adds its motion,
 * and a failed read leaves the totals as they were. The tests also check that destroying
 * MouseInput balances the device's reference count, that a null device keeps the totals at zero,
 * and that GetMouseInput hands back one shared instance bound to the system mouse.
 */
#include "SceneGraph/MouseInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A mouse whose reads come from a list: a motion, or a failure.
class CScriptedMouse : public IDirectInputDevice8A
{
public:
    // One scripted result; x, y and z are used only when hr succeeds.
    struct TRead
    {
        HRESULT hr;
        LONG x, y, z;
    };
    std::vector<TRead> m_Reads;
    // at() throws if Poll reads more times than scripted, which fails the test instead of reading
    // past the list.
    size_t m_nNext = 0;
    // Starts at 1 for the reference the test hands over. Release only counts down and never
    // deletes, because the object lives on the stack.
    ULONG m_nReferences = 1;

    STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_nReferences; }
    STDMETHOD_(ULONG, Release)() override { return --m_nReferences; }
    // A failure returns before the buffer is touched. A success checks that the caller asked for
    // exactly a DIMOUSESTATE and writes only the three axes, with the buttons zeroed.
    STDMETHOD(GetDeviceState)(DWORD cbData, LPVOID lpvData) override
    {
        const TRead& read = m_Reads.at(m_nNext++);
        if (FAILED(read.hr))
            return read.hr;
        DIMOUSESTATE state = {};
        state.lX = read.x;
        state.lY = read.y;
        state.lZ = read.z;
        EXPECT_EQ(cbData, sizeof(state));
        *static_cast<DIMOUSESTATE*>(lpvData) = state;
        return DI_OK;
    }

    // Every other method reports E_NOTIMPL, so MouseInput gets an error from anything beyond
    // GetDeviceState, AddRef and Release.
    STDMETHOD(GetCapabilities)(LPDIDEVCAPS) override { return E_NOTIMPL; }
    STDMETHOD(EnumObjects)(LPDIENUMDEVICEOBJECTSCALLBACKA, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetProperty)(REFGUID, LPDIPROPHEADER) override { return E_NOTIMPL; }
    STDMETHOD(SetProperty)(REFGUID, LPCDIPROPHEADER) override { return E_NOTIMPL; }
    STDMETHOD(Acquire)() override { return E_NOTIMPL; }
    STDMETHOD(Unacquire)() override { return E_NOTIMPL; }
    STDMETHOD(GetDeviceData)(DWORD, LPDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetDataFormat)(LPCDIDATAFORMAT) override { return E_NOTIMPL; }
    STDMETHOD(SetEventNotification)(HANDLE) override { return E_NOTIMPL; }
    STDMETHOD(SetCooperativeLevel)(HWND, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetObjectInfo)(LPDIDEVICEOBJECTINSTANCEA, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetDeviceInfo)(LPDIDEVICEINSTANCEA) override { return E_NOTIMPL; }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Initialize)(HINSTANCE, DWORD, REFGUID) override { return E_NOTIMPL; }
    STDMETHOD(CreateEffect)(REFGUID, LPCDIEFFECT, LPDIRECTINPUTEFFECT*, LPUNKNOWN) override { return E_NOTIMPL; }
    STDMETHOD(EnumEffects)(LPDIENUMEFFECTSCALLBACKA, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetEffectInfo)(LPDIEFFECTINFOA, REFGUID) override { return E_NOTIMPL; }
    STDMETHOD(GetForceFeedbackState)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(SendForceFeedbackCommand)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumCreatedEffectObjects)(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK, LPVOID, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(Escape)(LPDIEFFESCAPE) override { return E_NOTIMPL; }
    STDMETHOD(Poll)() override { return E_NOTIMPL; }
    STDMETHOD(SendDeviceData)(DWORD, LPCDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumEffectsInFile)(LPCSTR, LPDIENUMEFFECTSINFILECALLBACK, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(WriteEffectToFile)(LPCSTR, DWORD, LPDIFILEEFFECT, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(BuildActionMap)(LPDIACTIONFORMATA, LPCSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetActionMap)(LPDIACTIONFORMATA, LPCSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetImageInfo)(LPDIDEVICEIMAGEINFOHEADERA) override { return E_NOTIMPL; }
};
}

TEST(MouseInput, TotalsAddUpEveryReadableMotion)
{
    CScriptedMouse device;
    device.m_Reads = {
        {DI_OK, 5, -3, 120}, {DIERR_NOTACQUIRED, 0, 0, 0}, {DI_OK, -2, 7, -120}, {DIERR_INPUTLOST, 0, 0, 0}};
    {
        MouseInput mouse(&device);
        // Totals after each read: (5,−3,120); unchanged after NOTACQUIRED; then −2,7,−120 added
        // gives (3,4,0); unchanged after INPUTLOST. The fourth total stays 0 throughout.
        const int expected[][4] = {{5, -3, 120, 0}, {5, -3, 120, 0}, {3, 4, 0, 0}, {3, 4, 0, 0}};
        for (const auto& totals : expected)
        {
            const int* pTotals = mouse.Poll();
            EXPECT_EQ(std::vector<int>(pTotals, pTotals + 4), std::vector<int>(totals, totals + 4));
        }
    }
    // The count falls from 1 to 0, so the destructor at the end of the block releases exactly once
    // more than MouseInput adds.
    EXPECT_EQ(device.m_nReferences, 0u) << "the mouse releases its device";
}

TEST(MouseInput, WithoutADeviceTheTotalsStayZero)
{
    MouseInput mouse(nullptr);
    const int* pTotals = mouse.Poll();
    EXPECT_EQ(std::vector<int>(pTotals, pTotals + 4), std::vector<int>(4, 0));
}

// Two calls must return the same pointer. This test also needs a DirectInput system mouse on the
// machine that runs it.
TEST(MouseInput, TheProcessMouseIsTheSystemMouse)
{
    MouseInput* pMouse = GetMouseInput();
    ASSERT_NE(pMouse, nullptr);
    EXPECT_EQ(GetMouseInput(), pMouse);
    ASSERT_NE(pMouse->GetDevice(), nullptr);
    DIDEVICEINSTANCEA info = {};
    // DirectInput requires dwSize to be set before GetDeviceInfo fills the structure.
    info.dwSize = sizeof(info);
    ASSERT_EQ(pMouse->GetDevice()->GetDeviceInfo(&info), DI_OK);
    EXPECT_EQ(info.guidInstance, GUID_SysMouse);
}
