// The Windows calls the parsers reach, for the native fuzz build. Each does
// the least that keeps the caller on its ordinary path: there are no files,
// devices or shader compilers, and no resources but the one a target sets,
// so the callers' own failure paths run. A call a new target reaches is
// added here (the link names it).
#include <d3dx9.h>
#include <dxerr9.h>

#include <cstring>

namespace
{
struct TStandInResource
{
    const void* pData = nullptr;
    DWORD size = 0;
} s_Resource;
}

void SetStandInResource(const void* pData, DWORD size)
{
    s_Resource.pData = pData;
    s_Resource.size = size;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR)
{
    return nullptr;
}

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR, LPCSTR)
{
    return s_Resource.pData ? reinterpret_cast<HRSRC>(&s_Resource) : nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResource)
{
    return reinterpret_cast<HGLOBAL>(hResource);
}

LPVOID WINAPI LockResource(HGLOBAL hData)
{
    return hData ? const_cast<void*>(reinterpret_cast<TStandInResource*>(hData)->pData) : nullptr;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResource)
{
    return hResource ? reinterpret_cast<TStandInResource*>(hResource)->size : 0;
}

BOOL WINAPI FreeResource(HGLOBAL)
{
    return FALSE;
}

BOOL WINAPI EnumResourceTypesA(HMODULE, ENUMRESTYPEPROCA, LONG_PTR)
{
    return FALSE;
}

BOOL WINAPI EnumResourceNamesA(HMODULE, LPCSTR, ENUMRESNAMEPROCA, LONG_PTR)
{
    return FALSE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR)
{
    return INVALID_FILE_ATTRIBUTES;
}

VOID WINAPI GetLocalTime(LPSYSTEMTIME pTime)
{
    memset(pTime, 0, sizeof(*pTime));
}

HRESULT WINAPI D3DXAssembleShader(const char*, UINT, const D3DXMACRO*, ID3DXInclude*, DWORD, ID3DXBuffer** ppShader,
                                  ID3DXBuffer** ppErrors)
{
    *ppShader = nullptr;
    if (ppErrors)
        *ppErrors = nullptr;
    return E_FAIL;
}

HRESULT WINAPI D3DXCompileShader(const char*, UINT, const D3DXMACRO*, ID3DXInclude*, const char*, const char*, DWORD,
                                 ID3DXBuffer** ppShader, ID3DXBuffer** ppErrors, ID3DXConstantTable** ppTable)
{
    *ppShader = nullptr;
    if (ppErrors)
        *ppErrors = nullptr;
    if (ppTable)
        *ppTable = nullptr;
    return E_FAIL;
}

const char* WINAPI DXGetErrorString9A(HRESULT)
{
    return "E_FAIL";
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9*, const void*, UINT, UINT, UINT, UINT, DWORD,
                                                   D3DFORMAT, D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO*,
                                                   PALETTEENTRY*, IDirect3DTexture9** ppTexture)
{
    *ppTexture = nullptr;
    return E_FAIL;
}
