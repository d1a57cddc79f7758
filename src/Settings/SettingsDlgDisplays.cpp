/*
 * Builds m_Adapters and m_Monitors, one entry each per Direct3D adapter and at the same index. A
 * HAL device is kept only for adapters that have at least one mode with a confirmed format; those
 * adapters count as listed. A format is confirmed when the HAL accepts it as display and back
 * buffer format, ConfirmDevice accepts a vertex processing mode, and a depth-stencil format
 * matches it. The two lists are shown from CurMonitor and the per-monitor keys, and the selection
 * handlers write choices back to the tree.
 */
#include "SettingsDlg.h"

#include "MonitorFriendlyName.h"
#include "Settings/SettingsResources.h"
#include "Render/DisplayModes.h"
#include "Platform/FormatString.h"
#include "Text/LanguageTable.h"

#include <wrl/client.h>

#include <algorithm>
#include <cstdint>

// Adapters, their full-screen modes and monitors, and the two lists that
// show them: the monitor list's item data is the adapter ordinal (plus 1000
// for a multi-monitor item), the mode list's the mode's index.

using Microsoft::WRL::ComPtr;

namespace
{
// Item data 1002 means multi-monitor mode with adapter 2 as master; 2 alone means that single
// adapter.
const UINT kMultiMonitorItem = 1000;

// Larger first; formats by their number, smaller first.
bool SortsBefore(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
{
    // Example: 1920 x 1200 sorts before 1920 x 1080, which sorts before 1024 x 768.
    if (a.Width != b.Width)
        return a.Width > b.Width;
    if (a.Height != b.Height)
        return a.Height > b.Height;
    return a.Format < b.Format;
}

// Distinct modes of at least 640 x 480 without their refresh rates; the
// 16-bit format only when the 32-bit one gave nothing. Adds each mode's
// format to the formats seen.
std::vector<D3DDISPLAYMODE> CollectModes(IDirect3D9* pD3D, UINT nAdapter, std::vector<D3DFORMAT>& formats)
{
    std::vector<D3DDISPLAYMODE> modes;
    // The loop stops after the first format that yields any mode, so the 16-bit format is only a
    // fallback.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    {
        if (!modes.empty())
            break;
        AddAdapterModes(pD3D, nAdapter, format, modes, SIZE_MAX, formats, SIZE_MAX);
    }
    std::sort(modes.begin(), modes.end(), SortsBefore);
    return modes;
}

bool FindDepthStencilFormat(IDirect3D9* pD3D, UINT nAdapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            D3DFORMAT& depthFormat)
{
    // Candidates are tried deepest first. The first that the adapter supports as depth-stencil and
    // that matches the adapter format as render target wins. depthFormat is untouched when none
    // fits.
    for (D3DFORMAT candidate : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16})
    {
        if (SUCCEEDED(pD3D->CheckDeviceFormat(nAdapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                              candidate)) &&
            SUCCEEDED(pD3D->CheckDepthStencilMatch(nAdapter, type, adapterFormat, adapterFormat, candidate)))
        {
            depthFormat = candidate;
            return true;
        }
    }
    return false;
}

void CopyName(char (&target)[128], const char* szSource)
{
    // Copies at most 127 characters and always terminates the result, truncating longer names.
    lstrcpynA(target, szSource, sizeof(target));
}

// The monitor of a listed adapter, named by its first active monitor device.
TMonitorInfo DescribeMonitor(IDirect3D9* pD3D, UINT nAdapter, const D3DADAPTER_IDENTIFIER9& identifier)
{
    TMonitorInfo monitor = {};
    monitor.nAdapter = -1;
    monitor.hMonitor = pD3D->GetAdapterMonitor(nAdapter);
    CopyName(monitor.szAdapterDesc, identifier.Description);
    MONITORINFOEXA info = {};
    info.cbSize = sizeof(info);
    // Without a monitor handle or its info, the entry keeps only the adapter description and an
    // empty name.
    if (!monitor.hMonitor || !GetMonitorInfoA(monitor.hMonitor, &info))
        return monitor;
    monitor.rcMonitor = info.rcMonitor;
    CopyName(monitor.szName, info.szDevice);
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof(device);
    // The first active monitor device's friendly name, or its device string when that name is
    // empty, replaces the display device name. With no active device that name stays.
    for (DWORD j = 0; EnumDisplayDevicesA(info.szDevice, j, &device, 0); ++j)
    {
        if (device.StateFlags & DISPLAY_DEVICE_ACTIVE)
        {
            const std::string friendly = GetMonitorFriendlyName(device);
            CopyName(monitor.szName, friendly.empty() ? device.DeviceString : friendly.c_str());
            break;
        }
        // Reset before each call because EnumDisplayDevicesA needs cb set.
        device = {};
        device.cb = sizeof(device);
    }
    return monitor;
}
}

