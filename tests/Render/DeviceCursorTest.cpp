/*
 * Checks that CreateCursorSurface turns a monochrome cursor and a colour cursor into a 32-bit
 * device surface of the cursor's own size. The hot spot comes back unchanged, masked pixels become
 * transparent black and shown pixels get full alpha. SetDeviceCursorFromIcon must accept a system
 * cursor and refuse a null handle. Each test makes its own D3DTestDevice, and the Surface wrapper
 * reads single texels back by locking the surface read-only.
 */
#include "TestSupport/D3DTestDevice.h"
#include "Render/DeviceCursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Takes over one reference to a surface from CreateCursorSurface. The constructor caches its
// description for Width and Height, and the destructor releases the reference.
class Surface
{
public:
    explicit Surface(IDirect3DSurface9* pSurface) : m_pSurface(pSurface) { m_pSurface->GetDesc(&m_Desc); }
    ~Surface() { m_pSurface->Release(); }

    UINT Width() const { return m_Desc.Width; }
    UINT Height() const { return m_Desc.Height; }
    // Locks the whole surface for every read. It steps down y rows by the pitch, which can be
    // wider than Width()*4, and then reads the x-th 32-bit texel. A failed lock returns a fixed
    // marker that none of the expected texels equal, so the check fails rather than reading
    // anything.
    DWORD At(UINT x, UINT y) const
    {
        D3DLOCKED_RECT locked;
        if (FAILED(m_pSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        DWORD value = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x];
        m_pSurface->UnlockRect();
        return value;
    }

private:
    IDirect3DSurface9* m_pSurface;
    D3DSURFACE_DESC m_Desc;
};

// Texels have alpha in the top byte. A masked pixel must read as zero alpha with zero colour, and
// a shown pixel as full alpha.
constexpr DWORD TRANSPARENT_BLACK = 0x00000000;
constexpr DWORD OPAQUE_WHITE = 0xFFFFFFFF;
constexpr DWORD OPAQUE_BLACK = 0xFF000000;
}

TEST(DeviceCursor, MonochromeCursorTakesTheUpperHalfOfItsMask)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    // 32x32, one bit per pixel: row 0 masked, row 1 white, row 2 black,
    // row 31 white on its left half and masked on its right half.
    std::vector<BYTE> andPlane(32 * 4, 0x00), xorPlane(32 * 4, 0x00);
    // A 32-pixel row of a one-bit plane is four bytes, so row r starts at byte r*4. This loop
    // fills row 0 of the AND plane and row 1 of the XOR plane. Row 2 keeps both bits clear, which
    // draws black.
    for (int x = 0; x < 4; ++x)
    {
        andPlane[0 * 4 + x] = 0xFF;
        xorPlane[1 * 4 + x] = 0xFF;
    }
    // Row 31 starts at byte 124. Bytes 124–125 cover x 0–15 (XOR set, white) and bytes 126–127
    // cover x 16–31 (AND set, masked), so texels (15,31) and (16,31) fall on opposite sides.
    xorPlane[31 * 4 + 0] = xorPlane[31 * 4 + 1] = 0xFF;
    andPlane[31 * 4 + 2] = andPlane[31 * 4 + 3] = 0xFF;
    HCURSOR cursor = CreateCursor(GetModuleHandleA(nullptr), 3, 5, 32, 32, andPlane.data(), xorPlane.data());
    ASSERT_NE(cursor, nullptr);

    IDirect3DSurface9* pSurface = nullptr;
    POINT hotSpot = {};
    ASSERT_EQ(CreateCursorSurface(device.Get(), cursor, &pSurface, &hotSpot), S_OK);
    Surface surface(pSurface);
    // The mask of a monochrome cursor holds the AND plane above the XOR plane at twice the height.
    // A height of 32 shows the surface keeps only the cursor's own rows.
    EXPECT_EQ(surface.Width(), 32u);
    EXPECT_EQ(surface.Height(), 32u);
    EXPECT_EQ(hotSpot.x, 3);
    EXPECT_EQ(hotSpot.y, 5);

    struct Texel
    {
        UINT x, y;
        DWORD expected;
    };
    for (const Texel& t : {Texel{0, 0, TRANSPARENT_BLACK}, Texel{31, 0, TRANSPARENT_BLACK}, Texel{7, 1, OPAQUE_WHITE},
                           Texel{7, 2, OPAQUE_BLACK}, Texel{0, 31, OPAQUE_WHITE}, Texel{15, 31, OPAQUE_WHITE},
                           Texel{16, 31, TRANSPARENT_BLACK}})
        EXPECT_EQ(surface.At(t.x, t.y), t.expected) << t.x << "," << t.y;
    DestroyCursor(cursor);
}

TEST(DeviceCursor, ColourCursorKeepsItsColoursOpaque)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    const int size = 16;
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = size;
    bmi.bmiHeader.biHeight = -size;  // top-down, so row 0 is the top
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(colour, nullptr);
    // Pixel (x,y) holds (y<<16)|(x<<8)|0x40 with zero alpha, so (5,1) is 0x00010540 and (15,14) is
    // 0x000E0F40. The expected texels add full alpha and keep the colour.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            static_cast<DWORD*>(pixels)[y * size + x] = static_cast<DWORD>((y << 16) | (x << 8) | 0x40);
    // Mask: the top row is masked, the rest shows.
    std::vector<BYTE> maskBits(size * 2, 0x00);
    // Monochrome bitmap rows are word-aligned, so a 16-pixel row is two bytes; bytes 0 and 1 make
    // up the top row.
    maskBits[0] = maskBits[1] = 0xFF;
    HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
    // fIcon FALSE makes this a cursor with hot spot (8,2).
    ICONINFO info = {FALSE, 8, 2, mask, colour};
    HCURSOR cursor = CreateIconIndirect(&info);
    ASSERT_NE(cursor, nullptr);

    IDirect3DSurface9* pSurface = nullptr;
    POINT hotSpot = {};
    ASSERT_EQ(CreateCursorSurface(device.Get(), cursor, &pSurface, &hotSpot), S_OK);
    Surface surface(pSurface);
    EXPECT_EQ(surface.Width(), 16u);
    EXPECT_EQ(surface.Height(), 16u);
    EXPECT_EQ(hotSpot.x, 8);
    EXPECT_EQ(hotSpot.y, 2);
    EXPECT_EQ(surface.At(5, 0), TRANSPARENT_BLACK);
    EXPECT_EQ(surface.At(5, 1), 0xFF010540u);
    EXPECT_EQ(surface.At(15, 14), 0xFF0E0F40u);

    // The test still owns the mask and colour bitmaps after CreateIconIndirect, so it deletes them
    // as well as the cursor.
    DestroyCursor(cursor);
    DeleteObject(mask);
    DeleteObject(colour);
}

TEST(DeviceCursor, BecomesTheDeviceCursor)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    // A system cursor loaded with a null instance is shared, so it is not destroyed afterwards. A
    // null handle must give E_FAIL.
    EXPECT_EQ(SetDeviceCursorFromIcon(device.Get(), LoadCursor(nullptr, IDC_ARROW)), S_OK);
    EXPECT_EQ(SetDeviceCursorFromIcon(device.Get(), nullptr), E_FAIL);
}
