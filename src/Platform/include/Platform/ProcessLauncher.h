#pragma once
// Starts a program. While the screensaver is password-protected the start
// is handed to the outside library "Kelvorn.dll" in the system folder, when
// it is there and agrees; otherwise the program is started here, through the
// shell when bShell is set, and not waited for.

#include <string>

bool LaunchProcess(const std::string& path, const std::string& arguments, bool bShell);
