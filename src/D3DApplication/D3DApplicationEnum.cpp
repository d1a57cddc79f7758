/*
 * Enumerates the Direct3D adapters into m_Adapters, giving each one HAL device whose mode list
 * holds only the display modes it can render with, each tagged with its vertex-processing flag and
 * depth format. It then makes the desktop's mode the current one on adapter 0. BuildMonitorList
 * walks the Windows display devices on its own and links each desktop-attached device to an
 * adapter by device name, so BuildDeviceList must have run first for that link to be found. The
 * Find helpers search these tables, the Log helpers write the formats the HAL device accepts to
 * the main log, and GetTotalVideoMemory picks a configured or queried video-memory size.
 */
#include "D3DApplication/D3DApplication.h"

#include "TextCopy.h"
#include "Render/DisplayModes.h"
#include "Render/FormatName.h"
#include "Platform/LogFile.h"
#include "Platform/VideoMemory.h"

#include <algorithm>
#include <vector>

// Enumeration of adapters, display modes and monitors, and the format and
// video-memory queries.
//
// m_Adapters is indexed by the Direct3D adapter ordinal: an adapter without
// a usable device keeps its entry with no device type, so that the monitor
// list, m_nCurMonitor and every Direct3D call agree on the same number.

namespace
{
// Caps GetAdapterCount, so any adapter past the tenth is not listed at all.
const UINT kMaxAdapters = 10;
// Limits handed to AddAdapterModes, which collects the modes and formats for one adapter.
const size_t kMaxModesPerAdapter = 100;
const size_t kMaxFormatsPerAdapter = 20;
// Bound on device.modes; once it is reached, later modes are dropped and never matched.
const UINT kMaxDeviceModes = 150;
const UINT kMaxMonitors = 9;

// Sorts by width ascending, then height ascending, and at equal size the higher format value comes
// first, e.g. 800x600 before 1024x768, and 1024x768 R5G6B5 (23) before 1024x768 X8R8G8B8 (22).
bool CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
{
    if (a.Width != b.Width)
        return a.Width < b.Width;
    if (a.Height != b.Height)
        return a.Height < b.Height;
    return a.Format > b.Format;
}

// Every distinct mode of at least 640 x 480 in the two adapter formats the
// program renders to, sorted; the formats seen, the desktop's first.
void CollectModes(IDirect3D9* pD3D, UINT nAdapter, std::vector<D3DDISPLAYMODE>& modes, std::vector<D3DFORMAT>& formats)
{
    // The caller seeds formats with the desktop format, so formats[0] stays the desktop's; the
    // sort is needed because modes arrive grouped by adapter format.
    for (D3DFORMAT adapterFormat : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
        AddAdapterModes(pD3D, nAdapter, adapterFormat, modes, kMaxModesPerAdapter, formats, kMaxFormatsPerAdapter);
    std::sort(modes.begin(), modes.end(), CompareDisplayModes);
}

// Asks the HAL device of adapter 0, whatever adapter the caller is describing.
bool IsFormatSupported(IDirect3D9* pD3D, DWORD dwUsage, D3DRESOURCETYPE type, D3DFORMAT adapterFormat, D3DFORMAT format)
{
    return SUCCEEDED(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapterFormat, dwUsage, type, format));
}

struct TFormatName
{
    D3DFORMAT format;
    const char* name;
};

const D3DFORMAT kLoggedTextureFormats[] = {
    D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
    D3DFMT_R3G3B2, D3DFMT_A8,       D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_A8P8,     D3DFMT_P8,       D3DFMT_L8,
    D3DFMT_A8L8,   D3DFMT_A4L4,     D3DFMT_V8U8,     D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16,
    D3DFMT_UYVY,   D3DFMT_YUY2,     D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,
};

// Each entry carries its own name because LogDepthFormats prints this text, not GetFormatName.
const TFormatName kLoggedDepthFormats[] = {
    {D3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE"},
    {D3DFMT_D32, "D3DFMT_D32"},
    {D3DFMT_D15S1, "D3DFMT_D15S1"},
    {D3DFMT_D24S8, "D3DFMT_D24S8"},
    {D3DFMT_D16, "D3DFMT_D16"},
    {D3DFMT_D24X8, "D3DFMT_D24X8"},
    {D3DFMT_D24X4S4, "D3DFMT_D24X4S4"},
    {D3DFMT_D32F_LOCKABLE, "D3DFMT_D32F_LOCKABLE"},
    {D3DFMT_D24FS8, "D3DFMT_D24FS8"},
};
}

HRESULT CD3DApplication::BuildDeviceList()
{
    m_nNumAdapters = std::min(m_pD3D->GetAdapterCount(), kMaxAdapters);
    bool bAnyDevice = false;
    for (UINT a = 0; a < m_nNumAdapters; ++a)
    {
        TAdapterInfo& adapter = m_Adapters[a];
        // Reset so that a second build starts empty; every continue below leaves the entry with
        // the default device count, so index a still matches the ordinal.
        adapter = TAdapterInfo();
        m_pD3D->GetAdapterIdentifier(a, 0, &adapter.d3dAdapterIdentifier);
        m_pD3D->GetAdapterDisplayMode(a, &adapter.d3ddmDesktop);

        // The desktop format goes first so that usable[0] later decides whether windowed rendering
        // works.
        std::vector<D3DFORMAT> formats{adapter.d3ddmDesktop.Format};
        std::vector<D3DDISPLAYMODE> modes;
        CollectModes(m_pD3D, a, modes, formats);

        TDeviceInfo& device = adapter.devices[0];
        device.DeviceType = D3DDEVTYPE_HAL;
        device.strDesc = "HAL";
        // Without caps the adapter keeps no devices and no modes.
        if (FAILED(m_pD3D->GetDeviceCaps(a, D3DDEVTYPE_HAL, &device.d3dCaps)))
            continue;
        const D3DCAPS9& caps = device.d3dCaps;
        // Packs the version into major*10+minor, e.g. 2.0 gives 20 and 1.4 gives 14, the form that
        // m_nMinPixelShaderVersion is compared in.
        UINT nPixelShaderVersion =
            D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion) * 10 + D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion);
        if (nPixelShaderVersion < m_nMinPixelShaderVersion)
            continue;

