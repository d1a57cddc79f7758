/*
 * Turns a screensaver command line into a mode and a window number. It skips the program name,
 * either quoted or up to the first blank, then reads the letter after the first '/' or '-'. With
 * no switch the mode is settings. "c", "p" and "a" also read a number; "t" means test, and any
 * other letter means run.
 */
#include "Settings/ScreensaverCommandLine.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

ScreensaverCommandLine ParseScreensaverCommandLine(const char* szCommandLine)
{
    const char* p = szCommandLine ? szCommandLine : "";
    if (*p == '"')
    {
        const char* szClose = strchr(p + 1, '"');
        p = szClose ? szClose + 1 : p + strlen(p);
    }
    else
    {
        const char* szBlank = strchr(p, ' ');
        p = szBlank ? szBlank + 1 : p + strlen(p);
    }

    ScreensaverCommandLine result = {ModeSettings, 0};
    const char* szSwitch = strpbrk(p, "/-");
    if (!szSwitch)
        return result;
    const char letter = static_cast<char>(tolower(static_cast<unsigned char>(szSwitch[1])));
    switch (letter)
    {
    case 'c':
        result.mode = ModeSettings;
        break;
    case 'p':
        result.mode = ModePreview;
        break;
    case 'a':
        result.mode = ModeChangePassword;
        break;
    case 't':
        result.mode = ModeTest;
        return result;
    default:
        result.mode = ModeRun;
        return result;
    }
    // The scan skips whatever precedes the first digit, so "/p 1234" and "/c:1234" both give 1234.
    // With no digits, strtoul reads an empty string and the result is 0.
    const char* szDigits = szSwitch + 2;
    while (*szDigits && !isdigit(static_cast<unsigned char>(*szDigits)))
        ++szDigits;
    result.hWnd = static_cast<UINT>(strtoul(szDigits, nullptr, 10));
    return result;
}
