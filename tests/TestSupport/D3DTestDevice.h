#pragma once
// A real Direct3D 9 device for tests (wined3d on Mesa under Wine): a hidden
// window and a windowed HAL device, with software vertex processing unless
// the caller asks for other behaviour flags.
//
//   D3DTestDevice device;            // ASSERT_TRUE(device) in the test
//   device->SetRenderState(...);     // IDirect3DDevice9*
//   device.Reset();                  // a real device reset

#include <d3d9.h>
#include <windows.h>

class D3DTestDevice
{
public:
    explicit D3DTestDevice(UINT width = 256, UINT height = 256, DWORD behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "D3DTestDevice";
        RegisterClassA(&wc);
        m_hWnd = CreateWindowA("D3DTestDevice", "test", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                               wc.hInstance, nullptr);
        m_pD3D = SharedDirect3D();
        if (m_pD3D)
            m_pD3D->AddRef();
        if (!m_hWnd || !m_pD3D)
            return;
        m_Params.Windowed = TRUE;
        m_Params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_Params.BackBufferFormat = D3DFMT_X8R8G8B8;
        m_Params.BackBufferWidth = width;
        m_Params.BackBufferHeight = height;
        m_Params.EnableAutoDepthStencil = TRUE;
        m_Params.AutoDepthStencilFormat = D3DFMT_D24S8;
        m_Params.hDeviceWindow = m_hWnd;
        m_Params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // The program's device keeps the x87 precision too: without it, every case
        // after the first device would compute long doubles in single precision.
        m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd, behavior | D3DCREATE_FPU_PRESERVE, &m_Params,
                             &m_pDevice);
    }

    ~D3DTestDevice()
    {
        if (m_pDevice)
            m_pDevice->Release();
        if (m_pD3D)
            m_pD3D->Release();
        if (m_hWnd)
            DestroyWindow(m_hWnd);
    }

    D3DTestDevice(const D3DTestDevice&) = delete;
    D3DTestDevice& operator=(const D3DTestDevice&) = delete;

    explicit operator bool() const { return m_pDevice != nullptr; }
    IDirect3DDevice9* operator->() const { return m_pDevice; }
    IDirect3DDevice9* Get() const { return m_pDevice; }
    IDirect3D9* GetD3D() const { return m_pD3D; }
    HWND GetWindow() const { return m_hWnd; }
    D3DPRESENT_PARAMETERS& GetParams() { return m_Params; }

    HRESULT Reset() { return m_pDevice->Reset(&m_Params); }

private:
    // One Direct3D object for every test device of the process: wined3d
    // probes the adapter's formats on each Direct3DCreate9, a few hundred
    // milliseconds that each case with a device would pay again. It keeps
    // nothing of a device that a case could leave behind.
    static IDirect3D9* SharedDirect3D()
    {
        static IDirect3D9* s_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        return s_pD3D;
    }

    HWND m_hWnd = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_Params = {};
};
