#pragma once
// The error box after a failed registry write, owned by the given window.

#include <windows.h>

void ShowRegistryWriteError(HWND hOwner);
