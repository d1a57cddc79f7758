/*
 * Wraps the system's Direct3D 9 object so that each device it creates comes back as a
 * CLosableDevice tied to one TDeviceLoss record, while the remaining IDirect3D9 calls reach the
 * real object unchanged. CComWrapper supplies the reference count, passes other interface requests
 * to the real object, and releases that object with the last Release. LosableDirect3D packages the
 * creation as a function the application calls instead of Direct3DCreate9, so the wrapping is in
 * place before any device exists. Every object it returns shares the same record, so one Lose arms
 * the next Present of whichever of their devices presents first.
 */
#pragma once
// The system's Direct3D object whose devices a test can lose
// (CLosableDevice, all sharing one TDeviceLoss); every other answer is the
// real object's. Hand it to the application before Create:
//
//   auto pLoss = std::make_shared<TDeviceLoss>();
//   app.m_CreateDirect3D = LosableDirect3D(pLoss);

#include "TestSupport/ComWrapper.h"
#include "TestSupport/LosableDevice.h"

#include <d3d9.h>

#include <functional>
#include <memory>

// Only CreateDevice differs from the real object. The private destructor means the object ends
// only through CComWrapper's Release, which also releases the real object first.
class CLosableD3D final : public CComWrapper<IDirect3D9, IID_IDirect3D9>
{
public:
    // Takes over the caller's reference to the real object.
    CLosableD3D(IDirect3D9* pReal, std::shared_ptr<TDeviceLoss> pLoss) : CComWrapper(pReal), m_pLoss(std::move(pLoss))
    {
    }

    // On success, the real device's reference passes to the new CLosableDevice, which starts with
    // one reference held by the caller. On failure, the caller gets null and the real HRESULT, the
    // same failure code it would see without the wrapper.
    HRESULT WINAPI CreateDevice(UINT nAdapter, D3DDEVTYPE type, HWND hFocus, DWORD dwBehavior,
                                D3DPRESENT_PARAMETERS* pParams, IDirect3DDevice9** ppDevice) override
    {
        IDirect3DDevice9* pReal = nullptr;
        // The real device goes into a local, so the caller's out-pointer only ever receives the
        // wrapper and never the bare device.
        const HRESULT hr = m_pReal->CreateDevice(nAdapter, type, hFocus, dwBehavior, pParams, &pReal);
        *ppDevice = SUCCEEDED(hr) ? new CLosableDevice(pReal, m_pLoss) : nullptr;
        return hr;
    }

    // Everything else is the real object's.
    HRESULT WINAPI RegisterSoftwareDevice(void* pInitialize) override
    {
        return m_pReal->RegisterSoftwareDevice(pInitialize);
    }
    // Adapter, mode and format questions are answered by the real object, so a losable setup sees
    // the same adapters and capabilities as an unwrapped one.
    UINT WINAPI GetAdapterCount() override { return m_pReal->GetAdapterCount(); }
    HRESULT WINAPI GetAdapterIdentifier(UINT nAdapter, DWORD dwFlags, D3DADAPTER_IDENTIFIER9* pIdentifier) override
    {
        return m_pReal->GetAdapterIdentifier(nAdapter, dwFlags, pIdentifier);
    }
    UINT WINAPI GetAdapterModeCount(UINT nAdapter, D3DFORMAT format) override
    {
        return m_pReal->GetAdapterModeCount(nAdapter, format);
    }
    HRESULT WINAPI EnumAdapterModes(UINT nAdapter, D3DFORMAT format, UINT nMode, D3DDISPLAYMODE* pMode) override
    {
        return m_pReal->EnumAdapterModes(nAdapter, format, nMode, pMode);
    }
    HRESULT WINAPI GetAdapterDisplayMode(UINT nAdapter, D3DDISPLAYMODE* pMode) override
    {
        return m_pReal->GetAdapterDisplayMode(nAdapter, pMode);
    }
    HRESULT WINAPI CheckDeviceType(UINT nAdapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                   BOOL bWindowed) override
    {
        return m_pReal->CheckDeviceType(nAdapter, type, displayFormat, backBufferFormat, bWindowed);
    }
    HRESULT WINAPI CheckDeviceFormat(UINT nAdapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD dwUsage,
                                     D3DRESOURCETYPE resourceType, D3DFORMAT format) override
    {
        return m_pReal->CheckDeviceFormat(nAdapter, type, adapterFormat, dwUsage, resourceType, format);
    }
    HRESULT WINAPI CheckDeviceMultiSampleType(UINT nAdapter, D3DDEVTYPE type, D3DFORMAT format, BOOL bWindowed,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD* pQualityLevels) override
    {
        return m_pReal->CheckDeviceMultiSampleType(nAdapter, type, format, bWindowed, multiSample, pQualityLevels);
    }
    HRESULT WINAPI CheckDepthStencilMatch(UINT nAdapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                          D3DFORMAT targetFormat, D3DFORMAT depthFormat) override
    {
        return m_pReal->CheckDepthStencilMatch(nAdapter, type, adapterFormat, targetFormat, depthFormat);
    }
    HRESULT WINAPI CheckDeviceFormatConversion(UINT nAdapter, D3DDEVTYPE type, D3DFORMAT source,
                                               D3DFORMAT target) override
    {
        return m_pReal->CheckDeviceFormatConversion(nAdapter, type, source, target);
    }
    HRESULT WINAPI GetDeviceCaps(UINT nAdapter, D3DDEVTYPE type, D3DCAPS9* pCaps) override
    {
        return m_pReal->GetDeviceCaps(nAdapter, type, pCaps);
    }
    HMONITOR WINAPI GetAdapterMonitor(UINT nAdapter) override { return m_pReal->GetAdapterMonitor(nAdapter); }

private:
    // Private so that deletion happens only in Release. Dropping m_pLoss here leaves the record
    // alive for as long as the test or any device still holds it.
    ~CLosableD3D() override = default;

    // Shared with each device created here and with the test, which reads the record once the run
    // is over.
    std::shared_ptr<TDeviceLoss> m_pLoss;
};

// The application's maker of its Direct3D object, losable through pLoss.
inline std::function<IDirect3D9*()> LosableDirect3D(std::shared_ptr<TDeviceLoss> pLoss)
{
    // pLoss is captured by value, so every call of the maker, and every device, writes into the
    // same record the test holds.
    return [pLoss]() -> IDirect3D9* {
        IDirect3D9* pReal = Direct3DCreate9(D3D_SDK_VERSION);
        // When Direct3DCreate9 fails, the application gets null, as from the unwrapped call;
        // otherwise the wrapper takes over the one reference Direct3DCreate9 returned.
        return pReal ? new CLosableD3D(pReal, pLoss) : nullptr;
    };
}
