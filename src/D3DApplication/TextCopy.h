#pragma once
// Copies into the fixed-size text fields of the framework's records. The
// sources (driver and adapter descriptions) have no length limit of their
// own, so every copy is cut to the field and always terminated.

#include <cstddef>
#include <cstdio>
#include <cstring>

template <size_t N>
void CopyText(char (&dest)[N], const char* src)
{
    snprintf(dest, N, "%s", src ? src : "");
}

template <size_t N>
void AppendText(char (&dest)[N], const char* src)
{
    size_t used = strnlen(dest, N - 1);
    snprintf(dest + used, N - used, "%s", src ? src : "");
}