        std::vector<bool> usable(formats.size(), false);
        std::vector<DWORD> behavior(formats.size(), 0);
        std::vector<D3DFORMAT> depth(formats.size(), D3DFMT_UNKNOWN);
        // Hardware vertex processing is tried only with hardware transform and lighting, and, when
        // m_bHwVpNeedsShaders is set, only with a vertex shader major version above 0.
        bool bHardwareOffered = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) &&
                                (!m_bHwVpNeedsShaders || D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion) > 0);
        for (size_t f = 0; f < formats.size(); ++f)
        {
            // Display and back-buffer format must match, in full-screen use (last argument FALSE);
            // a format failing here stays unusable.
            if (FAILED(m_pD3D->CheckDeviceType(a, D3DDEVTYPE_HAL, formats[f], formats[f], FALSE)))
                continue;
            // Hardware vertex processing is preferred, software is the fallback, and a format that
            // CheckDeviceCaps refuses both ways is skipped.
            if (bHardwareOffered && SUCCEEDED(CheckDeviceCaps(&caps, D3DCREATE_HARDWARE_VERTEXPROCESSING, formats[f])))
                behavior[f] = D3DCREATE_HARDWARE_VERTEXPROCESSING;
            else if (SUCCEEDED(CheckDeviceCaps(&caps, D3DCREATE_SOFTWARE_VERTEXPROCESSING, formats[f])))
                behavior[f] = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
            else
                continue;
            // When no depth buffer is wanted, any accepted format is usable and depth[f] stays
            // D3DFMT_UNKNOWN.
            usable[f] = !m_bUseDepthBuffer || FindDepthStencilFormat(a, D3DDEVTYPE_HAL, formats[f], &depth[f]);
        }

        // Modes are already sorted, so device.modes comes out sorted too, keeping only modes whose
        // format is usable.
        for (const D3DDISPLAYMODE& mode : modes)
        {
            for (size_t f = 0; f < formats.size() && device.nNumModes < kMaxDeviceModes; ++f)
            {
                if (!usable[f] || formats[f] != mode.Format)
                    continue;
                device.modes[device.nNumModes++] = {mode.Width, mode.Height, mode.Format, behavior[f], depth[f]};
            }
        }
        // Windowed use needs the desktop format itself to be usable.
        if (usable[0])
            device.bCanDoWindowed = device.bWindowed = TRUE;
        // An adapter counts as having a device only if at least one mode survived.
        if (device.nNumModes > 0)
        {
            adapter.nNumDevices = 1;
            bAnyDevice = true;
        }
    }

    // Returned when every adapter was skipped.
    if (!bAnyDevice)
        return kNoCompatibleDevice;

    m_nAdapter = 0;
    TAdapterInfo& first = m_Adapters[0];
    first.nCurrentDevice = 0;
    D3DDISPLAYMODE current = {};
    m_pD3D->GetAdapterDisplayMode(0, &current);
    // FindModeIndex gives 0 on a miss, and the bound check keeps the index valid even when adapter
    // 0 has no modes.
    UINT nMode = FindModeIndex(0, current);
    first.devices[0].nCurrentMode = nMode < first.devices[0].nNumModes ? nMode : 0;
    // Start-up is always windowed.
    m_bWindowed = 1;
    return S_OK;
}