HRESULT CSettingsDlg::EnumerateDisplays()
{
    ComPtr<IDirect3D9> pD3D;
    pD3D.Attach(m_CreateDirect3D(D3D_SDK_VERSION));
    // Without Direct3D, the lists, caps and CurMonitor are left as they were.
    if (!pD3D)
        return E_FAIL;
    pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &m_PrimaryCaps);

    m_Adapters.clear();
    m_Monitors.clear();
    for (UINT a = 0; a < pD3D->GetAdapterCount(); ++a)
    {
        m_Adapters.emplace_back();
        TAdapterInfo& adapter = m_Adapters.back();
        adapter.Identifier = {};
        adapter.DesktopMode = {};
        adapter.nCurrentDevice = 0;
        pD3D->GetAdapterIdentifier(a, 0, &adapter.Identifier);
        pD3D->GetAdapterDisplayMode(a, &adapter.DesktopMode);

        // formats[0] is always the desktop format, which alone decides windowed support.
        std::vector<D3DFORMAT> formats{adapter.DesktopMode.Format};
        const std::vector<D3DDISPLAYMODE> modes = CollectModes(pD3D.Get(), a, formats);

        TDeviceInfo device = {};
        device.DeviceType = D3DDEVTYPE_HAL;
        device.strDesc = "HAL";
        pD3D->GetDeviceCaps(a, D3DDEVTYPE_HAL, &device.Caps);

        std::vector<bool> confirmed(formats.size(), false);
        std::vector<DWORD> behavior(formats.size(), 0);
        std::vector<D3DFORMAT> depth(formats.size(), D3DFMT_UNKNOWN);
        for (size_t k = 0; k < formats.size(); ++k)
        {
            // The format must work as both display and back buffer format in full screen.
            if (FAILED(pD3D->CheckDeviceType(a, D3DDEVTYPE_HAL, formats[k], formats[k], FALSE)))
                continue;
            // Hardware vertex processing is tried first when the caps report hardware transform
            // and lighting; software vertex processing is the fallback.
            if (device.Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
            {
                behavior[k] = D3DCREATE_HARDWARE_VERTEXPROCESSING;
                confirmed[k] = SUCCEEDED(ConfirmDevice(device.Caps, behavior[k], formats[k]));
            }
            if (!confirmed[k])
            {
                behavior[k] = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
                confirmed[k] = SUCCEEDED(ConfirmDevice(device.Caps, behavior[k], formats[k]));
            }
            // A format without a matching depth-stencil format is dropped even when ConfirmDevice
            // accepted it.
            if (confirmed[k])
                confirmed[k] = FindDepthStencilFormat(pD3D.Get(), a, D3DDEVTYPE_HAL, formats[k], depth[k]);
        }

        // Modes keep CollectModes' sorted order, so index 0 is the largest. Each mode carries its
        // format's behaviour and depth format.
        for (const D3DDISPLAYMODE& mode : modes)
        {
            for (size_t k = 0; k < formats.size(); ++k)
            {
                if (confirmed[k] && formats[k] == mode.Format)
                    device.Modes.push_back({mode.Width, mode.Height, mode.Format, behavior[k], depth[k]});
            }
        }
        if (confirmed[0])
            device.bCanDoWindowed = device.bWindowed = TRUE;

        if (!device.Modes.empty())
        {
            adapter.Devices.push_back(std::move(device));
            // Each adapter starts on its own stored mode, as the mode list shows it.
            const int n = static_cast<int>(a);
            // The adapter's own key, such as ModeWidth1, wins over the plain key. When nothing
            // matches, mode 0 is used.
            adapter.Devices[0].nCurrentMode =
                FindModeIndex(a, m_Settings.GetWithFallback(FormatString("ModeWidth%i", n), "ModeWidth").GetInt(),
                              m_Settings.GetWithFallback(FormatString("ModeHeight%i", n), "ModeHeight").GetInt(),
                              static_cast<D3DFORMAT>(
                                  m_Settings.GetWithFallback(FormatString("ModeFormat%i", n), "ModeFormat").GetInt()));
            m_Monitors.push_back(DescribeMonitor(pD3D.Get(), a, adapter.Identifier));
        }
        else
        {
            // An adapter without modes still gets a blank monitor entry, so m_Monitors[a] stays
            // aligned with m_Adapters[a].
            m_Monitors.emplace_back();
            m_Monitors.back() = {};
            m_Monitors.back().nAdapter = -1;
        }
    }

    const UINT nListed = CountListedMonitors();
    // With nothing listed, CurMonitor stays as stored and analytics is not started.
    if (nListed == 0)
        return S_OK;
    pD3D.Reset();
    // A stored monitor that is gone, or cannot run the scene, falls back to
    // the first listed one, as in the runtime.
    if (!IsListed(static_cast<UINT>(GetInt("CurMonitor"))))
    {
        // The search ends because at least one adapter is listed. A negative CurMonitor becomes a
        // huge unsigned index and counts as not listed.
        UINT nFirst = 0;
        while (!IsListed(nFirst))
            ++nFirst;
        SetInt("CurMonitor", static_cast<int>(nFirst));
    }
    StartAnalytics();
    return S_OK;
}

