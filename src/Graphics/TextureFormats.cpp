/*
 * Picks a texture format for each use by trying fixed candidate lists, in order, through one
 * replaceable query object. FirstSupported asks the query for the display format and takes the
 * 16-bit list only when that format is R5G6B5. It then returns the first candidate that the query
 * reports as supported. The default query caches the adapter's desktop mode in its own members and
 * reads it again only when a candidate's refresh flag asks for it. All four choosers and
 * IsTextureFormatSupported share the query that SetTextureFormatQuery installs.
 */
#include "TextureFormats.h"

#include <initializer_list>

namespace
{
class CDeviceFormatQuery : public ITextureFormatQuery
{
public:
    D3DFORMAT GetDisplayFormat(IDirect3DDevice9* pDevice) override
    {
        D3DDISPLAYMODE mode = {};
        // A null device or a failed call gives D3DFMT_UNKNOWN, which is never R5G6B5, so the
        // choosers fall back to the non-16-bit list.
        if (!pDevice || FAILED(pDevice->GetDisplayMode(0, &mode)))
            return D3DFMT_UNKNOWN;
        return mode.Format;
    }

    bool IsTextureFormatSupported(IDirect3DDevice9* pDevice, D3DFORMAT format, bool refresh) override
    {
        // The Direct3D object comes from the device at every call: a kept one
        // would outlive the device that owns it.
        IDirect3D9* pD3D = nullptr;
        if (!pDevice || FAILED(pDevice->GetDirect3D(&pD3D)))
            return false;
        // The cached mode is shared by every call on this object, so the first call reads it even
        // when refresh is false.
        if (!m_bModeRead || refresh)
        {
            pD3D->GetAdapterDisplayMode(0, &m_Mode);
            m_bModeRead = true;
        }
        // The test runs against the cached desktop format, which can differ from the device's
        // display format used to pick the list.
        const bool bSupported =
            SUCCEEDED(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, m_Mode.Format, 0, D3DRTYPE_TEXTURE, format));
        // Balances the reference that GetDirect3D added.
        pD3D->Release();
        return bSupported;
    }

private:
    bool m_bModeRead = false;
    D3DDISPLAYMODE m_Mode = {};
};

CDeviceFormatQuery s_DeviceQuery;
// This is never null, because SetTextureFormatQuery maps a null query back to the device query.
ITextureFormatQuery* s_pQuery = &s_DeviceQuery;

struct TFormatTest
{
    D3DFORMAT format;
    bool refresh;
};

D3DFORMAT FirstSupported(IDirect3DDevice9* pDevice, std::initializer_list<TFormatTest> list16,
                         std::initializer_list<TFormatTest> listOther)
{
    bool b16 = s_pQuery->GetDisplayFormat(pDevice) == D3DFMT_R5G6B5;
    // For example, on an R5G6B5 desktop ChooseOpaqueTextureFormat tries X8R8G8B8 first, then
    // R5G6B5, and so on down its 16-bit list.
    for (const TFormatTest& test : b16 ? list16 : listOther)
    {
        if (s_pQuery->IsTextureFormatSupported(pDevice, test.format, test.refresh))
            return test.format;
    }
    // This is reached when no candidate passes, including every case with a null device under the
    // default query.
    return D3DFMT_UNKNOWN;
}
}

ITextureFormatQuery* SetTextureFormatQuery(ITextureFormatQuery* pQuery)
{
    ITextureFormatQuery* pPrevious = s_pQuery;
    // Returning the previous query lets a caller restore it afterwards.
    s_pQuery = pQuery ? pQuery : &s_DeviceQuery;
    return pPrevious;
}

bool IsTextureFormatSupported(IDirect3DDevice9* pDevice, D3DFORMAT format, bool refresh)
{
    return s_pQuery->IsTextureFormatSupported(pDevice, format, refresh);
}

D3DFORMAT ChooseAlphaTextureFormat(IDirect3DDevice9* pDevice)
{
    return FirstSupported(pDevice, {{D3DFMT_A4R4G4B4, false}, {D3DFMT_A8R3G3B2, false}, {D3DFMT_A8R8G8B8, false}},
                          {{D3DFMT_A8R8G8B8, false}, {D3DFMT_A8R3G3B2, false}, {D3DFMT_A4R4G4B4, false}});
}

D3DFORMAT ChooseDiffuseAlphaTextureFormat(IDirect3DDevice9* pDevice)
{
    return FirstSupported(pDevice, {{D3DFMT_A4R4G4B4, false}, {D3DFMT_A8R3G3B2, false}},
                          {{D3DFMT_A8R8G8B8, false}, {D3DFMT_A4R4G4B4, false}, {D3DFMT_A8R3G3B2, false}});
}

D3DFORMAT ChooseOpaqueTextureFormat(IDirect3DDevice9* pDevice)
{
    // Only the first 16-bit candidate sets refresh, so the desktop mode is read again once, before
    // the rest of the list is tested.
    return FirstSupported(
        pDevice, {{D3DFMT_X8R8G8B8, true}, {D3DFMT_R5G6B5, false}, {D3DFMT_X1R5G5B5, false}, {D3DFMT_R3G3B2, false}},
        {{D3DFMT_X8R8G8B8, false},
         {D3DFMT_R8G8B8, false},
         {D3DFMT_R5G6B5, false},
         {D3DFMT_X1R5G5B5, false},
         {D3DFMT_R3G3B2, false}});
}

D3DFORMAT ChooseLightTextureFormat(IDirect3DDevice9* pDevice)
{
    return FirstSupported(pDevice,
                          {{D3DFMT_A8R8G8B8, true},
                           {D3DFMT_A4R4G4B4, false},
                           {D3DFMT_R5G6B5, false},
                           {D3DFMT_X1R5G5B5, false},
                           {D3DFMT_R3G3B2, false}},
                          {{D3DFMT_A8R8G8B8, false}, {D3DFMT_X8R8G8B8, false}});
}
