/*
 * Checks the video memory queries in two layers: pure helpers that read WMI's AdapterRAM variant,
 * pick the adapter of a display, find a controller by adapter id and parse DxDiag's memory text,
 * then the whole queries run against the machine's monitors, an invalid handle, a query held past
 * its wait, and a CStandInDxDiag serving chosen display entries. Every whole query is expected to
 * return S_OK or E_FAIL, to leave 0 bytes on E_FAIL, and to succeed only for a monitor whose
 * device id could be read.
 */
#include "Platform/VideoMemory.h"

#include "StandInDxDiag.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace
{
// EnumDisplayMonitors callback: the LPARAM carries the vector to fill, and returning TRUE keeps
// the enumeration going.
BOOL CALLBACK CollectMonitor(HMONITOR hMonitor, HDC, LPRECT, LPARAM list)
{
    reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(hMonitor);
    return TRUE;
}

// A memory query's answer: found (which needs the adapter's id) or not
// found with 0 bytes.
template <class TBytes>
void ExpectWellFormed(HRESULT hr, TBytes nBytes, HRESULT hrId)
{
    // An ASSERT inside this helper returns from the helper only; the calling case goes on to its
    // next checks.
    ASSERT_TRUE(hr == S_OK || hr == E_FAIL);
    if (hr == E_FAIL)
    {
        EXPECT_EQ(nBytes, 0u);
    }
    else
    {
        // A figure reported for a monitor whose id could not be read counts as malformed.
        EXPECT_EQ(hrId, S_OK) << "memory without a device id";
    }
}

std::vector<HMONITOR> Monitors()
{
    std::vector<HMONITOR> monitors;
    // Null HDC and clip rectangle make the enumeration visit every monitor on the desktop.
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

HMONITOR PrimaryMonitor()
{
    POINT origin = {0, 0};
    // MONITOR_DEFAULTTOPRIMARY gives the primary monitor even if no monitor covers (0, 0).
    return MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
}

// Stand-ins for WMI's answer. The held one stands for a service that never
// answers: it waits until the case lets it go, or a minute, so that a caller
// that waits for it fails the case instead of hanging it.
const DWORD kCardBytes = 256u << 20;
// Both events are created and closed by the held-query case only; HeldQuery must not run outside
// it.
HANDLE g_hReleaseHeldQuery = nullptr;
HANDLE g_hHeldQueryLeft = nullptr;

HRESULT AnsweringQuery(const wchar_t*, DWORD* pBytes)
{
    *pBytes = kCardBytes;
    return S_OK;
}

HRESULT FailingQuery(const wchar_t*, DWORD*)
{
    return E_FAIL;
}

HRESULT HeldQuery(const wchar_t*, DWORD* pBytes)
{
    // Blocks until released, or 60 s at most, then writes its answer either way.
    WaitForSingleObject(g_hReleaseHeldQuery, 60000);
    *pBytes = kCardBytes;
    // Tells the case that the query has finished, so it can check whether the caller returned
    // before that.
    SetEvent(g_hHeldQueryLeft);
    return S_OK;
}
}

TEST(AdapterRam, ReadsTheValueAsUnsigned)
{
    struct Case
    {
        VARTYPE type;
        LONG bits;
        bool read;
        DWORD expected;
    };
    // The signed VT_I4 bits are read as unsigned: INT32_MIN becomes 2^31 and -1 becomes 2^32 - 1.
    // VT_NULL and VT_EMPTY are rejected and leave the output at 7.
    const Case cases[] = {
        {VT_I4, 268435456, true, 268435456u},
        {VT_I4, INT32_MIN, true, 2147483648u}, // 2 GB card
        {VT_I4, -1, true, 4294967295u},        // 4 GB and more saturate here
        {VT_UI4, -2147483647 - 1, true, 2147483648u},
        {VT_NULL, 0, false, 7u},
        {VT_EMPTY, 0, false, 7u},
    };
    for (const Case& c : cases)
    {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = c.type;
        // V_I4 writes the same 32 bits whatever type was set, so the VT_UI4 case reads them as
        // unsigned.
        V_I4(&value) = c.bits;
        DWORD bytes = 7;
        EXPECT_EQ(AdapterRamFromVariant(value, &bytes), c.read) << "type " << c.type << " bits " << c.bits;
        EXPECT_EQ(bytes, c.expected) << "type " << c.type << " bits " << c.bits;
    }

    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"1073741824");
    DWORD bytes = 7;
    // Digits held as a BSTR are not parsed: the read fails and the output stays 7.
    EXPECT_FALSE(AdapterRamFromVariant(text, &bytes));
    EXPECT_EQ(bytes, 7u);
    // Frees the BSTR allocated above.
    VariantClear(&text);
}

