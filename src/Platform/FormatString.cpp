/*
 * Formats printf-style text into a std::string through a fixed stack buffer of FORMAT_STRING_MAX +
 * 1 bytes, and tests whether a string is all decimal digits.
 */
#include "Platform/FormatString.h"

#include <cstdarg>
#include <cstdio>

std::string FormatString(const char* format, ...)
{
    char buffer[FORMAT_STRING_MAX + 1];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // Empty output, a formatting error and text longer than FORMAT_STRING_MAX all give an empty
    // string, so over-long text is never returned cut short. IsDigitString likewise rejects the
    // empty string.
    if (length <= 0 || length > FORMAT_STRING_MAX)
        return std::string();
    return std::string(buffer, length);
}

bool IsDigitString(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}
