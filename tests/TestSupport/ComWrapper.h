#pragma once
// The IUnknown part of a test's stand-in that wraps a real COM object of the
// same interface: a reference count of its own, the real object's reference
// given up with the last release, and other interfaces asked of the real
// object. The stand-in derives from it and answers the rest.
//
//   class CStandIn final : public CComWrapper<IDirect3D9, IID_IDirect3D9> { ... };

#include <unknwn.h>

#include <atomic>

template <class TInterface, const IID& kInterfaceId>
class CComWrapper : public TInterface
{
public:
    HRESULT WINAPI QueryInterface(REFIID riid, void** ppObject) override
    {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, kInterfaceId))
        {
            AddRef();
            *ppObject = this;
            return S_OK;
        }
        return m_pReal->QueryInterface(riid, ppObject);
    }
    ULONG WINAPI AddRef() override { return ++m_nReferences; }
    ULONG WINAPI Release() override
    {
        const ULONG nLeft = --m_nReferences;
        if (nLeft == 0)
        {
            m_pReal->Release();
            delete this;
        }
        return nLeft;
    }

protected:
    // Takes over the caller's reference to the real object.
    explicit CComWrapper(TInterface* pReal) : m_pReal(pReal) {}
    virtual ~CComWrapper() = default;

    TInterface* m_pReal;

private:
    std::atomic<ULONG> m_nReferences{1};
};
