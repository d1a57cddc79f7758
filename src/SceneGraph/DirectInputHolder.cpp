/*
 * Creates the DirectInput 8 interface for the running module when constructed; on failure it logs
 * once and leaves the pointer null. The destructor releases the interface only if it was created.
 */
#include "DirectInputHolder.h"

#include "Platform/LogFile.h"

DirectInputHolder::DirectInputHolder()
{
    void* pInterface = nullptr;
    if (FAILED(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &pInterface,
                                  nullptr)))
    {
        LogPrintf(&g_MainLog, "Failed to create DirectInput8\n");
        return;
    }
    m_pDirectInput = static_cast<IDirectInput8A*>(pInterface);
}

DirectInputHolder::~DirectInputHolder()
{
    if (m_pDirectInput)
        m_pDirectInput->Release();
}
