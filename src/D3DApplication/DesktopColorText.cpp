/*
 * Writes a COLORREF as decimal "R G B" text and reads such text back, refusing the whole text if
 * any part does not fit.
 */
#include "DesktopColorText.h"

#include <cctype>
#include <cstdlib>

std::string DesktopColorText(COLORREF color)
{
    return std::to_string(GetRValue(color)) + " " + std::to_string(GetGValue(color)) + " " +
           std::to_string(GetBValue(color));
}

bool ParseDesktopColorText(const std::string& text, COLORREF& color)
{
    // strtoul rather than sscanf: a number too large for its type is then
    // refused, not undefined.
    const char* p = text.c_str();
    unsigned long parts[3] = {};
    for (unsigned long& part : parts)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        // strtoul would skip spaces and accept a sign, so "-1" would wrap around; a digit is
        // required first.
        if (!isdigit(static_cast<unsigned char>(*p)))
            return false;
        char* end = nullptr;
        part = strtoul(p, &end, 10);
        if (part > 255)
            return false;
        p = end;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    // The size test catches an embedded null character, which makes c_str end before the string's
    // real length.
    if (*p != '\0' || p != text.c_str() + text.size())
        return false;
    color = RGB(parts[0], parts[1], parts[2]);
    return true;
}
