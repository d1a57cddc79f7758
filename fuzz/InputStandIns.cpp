// The window, cursor and DirectInput calls of the scene's free camera, for
// the native fuzz build: there is no window, keyboard or mouse, so no key is
// down, the cursor stays put and DirectInput cannot start.
#define DIRECTINPUT_VERSION 0x0800
#include <initguid.h>

#include <dinput.h>

#include <cstring>

// The mouse's data format is never read: no device is made.
const DIDATAFORMAT c_dfDIMouse = {};

HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD, REFIID, LPVOID* ppInterface, LPUNKNOWN)
{
    *ppInterface = nullptr;
    return E_FAIL;
}

SHORT WINAPI GetKeyState(INT)
{
    return 0;
}

BOOL WINAPI GetCursorPos(LPPOINT pPoint)
{
    pPoint->x = 0;
    pPoint->y = 0;
    return TRUE;
}

BOOL WINAPI SetCursorPos(INT, INT)
{
    return TRUE;
}

INT WINAPI ShowCursor(BOOL bShow)
{
    return bShow ? 0 : -1;
}

BOOL WINAPI GetWindowRect(HWND, LPRECT pRect)
{
    std::memset(pRect, 0, sizeof(*pRect));
    return FALSE;
}

BOOL WINAPI KillTimer(HWND, UINT_PTR)
{
    return FALSE;
}
