/*
 * A DirectInput system mouse whose relative movement is added up over successive Poll calls.
 * GetMouseInput returns one lazily created instance for the program. The instance owns its device
 * interface and releases it on destruction.
 */
#include "SceneGraph/MouseInput.h"

#include "DirectInputHolder.h"

#include <memory>

namespace
{
// Returns null when DirectInput is unavailable or device creation fails. Every MouseInput method
// allows for a null device.
IDirectInputDevice8A* CreateSystemMouse()
{
    IDirectInput8A* pDirectInput = DirectInputHolder::GetInstance()->GetDirectInput();
    IDirectInputDevice8A* pDevice = nullptr;
    if (!pDirectInput || FAILED(pDirectInput->CreateDevice(GUID_SysMouse, &pDevice, nullptr)))
        return nullptr;
    // The standard mouse format supplies x, y and wheel deltas in DIMOUSESTATE.
    pDevice->SetDataFormat(&c_dfDIMouse);
    return pDevice;
}
}

MouseInput::MouseInput() : MouseInput(CreateSystemMouse())
{
}

MouseInput::MouseInput(IDirectInputDevice8A* pDevice) : m_pDevice(pDevice)
{
}

MouseInput::~MouseInput()
{
    if (m_pDevice)
        m_pDevice->Release();
}

const int* MouseInput::Poll()
{
    DIMOUSESTATE state = {};
    // A failed read leaves the totals unchanged. Buttons are ignored.
    if (m_pDevice && SUCCEEDED(m_pDevice->GetDeviceState(sizeof(state), &state)))
    {
        m_Totals[0] += state.lX;
        m_Totals[1] += state.lY;
        m_Totals[2] += state.lZ;
    }
    // Points at the three running totals in x, y and wheel order. It stays valid for the object's
    // lifetime.
    return m_Totals;
}

MouseInput* GetMouseInput()
{
    // Made after the DirectInput holder, so released before it at exit.
    static std::unique_ptr<MouseInput> s_pMouse(new MouseInput());
    return s_pMouse.get();
}
