#pragma once
// The process-wide hook a fatal start-up failure is passed to after it was
// logged. The host installs its crash callback here before the framework
// starts; that callback ends the process.

using FatalErrorHook = void (*)();

extern FatalErrorHook g_pFatalErrorHook;
