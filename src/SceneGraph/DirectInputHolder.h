#pragma once
// The process-wide DirectInput 8 object, created on first use with the
// program's instance and released at exit. A failure is logged once
// ("Failed to create DirectInput8\n") and leaves the interface null.

#include "Platform/Singleton.h"

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <dinput.h>

class DirectInputHolder : public singleton<DirectInputHolder>
{
public:
    DirectInputHolder();
    ~DirectInputHolder();
    DirectInputHolder(const DirectInputHolder&) = delete;
    DirectInputHolder& operator=(const DirectInputHolder&) = delete;

    IDirectInput8A* GetDirectInput() const { return m_pDirectInput; }

private:
    IDirectInput8A* m_pDirectInput = nullptr;
};
