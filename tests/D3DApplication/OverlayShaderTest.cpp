/*
 * Tests how the application loads its overlay pixel shader and runs its colour-conversion pass.
 * The first test gives each case a fresh working folder. In each, it compares the bytecode the
 * device holds against text assembled here: a valid `Overlay.psh` in the folder is used, and a
 * missing or unassemblable one falls back to the copy in the program's resources. The second test
 * fills the desktop target with one colour, converts it, and reads the luma and chroma back from
 * the overlay texture. It then checks that a conversion that keeps failing logs its error only
 * once. The global render device points at the test device for that test and is cleared at its
 * end.
 */
#include "D3DApplication/D3DApplication.h"

#include "BorrowedDeviceApp.h"
#include "Graphics/ManagedTexture.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/WorkingFolder.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char kRedShader[] = "ps.1.1\ndef c0, 1.0, 0.0, 0.0, 1.0\nmov r0, c0\n";

// The shader's code as the device keeps it.
std::vector<BYTE> Function(IDirect3DPixelShader9* pShader)
{
    UINT nSize = 0;
    // The first call passes no buffer and only reports the size; the second call fills a buffer of
    // exactly that size.
    pShader->GetFunction(nullptr, &nSize);
    std::vector<BYTE> code(nSize);
    pShader->GetFunction(code.data(), &nSize);
    return code;
}

std::vector<BYTE> Assembled(const std::string& text)
{
    ID3DXBuffer* pCode = nullptr;
    // A failed assembly returns an empty vector, which the first test's ASSERT_FALSE catches for
    // the resource text.
    if (FAILED(D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, &pCode, nullptr)))
        return {};
    const BYTE* pBytes = static_cast<const BYTE*>(pCode->GetBufferPointer());
    std::vector<BYTE> code(pBytes, pBytes + pCode->GetBufferSize());
    pCode->Release();
    return code;
}

// The program's own "Overlay.psh" (in the test program's resources too).
std::string ResourceShaderText()
{
    HRSRC hFound = FindResourceA(nullptr, "Overlay.psh", RT_RCDATA);
    HGLOBAL hData = hFound ? LoadResource(nullptr, hFound) : nullptr;
    if (!hData)
        return std::string();
    // Resource data has no terminator, so the length comes from SizeofResource rather than from
    // the text.
    return std::string(static_cast<const char*>(LockResource(hData)), SizeofResource(nullptr, hFound));
}

CManagedTexture* RenderTarget(D3DFORMAT format)
{
    // A 64x64 single-level render target in the default pool; the caller chooses the format, and
    // D3DFMT_UNKNOWN is used to make the conversion fail.
    auto* pTexture = new CManagedTexture(64, 64, 1, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    pTexture->AddRef();
    return pTexture;
}
}

TEST(OverlayShader, AFileInTheWorkingFolderComesFirst)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    const std::vector<BYTE> own = Assembled(ResourceShaderText());
    ASSERT_FALSE(own.empty());
    struct Case
    {
        const char* name;
        const char* file; // null: no file
        std::vector<BYTE> expected;
    };
    // Both the missing file and the broken file yield the resource's shader, and LoadOverlayShader
    // returns S_OK in every case.
    const Case cases[] = {
        {"no file", nullptr, own},
        {"a file", kRedShader, Assembled(kRedShader)},
        {"a broken file", "ps.1.1\nnot an instruction\n", own},
    };
    for (const Case& c : cases)
    {
        // A new folder for each case keeps a file written for one case out of the next.
        CWorkingFolder folder;
        if (c.file)
            folder.Write("Overlay.psh", c.file);
        CBorrowedDeviceApp app(device);
        EXPECT_EQ(app.LoadOverlayShader(), S_OK) << c.name;
        ASSERT_NE(app.m_Desktop.m_pOverlayShader, nullptr) << c.name;
        EXPECT_EQ(Function(app.m_Desktop.m_pOverlayShader), c.expected) << c.name;
    }
}

TEST(OverlayShader, ConversionWritesLumaAndChromaIntoTheOverlayTexture)
{
    D3DTestDevice device(64, 64);
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    IDirect3DSurface9* pBackBuffer = nullptr;
    device->GetRenderTarget(0, &pBackBuffer);
    {
        CBorrowedDeviceApp app(device);
        ASSERT_EQ(app.LoadOverlayShader(), S_OK);
        app.m_Desktop.m_pDesktopTarget = RenderTarget(D3DFMT_X8R8G8B8);
        app.m_Desktop.m_pOverlayTexture = RenderTarget(D3DFMT_X8R8G8B8);
        IDirect3DSurface9* pFrame = nullptr;
        app.m_Desktop.m_pDesktopTarget->GetTexture()->GetSurfaceLevel(0, &pFrame);
        // The input colour is R=200, G=100, B=50, the values the expected luma and chroma below
        // are worked from.
        device->ColorFill(pFrame, nullptr, D3DCOLOR_XRGB(200, 100, 50));
        pFrame->Release();

        EXPECT_EQ(app.ConvertToOverlayFormat(), S_OK);
        IDirect3DSurface9* pOverlay = nullptr;
        app.m_Desktop.m_pOverlayTexture->GetTexture()->GetSurfaceLevel(0, &pOverlay);
        IDirect3DSurface9* pTarget = nullptr;
        device->GetRenderTarget(0, &pTarget);
        EXPECT_EQ(pTarget, pOverlay) << "the overlay texture stays the target";
        pTarget->Release();
        // Luma 0.257 R + 0.504 G + 0.098 B + 0.062 = 122.5, red-difference
        // chroma 0.439 R - 0.368 G - 0.071 B + 0.5 = 175, blue-difference
        // chroma -0.148 R - 0.291 G + 0.439 B + 0.5 = 90.8 (of 255).
        const D3DCOLOR converted = ReadSurfacePixel(device.Get(), pOverlay, 32, 32);
        // Luma is in the red channel, red-difference chroma in green and blue-difference chroma in
        // blue; the tolerance of 2 absorbs rounding, such as 122.5 becoming 122 or 123.
        EXPECT_NEAR(static_cast<int>((converted >> 16) & 0xFF), 122, 2);
        EXPECT_NEAR(static_cast<int>((converted >> 8) & 0xFF), 175, 2);
        EXPECT_NEAR(static_cast<int>(converted & 0xFF), 91, 2);
        pOverlay->Release();
        // The conversion leaves the overlay texture bound, so the back buffer is put back before
        // the application goes out of scope.
        device->SetRenderTarget(0, pBackBuffer);
    }

    // A step that fails is logged once in a run.
    CBorrowedDeviceApp app(device);
    app.m_Desktop.m_pOverlayTexture = RenderTarget(D3DFMT_UNKNOWN);
    LogCapture log;
    EXPECT_TRUE(FAILED(app.ConvertToOverlayFormat()));
    EXPECT_TRUE(FAILED(app.ConvertToOverlayFormat()));
    // Two failing calls produce a single line, so a repeated failure does not flood the log.
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"Wallpaper render error: filed to get overlay render target surface."});
    device->SetRenderTarget(0, pBackBuffer);
    pBackBuffer->Release();
    GetRenderDevice()->SetDevice(nullptr);
}
