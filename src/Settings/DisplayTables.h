#pragma once
// The settings dialog's view of the display hardware. Both tables are
// indexed by the Direct3D adapter ordinal, as the runtime's are, so that a
// stored "CurMonitor" names the same monitor in both programs; an adapter
// without a usable mode keeps its entry, with no device, and is not listed.

#include <d3d9.h>

#include <vector>

struct TModeInfo
{
    UINT Width;
    UINT Height;
    D3DFORMAT Format;
    DWORD Behavior;
    D3DFORMAT DepthStencilFormat;
};

struct TDeviceInfo
{
    D3DDEVTYPE DeviceType;
    D3DCAPS9 Caps;
    const char* strDesc;
    BOOL bCanDoWindowed;
    std::vector<TModeInfo> Modes;
    UINT nCurrentMode;
    BOOL bWindowed;
};

struct TAdapterInfo
{
    D3DADAPTER_IDENTIFIER9 Identifier;
    D3DDISPLAYMODE DesktopMode;
    // Empty, or the one hardware device with at least one usable mode.
    std::vector<TDeviceInfo> Devices;
    UINT nCurrentDevice;
};

struct TMonitorInfo
{
    char szAdapterDesc[128];
    char szName[128];
    HMONITOR hMonitor;
    RECT rcMonitor;
    INT nAdapter;
};

// Makes the Direct3D object every display query goes through: the system's
// Direct3DCreate9, or a stand-in of a test.
typedef IDirect3D9*(WINAPI* Direct3DCreator)(UINT nSdkVersion);
