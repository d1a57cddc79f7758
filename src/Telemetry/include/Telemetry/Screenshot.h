#pragma once
// Saves what a device shows (its front buffer) as a JPEG file.
//
//   Screenshot(adapter, multiMonitor, device, "Velunars", nullptr);  // numbered, picture folder
//   Screenshot(0, FALSE, device, nullptr, "Velunars01.jpg");         // this name
//
// Throws std::invalid_argument for a null device and std::runtime_error
// naming the failed step otherwise; callers catch them.

#include <d3d9.h>

#include <string>

void Screenshot(unsigned nAdapter, BOOL bPerAdapterSwapChain, IDirect3DDevice9* pDevice, const char* pszPrefix,
                const char* pszFileName);

// The first free "<prefix> Screenshot NN.jpg" in the folder (the user's
// picture folder, "C:\" without one); number 999 is reused when all exist.
std::string NextScreenshotPath(const char* pszPrefix);
std::string NextScreenshotPathIn(const std::string& folder, const char* pszPrefix);
