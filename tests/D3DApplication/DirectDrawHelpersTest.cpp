/*
 * Tests the DirectDraw helper functions. Most cases run against fake driver, surface and
 * colour-control objects that record what the helpers asked for, so each test checks the request
 * built as well as the result returned. A few cases load the system's DDRAW.DLL through
 * CRealDirectDraw and only check that the helpers get success codes from a real driver. The
 * bitmap-file tests draw into a memory DC, save into a temporary folder and read the bytes back.
 * The main log is shared by all tests, so log checks search only the text written during the case.
 */
#include "AllocationLimit.h"
#include "DirectDrawHelpers.h"
#include "DirectDrawLoader.h"
#include "FakeDirectDraw.h"
#include "TestSupport/TempFolder.h"

#include "Platform/LogFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Sets DDPF_ALPHAPIXELS only when the alpha mask is nonzero, so passing a = 0 describes an
// X-format such as X8R8G8B8 with no alpha channel at all.
DDPIXELFORMAT RgbFormat(DWORD dwBits, DWORD r, DWORD g, DWORD b, DWORD a)
{
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    format.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    format.dwRGBBitCount = dwBits;
    format.dwRBitMask = r;
    format.dwGBitMask = g;
    format.dwBBitMask = b;
    format.dwRGBAlphaBitMask = a;
    return format;
}

// Wine's own DirectDraw in normal cooperation with the desktop; null
// when this system has none.
class CRealDirectDraw
{
public:
    // Each step runs only if the one before worked: a missing library, a missing entry point or a
    // failed create leaves m_pDirectDraw null, and the tests that need it then fail on their
    // ASSERT_NE(real.Get(), nullptr). Normal cooperation with the desktop window asks for no
    // exclusive or full-screen mode.
    CRealDirectDraw() : m_hLibrary(LoadLibraryA("DDRAW.DLL"))
    {
        DirectDrawCreateExFn create = m_hLibrary ? GetDirectDrawCreateEx(m_hLibrary) : nullptr;
        if (create && SUCCEEDED(create(nullptr, reinterpret_cast<void**>(&m_pDirectDraw), IID_IDirectDraw7, nullptr)))
            m_pDirectDraw->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL);
    }
    // Releases the interface before FreeLibrary, because the interface's code lives in the library
    // being unloaded.
    ~CRealDirectDraw()
    {
        if (m_pDirectDraw)
            m_pDirectDraw->Release();
        if (m_hLibrary)
            FreeLibrary(m_hLibrary);
    }
    CRealDirectDraw(const CRealDirectDraw&) = delete;
    CRealDirectDraw& operator=(const CRealDirectDraw&) = delete;

    IDirectDraw7* Get() const { return m_pDirectDraw; }

private:
    HMODULE m_hLibrary;
    IDirectDraw7* m_pDirectDraw = nullptr;
};
}

TEST(DirectDrawHelpers, BitsOfAMask)
{
    struct Case
    {
        DWORD dwMask;
        DWORD dwLowest;
        DWORD dwCount;
    };
    // Each row is {mask, lowest set bit, set-bit count}. For example, 0x00050A00 has bits 9, 11,
    // 16 and 18 set, giving a lowest bit of 9 and a count of 4. An empty mask reports 0 for both,
    // so its lowest bit is the same as mask 1's, and only the count tells the two apart.
    const Case cases[] = {
        {0, 0, 0},           {1, 0, 1},           {0x00FF0000, 16, 8}, {0x0000F800, 11, 5},
        {0x80000000, 31, 1}, {0xFFFFFFFF, 0, 32}, {0x00050A00, 9, 4},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LowestSetBit(c.dwMask), c.dwLowest) << std::hex << c.dwMask;
        EXPECT_EQ(CountSetBits(c.dwMask), c.dwCount) << std::hex << c.dwMask;
    }
}

