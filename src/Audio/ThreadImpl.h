#pragma once
// Starts T::Run on a thread of its own that waits, as if created suspended,
// until the owner's first Resume. T's destructor must call StopThread before
// it releases what Run uses.
#include "ThreadT.h"

// The workers wait, copy and decode a stream: a small stack is plenty. Left
// to the default they would take the program's 2 MB, which Wine commits whole.
constexpr SIZE_T kWorkerStackBytes = 256 * 1024;

template <class T, class TBase>
class CThreadImpl : public TBase
{
public:
    CThreadImpl()
    {
        this->m_hThread = CreateThread(nullptr, kWorkerStackBytes, StartRoutine, this,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, &this->m_dwThreadId);
    }

private:
    static DWORD WINAPI StartRoutine(LPVOID pParameter)
    {
        CThreadImpl* self = static_cast<CThreadImpl*>(pParameter);
        if (!self->Suspend())
            return 0;
        return static_cast<T*>(self)->Run();
    }
};
