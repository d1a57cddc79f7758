#pragma once
// Small questions to the system.

// The file's length in bytes, 0 when it cannot be opened; exists, when
// given, tells whether it could.
int GetFileLength(const char* path, bool* exists = nullptr);

// Whether the caller's token is a member of the built-in Administrators
// group.
bool IsUserAdministrator();

// Whether the user's locale shows time in 24-hour form.
bool IsTime24HourFormat();

// Whether the user's location is one that uses degrees Celsius.
bool UsesCelsius();