bool CSettingsDlg::IsListed(UINT nAdapter) const
{
    // Bounds-checked, so any out-of-range index reads as not listed.
    return nAdapter < m_Adapters.size() && !m_Adapters[nAdapter].Devices.empty();
}

UINT CSettingsDlg::CountListedMonitors() const
{
    UINT nCount = 0;
    for (UINT a = 0; a < m_Adapters.size(); ++a)
        nCount += IsListed(a) ? 1 : 0;
    return nCount;
}

// A miss returns 0, the same as a match on the first and largest mode. The returned index counts
// within the matching device's own list.
UINT CSettingsDlg::FindModeIndex(UINT nAdapter, UINT nWidth, UINT nHeight, D3DFORMAT format) const
{
    if (nAdapter >= m_Adapters.size())
        return 0;
    for (const TDeviceInfo& device : m_Adapters[nAdapter].Devices)
    {
        for (size_t m = 0; m < device.Modes.size(); ++m)
        {
            const TModeInfo& mode = device.Modes[m];
            if (mode.Width == nWidth && mode.Height == nHeight && mode.Format == format)
                return static_cast<UINT>(m);
        }
    }
    return 0;
}

void CSettingsDlg::FillMonitorList()
{
    HWND hList = GetDlgItem(IDC_MONITOR_LIST);
    SendMessageA(hList, CB_RESETCONTENT, 0, 0);
    const UINT nListed = CountListedMonitors();
    // The black-screens box and the monitor list are usable only with two or more listed adapters.
    SetCheck(IDC_SHOW_BLACK_SCREENS, GetInt("ShowBlackScreens") != 0);
    Enable(IDC_SHOW_BLACK_SCREENS, nListed > 1);
    Enable(IDC_MONITOR_LIST, nListed > 1);

    const UINT nCurrent = static_cast<UINT>(GetInt("CurMonitor"));
    std::vector<UINT> shown;
    for (UINT a = 0; a < m_Monitors.size(); ++a)
    {
        if (!IsListed(a))
            continue;
        LRESULT item = SendMessageA(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_Monitors[a].szName));
        SendMessageA(hList, CB_SETITEMDATA, item, a);
        // A current monitor that is not listed leaves no selection.
        if (a == nCurrent)
            SendMessageA(hList, CB_SETCURSEL, item, 0);
        shown.push_back(a);
    }

    // Multi-monitor items are added only when adapter 0's caps report an adapter group larger than
    // one.
    if (nListed <= 1 || m_PrimaryCaps.NumberOfAdaptersInGroup <= 1)
        return;
    const std::string format = TranslateString("Multi-monitor: %s master");
    for (UINT a : shown)
    {
        const std::string text = FormatString(format.c_str(), m_Monitors[a].szName);
        LRESULT item = SendMessageA(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(hList, CB_SETITEMDATA, item, a + kMultiMonitorItem);
        // With multi-monitor mode on, this selection replaces the plain item chosen above, and
        // black screens are disabled as OnMonitorSelected does for multi items.
        if (GetInt("EnableMultiMonitorMode") != 0 && a == nCurrent)
        {
            SendMessageA(hList, CB_SETCURSEL, item, 0);
            Enable(IDC_SHOW_BLACK_SCREENS, false);
        }
    }
}