TEST(DirectDrawHelpers, ClampsIntoZeroToMax)
{
    // Rows are {input, max, expected}: values below zero become 0, values above max become max,
    // and both bounds are kept as they are.
    const LONG cases[][3] = {{-5, 100, 0}, {0, 100, 0}, {42, 100, 42}, {100, 100, 100}, {101, 100, 100}};
    for (const auto& c : cases)
    {
        LONG value = c[0];
        ClampToRange(&value, c[1]);
        EXPECT_EQ(value, c[2]) << c[0];
    }
}

TEST(DirectDrawHelpers, PixelFormatGivesEachChannelsShiftRangeAndLoss)
{
    struct Case
    {
        const char* name;
        DDPIXELFORMAT format;
        BYTE shift[4], max[4], loss[4];
        DWORD dwBytesPerPixel;
    };
    // Channels are indexed red, green, blue, alpha, and loss is 8 minus the channel's bit count.
    // In R5G6B5, red has 5 bits at shift 11, giving max 31 and loss 3, while green has 6 bits,
    // giving max 63 and loss 2. A channel with no mask has max 0 and loss 8.
    const Case cases[] = {
        {"X8R8G8B8", RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0), {16, 8, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 8}, 4},
        {"A8R8G8B8",
         RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         {16, 8, 0, 24},
         {255, 255, 255, 255},
         {0, 0, 0, 0},
         4},
        {"R5G6B5", RgbFormat(16, 0xF800, 0x07E0, 0x1F, 0), {11, 5, 0, 0}, {31, 63, 31, 0}, {3, 2, 3, 8}, 2},
        {"A1R5G5B5", RgbFormat(16, 0x7C00, 0x03E0, 0x1F, 0x8000), {10, 5, 0, 15}, {31, 31, 31, 1}, {3, 3, 3, 7}, 2},
    };
    for (const Case& c : cases)
    {
        DDSURFACEDESC2 desc = {};
        desc.ddpfPixelFormat = c.format;
        // The helper reads the format from the surface's descriptor, so a 4 x 4 fake surface is
        // enough.
        CFakeSurface surface(desc, 4, 4);
        TOverlayPixelFormat format;
        ASSERT_EQ(GetSurfacePixelFormat(&surface, &format), DD_OK) << c.name;
        EXPECT_EQ(format.format.dwRBitMask, c.format.dwRBitMask) << c.name;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(format.shift[i], c.shift[i]) << c.name << " channel " << i;
            EXPECT_EQ(format.max[i], c.max[i]) << c.name << " channel " << i;
            EXPECT_EQ(format.loss[i], c.loss[i]) << c.name << " channel " << i;
        }
        EXPECT_EQ(format.dwBytesPerPixel, c.dwBytesPerPixel) << c.name;
    }
}

TEST(DirectDrawHelpers, OverlayCapsFromTheDriversCaps)
{
    CFakeDirectDraw driver;
    driver.m_Caps.dwCaps = DDCAPS_OVERLAY | DDCAPS_ALIGNBOUNDARYSRC | DDCAPS_ALIGNSIZEDEST;
    driver.m_Caps.dwCKeyCaps = DDCKEYCAPS_SRCOVERLAY;
    driver.m_Caps.dwCaps2 = DDCAPS2_COLORCONTROLOVERLAY;
    driver.m_Caps.dwMinOverlayStretch = 500;
    driver.m_Caps.dwMaxOverlayStretch = 20000;
    driver.m_Caps.dwAlignSizeDest = 8;
    TOverlayCaps caps;
    ASSERT_EQ(ReadOverlayCaps(&driver, &caps), DD_OK);
    EXPECT_EQ(driver.m_dwCapsSizeAsked, 380u);
    EXPECT_TRUE(caps.bOverlay);
    // Stretch limits are given without DDCAPS_OVERLAYSTRETCH in dwCaps, so the stretch flag stays
    // false. The limits themselves are read in thousandths: 500 becomes 0.5 and 20000 becomes 20.
    EXPECT_FALSE(caps.bOverlayStretch);
    EXPECT_TRUE(caps.bSourceColorKey);
    EXPECT_FALSE(caps.bDestColorKey);
    EXPECT_TRUE(caps.bColorControls);
    EXPECT_FALSE(caps.bCopyFourCC);
    EXPECT_FLOAT_EQ(caps.fMinStretch, 0.5f);
    EXPECT_FLOAT_EQ(caps.fMaxStretch, 20.0f);
    EXPECT_TRUE(caps.bAlignBoundarySource);
    EXPECT_FALSE(caps.bAlignSizeSource);
    EXPECT_FALSE(caps.bAlignBoundaryDest);
    EXPECT_TRUE(caps.bAlignSizeDest);
    EXPECT_EQ(caps.dwAlignSizeDest, 8u);

    // Wine's driver answers too, without overlays.
    CRealDirectDraw real;
    // A real driver's caps differ from machine to machine, so only the return codes are checked.
    ASSERT_NE(real.Get(), nullptr);
    DDCAPS realCaps;
    EXPECT_EQ(GetDirectDrawCaps(real.Get(), &realCaps), DD_OK);
    EXPECT_EQ(ReadOverlayCaps(real.Get(), &caps), DD_OK);
}

