// Text and rectangles drawn on a real device and read back.
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/PixelReadback.h"

#include "Render/RenderDevice.h"
#include "Text/BinaryFont.h"
#include "Text/CachedText.h"
#include "Text/Font.h"
#include "Text/TuningTextSink.h"
#include "Tuning/TuningControl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace
{
// Black with zero alpha, so any green that is read back comes from drawing.
const D3DCOLOR kBackground = 0x00000000;

// The back buffer's green channel, row by row.
std::vector<std::vector<int>> ReadGreen(IDirect3DDevice9* pDevice, UINT width, UINT height)
{
    // Pixels keep -1 if any step of the read-back fails.
    std::vector<std::vector<int>> green(height, std::vector<int>(width, -1));
    IDirect3DSurface9* pBack = nullptr;
    IDirect3DSurface9* pCopy = nullptr;
    // The back buffer is copied into a lockable system-memory surface with GetRenderTargetData,
    // and only that copy is read.
    if (SUCCEEDED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)) &&
        SUCCEEDED(
            pDevice->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &pCopy, nullptr)) &&
        SUCCEEDED(pDevice->GetRenderTargetData(pBack, pCopy)))
    {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        {
            // Each row starts at y x Pitch bytes, which may be more than width x 4. In each
            // X8R8G8B8 pixel, bits 8 to 15 hold green.
            for (UINT y = 0; y < height; ++y)
                for (UINT x = 0; x < width; ++x)
                    green[y][x] =
                        (reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x] >>
                         8) &
                        0xFF;
            pCopy->UnlockRect();
        }
    }
    // Releases whatever was obtained, even when a later step failed.
    if (pCopy)
        pCopy->Release();
    if (pBack)
        pBack->Release();
    return green;
}

// Counts pixels whose green is above 64 in the half-open box [left,right) x [top,bottom). There is
// no bounds check, so callers stay within the grid read.
int CountLit(const std::vector<std::vector<int>>& green, int left, int top, int right, int bottom)
{
    int lit = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            lit += green[y][x] > 64;
    return lit;
}

class DeviceTest : public ::testing::Test
{
protected:
    // The device is installed, cleared and put inside BeginScene here; each test calls EndScene
    // itself before reading pixels back.
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        m_Device->BeginScene();
    }
    // Detaches the device so the global render device does not keep it past the test.
    void TearDown() override { GetRenderDevice()->SetDevice(nullptr); }

    D3DTestDevice m_Device;
};
} // namespace

TEST_F(DeviceTest, CachedTextDrawsGlyphsWhereTheyBelong)
{
    BinaryFont font;
    ASSERT_TRUE(font.LoadFromResource("newfont.fnt"));
    CachedText text;
    text.SetFont(&font);
    // "I" and "l" are solid strokes; the gap between the runs stays dark.
    const int iWidth = text.AddText("I", {20, 20}, D3DXCOLOR(0, 1, 0, 1), 1);
    text.AddText("l", {120, 20}, D3DXCOLOR(0, 1, 0, 1), 1);
    text.Draw();
    m_Device->EndScene();

    const auto green = ReadGreen(m_Device.Get(), 256, 256);
    EXPECT_GT(CountLit(green, 20, 20, 20 + iWidth + 1, 64), 40);
    EXPECT_GT(CountLit(green, 120, 20, 160, 64), 40);
    // Columns from 20 + iWidth + 2 to 118 lie between the two glyphs and must stay dark.
    EXPECT_EQ(CountLit(green, 20 + iWidth + 2, 0, 118, 256), 0);
    EXPECT_EQ(CountLit(green, 0, 70, 256, 256), 0);
    EXPECT_EQ(CountLit(green, 0, 0, 256, 19), 0);
    // The states are as they were.
    EXPECT_EQ(GetRenderDevice()->GetRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
}

TEST_F(DeviceTest, RussianFontDrawsCyrillicBytes)
{
    BinaryFont font;
    ASSERT_TRUE(font.LoadFromResource("rusfont.fnt"));
    CachedText text;
    text.SetFont(&font);
    text.AddText("\xD8", {20, 20}, D3DXCOLOR(0, 1, 0, 1), 1); // Ш: three strokes
    text.Draw();
    m_Device->EndScene();
    const auto green = ReadGreen(m_Device.Get(), 256, 256);
    // Single byte 0xD8 drawn with the Russian font must light more than 100 pixels in a 40x44 box.
    EXPECT_GT(CountLit(green, 20, 20, 60, 64), 100);
}

TEST_F(DeviceTest, DrawRectBlendsByItsAlpha)
{
    // A grey of 200 in every channel, so half-alpha black over it should give 100.
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00C8C8C8, 1.0f, 0);
    const DWORD zEnable = GetRenderDevice()->GetRenderState(D3DRS_ZENABLE);
    // The first rectangle is black at alpha 0.5: 200 x (1 - 0.5) + 0 x 0.5 = 100, with ±2 allowed.
    // No device is passed, yet the pixel at (20,20) is expected to be drawn.
    Font::DrawRect(nullptr, 10, 10, 50, 30, 0, 0, 0, 0.5f);
    Font::DrawRect(m_Device.Get(), 60, 10, 70, 20, 0, 1, 0, 1);
    m_Device->EndScene();
    const D3DCOLOR half = ReadBackBufferPixel(m_Device.Get(), 20, 20);
    // The low byte of a D3DCOLOR is blue.
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 100, 2);
    EXPECT_EQ(ReadBackBufferPixel(m_Device.Get(), 5, 5), 0x00C8C8C8u);
    // Column 55 lies between the two rectangles, so it keeps the clear colour.
    EXPECT_EQ(ReadBackBufferPixel(m_Device.Get(), 55, 20), 0x00C8C8C8u);
    // Opaque green fully covers the grey.
    EXPECT_EQ(ReadBackBufferPixel(m_Device.Get(), 65, 15), 0x0000FF00u);
    EXPECT_EQ(GetRenderDevice()->GetRenderState(D3DRS_ZENABLE), zEnable);
}