// Tries the candidates from most depth bits down and takes the first the device accepts as a
// depth-stencil surface that matches the adapter format, used as the render-target format too.
// Candidates below m_nMinDepthBits or m_nMinStencilBits are skipped: with 24 and 8, D32 and D24X8
// fail the stencil check and D24S8 is the first tested. On false, *pDepthFormat is left unchanged.
bool CD3DApplication::FindDepthStencilFormat(UINT nAdapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                             D3DFORMAT* pDepthFormat)
{
    struct TCandidate
    {
        D3DFORMAT format;
        uint32_t nDepthBits;
        uint32_t nStencilBits;
    };
    const TCandidate candidates[] = {
        {D3DFMT_D32, 32, 0},     {D3DFMT_D24X8, 24, 0}, {D3DFMT_D24S8, 24, 8},
        {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},
    };
    for (const TCandidate& c : candidates)
    {
        if (m_nMinDepthBits > c.nDepthBits || m_nMinStencilBits > c.nStencilBits)
            continue;
        if (FAILED(m_pD3D->CheckDeviceFormat(nAdapter, DeviceType, AdapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, c.format)))
            continue;
        if (FAILED(m_pD3D->CheckDepthStencilMatch(nAdapter, DeviceType, AdapterFormat, AdapterFormat, c.format)))
            continue;
        *pDepthFormat = c.format;
        return true;
    }
    return false;
}

// Returns the index of the first mode with equal width, height and format, ignoring refresh rate;
// 0 means either the first mode or no match, which callers cannot tell apart.
UINT CD3DApplication::FindModeIndex(UINT nAdapter, D3DDISPLAYMODE mode)
{
    if (nAdapter >= kMaxAdapters)
        return 0;
    const TAdapterInfo& adapter = m_Adapters[nAdapter];
    for (uint32_t d = 0; d < adapter.nNumDevices; ++d)
    {
        const TDeviceInfo& device = adapter.devices[d];
        for (uint32_t m = 0; m < device.nNumModes; ++m)
        {
            const TModeInfo& info = device.modes[m];
            if (info.nWidth == mode.Width && info.nHeight == mode.Height && info.Format == mode.Format)
                return m;
        }
    }
    return 0;
}

void CD3DApplication::BuildMonitorList()
{
    m_nNumMonitors = 0;
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof(device);
    // Stops at kMaxMonitors entries or when Windows has no device at index i.
    for (DWORD i = 0; m_nNumMonitors < kMaxMonitors && EnumDisplayDevicesA(nullptr, i, &device, 0); ++i)
    {
        // Mirroring drivers are not real outputs and get no entry.
        if (!(device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER))
        {
            DISPLAY_DEVICEA monitor = {};
            monitor.cb = sizeof(monitor);
            // The first monitor on this display device supplies the monitor description.
            EnumDisplayDevicesA(device.DeviceName, 0, &monitor, 0);

            // The slot is filled before the desktop check, but only attached devices advance
            // m_nNumMonitors, so a detached device's slot is overwritten by the next one.
            TMonitorInfo& entry = m_Monitors[m_nNumMonitors];
            entry = TMonitorInfo();
            CopyText(entry.szAdapterDescription, device.DeviceString);
            CopyText(entry.szMonitorDescription, monitor.DeviceString);
            // -1 when no Direct3D adapter has this device name.
            entry.nAdapter = FindAdapterByDeviceName(device.DeviceName);

            if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)
            {
                DEVMODEA settings = {};
                settings.dmSize = sizeof(settings);
                EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &settings);
                bool bPrimary = (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
                // The primary display is placed at 0,0; a secondary at 1920,0 sized 1280x1024
                // gives the rectangle 1920,0 to 3200,1024.
                entry.rcMonitor.left = bPrimary ? 0 : settings.dmPosition.x;
                entry.rcMonitor.top = bPrimary ? 0 : settings.dmPosition.y;
                entry.rcMonitor.right = entry.rcMonitor.left + settings.dmPelsWidth;
                entry.rcMonitor.bottom = entry.rcMonitor.top + settings.dmPelsHeight;
                // MONITOR_DEFAULTTONULL gives a null handle when no monitor touches the rectangle.
                entry.hMonitor = MonitorFromRect(&entry.rcMonitor, MONITOR_DEFAULTTONULL);
                entry.nRefreshRate = settings.dmDisplayFrequency;
                LogPrintf(&g_MainLog, "Monitor %u found. l: %i r: %i t: %i b: %i %u Hz\n", m_nNumMonitors,
                          static_cast<int>(entry.rcMonitor.left), static_cast<int>(entry.rcMonitor.right),
                          static_cast<int>(entry.rcMonitor.top), static_cast<int>(entry.rcMonitor.bottom),
                          entry.nRefreshRate);
                ++m_nNumMonitors;
            }
        }
        // The structure is cleared and its cb set again, as EnumDisplayDevicesA needs cb for the
        // next index.
        device = {};
        device.cb = sizeof(device);
    }
}

