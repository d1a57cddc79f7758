/*
 * Finds how much video memory the adapter that drives a monitor has, by WMI's AdapterRAM, by
 * DxDiag's display memory text or by DirectDraw's total. The monitor is first tied to an adapter:
 * DirectDraw's enumeration gives its GDI display name, EnumDisplayDevicesA finds the attached,
 * non-mirroring adapter of that name, and that adapter's device id is then looked for as a
 * substring of WMI's PNPDeviceID or DxDiag's szKeyDeviceID. The WMI query runs on a worker thread
 * that the caller waits on for a limited time, and whichever side finishes last frees their shared
 * state. COM is initialized around each query on the thread that runs it.
 */
#include "Platform/VideoMemory.h"

#include <ddraw.h>
#include <wbemidl.h>
#include <wrl/client.h>

// The DxDiag identifiers are in no import library: defined here.
#include <initguid.h>

#include <dxdiag.h>
#include <cwchar>
#include <memory>

using Microsoft::WRL::ComPtr;

namespace
{
// Passed through DirectDrawEnumerateExA's context: hMonitor goes in, and the driver name and
// bFound come out.
struct TDisplayLookup
{
    HMONITOR hMonitor;
    bool bFound;
    char szDriverName[MONITOR_DEVICE_ID_CHARS];
};

BOOL WINAPI FindDisplayOfMonitor(GUID*, LPSTR, LPSTR szDriverName, LPVOID pContext, HMONITOR hMonitor)
{
    auto* lookup = static_cast<TDisplayLookup*>(pContext);
    // Enumeration goes on after a match, so a later device for the same monitor overwrites the
    // name; lstrcpynA cuts it to fit with its zero.
    if (hMonitor == lookup->hMonitor && szDriverName)
    {
        lstrcpynA(lookup->szDriverName, szDriverName, sizeof(lookup->szDriverName));
        lookup->bFound = true;
    }
    return TRUE;
}

// Loads a library for its own lifetime; pointers that Get returns are valid only while the object
// lives.
class CLibrary
{
public:
    explicit CLibrary(const char* szName) : m_hModule(LoadLibraryA(szName)) {}
    ~CLibrary()
    {
        if (m_hModule)
            FreeLibrary(m_hModule);
    }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    explicit operator bool() const { return m_hModule != nullptr; }

    template <class F>
    F Get(const char* szExport) const
    {
        // Goes through void* to turn FARPROC into the requested function type; null when the
        // library or the export is missing.
        return m_hModule ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_hModule, szExport))) : nullptr;
    }

private:
    HMODULE m_hModule;
};

// GDI device name ("\\.\DISPLAY1") of the display DirectDraw reports for the
// monitor; empty when it reports none.
std::string FindDisplayName(HMONITOR hMonitor)
{
    CLibrary ddraw("ddraw.dll");
    auto enumerate = ddraw.Get<LPDIRECTDRAWENUMERATEEXA>("DirectDrawEnumerateExA");
    if (!enumerate)
        return std::string();
    TDisplayLookup lookup = {hMonitor, false, {}};
    enumerate(FindDisplayOfMonitor, &lookup, DDENUM_ATTACHEDSECONDARYDEVICES);
    return lookup.bFound ? std::string(lookup.szDriverName) : std::string();
}

