#pragma once
// Which display adapter drives a monitor, and how much video memory WMI
// reports for it. Neither query logs; callers fall back to DirectDraw's
// total when the WMI answer is 0.
//
// WMI's calls cross to its service, which a stuck service or provider holds
// without end: the query runs on a worker thread of its own, and the caller
// waits for it kWmiAnswerMs at most.

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

// Capacity of the wide buffer GetMonitorDeviceId fills, terminator included.
constexpr size_t MONITOR_DEVICE_ID_CHARS = 512;

// Writes the PnP device identifier of the adapter driving the monitor into
// pDeviceId (MONITOR_DEVICE_ID_CHARS wide characters). S_OK when found,
// E_FAIL otherwise.
HRESULT GetMonitorDeviceId(HMONITOR hMonitor, wchar_t* pDeviceId);

// How long a caller waits for WMI's answer.
constexpr DWORD kWmiAnswerMs = 5000;

// The AdapterRAM of the video controller whose PnP id holds the adapter's
// device id, asked on a thread with COM.
using AdapterRamQuery = HRESULT (*)(const wchar_t* szDeviceId, DWORD* pBytes);

// Sets *pBytes to 0, then to the AdapterRAM of the video controller that
// drives the monitor. S_OK when a controller matched and its memory could be
// read, HRESULT_FROM_WIN32(ERROR_TIMEOUT) when WMI gave no answer within
// kWmiAnswerMs, E_FAIL otherwise.
HRESULT GetVideoMemoryFromWMI(HMONITOR hMonitor, DWORD* pBytes);

// The same with the query and the wait given. On a time-out the worker is
// left running: it writes nothing of the caller's, and the process's end
// takes it along.
HRESULT QueryVideoMemoryWithin(HMONITOR hMonitor, DWORD* pBytes, AdapterRamQuery query, DWORD nTimeoutMs);

// The same query through the DxDiag provider: *pBytes is 0 first, then the
// display memory of the last display whose device key contains the
// monitor's adapter id. 64-bit, so cards of 4 GB and more keep their size.
// S_OK when a display matched, E_FAIL otherwise.
HRESULT GetVideoMemoryFromDxDiag(HMONITOR hMonitor, ULONGLONG* pBytes);

// DxDiag's "szDisplayMemoryEnglish" ("4096 MB") in bytes: its leading
// number of megabytes; 0 without one.
ULONGLONG DisplayMemoryBytes(const wchar_t* szDisplayMemoryEnglish);

// Whether an EnumDisplayDevices entry is the adapter of the display whose GDI
// device name is given: mirroring drivers and adapters off the desktop never
// are; names compare without regard to case.
bool IsAdapterOfDisplay(const DISPLAY_DEVICEA& adapter, const char* szDisplayName);

// Index of the first controller whose PnP id contains the adapter's device
// id, or -1.
int FindVideoController(const std::vector<std::wstring>& pnpDeviceIds, const wchar_t* szDeviceId);

// AdapterRAM is an unsigned 32-bit property that WMI hands out as VT_I4:
// takes its bits unsigned so cards of 2 GB and more stay positive. False for
// an empty or non-integer value.
bool AdapterRamFromVariant(const VARIANT& value, DWORD* pBytes);

// Total video memory DirectDraw reports (DDSCAPS_VIDEOMEMORY), in bytes; 0
// when DDRAW.DLL, its DirectDrawCreateEx or the query is missing.
DWORD GetDirectDrawVideoMemory();
