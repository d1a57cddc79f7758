#pragma once
// The process-wide free-flight camera steered with keyboard and mouse, and
// the DirectInput mouse it reads.

#include "SceneGraph/Camera.h"

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <dinput.h>

class CControlledCamera : public Camera
{
public:
    // The one interactive camera, created on first use from the given
    // camera's view (which may be null). Every call gives the same object.
    static CControlledCamera* GetInstance(Camera* pCurrent);

    // Whether the camera consumes this key or mouse button.
    virtual bool IsControlKey(int nKey);

private:
    CControlledCamera();
};

// The process-wide system mouse.
class MouseInput
{
public:
    // Null when DirectInput or the device could not be created.
    IDirectInputDevice8A* m_pDevice = nullptr;
};

// Creates DirectInput 8 and the system-mouse device on first use; logs
// "Failed to create DirectInput8\n" when DirectInput cannot be created.
MouseInput* GetMouseInput();