TEST(AdapterOfDisplay, SkipsMirrorsAndDetachedAdapters)
{
    struct Case
    {
        const char* name;
        DWORD flags;
        bool expected;
    };
    // The name match ignores case but must cover the whole name (DISPLAY20 does not match
    // DISPLAY2); the adapter must be attached to the desktop and must not be a mirroring driver.
    const Case cases[] = {
        {"\\\\.\\DISPLAY2", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, true},
        {"\\\\.\\display2", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE, true},
        {"\\\\.\\DISPLAY2", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_MIRRORING_DRIVER, false},
        {"\\\\.\\DISPLAY2", 0, false},
        {"\\\\.\\DISPLAY1", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, false},
        {"\\\\.\\DISPLAY20", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, false},
    };
    for (const Case& c : cases)
    {
        DISPLAY_DEVICEA adapter = {};
        adapter.cb = sizeof(adapter);
        lstrcpyA(adapter.DeviceName, c.name);
        adapter.StateFlags = c.flags;
        EXPECT_EQ(IsAdapterOfDisplay(adapter, "\\\\.\\DISPLAY2"), c.expected) << c.name << " flags " << c.flags;
    }
}

TEST(VideoController, MatchesTheCardThatDrivesTheMonitor)
{
    const std::vector<std::wstring> controllers = {
        L"PCI\\VEN_10DE&DEV_1C82&SUBSYS_11BF1462&REV_A1\\4&1A2B3C4D&0&0008",
        L"PCI\\VEN_1002&DEV_67DF&SUBSYS_34111462&REV_E7\\4&2B3C4D5E&0&0010",
    };
    // A controller matches when its id begins with the adapter id; the result is its index, or -1
    // when none matches or the list is empty.
    EXPECT_EQ(FindVideoController(controllers, L"PCI\\VEN_1002&DEV_67DF&SUBSYS_34111462&REV_E7"), 1);
    EXPECT_EQ(FindVideoController(controllers, L"PCI\\VEN_10DE&DEV_1C82&SUBSYS_11BF1462&REV_A1"), 0);
    EXPECT_EQ(FindVideoController(controllers, L"PCI\\VEN_8086&DEV_3E92&SUBSYS_00000000&REV_00"), -1);
    EXPECT_EQ(FindVideoController({}, L"PCI\\VEN_1002"), -1);
}

TEST(VideoMemoryQuery, UnknownMonitorFailsWithZero)
{
    wchar_t id[MONITOR_DEVICE_ID_CHARS] = L"unchanged";
    // An arbitrary handle value that names no monitor.
    EXPECT_EQ(GetMonitorDeviceId(reinterpret_cast<HMONITOR>(0x7F3A), id), E_FAIL);

    DWORD bytes = 12345;
    // Both memory queries set their output to 0 on failure, overwriting the 12345 placed there.
    EXPECT_EQ(GetVideoMemoryFromWMI(reinterpret_cast<HMONITOR>(0x7F3A), &bytes), E_FAIL);
    EXPECT_EQ(bytes, 0u);
    ULONGLONG dxDiagBytes = 12345;
    EXPECT_EQ(GetVideoMemoryFromDxDiag(reinterpret_cast<HMONITOR>(0x7F3A), &dxDiagBytes), E_FAIL);
    EXPECT_EQ(dxDiagBytes, 0u);
}

