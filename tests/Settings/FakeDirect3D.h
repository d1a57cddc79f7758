/*
 * Stands in for IDirect3D9 in dialog tests. Each query method looks up the adapter ordinal in
 * m_Adapters and answers from that FakeAdapter, rejecting ordinals past the end with
 * D3DERR_INVALIDCALL. A test fills the vector, points s_pCurrent at the object and passes Create
 * or CreateNone as the factory. The dialog then enumerates modes per format through ModesOf.
 * Device creation and multisampling are always refused, so only enumeration and capability checks
 * succeed.
 */
#pragma once
// A Direct3D object with made-up adapters, for the display lists: each
// adapter has a desktop mode, a list of modes and its device's caps; every
// format check passes unless the adapter refuses its device type.
//
//   FakeDirect3D d3d({FakeAdapter(1920, 1080, {{1280, 1024}, {800, 600}})});
//   FakeDirect3D::s_pCurrent = &d3d;
//   CSettingsDlg dlg(places, FakeDirect3D::Create);

#include <d3d9.h>

#include <vector>

struct FakeAdapter
{
    // Fields with default member initializers, such as caps = {}, are set before this body runs,
    // so every caps field not assigned here is zero.
    FakeAdapter(UINT nWidth, UINT nHeight, std::vector<D3DDISPLAYMODE> modeList)
        : modes(std::move(modeList))
    {
        // The desktop is always a 32-bit mode at 60 Hz; modeList is kept as given, so tests can
        // include duplicates and other formats.
        desktop = {nWidth, nHeight, 60, D3DFMT_X8R8G8B8};
        caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps.NumberOfAdaptersInGroup = 1;
        caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
        caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
        caps.MaxTextureWidth = 8192;
    }

    D3DDISPLAYMODE desktop;
    std::vector<D3DDISPLAYMODE> modes;
    D3DCAPS9 caps = {};
    UINT nVendorId = 0x10DE;
    // Only CheckDeviceType reads this; false makes the adapter refuse every device type.
    bool bUsable = true;
};

// A mode of the given size and format at 60 Hz.
inline D3DDISPLAYMODE Mode(UINT nWidth, UINT nHeight, D3DFORMAT format = D3DFMT_X8R8G8B8, UINT nRate = 60)
{
    return {nWidth, nHeight, nRate, format};
}

class FakeDirect3D : public IDirect3D9
{
public:
    explicit FakeDirect3D(std::vector<FakeAdapter> adapters) : m_Adapters(std::move(adapters)) {}

    // The object Create hands out (with a reference of its own).
    static FakeDirect3D* s_pCurrent;
    // s_pCurrent must point at a live object first; the added reference balances the caller's
    // later Release.
    static IDirect3D9* WINAPI Create(UINT)
    {
        s_pCurrent->AddRef();
        return s_pCurrent;
    }
    static IDirect3D9* WINAPI CreateNone(UINT) { return nullptr; }

    std::vector<FakeAdapter> m_Adapters;
    LONG m_nReferences = 0;

    HRESULT WINAPI QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return static_cast<ULONG>(++m_nReferences); }
    // Only counts down and never deletes, since the object belongs to the test that declared it.
    ULONG WINAPI Release() override { return static_cast<ULONG>(--m_nReferences); }
    HRESULT WINAPI RegisterSoftwareDevice(void*) override { return E_NOTIMPL; }
    UINT WINAPI GetAdapterCount() override { return static_cast<UINT>(m_Adapters.size()); }
    HRESULT WINAPI GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* pId) override
    {
        if (a >= m_Adapters.size())
            return D3DERR_INVALIDCALL;
        *pId = {};
        // Adapter 0 gets device name \\.\DISPLAY1 and adapter 1 gets \\.\DISPLAY2, one above the
        // ordinal.
        wsprintfA(pId->Description, "Fake adapter %u", a);
        wsprintfA(pId->DeviceName, "\\\\.\\DISPLAY%u", a + 1);
        pId->VendorId = m_Adapters[a].nVendorId;
        return D3D_OK;
    }
    UINT WINAPI GetAdapterModeCount(UINT a, D3DFORMAT format) override { return static_cast<UINT>(ModesOf(a, format).size()); }
    HRESULT WINAPI EnumAdapterModes(UINT a, D3DFORMAT format, UINT i, D3DDISPLAYMODE* pMode) override
    {
        // The index counts only modes of the requested format: with modes {A 32-bit, B 16-bit, C
        // 32-bit}, index 1 for X8R8G8B8 is C.
        const std::vector<D3DDISPLAYMODE> modes = ModesOf(a, format);
        if (i >= modes.size())
            return D3DERR_INVALIDCALL;
        *pMode = modes[i];
        return D3D_OK;
    }
    HRESULT WINAPI GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* pMode) override
    {
        if (a >= m_Adapters.size())
            return D3DERR_INVALIDCALL;
        *pMode = m_Adapters[a].desktop;
        return D3D_OK;
    }
    HRESULT WINAPI CheckDeviceType(UINT a, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override
    {
        return a < m_Adapters.size() && m_Adapters[a].bUsable ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Every format passes, so which modes appear depends only on each adapter's modes list.
    HRESULT WINAPI CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override { return D3D_OK; }
    HRESULT WINAPI CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT WINAPI CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT WINAPI CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT WINAPI GetDeviceCaps(UINT a, D3DDEVTYPE, D3DCAPS9* pCaps) override
    {
        if (a >= m_Adapters.size())
            return D3DERR_INVALIDCALL;
        *pCaps = m_Adapters[a].caps;
        return D3D_OK;
    }
    // Every adapter reports the primary monitor.
    HMONITOR WINAPI GetAdapterMonitor(UINT) override { return MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY); }
    HRESULT WINAPI CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override
    {
        return D3DERR_NOTAVAILABLE;
    }

private:
    // Filters by exact format and keeps the list's order; an ordinal past the end gives an empty
    // list, so GetAdapterModeCount returns 0 for it.
    std::vector<D3DDISPLAYMODE> ModesOf(UINT a, D3DFORMAT format) const
    {
        std::vector<D3DDISPLAYMODE> modes;
        if (a < m_Adapters.size())
        {
            for (const D3DDISPLAYMODE& mode : m_Adapters[a].modes)
            {
                if (mode.Format == format)
                    modes.push_back(mode);
            }
        }
        return modes;
    }
};

// The inline definition lets several test files include the header without a duplicate symbol.
inline FakeDirect3D* FakeDirect3D::s_pCurrent = nullptr;
