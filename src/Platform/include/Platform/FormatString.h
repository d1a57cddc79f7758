#pragma once
// printf-style formatting into a string, how names, keys and messages are
// put together:
//
//   std::string key = FormatString("Light%i.Range", index);

#include <cstdio>
#include <string>

// The longest text FormatString gives; a longer one gives an empty string
// rather than a truncated one, so a cut name can never pass for a real one.
constexpr int FORMAT_STRING_MAX = 4090;

std::string FormatString(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

// True when the text is not empty and every character is a decimal digit.
bool IsDigitString(const std::string& text);
