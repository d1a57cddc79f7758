/*
 * Looks up a monitor's readable name through WMI. GetMonitorFriendlyName takes the second
 * backslash-separated part of the device's DeviceID as a key. It queries every WmiMonitorID object
 * under ROOT\WMI and compares the same part of each object's InstanceName with that key.
 * ReadUserFriendlyName then turns the matching object's UserFriendlyName array, one character code
 * per element, into a narrow string. InitComForWmi must have run on the calling thread first,
 * because CoCreateInstance fails without COM.
 */
#include "MonitorFriendlyName.h"

#include <wbemidl.h>
#include <wrl/client.h>

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace
{
const size_t kMaxNameChars = 64;

// The name in a WmiMonitorID object, or empty.
std::string ReadUserFriendlyName(IWbemClassObject* pObject)
{
    // UserFriendlyNameLength limits how many elements are read, and only when it is smaller than
    // the array. It stays -1 when absent or not a number, and then the whole array is read.
    VARIANT length;
    VariantInit(&length);
    LONG nLength = -1;
    if (SUCCEEDED(pObject->Get(L"UserFriendlyNameLength", 0, &length, nullptr, nullptr)) &&
        length.vt != VT_NULL && SUCCEEDED(VariantChangeType(&length, &length, 0, VT_I4)))
        nLength = length.lVal;
    VariantClear(&length);

    std::string name;
    VARIANT chars;
    VariantInit(&chars);
    if (SUCCEEDED(pObject->Get(L"UserFriendlyName", 0, &chars, nullptr, nullptr)) && (chars.vt & VT_ARRAY) &&
        chars.parray)
    {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(chars.parray, 1, &lower);
        SafeArrayGetUBound(chars.parray, 1, &upper);
        LONG count = upper - lower + 1;
        // Example: bounds 0..12 give a count of 13. A length of 8 cuts it to 8; a negative length
        // or one of 13 or more keeps 13.
        if (nLength >= 0 && nLength < count)
            count = nLength;
        for (LONG i = 0; i < count && name.size() < kMaxNameChars; ++i)
        {
            VARIANT element;
            VariantInit(&element);
            LONG index = lower + i;
            // Arrays of VARIANT yield whole elements. Typed arrays are read into lVal under the
            // array's element type, so VariantChangeType can convert either kind.
            if (chars.vt == (VT_ARRAY | VT_VARIANT))
                SafeArrayGetElement(chars.parray, &index, &element);
            else
            {
                element.vt = static_cast<VARTYPE>(chars.vt & ~VT_ARRAY);
                SafeArrayGetElement(chars.parray, &index, &element.lVal);
            }
            if (SUCCEEDED(VariantChangeType(&element, &element, 0, VT_I4)))
                name += static_cast<char>(element.lVal & 0xFF);
            VariantClear(&element);
        }
    }
    VariantClear(&chars);
    return name;
}
}

void InitComForWmi()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
}

// Empty parts, from leading, doubled or trailing backslashes, do not count. Example:
// "\MONITOR\\ABC1234\x" counts MONITOR as part 1 and returns ABC1234.
std::wstring GetSecondPathPart(const std::wstring& text)
{
    int part = 0;
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t end = std::min(text.find(L'\\', pos), text.size());
        if (end > pos && ++part == 2)
            return text.substr(pos, end - pos);
        pos = end + 1;
    }
    return std::wstring();
}

std::string GetMonitorFriendlyName(const DISPLAY_DEVICEA& monitor)
{
    const std::string id = monitor.DeviceID;
    const std::wstring key = GetSecondPathPart(std::wstring(id.begin(), id.end()));

    ComPtr<IWbemLocator> pLocator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(pLocator.GetAddressOf()))))
        return std::string();
    ComPtr<IWbemServices> pServices;
    BSTR ns = SysAllocString(L"ROOT\\WMI");
    HRESULT hr = pLocator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, pServices.GetAddressOf());
    SysFreeString(ns);
    if (FAILED(hr))
        return std::string();
    if (FAILED(CoSetProxyBlanket(pServices.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
        return std::string();

    ComPtr<IEnumWbemClassObject> pEnum;
    BSTR language = SysAllocString(L"WQL");
    BSTR query = SysAllocString(L"SELECT * FROM WmiMonitorID");
    hr = pServices->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                              pEnum.GetAddressOf());
    SysFreeString(language);
    SysFreeString(query);
    if (FAILED(hr))
        return std::string();

    std::string name;
    // Reads one object per call until the enumeration ends. Each match overwrites name, so the
    // last match wins. A failed InstanceName read ends the search but keeps any name already
    // found.
    for (;;)
    {
        ComPtr<IWbemClassObject> pObject;
        ULONG returned = 0;
        if (FAILED(pEnum->Next(WBEM_INFINITE, 1, pObject.GetAddressOf(), &returned)) || returned == 0)
            break;
        VARIANT instance;
        VariantInit(&instance);
        if (FAILED(pObject->Get(L"InstanceName", 0, &instance, nullptr, nullptr)))
            break;
        // Only the second parts are compared, e.g. an instance "DISPLAY\ABC1234\..." matches a
        // device ID "MONITOR\ABC1234\..." on ABC1234.
        const bool bMatch = instance.vt == VT_BSTR && instance.bstrVal && GetSecondPathPart(instance.bstrVal) == key;
        VariantClear(&instance);
        if (bMatch)
            name = ReadUserFriendlyName(pObject.Get());
    }
    return name;
}
