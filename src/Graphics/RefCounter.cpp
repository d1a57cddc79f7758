#include "Graphics/RefCounter.h"

// Out of line: inlined into a class that has RefCounter as a second base,
// the compiler mistakes the virtual delete for one at the wrong address.
int RefCounter::Release()
{
    int nLeft = --m_nRefCount;
    if (nLeft == 0)
        delete this;
    return nLeft;
}
