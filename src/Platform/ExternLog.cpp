#include "Platform/ExternLog.h"

void CExternLog::Print(int, int, int, const char* text)
{
    // Outside text is data, never a format: a "%" in it is printed as is.
    LogPrintf(m_pTarget, "%s", text);
}
