#pragma once
// Conversions between UTF-8 (the language table's texts), the system ANSI
// code page (the program's own strings) and a given Windows code page (the
// bitmap fonts' bytes). The buffers are sized by the conversion itself, so
// no text is cut; text that does not convert gives an empty string.

#include <string>

std::string AnsiToUtf8(const char* text);
std::string Utf8ToCodepage(const char* text, unsigned codePage);
std::wstring Utf8ToWide(const char* text);
std::string WideToCodepage(const std::wstring& text, unsigned codePage);
