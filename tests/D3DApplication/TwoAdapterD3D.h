#pragma once
// The machine's one Direct3D adapter shown as two: adapter 0 is a card
// without pixel shaders under a display name no monitor has, adapter 1 is
// the real card under the real display's name. Every other answer is the
// real adapter's. Device creation can be made to fail: every call, the
// first few, or the adapter-group device; each attempt is recorded.

#include <d3d9.h>

#include <cstring>
#include <vector>

struct TCreateAttempt
{
    UINT nAdapter;
    D3DDEVTYPE type;
    DWORD dwBehavior;
    D3DPRESENT_PARAMETERS params;
};

class CTwoAdapterD3D : public IDirect3D9
{
public:
    explicit CTwoAdapterD3D(IDirect3D9* pReal) : m_pReal(pReal) {}

    HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI RegisterSoftwareDevice(void* p) override { return m_pReal->RegisterSoftwareDevice(p); }
    UINT WINAPI GetAdapterCount() override { return 2; }
    HRESULT WINAPI GetAdapterIdentifier(UINT a, DWORD flags, D3DADAPTER_IDENTIFIER9* pId) override
    {
        HRESULT hr = m_pReal->GetAdapterIdentifier(0, flags, pId);
        if (a == 0)
        {
            strcpy(pId->DeviceName, "\\\\.\\DISPLAY9");
            strcpy(pId->Description, "Card without shaders");
        }
        return hr;
    }
    UINT WINAPI GetAdapterModeCount(UINT, D3DFORMAT f) override { return m_pReal->GetAdapterModeCount(0, f); }
    HRESULT WINAPI EnumAdapterModes(UINT, D3DFORMAT f, UINT m, D3DDISPLAYMODE* p) override
    {
        return m_pReal->EnumAdapterModes(0, f, m, p);
    }
    HRESULT WINAPI GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* p) override
    {
        return m_pReal->GetAdapterDisplayMode(0, p);
    }
    HRESULT WINAPI CheckDeviceType(UINT, D3DDEVTYPE t, D3DFORMAT a, D3DFORMAT b, BOOL w) override
    {
        return m_pReal->CheckDeviceType(0, t, a, b, w);
    }
    HRESULT WINAPI CheckDeviceFormat(UINT, D3DDEVTYPE t, D3DFORMAT a, DWORD u, D3DRESOURCETYPE r,
                                     D3DFORMAT f) override
    {
        return m_pReal->CheckDeviceFormat(0, t, a, u, r, f);
    }
    HRESULT WINAPI CheckDeviceMultiSampleType(UINT, D3DDEVTYPE t, D3DFORMAT f, BOOL w, D3DMULTISAMPLE_TYPE m,
                                              DWORD* q) override
    {
        return m_pReal->CheckDeviceMultiSampleType(0, t, f, w, m, q);
    }
    HRESULT WINAPI CheckDepthStencilMatch(UINT, D3DDEVTYPE t, D3DFORMAT a, D3DFORMAT r, D3DFORMAT d) override
    {
        return m_pReal->CheckDepthStencilMatch(0, t, a, r, d);
    }
    HRESULT WINAPI CheckDeviceFormatConversion(UINT, D3DDEVTYPE t, D3DFORMAT s, D3DFORMAT d) override
    {
        return m_pReal->CheckDeviceFormatConversion(0, t, s, d);
    }
    HRESULT WINAPI GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* pCaps) override
    {
        HRESULT hr = m_pReal->GetDeviceCaps(0, t, pCaps);
        if (a == 0)
            pCaps->PixelShaderVersion = D3DPS_VERSION(1, 1);
        return hr;
    }
    HMONITOR WINAPI GetAdapterMonitor(UINT) override { return m_pReal->GetAdapterMonitor(0); }
    HRESULT WINAPI CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD b, D3DPRESENT_PARAMETERS* p,
                                IDirect3DDevice9** pp) override
    {
        m_Attempts.push_back({a, t, b, *p});
        bool bFail = m_nFailCreates < 0 || static_cast<int>(m_Attempts.size()) <= m_nFailCreates ||
                     (m_bFailGroupDevice && (b & D3DCREATE_ADAPTERGROUP_DEVICE));
        if (bFail)
            return D3DERR_NOTAVAILABLE;
        return m_pReal->CreateDevice(0, t, w, b & ~D3DCREATE_ADAPTERGROUP_DEVICE, p, pp);
    }

    // Calls to fail before creation is passed on; -1 fails them all.
    int m_nFailCreates = 0;
    bool m_bFailGroupDevice = false;
    std::vector<TCreateAttempt> m_Attempts;

private:
    IDirect3D9* m_pReal;
};
