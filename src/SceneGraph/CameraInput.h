#pragma once
// Where the interactive cameras read the keyboard, the cursor and the mouse.
// The program uses Win32 and the DirectInput mouse (GetWin32CameraInput);
// tests hand in their own.

#include <windows.h>

class ICameraInput
{
public:
    virtual ~ICameraInput() = default;

    // As GetKeyState: bits 0xF000 while down, bit 0x0001 while toggled on.
    virtual SHORT GetKeyState(int nKey) = 0;
    virtual bool GetCursorPos(POINT* pPoint) = 0;
    virtual void SetCursorPos(int x, int y) = 0;
    virtual void ShowCursor(bool bShow) = 0;
    virtual bool GetWindowRect(HWND hWnd, RECT* pRect) = 0;
    // The mouse totals after this read: x, y, wheel, 0 (MouseInput::Poll).
    virtual const int* PollMouse() = 0;
};

// The process-wide Win32 source, reading the mouse through GetMouseInput.
ICameraInput* GetWin32CameraInput();
