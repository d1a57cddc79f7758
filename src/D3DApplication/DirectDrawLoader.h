#pragma once
// DirectDraw is loaded at run time: a system without it still runs, with
// the features that need it switched off.

#include <ddraw.h>

typedef HRESULT(WINAPI* DirectDrawCreateExFn)(GUID*, void**, REFIID, IUnknown*);

// "DirectDrawCreateEx" of a loaded DDRAW.DLL, null when missing.
inline DirectDrawCreateExFn GetDirectDrawCreateEx(HMODULE hDDraw)
{
    return reinterpret_cast<DirectDrawCreateExFn>(
        reinterpret_cast<void*>(GetProcAddress(hDDraw, "DirectDrawCreateEx")));
}
