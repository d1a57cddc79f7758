#pragma once
// Starts T::Run on a thread of its own that waits, as if created suspended,
// until the owner's first Resume. T's destructor must call StopThread before
// it releases what Run uses.
#include "ThreadT.h"

template <class T, class TBase>
class CThreadImpl : public TBase
{
public:
    CThreadImpl() { this->m_hThread = CreateThread(nullptr, 0, StartRoutine, this, 0, &this->m_dwThreadId); }

private:
    static DWORD WINAPI StartRoutine(LPVOID pParameter)
    {
        CThreadImpl* self = static_cast<CThreadImpl*>(pParameter);
        if (!self->Suspend())
            return 0;
        return static_cast<T*>(self)->Run();
    }
};
