/*
 * Captures the front buffer of a Direct3D 9 device, at the adapter's display size, into a scratch
 * surface and saves it as a JPEG. It throws std::invalid_argument or std::runtime_error when a
 * step fails. With no file name given, it picks the first free numbered name in the user's
 * pictures folder.
 */
#include "Telemetry/Screenshot.h"

#include <d3dx9.h>
#include <shlobj.h>

#include <cstdio>
#include <stdexcept>

namespace
{
// Releases what the routine holds when a step throws.
template <class T>
class CReleaseOnExit
{
public:
    // Takes the pointer as it is; a null pointer is skipped on exit.
    explicit CReleaseOnExit(T* p) : m_p(p) {}
    ~CReleaseOnExit()
    {
        if (m_p)
            m_p->Release();
    }
    CReleaseOnExit(const CReleaseOnExit&) = delete;
    CReleaseOnExit& operator=(const CReleaseOnExit&) = delete;

private:
    T* m_p;
};

bool FileExists(const std::string& path)
{
    WIN32_FIND_DATAA data;
    // FindFirstFileA treats the path as a search pattern, so any match counts as existing.
    HANDLE hFind = FindFirstFileA(path.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    FindClose(hFind);
    return true;
}
}

std::string NextScreenshotPathIn(const std::string& folder, const char* pszPrefix)
{
    std::string candidate;
    // Tries numbers 1 to 999 and stops at the first free name. %02i pads to two digits, so 7 gives
    // " Screenshot 07.jpg" and 100 gives " Screenshot 100.jpg". When every number is taken, the
    // name for 999 is returned.
    for (int n = 1; n <= 999; ++n)
    {
        char name[64];
        snprintf(name, sizeof(name), " Screenshot %02i.jpg", n);
        candidate = folder + (pszPrefix ? pszPrefix : "") + name;
        if (!FileExists(candidate))
            break;
    }
    return candidate;
}

std::string NextScreenshotPath(const char* pszPrefix)
{
    char folder[MAX_PATH] = {};
    // Falls back to the root of drive C: when the pictures folder is unknown; both bases end in a
    // backslash.
    std::string base = "C:\\";
    if (SHGetSpecialFolderPathA(nullptr, folder, CSIDL_MYPICTURES, FALSE))
        base = std::string(folder) + "\\";
    return NextScreenshotPathIn(base, pszPrefix);
}

void Screenshot(unsigned nAdapter, BOOL bPerAdapterSwapChain, IDirect3DDevice9* pDevice, const char* pszPrefix,
                const char* pszFileName)
{
    if (!pDevice)
        throw std::invalid_argument("Function \"Screenshot\": LPDIRECT3DDEVICE9 lpDevice is NULL.");
    std::string path = pszFileName ? pszFileName : NextScreenshotPath(pszPrefix);

    D3DDISPLAYMODE mode = {};
    IDirect3D9* pD3D = nullptr;
    // If GetDirect3D fails, the mode stays zero-filled and the surface below is requested at 0 by
    // 0.
    if (SUCCEEDED(pDevice->GetDirect3D(&pD3D)))
    {
        pD3D->GetAdapterDisplayMode(nAdapter, &mode);
        pD3D->Release();
    }

    IDirect3DSurface9* pSurface = nullptr;
    // A system-memory A8R8G8B8 surface the size of the display, the format GetFrontBufferData
    // copies into.
    if (FAILED(pDevice->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                    &pSurface, nullptr)))
        throw std::runtime_error("Function \"Screenshot\": IDirect3DDevice8::CreateOffscreenPlainSurface failed.");
    // Releases the surface on return and on each throw below.
    CReleaseOnExit<IDirect3DSurface9> release(pSurface);

    // The swap chain index equals the adapter only with per-adapter swap chains; otherwise it is
    // swap chain 0.
    if (FAILED(pDevice->GetFrontBufferData(bPerAdapterSwapChain ? nAdapter : 0, pSurface)))
        throw std::runtime_error("Function \"Screenshot\": IDirect3DDevice8::GetFrontBuffer failed.");
    if (FAILED(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_JPG, pSurface, nullptr, nullptr)))
    {
        char message[MAX_PATH + 64];
        snprintf(message, sizeof(message), "Function \"Screenshot\": The file \"%s\" could not be created.",
                 path.c_str());
        throw std::runtime_error(message);
    }
}