void SetProxyBlanket(IUnknown* pServices)
{
    using SetBlanketFn =
        HRESULT(WINAPI*)(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD, RPC_AUTH_IDENTITY_HANDLE, DWORD);
    CLibrary ole32("ole32.dll");
    // Sets the authentication and impersonation levels on the WMI proxy; without the export
    // nothing is set.
    if (auto setBlanket = ole32.Get<SetBlanketFn>("CoSetProxyBlanket"))
        setBlanket(pServices, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                   RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

// The text a property getter (get(VARIANT*) giving an HRESULT) hands out;
// empty when it gives none.
template <class TGet>
std::wstring PropertyText(TGet get)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    // Only a non-null BSTR is taken; any other type gives empty text.
    if (SUCCEEDED(get(&value)) && V_VT(&value) == VT_BSTR && V_BSTR(&value))
        text = V_BSTR(&value);
    // The wstring holds its own copy, so clearing the variant frees only the BSTR.
    VariantClear(&value);
    return text;
}

std::wstring ReadStringProperty(IWbemClassObject* pObject, const wchar_t* szName)
{
    return PropertyText([&](VARIANT* pValue) { return pObject->Get(szName, 0, pValue, nullptr, nullptr); });
}

bool ReadAdapterRam(IWbemClassObject* pObject, DWORD* pBytes)
{
    VARIANT value;
    VariantInit(&value);
    // The variant is converted only if Get succeeded, and it is cleared either way.
    bool bRead =
        SUCCEEDED(pObject->Get(L"AdapterRAM", 0, &value, nullptr, nullptr)) && AdapterRamFromVariant(value, pBytes);
    VariantClear(&value);
    return bRead;
}

class CBstr
{
public:
    explicit CBstr(const wchar_t* szText) : m_bstr(SysAllocString(szText)) {}
    ~CBstr() { SysFreeString(m_bstr); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    // Lets a CBstr be passed where WMI takes a BSTR; ownership stays here.
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr;
};

std::wstring ReadDxDiagText(IDxDiagContainer* pContainer, const wchar_t* szName)
{
    return PropertyText([&](VARIANT* pValue) { return pContainer->GetProp(szName, pValue); });
}

HRESULT QueryDxDiagMemory(const wchar_t* szDeviceId, ULONGLONG* pBytes)
{
    ComPtr<IDxDiagProvider> provider;
    if (FAILED(CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                reinterpret_cast<void**>(provider.GetAddressOf()))))
        return E_FAIL;
    DXDIAG_INIT_PARAMS params = {};
    params.dwSize = sizeof(params);
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    params.bAllowWHQLChecks = FALSE;
    ComPtr<IDxDiagContainer> root;
    ComPtr<IDxDiagContainer> displays;
    if (FAILED(provider->Initialize(&params)) || FAILED(provider->GetRootContainer(root.GetAddressOf())) ||
        FAILED(root->GetChildContainer(L"DxDiag_DisplayDevices", displays.GetAddressOf())))
        return E_FAIL;
    DWORD nDisplays = 0;
    // If the count cannot be read, nDisplays stays 0 and the result is E_FAIL.
    displays->GetNumberOfChildContainers(&nDisplays);
    HRESULT hr = E_FAIL;
    for (DWORD i = 0; i < nDisplays; ++i)
    {
        wchar_t name[256] = {};
        ComPtr<IDxDiagContainer> display;
        // A display whose name or container cannot be had is skipped.
        if (FAILED(displays->EnumChildContainerNames(i, name, 256)) ||
            FAILED(displays->GetChildContainer(name, display.GetAddressOf())))
            continue;
        if (ReadDxDiagText(display.Get(), L"szKeyDeviceID").find(szDeviceId) == std::wstring::npos)
            continue;
        *pBytes = DisplayMemoryBytes(ReadDxDiagText(display.Get(), L"szDisplayMemoryEnglish").c_str());
        // There is no break: when several displays match, the last one's memory is kept.
        hr = S_OK;
    }
    return hr;
}

HRESULT QueryAdapterRam(const wchar_t* szDeviceId, DWORD* pBytes)
{
    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.GetAddressOf()))))
        return E_FAIL;
    ComPtr<IWbemServices> services;
    // The local machine's cimv2 namespace, which holds Win32_VideoController.
    CBstr ns(L"\\\\.\\root\\cimv2");
    if (FAILED(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.GetAddressOf())))
        return E_FAIL;
    SetProxyBlanket(services.Get());

    ComPtr<IEnumWbemClassObject> controllers;
    CBstr className(L"Win32_VideoController");
    if (FAILED(services->CreateInstanceEnum(className, 0, nullptr, controllers.GetAddressOf())))
        return E_FAIL;
    controllers->Reset();
    IWbemClassObject* objects[10] = {};
    ULONG count = 0;
    // Waits up to 5000 ms for at most 10 controllers; count tells how many objects came back, and
    // only those are read and released.
    controllers->Next(5000, 10, objects, &count);

    std::vector<std::wstring> pnpIds;
    for (ULONG i = 0; i < count; ++i)
        pnpIds.push_back(ReadStringProperty(objects[i], L"PNPDeviceID"));
    int match = FindVideoController(pnpIds, szDeviceId);
    bool bRead = match >= 0 && ReadAdapterRam(objects[match], pBytes);
    for (ULONG i = 0; i < count; ++i)
        objects[i]->Release();
    return bRead ? S_OK : E_FAIL;
}

