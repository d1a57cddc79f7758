#pragma once
// The system mouse read through DirectInput 8: running totals of its relative
// motion, which the interactive cameras difference from tick to tick.
//
//   MouseInput* pMouse = GetMouseInput();   // created on first use
//   const int* pTotals = pMouse->Poll();    // x, y, wheel, 0
//
// The framework sets the device's data format and acquires it once the
// Direct3D device exists; nothing here acquires it or sets a cooperative
// level. Without DirectInput or a device the totals stay 0. Main thread only.

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <dinput.h>

class MouseInput
{
public:
    // The system mouse of the process-wide DirectInput, with the mouse data
    // format set; no device when DirectInput or the device is missing.
    MouseInput();
    // Takes over one reference of the device (null allowed).
    explicit MouseInput(IDirectInputDevice8A* pDevice);
    ~MouseInput();
    MouseInput(const MouseInput&) = delete;
    MouseInput& operator=(const MouseInput&) = delete;

    IDirectInputDevice8A* GetDevice() const { return m_pDevice; }
    // Adds this read's motion to the totals when the device state can be
    // read; returns the four totals (x, y, wheel, always 0).
    const int* Poll();

private:
    IDirectInputDevice8A* m_pDevice = nullptr;
    int m_Totals[4] = {0, 0, 0, 0};
};

// The process-wide mouse, created on first use and destroyed at exit.
MouseInput* GetMouseInput();