TEST(DirectDrawHelpers, SurfaceFlagsAskForTheirKindOfSurface)
{
    struct Case
    {
        const char* name;
        DWORD dwFlags;
        DWORD dwFourCC;
        DWORD dwCaps;
        DWORD dwDescFlags;
        DWORD dwMipMaps;
    };
    const DWORD kSized = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // The primary surface asks for caps only, with no size or format. A flipping overlay adds a
    // back-buffer count, and a texture adds a mipmap count. Every case creates a 64 x 16 surface.
    const Case cases[] = {
        {"primary", kSurfacePrimary, 0, DDSCAPS_PRIMARYSURFACE, DDSD_CAPS, 0},
        {"plain in system memory", kSurfaceRGB32 | kSurfaceSystemMemory, 0,
         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, kSized | DDSD_PIXELFORMAT, 0},
        {"flipping overlay", kSurfaceOverlay | kSurfaceBackBuffer | kSurfaceVideoMemory, MAKEFOURCC('U', 'Y', 'V', 'Y'),
         DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY,
         kSized | DDSD_PIXELFORMAT | DDSD_BACKBUFFERCOUNT, 0},
        // log2 of the smaller side, 16.
        {"texture", kSurfaceTexture, 0, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, kSized | DDSD_MIPMAPCOUNT,
         4},
    };
    for (const Case& c : cases)
    {
        CFakeDirectDraw driver;
        IDirectDrawSurface7* pSurface = nullptr;
        ASSERT_EQ(CreateDirectDrawSurface(&driver, 64, 16, c.dwFlags, &pSurface, c.dwFourCC), DD_OK) << c.name;
        // at(0) throws when the helper made no request, so the case fails instead of reading a
        // record that does not exist.
        const DDSURFACEDESC2& asked = driver.m_Requests.at(0);
        EXPECT_EQ(asked.ddsCaps.dwCaps, c.dwCaps) << c.name;
        EXPECT_EQ(asked.dwFlags, c.dwDescFlags) << c.name;
        EXPECT_EQ(asked.dwMipMapCount, c.dwMipMaps) << c.name;
        if (c.dwFourCC)
        {
            EXPECT_EQ(asked.ddpfPixelFormat.dwFlags, static_cast<DWORD>(DDPF_FOURCC)) << c.name;
            EXPECT_EQ(asked.ddpfPixelFormat.dwFourCC, c.dwFourCC) << c.name;
        }
        EXPECT_EQ(driver.Surface(0)->m_nFills, 0) << c.name << ": cleared only when asked";
        pSurface->Release();
    }
}

