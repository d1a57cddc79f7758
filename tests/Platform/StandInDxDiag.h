/*
 * Registers an in-process class factory for CLSID_DxDiagProvider that serves a fixed tree of
 * containers built in the constructor. The factory, its single provider and every container live
 * inside the CStandInDxDiag object with constant reference counts, so pointers handed to callers
 * stay valid only while it lives. Each CreateInstance counts the call and returns the same
 * provider, pointed at the shared root, and destruction revokes the registration.
 */
#pragma once
// A stand-in DxDiag provider for this process: while it lives, creating
// CLSID_DxDiagProvider gives a provider whose root holds
// "DxDiag_DisplayDevices" with one child container per display ("0", "1",
// ...), each with the text properties "szKeyDeviceID" and
// "szDisplayMemoryEnglish". The thread must have COM initialised.
//
//   CStandInDxDiag dxDiag({{L"Enum\\PCI\\VEN_10DE&...", L"4096 MB"}});
//   GetVideoMemoryFromDxDiag(hMonitor, &nBytes);   // reads the display above

#include <initguid.h>

#include <dxdiag.h>
#include <windows.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CStandInDxDiag
{
public:
    struct TDisplay
    {
        std::wstring keyDeviceId;
        std::wstring displayMemory;
    };

    explicit CStandInDxDiag(const std::vector<TDisplay>& displays)
    {
        auto pDisplays = std::make_shared<CContainer>();
        for (size_t i = 0; i < displays.size(); ++i)
        {
            auto pDisplay = std::make_shared<CContainer>();
            pDisplay->m_Props[L"szKeyDeviceID"] = displays[i].keyDeviceId;
            pDisplay->m_Props[L"szDisplayMemoryEnglish"] = displays[i].displayMemory;
            pDisplays->m_Children.push_back({std::to_wstring(i), pDisplay});
        }
        m_Factory.m_pRoot = std::make_shared<CContainer>();
        m_Factory.m_pRoot->m_Children.push_back({L"DxDiag_DisplayDevices", pDisplays});
        // REGCLS_MULTIPLEUSE keeps the factory available for every creation, not just the first.
        // The result is kept so that the destructor and GetRegistration can tell whether
        // registration succeeded.
        m_hr = CoRegisterClassObject(CLSID_DxDiagProvider, &m_Factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                     &m_dwCookie);
    }

    ~CStandInDxDiag()
    {
        // m_hr starts as E_FAIL, so nothing is revoked unless CoRegisterClassObject succeeded.
        if (SUCCEEDED(m_hr))
            CoRevokeClassObject(m_dwCookie);
    }

    CStandInDxDiag(const CStandInDxDiag&) = delete;
    CStandInDxDiag& operator=(const CStandInDxDiag&) = delete;

    HRESULT GetRegistration() const { return m_hr; }
    // Counts how many times CreateInstance ran, which lets a test see whether a provider was asked
    // for.
    int GetProvidersMade() const { return m_Factory.m_nMade; }

private:
    // Reference counts that free nothing: the stand-in owns every object.
    template <class TInterface>
    class CStatic : public TInterface
    {
    public:
        // m_Iid binds by reference to the interface ID, which must outlive the object; the callers
        // here pass global IID constants.
        explicit CStatic(const IID& iid) : m_Iid(iid) {}

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
        {
            // Only IUnknown and the one interface given at construction are answered, and the same
            // this pointer serves both.
            if (riid == IID_IUnknown || riid == m_Iid)
            {
                *ppv = static_cast<TInterface*>(this);
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The returned counts are constant and never reach zero, so a caller that releases its
        // last reference sees no destruction.
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }

    private:
        const IID& m_Iid;
    };

    class CContainer : public CStatic<IDxDiagContainer>
    {
    public:
        CContainer() : CStatic(IID_IDxDiagContainer) {}

        HRESULT STDMETHODCALLTYPE GetNumberOfChildContainers(DWORD* pCount) override
        {
            *pCount = static_cast<DWORD>(m_Children.size());
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE EnumChildContainerNames(DWORD index, LPWSTR pszName, DWORD cchName) override
        {
            if (index >= m_Children.size())
                return E_INVALIDARG;
            // lstrcpynW truncates the name to cchName characters, terminator included.
            lstrcpynW(pszName, m_Children[index].first.c_str(), static_cast<int>(cchName));
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetChildContainer(LPCWSTR pszName, IDxDiagContainer** ppContainer) override
        {
            for (const auto& child : m_Children)
                if (child.first == pszName)
                {
                    *ppContainer = child.second.get();
                    return S_OK;
                }
            *ppContainer = nullptr;
            return E_INVALIDARG;
        }
        HRESULT STDMETHODCALLTYPE GetNumberOfProps(DWORD* pCount) override
        {
            *pCount = static_cast<DWORD>(m_Props.size());
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE EnumPropNames(DWORD index, LPWSTR pszName, DWORD cchName) override
        {
            if (index >= m_Props.size())
                return E_INVALIDARG;
            // Names are enumerated in std::map order, so "szDisplayMemoryEnglish" is at index 0
            // and "szKeyDeviceID" at index 1.
            auto it = m_Props.begin();
            std::advance(it, index);
            lstrcpynW(pszName, it->first.c_str(), static_cast<int>(cchName));
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetProp(LPCWSTR pszName, VARIANT* pValue) override
        {
            const auto found = m_Props.find(pszName);
            if (found == m_Props.end())
                return E_INVALIDARG;
            // Each property comes back as a newly allocated BSTR that the caller owns and must
            // free, for example with VariantClear.
            V_VT(pValue) = VT_BSTR;
            V_BSTR(pValue) = SysAllocString(found->second.c_str());
            return S_OK;
        }

        std::vector<std::pair<std::wstring, std::shared_ptr<CContainer>>> m_Children;
        std::map<std::wstring, std::wstring> m_Props;
    };

    class CProvider : public CStatic<IDxDiagProvider>
    {
    public:
        CProvider() : CStatic(IID_IDxDiagProvider) {}

        HRESULT STDMETHODCALLTYPE Initialize(DXDIAG_INIT_PARAMS* pParams) override
        {
            // Only params whose dwSize matches the structure size are accepted.
            return pParams && pParams->dwSize == sizeof(*pParams) ? S_OK : E_INVALIDARG;
        }
        HRESULT STDMETHODCALLTYPE GetRootContainer(IDxDiagContainer** ppRoot) override
        {
            *ppRoot = m_pRoot;
            return S_OK;
        }

        // Not owning: points into the factory's root container, which the factory holds through a
        // shared_ptr.
        IDxDiagContainer* m_pRoot = nullptr;
    };

    class CFactory : public CStatic<IClassFactory>
    {
    public:
        CFactory() : CStatic(IID_IClassFactory) {}

        HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override
        {
            if (pOuter)
                return CLASS_E_NOAGGREGATION;
            ++m_nMade;
            // The root is set on each creation because the provider is built as a member before
            // the constructor fills m_pRoot.
            m_Provider.m_pRoot = m_pRoot.get();
            return m_Provider.QueryInterface(riid, ppv);
        }
        HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

        std::shared_ptr<CContainer> m_pRoot;
        CProvider m_Provider;
        int m_nMade = 0;
    };

    CFactory m_Factory;
    DWORD m_dwCookie = 0;
    HRESULT m_hr = E_FAIL;
};
