#pragma once
// A log that forwards outside libraries' messages to another log.

#include "Platform/LogFile.h"

class CExternLog : public CLogFile
{
public:
    explicit CExternLog(CLog* pTarget) : m_pTarget(pTarget) {}

    // The three leading values are the outside caller's and are ignored.
    void Print(int, int, int, const char* text);

private:
    CLog* m_pTarget;
};

extern CExternLog g_ExternLog;