TEST(DirectDrawHelpers, WinesDriverMakesClearsAndLocksAPlainSurface)
{
    CRealDirectDraw real;
    ASSERT_NE(real.Get(), nullptr);
    IDirectDrawSurface7* pSurface = nullptr;
    // At 4 bytes per pixel an 8-pixel row is 32 bytes, but the pitch can be wider, so each row is
    // found by pitch and not by 32.
    ASSERT_EQ(CreateDirectDrawSurface(real.Get(), 8, 4, kSurfaceRGB32 | kSurfaceSystemMemory, &pSurface), DD_OK);
    TOverlayPixelFormat format;
    ASSERT_EQ(GetSurfacePixelFormat(pSurface, &format), DD_OK);
    EXPECT_EQ(format.dwBytesPerPixel, 4u);
    EXPECT_EQ(format.shift[0], 16);

    LONG nPitch = 0;
    auto* pPixels = static_cast<BYTE*>(LockSurfacePitch(pSurface, &nPitch));
    ASSERT_NE(pPixels, nullptr);
    EXPECT_GE(nPitch, 32);
    // Fills the rows with 0x5A so that zeros read back afterwards can only come from the clear.
    for (int y = 0; y < 4; ++y)
        memset(pPixels + y * nPitch, 0x5A, 32);
    pSurface->Unlock(nullptr);

    EXPECT_EQ(ClearDirectDrawSurface(pSurface), DD_OK);
    pPixels = static_cast<BYTE*>(LockSurfacePitch(pSurface, &nPitch));
    ASSERT_NE(pPixels, nullptr);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(pPixels[y * nPitch + x], 0) << x << "," << y;
    }
    pSurface->Unlock(nullptr);
    pSurface->Release();
}

TEST(DirectDrawHelpers, OverlayIsUyvyElseYuy2)
{
    const DWORD kUYVY = MAKEFOURCC('U', 'Y', 'V', 'Y');
    const DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
    struct Case
    {
        const char* name;
        std::set<DWORD> refused;
        int nExpected;
        DWORD dwFourCC;
    };
    // The fake driver refuses every FourCC in the set. The helper returns 0 for UYVY and 1 for
    // YUY2; it returns -1 and writes the log line only when both are refused.
    const Case cases[] = {
        {"UYVY", {}, 0, kUYVY},
        {"YUY2", {kUYVY}, 1, kYUY2},
        {"neither", {kUYVY, kYUY2}, -1, 0},
    };
    for (const Case& c : cases)
    {
        CFakeDirectDraw driver;
        driver.m_RefusedFourCCs = c.refused;
        IDirectDrawSurface7* pSurface = nullptr;
        TOverlayPixelFormat format = {};
        const size_t nLogStart = g_MainLog.GetContents().size();
        EXPECT_EQ(CreateOverlaySurface(&driver, 32, 8, &pSurface, &format), c.nExpected) << c.name;
        const bool bLogged = g_MainLog.GetContents().find("Error while creating overlay no overlay formats support.\n",
                                                          nLogStart) != std::string::npos;
        EXPECT_EQ(bLogged, c.nExpected < 0) << c.name;
        if (c.nExpected < 0)
            continue;
        ASSERT_EQ(pSurface, driver.Surface(0)) << c.name;
        EXPECT_EQ(format.format.dwFourCC, c.dwFourCC) << c.name;
        EXPECT_EQ(driver.Surface(0)->m_nFills, 1) << c.name << ": cleared";
        // The surface is 32 pixels wide at 2 bytes per pixel in either format, so Row(7)[63] is
        // the last byte of the last row, and it can only be zero if the clear covered the whole
        // surface.
        EXPECT_EQ(driver.Surface(0)->Row(7)[63], 0) << c.name;
        const DDSURFACEDESC2& asked = driver.m_Requests.back();
        EXPECT_EQ(asked.ddsCaps.dwCaps,
                  static_cast<DWORD>(DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY))
            << c.name;
        EXPECT_EQ(asked.dwBackBufferCount, 1u) << c.name;
        pSurface->Release();
    }
}

