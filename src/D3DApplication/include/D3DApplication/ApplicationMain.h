#pragma once
// The body of the program's entry point: Create, Run when Create succeeded,
// then release what exists. Returns Run's result, or 0 when Create failed.

#include "D3DApplication/D3DApplication.h"

int RunApplication(CD3DApplication& app, HINSTANCE hInstance);
