// The Windows calls the parsers reach, for the native fuzz build. Each does
// the least that keeps the caller on its ordinary path: there are no
// resources, files or shader compilers, so the callers' own failure paths
// run. A call a new target reaches is added here (the link names it).
#include <d3dx9.h>
#include <dxerr9.h>

#include <cstring>

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR, LPCSTR)
{
    return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC)
{
    return nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL)
{
    return nullptr;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC)
{
    return 0;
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
