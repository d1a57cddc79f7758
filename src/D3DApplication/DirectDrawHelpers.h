#pragma once
// DirectDraw helpers of the desktop presenters: capabilities, pixel formats,
// surface creation, clearing and locking, the overlay's colour controls, and
// a 24-bit BMP writer for GDI bitmaps. Calls give the failing call's HRESULT
// back and log nothing, except where said.

#include <ddraw.h>

// A surface's pixel format and, for red, green, blue and alpha in that
// order, what writing a channel of 8 bits into it takes: the shift of the
// mask's lowest bit, the channel's largest value ((1 << bits) - 1) and the
// bits it lacks of 8. A channel of more than 8 bits counts as 8; an empty
// mask has shift 0.
struct TOverlayPixelFormat
{
    DDPIXELFORMAT format;
    BYTE shift[4];
    BYTE max[4];
    BYTE loss[4];
    DWORD dwBytesPerPixel;
};

// What a display driver offers for overlays.
struct TOverlayCaps
{
    bool bOverlay;
    bool bOverlayStretch;
    bool bSourceColorKey;
    bool bDestColorKey;
    bool bColorControls;
    bool bCopyFourCC;
    // Stretch factors (the driver's values / 1000).
    float fMinStretch;
    float fMaxStretch;
    bool bAlignBoundarySource;
    bool bAlignSizeSource;
    bool bAlignBoundaryDest;
    bool bAlignSizeDest;
    DWORD dwAlignSizeDest;
};

// Bit helpers over 32 bits; both 0 for an empty mask.
DWORD LowestSetBit(DWORD dwMask);
DWORD CountSetBits(DWORD dwMask);

HRESULT GetSurfacePixelFormat(IDirectDrawSurface7* pSurface, TOverlayPixelFormat* pFormat);
// The driver's capabilities (the DirectX 7 record of 380 bytes).
HRESULT GetDirectDrawCaps(IDirectDraw7* pDirectDraw, DDCAPS* pCaps);
HRESULT ReadOverlayCaps(IDirectDraw7* pDirectDraw, TOverlayCaps* pCaps);

// A colour-fill blit of 0 over the whole surface.
HRESULT ClearDirectDrawSurface(IDirectDrawSurface7* pSurface);

// What CreateDirectDrawSurface makes. Without kSurfacePrimary, kSurfaceOverlay
// or kSurfaceTexture the surface is an off-screen plain one of the given
// size; the primary surface takes the screen's size.
enum : DWORD
{
    kSurfacePrimary = 0x1,
    // A flipping chain with one back buffer.
    kSurfaceBackBuffer = 0x2,
    kSurfaceOverlay = 0x4,
    // X8R8G8B8 (otherwise the display's format, or the FourCC code given).
    kSurfaceRGB32 = 0x8,
    // A texture with log2 of its smaller side mip-map levels.
    kSurfaceTexture = 0x10,
    kSurfaceVideoMemory = 0x20,
    kSurfaceSystemMemory = 0x40,
    // Cleared to 0 once made.
    kSurfaceClear = 0x80,
};
HRESULT CreateDirectDrawSurface(IDirectDraw7* pDirectDraw, DWORD dwWidth, DWORD dwHeight, DWORD dwFlags,
                                IDirectDrawSurface7** ppSurface, DWORD dwFourCC = 0);

// The overlay a presenter shows: a cleared flipping overlay with one back
// buffer in video memory, in UYVY or, when that is refused, YUY2. Gives the
// index of the format used (0 UYVY, 1 YUY2) with the surface and its pixel
// format, or -1 after logging "Error while creating overlay no overlay
// formats support.\n".
int CreateOverlaySurface(IDirectDraw7* pDirectDraw, DWORD dwWidth, DWORD dwHeight, IDirectDrawSurface7** ppSurface,
                         TOverlayPixelFormat* pFormat);

// Below 0 gives 0, above nMax gives nMax.
void ClampToRange(LONG* pValue, LONG nMax);

// Moves one of the overlay's colour controls (which: DDCOLOR_BRIGHTNESS,
// _CONTRAST, _HUE, _SATURATION, _SHARPNESS or _GAMMA) by fDelta steps of
// 100, 200, 1.8 degrees, 200, 0.1 and 5 within its range, and writes the
// controls back. Gives the flags of the controls read (0 when they cannot
// be read); nothing changes when which or fDelta is 0.
DWORD AdjustOverlayColorControl(IDirectDrawColorControl* pControl, DWORD dwWhich, float fDelta);

// Locks the whole surface for writing: its memory and pitch, or null.
void* LockSurfacePitch(IDirectDrawSurface7* pSurface, LONG* pPitch);

// Writes the bitmap's pixels (read through the DC) as a 24-bit bottom-up BMP
// file; false when they cannot be read, the memory for them cannot be had
// or the file cannot be written.
bool SaveBitmapFile(HDC hDC, const char* pszPath, HBITMAP hBitmap, int nWidth, int nHeight);