TEST(DirectDrawHelpers, ColorControlMovesOneControlWithinItsRange)
{
    struct Case
    {
        const char* name;
        DWORD dwWhich;
        float fDelta;
        LONG DDCOLORCONTROL::*pField;
        LONG nExpected;
    };
    // Start: brightness 750, contrast 10000, hue 0, saturation 19900,
    // sharpness 5, gamma 1.
    const Case cases[] = {
        {"brightness up", DDCOLOR_BRIGHTNESS, 2.0f, &DDCOLORCONTROL::lBrightness, 950},
        {"brightness floor", DDCOLOR_BRIGHTNESS, -10.0f, &DDCOLORCONTROL::lBrightness, 0},
        {"contrast down", DDCOLOR_CONTRAST, -1.0f, &DDCOLORCONTROL::lContrast, 9800},
        {"hue", DDCOLOR_HUE, 10.0f, &DDCOLORCONTROL::lHue, 18},
        {"hue ceiling", DDCOLOR_HUE, 1000.0f, &DDCOLORCONTROL::lHue, 180},
        {"hue floor", DDCOLOR_HUE, -1000.0f, &DDCOLORCONTROL::lHue, -180},
        {"saturation ceiling", DDCOLOR_SATURATION, 1.0f, &DDCOLORCONTROL::lSaturation, 20000},
        {"sharpness", DDCOLOR_SHARPNESS, 30.0f, &DDCOLORCONTROL::lSharpness, 8},
        {"gamma", DDCOLOR_GAMMA, 3.0f, &DDCOLORCONTROL::lGamma, 16},
    };
    for (const Case& c : cases)
    {
        CFakeColorControl control;
        // Fields in declaration order: size, flags 0x3F, brightness, contrast, hue, saturation,
        // sharpness, gamma, colour-enable and the reserved word. The helper returns the flags it
        // read, hence 0x3F.
        control.m_Controls = {sizeof(DDCOLORCONTROL), 0x3F, 750, 10000, 0, 19900, 5, 1, 1, 0};
        EXPECT_EQ(AdjustOverlayColorControl(&control, c.dwWhich, c.fDelta), 0x3Fu) << c.name;
        ASSERT_EQ(control.m_nWrites, 1) << c.name;
        // The written struct's dwFlags names only the control that moved, so the driver applies
        // just that one.
        EXPECT_EQ(control.m_Written.dwFlags, c.dwWhich) << c.name;
        EXPECT_EQ(control.m_Written.*c.pField, c.nExpected) << c.name;
        // Puts the moved field and the flags back to their starting values; a match over the whole
        // struct then shows that no other field changed.
        DDCOLORCONTROL others = control.m_Written;
        others.*c.pField = control.m_Controls.*c.pField;
        others.dwFlags = control.m_Controls.dwFlags;
        EXPECT_EQ(memcmp(&others, &control.m_Controls, sizeof(others)), 0) << c.name << ": only one control moves";
    }

    // Nothing to move, or nothing to read: nothing is written.
    CFakeColorControl control;
    // When there is no control to move (dwWhich 0) or the delta is zero, nothing is written but
    // the flags read are still returned. A failed read returns 0.
    control.m_Controls.dwFlags = 0x3;
    EXPECT_EQ(AdjustOverlayColorControl(&control, 0, 1.0f), 0x3u);
    EXPECT_EQ(AdjustOverlayColorControl(&control, DDCOLOR_HUE, 0.0f), 0x3u);
    control.m_bReadFails = true;
    EXPECT_EQ(AdjustOverlayColorControl(&control, DDCOLOR_HUE, 1.0f), 0u);
    EXPECT_EQ(control.m_nWrites, 0);
}

namespace
{
// A memory DC and a 3 x 2 bitmap like the screen's; false when either fails.
bool MakeScreenBitmap(HDC* phDC, HBITMAP* phBitmap)
{
    // The screen DC is only needed to make compatible objects and is released straight away; the
    // caller deletes the memory DC and the bitmap.
    HDC hScreen = GetDC(nullptr);
    *phDC = CreateCompatibleDC(hScreen);
    *phBitmap = CreateCompatibleBitmap(hScreen, 3, 2);
    ReleaseDC(nullptr, hScreen);
    return *phDC && *phBitmap;
}
}

