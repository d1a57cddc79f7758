#pragma once
// The desktop colour as the system keeps it in the registry: "R G B", each
// 0 to 255. A text that does not read so is refused whole, the colour
// left as it was.

#include <windows.h>

#include <string>

std::string DesktopColorText(COLORREF color);
bool ParseDesktopColorText(const std::string& text, COLORREF& color);