TEST(DxDiagMemory, LeadingMegabytesInSixtyFourBits)
{
    struct Case
    {
        const wchar_t* text;
        ULONGLONG nBytes;
    };
    // The number before "MB" is read with or without a space, as a 64-bit count of bytes; text
    // with no leading number gives 0.
    const Case cases[] = {
        {L"512 MB", 512ull << 20},
        // 4096 MB and more no longer fit 32 bits.
        {L"4096 MB", 4ull << 30},
        {L"24576MB", 24ull << 30},
        {L"n/a", 0},
        {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayMemoryBytes(c.text), c.nBytes) << c.text;
}

TEST(VideoMemoryQuery, EveryMonitorGetsAWellFormedAnswer)
{
    std::vector<HMONITOR> monitors = Monitors();
    // Stops the case on a machine with no monitor instead of passing with nothing checked.
    ASSERT_FALSE(monitors.empty());
    for (HMONITOR monitor : monitors)
    {
        wchar_t id[MONITOR_DEVICE_ID_CHARS];
        HRESULT hrId = GetMonitorDeviceId(monitor, id);
        ASSERT_TRUE(hrId == S_OK || hrId == E_FAIL);
        if (hrId == S_OK)
        {
            EXPECT_GT(wcslen(id), 0u);
        }

        DWORD bytes = 12345;
        const HRESULT hrMemory = GetVideoMemoryFromWMI(monitor, &bytes);
        ExpectWellFormed(hrMemory, bytes, hrId);
        ULONGLONG dxDiagBytes = 12345;
        const HRESULT hrDxDiag = GetVideoMemoryFromDxDiag(monitor, &dxDiagBytes);
        ExpectWellFormed(hrDxDiag, dxDiagBytes, hrId);
        // The DxDiag figure is a whole number of megabytes times 1048576; the 0 left on failure
        // also passes.
        EXPECT_EQ(dxDiagBytes % 1048576, 0u) << "whole megabytes";
    }
}

// The caller gets WMI's answer when it comes within the wait; when it does
// not, the caller goes on without a figure (its callers then take
// DirectDraw's) while the query still waits, and the query's late answer
// reaches nothing of the caller's.
TEST(VideoMemoryQuery, AServiceThatNeverAnswersDoesNotHoldTheCaller)
{
    const HMONITOR hMonitor = PrimaryMonitor();
    wchar_t id[MONITOR_DEVICE_ID_CHARS];
    // The held case needs a monitor with a readable id, or the query would fail before reaching
    // the query function.
    ASSERT_EQ(GetMonitorDeviceId(hMonitor, id), S_OK);
    // Manual-reset events, created unsignalled, so a signal stays visible to later waits.
    g_hReleaseHeldQuery = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_hHeldQueryLeft = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    struct Case
    {
        const char* what;
        AdapterRamQuery query;
        HRESULT hr;
        DWORD nBytes;
    };
    const Case cases[] = {
        {"answers", AnsweringQuery, S_OK, kCardBytes},
        {"fails", FailingQuery, E_FAIL, 0},
        {"never answers", HeldQuery, HRESULT_FROM_WIN32(ERROR_TIMEOUT), 0},
    };
    for (const Case& c : cases)
    {
        DWORD nBytes = 12345;
        // The wait is bounded by kWmiAnswerMs; when the query outlasts it the result is
        // HRESULT_FROM_WIN32(ERROR_TIMEOUT) with 0 bytes.
        EXPECT_EQ(QueryVideoMemoryWithin(hMonitor, &nBytes, c.query, kWmiAnswerMs), c.hr) << c.what;
        EXPECT_EQ(nBytes, c.nBytes) << c.what;
        if (c.query != HeldQuery)
            continue;
        // A zero-timeout poll right after the call returns: the query has not finished, so the
        // caller did not wait for it.
        EXPECT_EQ(WaitForSingleObject(g_hHeldQueryLeft, 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the query was waited for";
        SetEvent(g_hReleaseHeldQuery);
        // Releases the query and waits until it has written its answer.
        ASSERT_EQ(WaitForSingleObject(g_hHeldQueryLeft, 60000), WAIT_OBJECT_0);
        // The query's late write of kCardBytes did not land in the caller's nBytes.
        EXPECT_EQ(nBytes, 0u) << "the late answer reached the caller";
    }
    CloseHandle(g_hReleaseHeldQuery);
    CloseHandle(g_hHeldQueryLeft);
}

TEST(DxDiagMemory, TheLastDisplayOfTheMonitorsAdapterGivesTheMemory)
{
    const HMONITOR hMonitor = PrimaryMonitor();
    wchar_t id[MONITOR_DEVICE_ID_CHARS];
    ASSERT_EQ(GetMonitorDeviceId(hMonitor, id), S_OK);
    // DxDiag's device keys hold the adapter's id between other parts.
    const std::wstring ours = std::wstring(L"Enum\\") + id + L"\\4&1A2B3C4D&0&0008";
    const std::wstring other = L"Enum\\PCI\\VEN_1002&DEV_67DF&SUBSYS_34111462&REV_E7\\4&2B3C4D5E&0&0010";
    struct Case
    {
        const char* what;
        std::vector<CStandInDxDiag::TDisplay> displays;
        HRESULT hr;
        ULONGLONG nBytes;
    };
    // Only entries whose key holds our adapter id count; when several do, the last one's memory is
    // taken; when none does, the query fails with 0.
    const Case cases[] = {
        {"ours second", {{other, L"512 MB"}, {ours, L"6144 MB"}}, S_OK, 6ull << 30},
        {"ours first", {{ours, L"2048 MB"}, {other, L"512 MB"}}, S_OK, 2ull << 30},
        {"the last of two matches", {{ours, L"1024 MB"}, {ours, L"3072 MB"}}, S_OK, 3ull << 30},
        {"none of ours", {{other, L"512 MB"}, {other, L"256 MB"}}, E_FAIL, 0},
    };
    // The DxDiag query runs through COM, so the thread is initialised for the cases and
    // uninitialised after them.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    for (const Case& c : cases)
    {
        CStandInDxDiag dxDiag(c.displays);
        ASSERT_EQ(dxDiag.GetRegistration(), S_OK);
        ULONGLONG nBytes = 12345;
        EXPECT_EQ(GetVideoMemoryFromDxDiag(hMonitor, &nBytes), c.hr) << c.what;
        EXPECT_EQ(nBytes, c.nBytes) << c.what;
        // Each query is expected to create exactly one provider.
        EXPECT_EQ(dxDiag.GetProvidersMade(), 1) << c.what;
    }
    CoUninitialize();
}
