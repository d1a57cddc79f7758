// The part of the runtime program's memory that is not its own: an empty
// Direct3D 9 program that makes the device the runtime program makes at
// graphics quality 4 on one monitor and presents cleared frames, with the
// same parameters: the default adapter, a hardware device with hardware
// vertex processing, full screen at the desktop's size and format, one back
// buffer, discard, a D24X8 depth buffer, no multisampling, vsync.
// A full-screen device takes the activation of its desktop, and a screensaver
// ends when it loses its own: the baseline works on a desktop of its own, and
// bench/memory-growth starts it first, since where Wine manages the windows
// a window shown beside the running program still takes its activation. The
// program then takes it from the baseline, whose device is lost and whose
// presents fail from then on; its memory is the same (17.4 MB private either
// way).
// bench/memory-growth reads its memory beside the program's.
//
//   MemoryBaseline.exe   presents until its standard input ends, then prints
//                        its frames; says when its first frame is presented

#include "Render/D3DErrorName.h"

#include <d3d9.h>
#include <windows.h>

#include <cstdio>

namespace
{
// About the runtime program's pace under the software renderer; the pace
// changes no memory, and a faster loop would only take its processor time.
const DWORD kFrameMs = 33;

// Reads the standard input to its end, then sets the event it is given: the
// bench that started the baseline ends it so, having ended the program.
DWORD WINAPI WaitForInputEnd(LPVOID pEndEvent)
{
    while (std::getchar() != EOF)
    {
    }
    SetEvent(static_cast<HANDLE>(pEndEvent));
    return 0;
}
} // namespace

int main()
{
    HANDLE hEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE hReader = hEnd ? CreateThread(nullptr, 0, WaitForInputEnd, hEnd, 0, nullptr) : nullptr;
    if (!hReader)
    {
        std::printf("baseline: CreateThread FAILED (%lu)\n", GetLastError());
        return 1;
    }
    // Before Direct3D makes any window of its own.
    HDESK hDesktop = CreateDesktopA("VelunarsMemoryBaseline", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!hDesktop || !SetThreadDesktop(hDesktop))
    {
        std::printf("baseline: no desktop of its own\n");
        return 1;
    }
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = hInstance;
    windowClass.lpszClassName = "VelunarsMemoryBaseline";
    RegisterClassA(&windowClass);

    IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DDISPLAYMODE mode = {};
    if (!pD3D || FAILED(pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
    {
        std::printf("baseline: no Direct3D 9\n");
        return 1;
    }
    HWND hWnd = CreateWindowExA(0, windowClass.lpszClassName, "Memory baseline", WS_POPUP, 0, 0, mode.Width,
                                mode.Height, nullptr, nullptr, hInstance, nullptr);
    ShowWindow(hWnd, SW_SHOW);

    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = mode.Width;
    params.BackBufferHeight = mode.Height;
    params.BackBufferFormat = mode.Format;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = hWnd;
    params.Windowed = FALSE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24X8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    IDirect3DDevice9* pDevice = nullptr;
    HRESULT hr = pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &params, &pDevice);
    if (FAILED(hr))
    {
        std::printf("baseline: CreateDevice FAILED: %s\n", GetD3DErrorName(hr));
        return 1;
    }

    int nPresented = 0;
    int nFailed = 0;
    do
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(16, 64, 96), 1.0f, 0);
        if (FAILED(pDevice->Present(nullptr, nullptr, nullptr, nullptr)))
            ++nFailed;
        else if (++nPresented == 1)
        {
            std::printf("baseline: presenting\n");
            std::fflush(stdout);
        }
    } while (WaitForSingleObject(hEnd, kFrameMs) == WAIT_TIMEOUT);
    std::printf("baseline: %d frames presented, %d failed\n", nPresented, nFailed);
    pDevice->Release();
    pD3D->Release();
    DestroyWindow(hWnd);
    CloseDesktop(hDesktop);
    WaitForSingleObject(hReader, INFINITE);
    CloseHandle(hReader);
    CloseHandle(hEnd);
    return 0;
}