TEST(Font, DescriptorLines)
{
    // The second "char id=65" line, after "common", replaces the first. id=66 gives only x, and
    // id=300 is the only code above 255.
    std::istringstream stream("info face=x\n"
                              "char id=65 x=0 y=0 width=8 height=9 xoffset=0 yoffset=0 xadvance=9 page=0\n"
                              "common lineHeight=40 base=32 scaleW=256 scaleH=128 pages=1\n"
                              "char id=65 x=64 y=32 width=20 height=30 xoffset=1 yoffset=10 xadvance=22 page=0\n"
                              "char id=300 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=0\n"
                              "char id=66 x=1\n"
                              "char id=67 x=0 y=0 width=4 height=4 xoffset=0 yoffset=7 xadvance=5 page=0\n");
    Font font;
    font.ParseFontDescriptor(stream);
    EXPECT_EQ(font.GetLineHeight(), 40u);
    EXPECT_EQ(font.GetBase(), 26u);
    EXPECT_FLOAT_EQ(font.GetHeight(), 26);
    const Font::TGlyph& a = font.GetGlyph('A');
    // 64 / 256 = 0.25 and 32 / 128 = 0.25; du and dv are the width and height over scaleW and
    // scaleH.
    EXPECT_FLOAT_EQ(a.u, 0.25f);
    EXPECT_FLOAT_EQ(a.v, 0.25f);
    EXPECT_FLOAT_EQ(a.du, 20 / 256.0f);
    EXPECT_FLOAT_EQ(a.dv, 30 / 128.0f);
    EXPECT_FLOAT_EQ(a.yoffset, 3);
    EXPECT_FLOAT_EQ(a.xadvance, 22);
    // The incomplete id=66 line leaves 'B' with no advance.
    EXPECT_FLOAT_EQ(font.GetGlyph('B').xadvance, 0);
    EXPECT_FLOAT_EQ(font.GetGlyph('C').xadvance, 5);
    // 22 + 5 + 22 = 49: the advances of A, C and A.
    EXPECT_EQ(font.GetTextWidth("ACA"), 49u);
    font.SetHeight(13);
    EXPECT_EQ(font.GetTextWidth("ACA"), 24u); // 49 x 0.5, truncated

    // A line longer than 1023 characters ends the parse.
    std::istringstream longLine(std::string(2000, 'x') +
                                "\nchar id=68 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5 page=0\n");
    font.ParseFontDescriptor(longLine);
    // 'D' stays without an advance, since the line before it ended the parse.
    EXPECT_FLOAT_EQ(font.GetGlyph('D').xadvance, 0);
}

TEST_F(DeviceTest, TuningEditorDrawsThroughTheTextBatch)
{
    BinaryFont font;
    ASSERT_TRUE(font.LoadFromResource("newfont.fnt"));
    CachedText text;
    text.SetFont(&font);
    CTuningTextSink sink(text);
    // The sink reports the font's unscaled line height.
    EXPECT_EQ(sink.GetLineHeight(), 43);

    TuningControl tuning;
    *tuning.GetValuePtr("Fog.Density") = 0.5f;
    tuning.GetRoot().SetExpanded(true);
    tuning.ExpandAll(true);
    TuningControl::TDrawOptions options;
    options.leaves = {0, 1, 0, 1};
    options.branches = {0, 1, 0, 1};
    options.values = {0, 1, 0, 1};
    options.details = {0, 1, 0, 1};
    options.backgroundColor = {0, 0, 1, 1};
    options.enableBackground = true;
    options.fontScale = 0.5f;
    options.posX = 10;
    options.posY = 100;
    options.tabShift = 10;
    options.showedParametersDispl = 2;
    text.Clear();
    tuning.Draw(sink, options);
    text.Draw();
    m_Device->EndScene();

    // Root at Pos.y, Fog one scaled line (21 pixels) lower, Density below;
    // blue boxes under the text, nothing right of the lines.
    const auto green = ReadGreen(m_Device.Get(), 256, 256);
    EXPECT_GT(CountLit(green, 10, 100, 80, 121), 5);
    EXPECT_GT(CountLit(green, 20, 121, 80, 142), 5);
    EXPECT_GT(CountLit(green, 30, 142, 200, 163), 5);
    EXPECT_EQ(CountLit(green, 0, 170, 256, 256), 0);
    const D3DCOLOR box = ReadBackBufferPixel(m_Device.Get(), 11, 101);
    // The pixel at (11,101) lies in the root line's background box, whose colour is blue at full
    // strength.
    EXPECT_EQ(box & 0xFF, 0xFFu);
}
