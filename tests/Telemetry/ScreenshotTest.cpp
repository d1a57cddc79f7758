/*
 * Tests screenshot naming in scratch folders and the Screenshot function on a test device.
 * CTempFolder gives each case an empty folder and removes its files afterwards;
 * NextScreenshotPathIn is checked against the files placed there. For the capture,
 * CFrontBufferDouble swaps the device's virtual table for a copy whose GetFrontBufferData paints a
 * known picture; the saved JPEG is read back through D3DX with FilePixel and compared by
 * ExpectNearColour within a tolerance. The failure test checks exception types and message texts.
 */
#include "Telemetry/Screenshot.h"
#include "TestSupport/D3DTestDevice.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace
{
// An empty folder of its own under the temporary folder, removed with its files.
class CTempFolder
{
public:
    CTempFolder()
    {
        char base[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, base);
        char name[MAX_PATH] = {};
        // With 0 as the number this creates an empty file of a unique name; deleting it and making
        // a folder of that name gives a new, empty folder.
        GetTempFileNameA(base, "shot", 0, name);
        DeleteFileA(name);
        CreateDirectoryA(name, nullptr);
        m_Path = std::string(name) + "\\";
    }
    ~CTempFolder()
    {
        WIN32_FIND_DATAA data;
        // Only files are deleted, and RemoveDirectoryA needs an empty folder, so cases must not
        // leave subfolders.
        HANDLE hFind = FindFirstFileA((m_Path + "*").c_str(), &data);
        if (hFind != INVALID_HANDLE_VALUE)
        {
            do
                DeleteFileA((m_Path + data.cFileName).c_str());
            while (FindNextFileA(hFind, &data));
            FindClose(hFind);
        }
        RemoveDirectoryA(m_Path.c_str());
    }
    // One byte is enough: only the names matter.
    void Touch(const std::string& name) const { std::ofstream(m_Path + name) << "x"; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};
}

TEST(Screenshot, NumberingTakesTheFirstFreeNumber)
{
    struct Case
    {
        std::vector<std::string> present;
        const char* expected;
    };
    // The first unused number is taken, so a gap is filled: 01 and 03 present give 02.
    const Case cases[] = {
        {{}, "A Screenshot 01.jpg"},
        {{"A Screenshot 01.jpg", "A Screenshot 02.jpg"}, "A Screenshot 03.jpg"},
        {{"A Screenshot 01.jpg", "A Screenshot 03.jpg"}, "A Screenshot 02.jpg"},
        // Another prefix's files do not count.
        {{"B Screenshot 01.jpg"}, "A Screenshot 01.jpg"},
    };
    for (const Case& c : cases)
    {
        CTempFolder folder;
        for (const std::string& name : c.present)
            folder.Touch(name);
        EXPECT_EQ(NextScreenshotPathIn(folder.Path(), "A"), folder.Path() + c.expected);
    }
}

TEST(Screenshot, NumbersGoToThreeDigitsAndStopAt999)
{
    CTempFolder folder;
    char name[64];
    for (int n = 1; n <= 99; ++n)
    {
        // "%02i" pads to two digits, so after 99 comes "100", not "0100".
        snprintf(name, sizeof(name), "A Screenshot %02i.jpg", n);
        folder.Touch(name);
    }
    EXPECT_EQ(NextScreenshotPathIn(folder.Path(), "A"), folder.Path() + "A Screenshot 100.jpg");
    for (int n = 100; n <= 999; ++n)
    {
        snprintf(name, sizeof(name), "A Screenshot %02i.jpg", n);
        folder.Touch(name);
    }
    // With 1 to 999 all taken the result stays at 999 rather than going to 1000.
    EXPECT_EQ(NextScreenshotPathIn(folder.Path(), "A"), folder.Path() + "A Screenshot 999.jpg");
}

namespace
{
// This Wine reads a black front buffer back whatever was presented, so the
// device's GetFrontBufferData is replaced, for one device, by one that gives
// what the screen would show: black, with the clear colour over the
// device's window. Slot numbers come from the compiler's own pointer to the
// virtual method.
class CFrontBufferDouble
{
public:
    CFrontBufferDouble(IDirect3DDevice9* pDevice, HWND hWnd, D3DCOLOR color) : m_pDevice(pDevice)
    {
        s_hWnd = hWnd;
        s_Color = color;
        // The object's first word points to its virtual table; kSlots entries are copied so one
        // can be changed without touching the table other devices share.
        void** pOriginal = *reinterpret_cast<void***>(pDevice);
        std::copy(pOriginal, pOriginal + kSlots, m_Table);
        auto method = &IDirect3DDevice9::GetFrontBufferData;
        ptrdiff_t offset = 0;
        // The bytes of a pointer to a virtual member are read as one plus the slot's byte offset,
        // as the Itanium C++ ABI stores them: a stored 17 with 8-byte pointers gives slot 2.
        std::memcpy(&offset, &method, sizeof(offset));
        m_Table[(offset - 1) / sizeof(void*)] = reinterpret_cast<void*>(&GetFrontBufferData);
        m_pOriginal = pOriginal;
        *reinterpret_cast<void***>(pDevice) = m_Table;
    }
    // Writes back the saved table pointer, so the device must still exist when this object ends.
    ~CFrontBufferDouble() { *reinterpret_cast<void***>(m_pDevice) = m_pOriginal; }
    CFrontBufferDouble(const CFrontBufferDouble&) = delete;
    CFrontBufferDouble& operator=(const CFrontBufferDouble&) = delete;

private:
    // Only this many entries are copied, so the replaced slot must fall below it.
    static const size_t kSlots = 119;

    // Each surface pixel is taken as the screen pixel at the same coordinates: inside the window's
    // client rectangle in screen coordinates it gets s_Color, elsewhere black. Rows start at the
    // locked pitch and are written as 32-bit colours.
    static HRESULT STDMETHODCALLTYPE GetFrontBufferData(IDirect3DDevice9*, UINT, IDirect3DSurface9* pDest)
    {
        D3DSURFACE_DESC desc;
        pDest->GetDesc(&desc);
        RECT window;
        GetClientRect(s_hWnd, &window);
        MapWindowPoints(s_hWnd, nullptr, reinterpret_cast<POINT*>(&window), 2);
        D3DLOCKED_RECT locked;
        if (FAILED(pDest->LockRect(&locked, nullptr, 0)))
            return D3DERR_INVALIDCALL;
        for (UINT y = 0; y < desc.Height; ++y)
        {
            auto* pRow = reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x)
            {
                POINT p = {static_cast<LONG>(x), static_cast<LONG>(y)};
                pRow[x] = PtInRect(&window, p) ? s_Color : D3DCOLOR_XRGB(0, 0, 0);
            }
        }
        pDest->UnlockRect();
        return D3D_OK;
    }

    // Static because the replacement is a plain function with no pointer to this object; a second
    // double would overwrite them.
    static HWND s_hWnd;
    static D3DCOLOR s_Color;
    IDirect3DDevice9* m_pDevice;
    void** m_pOriginal = nullptr;
    void* m_Table[kSlots] = {};
};
HWND CFrontBufferDouble::s_hWnd = nullptr;
D3DCOLOR CFrontBufferDouble::s_Color = 0;

// A pixel of a picture file, read through D3DX.
D3DCOLOR FilePixel(IDirect3DDevice9* pDevice, const std::string& path, const D3DXIMAGE_INFO& info, POINT at)
{
    // A scratch A8R8G8B8 surface the file's size, loaded without filtering, so each file pixel is
    // one 32-bit word here.
    IDirect3DSurface9* pPicture = nullptr;
    if (FAILED(pDevice->CreateOffscreenPlainSurface(info.Width, info.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                    &pPicture, nullptr)))
        return 0;
    D3DCOLOR pixel = 0;
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(D3DXLoadSurfaceFromFileA(pPicture, nullptr, nullptr, path.c_str(), nullptr, D3DX_FILTER_NONE, 0,
                                           nullptr)) &&
        SUCCEEDED(pPicture->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        pixel = reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(locked.pBits) + at.y * locked.Pitch)[at.x];
        pPicture->UnlockRect();
    }
    pPicture->Release();
    // Any failure gives 0, which reads as black.
    return pixel;
}

