// The process-wide logs. The forwarding log is built first, so at exit the
// main log it points to goes first; it only ever holds the address.
#include "Platform/ExternLog.h"

CExternLog g_ExternLog(&g_MainLog);
CLogFile g_MainLog;
