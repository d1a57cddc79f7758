/*
 * Holds the process-wide fatal-error hook, null until something assigns one.
 */
#include "Telemetry/FatalErrorHook.h"

FatalErrorHook g_pFatalErrorHook = nullptr;