void CSettingsDlg::FillModeList()
{
    HWND hList = GetDlgItem(IDC_MODE_LIST);
    SendMessageA(hList, CB_RESETCONTENT, 0, 0);
    const int n = GetInt("CurMonitor");
    // The per-monitor key wins over the plain one, as with the mode keys.
    const bool bUseDesktop =
        m_Settings.GetWithFallback(FormatString("UseDesktopRes%i", n), "UseDesktopRes").GetInt() != 0;
    D3DDISPLAYMODE wanted = {};
    if (bUseDesktop)
    {
        ComPtr<IDirect3D9> pD3D;
        pD3D.Attach(m_CreateDirect3D(D3D_SDK_VERSION));
        // Uses the adapter's current desktop mode. If Direct3D fails, the zeroed mode matches
        // nothing and index 0 is chosen.
        if (pD3D)
            pD3D->GetAdapterDisplayMode(static_cast<UINT>(n), &wanted);
    }
    else
    {
        wanted.Width = m_Settings.GetWithFallback(FormatString("ModeWidth%i", n), "ModeWidth").GetInt();
        wanted.Height = m_Settings.GetWithFallback(FormatString("ModeHeight%i", n), "ModeHeight").GetInt();
        wanted.Format =
            static_cast<D3DFORMAT>(m_Settings.GetWithFallback(FormatString("ModeFormat%i", n), "ModeFormat").GetInt());
    }
    const UINT nSelected = FindModeIndex(static_cast<UINT>(n), wanted.Width, wanted.Height, wanted.Format);
    SetCheck(IDC_USE_DESKTOP_RES, bUseDesktop);
    Enable(IDC_MODE_LIST, !bUseDesktop);

    // The box and list state are set even for an unlisted monitor, whose list stays empty.
    if (!IsListed(static_cast<UINT>(n)))
        return;
    const std::vector<TModeInfo>& modes = m_Adapters[n].Devices[0].Modes;
    for (size_t j = 0; j < modes.size(); ++j)
    {
        const std::string text =
            FormatString("%ld x %ld", static_cast<long>(modes[j].Width), static_cast<long>(modes[j].Height));
        LRESULT item = SendMessageA(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The item data is the index into Devices[0].Modes, which OnModeSelected reads back.
        SendMessageA(hList, CB_SETITEMDATA, item, j);
        if (j == nSelected)
            SendMessageA(hList, CB_SETCURSEL, item, 0);
    }
}

void CSettingsDlg::OnMonitorSelected()
{
    HWND hList = GetDlgItem(IDC_MONITOR_LIST);
    const LRESULT item = SendMessageA(hList, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return;
    const UINT t = static_cast<UINT>(SendMessageA(hList, CB_GETITEMDATA, item, 0));
    const bool bMulti = t >= kMultiMonitorItem;
    SetInt("EnableMultiMonitorMode", bMulti);
    SetInt("CurMonitor", static_cast<int>(bMulti ? t - kMultiMonitorItem : t));
    // The mode list is rebuilt for the newly current adapter.
    FillModeList();
    Enable(IDC_SHOW_BLACK_SCREENS, !bMulti);
}

void CSettingsDlg::OnModeSelected()
{
    HWND hList = GetDlgItem(IDC_MODE_LIST);
    const LRESULT item = SendMessageA(hList, CB_GETCURSEL, 0, 0);
    const int n = GetInt("CurMonitor");
    if (item == CB_ERR || !IsListed(static_cast<UINT>(n)))
        return;
    const UINT j = static_cast<UINT>(SendMessageA(hList, CB_GETITEMDATA, item, 0));
    TDeviceInfo& device = m_Adapters[n].Devices[0];
    // Item data outside the mode list is ignored.
    if (j >= device.Modes.size())
        return;
    device.nCurrentMode = j;
    const TModeInfo& mode = device.Modes[j];
    // Monitor 0 writes the plain keys, which are also the fallback for every monitor without its
    // own keys.
    SetInt(MonitorKey("ModeWidth", n), static_cast<int>(mode.Width));
    SetInt(MonitorKey("ModeHeight", n), static_cast<int>(mode.Height));
    SetInt(MonitorKey("ModeFormat", n), static_cast<int>(mode.Format));
}

void CSettingsDlg::OnUseDesktopRes()
{
    const bool bUse = IsChecked(IDC_USE_DESKTOP_RES);
    const int n = GetInt("CurMonitor");
    SetInt(MonitorKey("UseDesktopRes", n), bUse);
    SetCheck(IDC_USE_DESKTOP_RES, bUse);
    Enable(IDC_MODE_LIST, !bUse);
    if (!IsListed(static_cast<UINT>(n)))
        return;
    const TAdapterInfo& adapter = m_Adapters[n];
    // A desktop mode missing from the list selects index 0, the largest mode.
    const UINT nSelected =
        bUse ? FindModeIndex(n, adapter.DesktopMode.Width, adapter.DesktopMode.Height, adapter.DesktopMode.Format)
             : adapter.Devices[0].nCurrentMode;
    // Items stand in mode order, so the mode's index is the item's.
    SendMessageA(GetDlgItem(IDC_MODE_LIST), CB_SETCURSEL, nSelected, 0);
}
