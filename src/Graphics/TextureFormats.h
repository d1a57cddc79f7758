#pragma once
// The texture formats that the maps ask D3DX for: the first format of a
// chooser's list that the adapter supports for textures, with separate lists
// for 16-bit (R5G6B5) and other desktops, or D3DFMT_UNKNOWN (the file's own
// format) when none is.
//
// Every answer about the adapter goes through one query object, which tests
// replace to see both desktop tables.

#include <d3d9.h>

class ITextureFormatQuery
{
public:
    // The device's current display format (swap chain 0).
    virtual D3DFORMAT GetDisplayFormat(IDirect3DDevice9* pDevice) = 0;
    // Whether adapter 0 supports the format for textures on the kept
    // desktop format; refresh reads the desktop format again first.
    virtual bool IsTextureFormatSupported(IDirect3DDevice9* pDevice, D3DFORMAT format, bool refresh) = 0;

protected:
    ~ITextureFormatQuery() = default;
};

// Installs a query (null restores the device's own); returns the previous.
ITextureFormatQuery* SetTextureFormatQuery(ITextureFormatQuery* pQuery);

// CheckDeviceFormat on adapter 0 (HAL) against the adapter's display mode,
// which is read on the first call and again when refresh is set.
bool IsTextureFormatSupported(IDirect3DDevice9* pDevice, D3DFORMAT format, bool refresh);

D3DFORMAT ChooseAlphaTextureFormat(IDirect3DDevice9* pDevice);
D3DFORMAT ChooseDiffuseAlphaTextureFormat(IDirect3DDevice9* pDevice);
D3DFORMAT ChooseOpaqueTextureFormat(IDirect3DDevice9* pDevice);
D3DFORMAT ChooseLightTextureFormat(IDirect3DDevice9* pDevice);
