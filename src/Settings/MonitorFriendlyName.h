#pragma once
// A monitor's readable name from WMI (ROOT\WMI, WmiMonitorID), for the
// settings dialog's monitor list. COM must be started for the thread first.

#include <windows.h>

#include <string>

// COM for the thread (multithreaded) and the process's COM security, as the
// WMI queries need them.
void InitComForWmi();
// The friendly name of the monitor device (from EnumDisplayDevices on a
// display), at most 64 characters; empty when WMI has none.
std::string GetMonitorFriendlyName(const DISPLAY_DEVICEA& monitor);
// The second backslash-separated part ("ABC1234" of "MONITOR\ABC1234\..."),
// empty parts skipped; empty when there is none.
std::wstring GetSecondPathPart(const std::wstring& text);
