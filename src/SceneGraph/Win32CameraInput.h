#pragma once
// Camera input from Win32 and the process-wide DirectInput mouse.

#include "CameraInput.h"

class CWin32CameraInput : public ICameraInput
{
public:
    SHORT GetKeyState(int nKey) override;
    bool GetCursorPos(POINT* pPoint) override;
    void SetCursorPos(int x, int y) override;
    void ShowCursor(bool bShow) override;
    bool GetWindowRect(HWND hWnd, RECT* pRect) override;
    const int* PollMouse() override;
};
