/*
 * Implements ICameraInput with direct Win32 calls, turning their BOOL results into bool, and reads
 * mouse motion from the shared mouse input object.
 */
#include "Win32CameraInput.h"

#include "SceneGraph/MouseInput.h"

SHORT CWin32CameraInput::GetKeyState(int nKey)
{
    return ::GetKeyState(nKey);
}

bool CWin32CameraInput::GetCursorPos(POINT* pPoint)
{
    return ::GetCursorPos(pPoint) != FALSE;
}

void CWin32CameraInput::SetCursorPos(int x, int y)
{
    ::SetCursorPos(x, y);
}

void CWin32CameraInput::ShowCursor(bool bShow)
{
    ::ShowCursor(bShow ? TRUE : FALSE);
}

bool CWin32CameraInput::GetWindowRect(HWND hWnd, RECT* pRect)
{
    return ::GetWindowRect(hWnd, pRect) != FALSE;
}

const int* CWin32CameraInput::PollMouse()
{
    return GetMouseInput()->Poll();
}

ICameraInput* GetWin32CameraInput()
{
    // One instance for the whole program, created on the first call.
    static CWin32CameraInput s_Input;
    return &s_Input;
}