// A mode replaces the best so far only if both its width and its height are strictly larger: from
// 1024x768, 1280x720 and 1280x1024, 1280x720 is passed over and 1280x1024 wins. Returns 0 when
// nothing is larger than zero.
UINT CD3DApplication::FindLargestModeIndex(UINT nAdapter)
{
    if (nAdapter >= kMaxAdapters)
        return 0;
    const TAdapterInfo& adapter = m_Adapters[nAdapter];
    UINT nLargest = 0;
    uint32_t nWidth = 0, nHeight = 0;
    for (uint32_t d = 0; d < adapter.nNumDevices; ++d)
    {
        const TDeviceInfo& device = adapter.devices[d];
        for (uint32_t m = 0; m < device.nNumModes; ++m)
        {
            const TModeInfo& info = device.modes[m];
            if (info.nWidth > nWidth && info.nHeight > nHeight)
            {
                nLargest = m;
                nWidth = info.nWidth;
                nHeight = info.nHeight;
            }
        }
    }
    return nLargest;
}

// Returns the first monitor linked to nAdapter, or -1 when none is.
int CD3DApplication::FindMonitorByAdapter(int nAdapter)
{
    for (uint32_t i = 0; i < m_nNumMonitors; ++i)
    {
        if (m_Monitors[i].nAdapter == nAdapter)
            return static_cast<int>(i);
    }
    return -1;
}

// Compares against the names BuildDeviceList stored; -1 when no adapter matches.
int CD3DApplication::FindAdapterByDeviceName(const char* pszName)
{
    for (uint32_t a = 0; a < m_nNumAdapters; ++a)
    {
        if (strcmp(m_Adapters[a].d3dAdapterIdentifier.DeviceName, pszName) == 0)
            return static_cast<int>(a);
    }
    return -1;
}

UINT CD3DApplication::GetTotalVideoMemory()
{
    // A configured size is used unless it is -1 or 0.
    if (m_nVideoMemory != -1 && m_nVideoMemory != 0)
        return static_cast<UINT>(m_nVideoMemory);
    // A negative value means the query has not run, so it runs once and the result is kept for
    // later calls.
    if (m_nDirectDrawVideoMemory < 0)
        m_nDirectDrawVideoMemory = GetDirectDrawVideoMemory();
    return static_cast<UINT>(m_nDirectDrawVideoMemory);
}

// Logs each texture format the HAL device of adapter 0 accepts for dwUsage and returns how many
// there were.
int CD3DApplication::LogTextureFormats(DWORD dwUsage, D3DFORMAT AdapterFormat)
{
    int nCount = 0;
    for (D3DFORMAT format : kLoggedTextureFormats)
    {
        if (IsFormatSupported(m_pD3D, dwUsage, D3DRTYPE_TEXTURE, AdapterFormat, format))
        {
            LogPrintf(&g_MainLog, "%s\n", GetFormatName(format));
            ++nCount;
        }
    }
    return nCount;
}

// Logs each accepted depth-stencil format by its table name and returns how many there were.
int CD3DApplication::LogDepthFormats(D3DFORMAT AdapterFormat)
{
    int nCount = 0;
    for (const TFormatName& depth : kLoggedDepthFormats)
    {
        if (IsFormatSupported(m_pD3D, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, AdapterFormat, depth.format))
        {
            LogPrintf(&g_MainLog, "%s\n", depth.name);
            ++nCount;
        }
    }
    return nCount;
}

const char* CD3DApplication::GetFormatName(D3DFORMAT Format)
{
    // The :: is needed because this member's name hides the free function of the same name.
    return ::GetFormatName(Format);
}