// Compares the blue, green and red bytes separately within 12 each; alpha is ignored.
void ExpectNearColour(D3DCOLOR actual, D3DCOLOR expected, const char* where)
{
    // JPEG keeps colours only approximately.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((actual >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), 12)
            << where << ": " << std::hex << actual;
}
}

// The saved picture is the whole adapter mode, and it holds what the front
// buffer showed: the clear colour where the device's window lies.
TEST(Screenshot, SavesTheFrontBufferAtTheModesSize)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    const D3DCOLOR kClear = D3DCOLOR_XRGB(0, 128, 255);
    // Installed before Screenshot runs, so the capture reads the painted picture.
    CFrontBufferDouble frontBuffer(device.Get(), device.GetWindow(), kClear);

    CTempFolder folder;
    std::string path = folder.Path() + "shot01.jpg";
    // Adapter 0, no prefix, and an explicit path.
    Screenshot(0, FALSE, device.Get(), nullptr, path.c_str());

    IDirect3D9* pD3D = nullptr;
    ASSERT_EQ(device->GetDirect3D(&pD3D), D3D_OK);
    D3DDISPLAYMODE mode = {};
    pD3D->GetAdapterDisplayMode(0, &mode);
    pD3D->Release();
    D3DXIMAGE_INFO info = {};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    // The picture takes the adapter mode's size, not the window's.
    EXPECT_EQ(info.Width, mode.Width);
    EXPECT_EQ(info.Height, mode.Height);

    POINT inside = {16, 16};
    // Client point (16,16) moved to screen coordinates, which match the picture's.
    ClientToScreen(device.GetWindow(), &inside);
    ExpectNearColour(FilePixel(device.Get(), path, info, inside), kClear, "inside the window");
    // A point 8 pixels in from the bottom-right corner, where the window is expected not to lie.
    ExpectNearColour(FilePixel(device.Get(), path, info, {static_cast<LONG>(info.Width) - 8, static_cast<LONG>(info.Height) - 8}),
                     D3DCOLOR_XRGB(0, 0, 0), "outside it");
}

TEST(Screenshot, FailuresThrowWithTheStepsText)
{
    try
    {
        // A null device throws std::invalid_argument naming the parameter.
        Screenshot(0, FALSE, nullptr, "A", nullptr);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Function \"Screenshot\": LPDIRECT3DDEVICE9 lpDevice is NULL.");
    }

    D3DTestDevice device;
    ASSERT_TRUE(device);
    // A drive and folders that do not exist, so the file cannot be created and std::runtime_error
    // quotes the path.
    const char* path = "Z:\\no such folder\\x\\shot.jpg";
    try
    {
        Screenshot(0, FALSE, device.Get(), nullptr, path);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  std::string("Function \"Screenshot\": The file \"") + path + "\" could not be created.");
    }
}