// COM around a query of the adapter that drives the monitor; *pBytes is 0
// until the query sets it.
template <class TBytes>
HRESULT QueryMonitorMemory(HMONITOR hMonitor, TBytes* pBytes, HRESULT (*query)(const wchar_t*, TBytes*))
{
    *pBytes = 0;
    wchar_t deviceId[MONITOR_DEVICE_ID_CHARS];
    // An adapter without a device id cannot be matched, so this fails before COM is touched.
    if (FAILED(GetMonitorDeviceId(hMonitor, deviceId)) || deviceId[0] == L'\0')
        return E_FAIL;
    // CoUninitialize only balances a successful init, S_FALSE included; if the thread's apartment
    // has another mode, the query still runs in it.
    HRESULT hrInit = CoInitialize(nullptr);
    HRESULT hr = query(deviceId, pBytes);
    if (SUCCEEDED(hrInit))
        CoUninitialize();
    return hr;
}

// A query on a worker: the caller may stop waiting, so the worker writes
// only here, and whichever of the two lets go last frees it.
struct TWorkerQuery
{
    HMONITOR hMonitor;
    // Run on the worker with hMonitor; it writes nBytes and hr.
    AdapterRamQuery query;
    DWORD nBytes;
    // E_FAIL until the worker sets it.
    HRESULT hr;
};

DWORD WINAPI RunWorkerQuery(void* pParameter)
{
    // The worker takes over the heap copy of the shared pointer and drops that reference when it
    // returns.
    std::unique_ptr<std::shared_ptr<TWorkerQuery>> pHeld(static_cast<std::shared_ptr<TWorkerQuery>*>(pParameter));
    TWorkerQuery& work = **pHeld;
    work.hr = QueryMonitorMemory(work.hMonitor, &work.nBytes, work.query);
    return 0;
}
}

// Mirroring drivers are rejected, as are adapters not attached to the desktop; names compare
// without regard to case.
bool IsAdapterOfDisplay(const DISPLAY_DEVICEA& adapter, const char* szDisplayName)
{
    if (adapter.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER)
        return false;
    if (!(adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
        return false;
    return lstrcmpiA(adapter.DeviceName, szDisplayName) == 0;
}

HRESULT GetMonitorDeviceId(HMONITOR hMonitor, wchar_t* pDeviceId)
{
    std::string displayName = FindDisplayName(hMonitor);
    if (displayName.empty())
        return E_FAIL;
    DISPLAY_DEVICEA adapter = {};
    adapter.cb = sizeof(adapter);
    // Indices run until EnumDisplayDevicesA fails; cb is set again before each call because the
    // call needs it set.
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &adapter, 0); ++i)
    {
        if (IsAdapterOfDisplay(adapter, displayName.c_str()))
        {
            pDeviceId[0] = L'\0';
            // -1 converts the terminating zero too; the last element is zeroed again in case the
            // id was cut.
            MultiByteToWideChar(CP_ACP, 0, adapter.DeviceID, -1, pDeviceId, MONITOR_DEVICE_ID_CHARS);
            pDeviceId[MONITOR_DEVICE_ID_CHARS - 1] = L'\0';
            return S_OK;
        }
        adapter.cb = sizeof(adapter);
    }
    return E_FAIL;
}

