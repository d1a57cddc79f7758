#pragma once
// Small questions to the system.

#include <windows.h>

// The file's length in bytes, 0 when it cannot be opened; exists, when
// given, tells whether it could.
int GetFileLength(const char* path, bool* exists = nullptr);

// Whether the token is a member of the built-in Administrators group: the
// given impersonation token, or the caller's own when none is given.
bool IsUserAdministrator(HANDLE hToken = nullptr);

// Whether the user's locale shows time in 24-hour form.
bool IsTime24HourFormat();

// Whether the user's location is one that uses degrees Celsius.
bool UsesCelsius();