TEST(DirectDrawHelpers, ABitmapTooLargeForTheMemoryWritesNothing)
{
    HDC hDC = nullptr;
    HBITMAP hBitmap = nullptr;
    ASSERT_TRUE(MakeScreenBitmap(&hDC, &hBitmap));
    CTempFolder folder;
    const std::string path = folder.PathOf("large.bmp");
    {
        // 3 GB of rows, which a BMP file can hold, on a machine with 1 GB.
        CAllocationLimit limit(1u << 30);
        // 0x20000000 pixels at 3 bytes each make 1.5 GiB per row, so two rows make 3 GiB, which is
        // more than the 1 GiB the limit allows. The save must fail without leaving a file behind.
        EXPECT_FALSE(SaveBitmapFile(hDC, path.c_str(), hBitmap, 0x20000000, 2));
    }
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // A normal size saved to the same path still succeeds after the refused save.
    EXPECT_TRUE(SaveBitmapFile(hDC, path.c_str(), hBitmap, 3, 2));
    DeleteObject(hBitmap);
    DeleteDC(hDC);
}

TEST(DirectDrawHelpers, BitmapFileHoldsPaddedBottomUpRows)
{
    // 3 x 2 pixels: rows of 9 bytes padded to 12.
    HDC hDC = nullptr;
    HBITMAP hBitmap = nullptr;
    ASSERT_TRUE(MakeScreenBitmap(&hDC, &hBitmap));
    // The bitmap is selected into the DC only while drawing. It is deselected before saving and
    // before DeleteObject, because GDI cannot delete a bitmap that is still selected.
    HGDIOBJ hOld = SelectObject(hDC, hBitmap);
    const COLORREF top[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int x = 0; x < 3; ++x)
    {
        SetPixel(hDC, x, 0, top[x]);
        SetPixel(hDC, x, 1, RGB(10, 20, 30));
    }
    SelectObject(hDC, hOld);

    CTempFolder folder;
    const std::string path = folder.PathOf("frame.bmp");
    ASSERT_TRUE(SaveBitmapFile(hDC, path.c_str(), hBitmap, 3, 2));
    // The helper does not create the missing subfolder, so this save fails.
    EXPECT_FALSE(SaveBitmapFile(hDC, folder.PathOf("missing\\frame.bmp").c_str(), hBitmap, 3, 2));
    // Sizes no BMP file can hold write nothing and take no memory for it.
    const SIZE badSizes[] = {{0, 2}, {3, 0}, {-2, 2}, {3, -2}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x40000000, 4}};
    for (const SIZE& size : badSizes)
    {
        const std::string badPath = folder.PathOf("bad.bmp");
        EXPECT_FALSE(SaveBitmapFile(hDC, badPath.c_str(), hBitmap, size.cx, size.cy)) << size.cx << " x " << size.cy;
        EXPECT_EQ(GetFileAttributesA(badPath.c_str()), INVALID_FILE_ATTRIBUTES) << size.cx << " x " << size.cy;
    }
    DeleteObject(hBitmap);
    DeleteDC(hDC);

    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string data = bytes.str();
    // The 54 bytes are the 14-byte file header plus the 40-byte info header, followed by two rows
    // of 12 bytes.
    ASSERT_EQ(data.size(), 54u + 24u);
    auto u32 = [&](size_t at) { return *reinterpret_cast<const uint32_t*>(data.data() + at); };
    auto u16 = [&](size_t at) { return *reinterpret_cast<const uint16_t*>(data.data() + at); };
    EXPECT_EQ(data.substr(0, 2), "BM");
    // Header offsets: file size at 2 (54 + 24 = 78), pixel offset at 10, info size at 14, width at
    // 18, height at 22, planes at 26, bit count at 28, compression at 30 and image size at 34.
    EXPECT_EQ(u32(2), 78u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u) << "positive height: bottom-up";
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 24u);
    EXPECT_EQ(u32(30), static_cast<uint32_t>(BI_RGB));
    EXPECT_EQ(u32(34), 24u);
    // The file's first row is the picture's bottom one, blue green red.
    const std::string bottom = data.substr(54, 9);
    // The bottom row RGB(10, 20, 30) is stored as bytes 0x1E 0x14 0x0A. The next row starts 12
    // bytes later, at 66, and holds red, green and blue, each in blue-green-red byte order.
    EXPECT_EQ(bottom, std::string("\x1E\x14\x0A\x1E\x14\x0A\x1E\x14\x0A", 9));
    const std::string upper = data.substr(66, 9);
    EXPECT_EQ(upper, std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00", 9));
}