// The first id containing szDeviceId wins; -1 when none does.
int FindVideoController(const std::vector<std::wstring>& pnpDeviceIds, const wchar_t* szDeviceId)
{
    for (size_t i = 0; i < pnpDeviceIds.size(); ++i)
    {
        if (pnpDeviceIds[i].find(szDeviceId) != std::wstring::npos)
            return static_cast<int>(i);
    }
    return -1;
}

bool AdapterRamFromVariant(const VARIANT& value, DWORD* pBytes)
{
    switch (V_VT(&value))
    {
    // All four types are 4 bytes and are read through the same unsigned member.
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        *pBytes = V_UI4(&value);
        return true;
    default:
        return false;
    }
}

HRESULT GetVideoMemoryFromWMI(HMONITOR hMonitor, DWORD* pBytes)
{
    return QueryVideoMemoryWithin(hMonitor, pBytes, QueryAdapterRam, kWmiAnswerMs);
}

HRESULT QueryVideoMemoryWithin(HMONITOR hMonitor, DWORD* pBytes, AdapterRamQuery query, DWORD nTimeoutMs)
{
    *pBytes = 0;
    // nBytes is 0 and hr is E_FAIL until the worker answers.
    auto pWork = std::make_shared<TWorkerQuery>(TWorkerQuery{hMonitor, query, 0, E_FAIL});
    // A heap copy of the shared pointer goes to the worker, so the state stays alive if this
    // function returns first.
    auto* pHeld = new std::shared_ptr<TWorkerQuery>(pWork);
    HANDLE hThread = CreateThread(nullptr, 0, RunWorkerQuery, pHeld, 0, nullptr);
    if (!hThread)
    {
        // No thread took the copy, so it is freed here.
        delete pHeld;
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // A worker still waiting on a hung service is left to it, never joined:
    // the process's end takes it with it.
    const bool bAnswered = WaitForSingleObject(hThread, nTimeoutMs) == WAIT_OBJECT_0;
    // Closing the handle does not stop the thread.
    CloseHandle(hThread);
    // On timeout pWork is not read, and the worker frees the state with its own reference when it
    // ends; otherwise the worker has ended and its writes are complete.
    if (!bAnswered)
        return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    *pBytes = pWork->nBytes;
    return pWork->hr;
}

HRESULT GetVideoMemoryFromDxDiag(HMONITOR hMonitor, ULONGLONG* pBytes)
{
    // No worker and no time limit: the caller waits for DxDiag.
    return QueryMonitorMemory(hMonitor, pBytes, QueryDxDiagMemory);
}

ULONGLONG DisplayMemoryBytes(const wchar_t* szDisplayMemoryEnglish)
{
    ULONGLONG nMegabytes = 0;
    // Reads the leading digits as megabytes: "512 MB" gives 512 * 1048576 = 536870912 bytes, and
    // text that starts with anything else gives 0.
    for (const wchar_t* p = szDisplayMemoryEnglish; *p >= L'0' && *p <= L'9'; ++p)
        nMegabytes = nMegabytes * 10 + static_cast<ULONGLONG>(*p - L'0');
    return nMegabytes * 1048576ull;
}

DWORD GetDirectDrawVideoMemory()
{
    typedef HRESULT(WINAPI * DirectDrawCreateExFn)(GUID*, void**, REFIID, IUnknown*);
    CLibrary ddraw("DDRAW.DLL");
    auto create = ddraw.Get<DirectDrawCreateExFn>("DirectDrawCreateEx");
    ComPtr<IDirectDraw7> pDD;
    // pDD is declared after ddraw, so it is released before the library is freed.
    if (!create || FAILED(create(nullptr, reinterpret_cast<void**>(pDD.GetAddressOf()), IID_IDirectDraw7, nullptr)))
        return 0;
    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_VIDEOMEMORY;
    DWORD dwTotal = 0, dwFree = 0;
    // Only the total is returned, and 0 on any failure.
    if (FAILED(pDD->GetAvailableVidMem(&caps, &dwTotal, &dwFree)))
        return 0;
    return dwTotal;
}
