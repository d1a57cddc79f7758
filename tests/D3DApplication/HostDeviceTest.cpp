#include "D3DApplication/ScreensaverApp.h"
#include "Graphics/DiffuseMap.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/Mesh.h"
#include "Graphics/RenderToTexture.h"
#include "Graphics/ScreenRect.h"
#include "Platform/Registry.h"
#include "Render/RenderDevice.h"
#include "Text/LanguageTable.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/LosableDevice.h"
#include "TestSupport/PixelReadback.h"

#include "DesktopColorOfItsOwn.h"
#include "DesktopRenderer.h"
#include "FakeDirectDraw.h"
#include "LoadingProgress.h"
#include "RenderToDesktop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
const char* const kMorquentaKey = "Software\\Morquenta";
const char* const kSettingsKey = "Software\\Morquenta\\Simple 3D Screensaver";

class CDeviceHost : public CScreensaverApp
{
public:
    explicit CDeviceHost(const std::string& commandLine) : CScreensaverApp(commandLine) {}
    ~CDeviceHost() override { m_pd3dDevice = nullptr; }
    HRESULT AdvanceFrame() override { return S_OK; }
    void LoadScene() override {}
    void DeleteResources() override {}
    void RenderScene() override {}
    void OnFrameRendered() override
    {
        if (m_OnFrameRendered)
            m_OnFrameRendered();
    }
    void OnIdle() override
    {
        CScreensaverApp::OnIdle();
        if (m_OnIdle)
            m_OnIdle();
    }

    // What a case does at each frame its frame loop draws, and after each
    // idle pass.
    std::function<void()> m_OnFrameRendered;
    std::function<void()> m_OnIdle;
};

// A host on a real 1024 x 768 device whose window is the device's, laid
// out as the framework lays it out after creating the device.
class DeviceHost
{
public:
    explicit DeviceHost(const std::string& commandLine) : m_Device(1024, 768), m_Host(commandLine)
    {
        m_Host.m_pd3dDevice = m_Device.Get();
        m_Host.m_hWnd = m_Device.GetWindow();
        m_Host.m_bWindowed = 1;
        m_Host.m_PresentParams = m_Device.GetParams();
        m_Host.m_fScaleX = 1.0f;
        m_Host.m_fScaleY = 1.0f;
        m_Host.m_bMultiMonitorMode = 0;
        m_Device->GetDeviceCaps(&m_Host.m_DeviceCaps);
        GetRenderDevice()->SetDevice(m_Device.Get());
        m_Host.ReadSettings();
        // The host's frames and keys need no sound device.
        m_Host.m_Settings.Get("DisableSound") = NodeValue(1);
        m_Host.m_Settings.Get("DisableMusic") = NodeValue(1);
    }

    D3DTestDevice m_Device;
    CDeviceHost m_Host;
};

// The wallpaper's host on the device, its frames handed to the stand-in
// driver's overlay presenter, on a desktop colour of the case's own; each
// goes after what uses it.
class OverlayWallpaperHost
{
public:
    OverlayWallpaperHost() : m_Device("/w")
    {
        if (!m_Device.m_Device)
            return;
        m_Device.m_Host.SetupFont();
        m_hrSetup = SetupOverlayWallpaper(m_Device.m_Host, m_Driver, 1024, 768);
    }

    CDesktopColorOfItsOwn m_Desktop;
    CFakeDirectDraw m_Driver;
    DeviceHost m_Device;
    HRESULT m_hrSetup = E_FAIL;
};

std::vector<std::string> HotkeyNames(const CScreensaverApp& host)
{
    std::vector<std::string> names;
    for (const CScreensaverApp::THotkey& hotkey : host.m_Hotkeys)
        names.push_back(hotkey.strKeyName);
    return names;
}

D3DCOLOR SurfaceOf(IDirect3DDevice9* pDevice, IDirect3DTexture9* pTexture, UINT x, UINT y)
{
    IDirect3DSurface9* pSurface = nullptr;
    if (FAILED(pTexture->GetSurfaceLevel(0, &pSurface)))
        return 0xDEADBEEF;
    D3DCOLOR color = ReadSurfacePixel(pDevice, pSurface, x, y);
    pSurface->Release();
    return color;
}

int Channel(D3DCOLOR color, int shift);

// Pixels of the back buffer's rectangle whose red is above half, read back once.
int CountRedPixels(IDirect3DDevice9* pDevice, UINT left, UINT top, UINT right, UINT bottom)
{
    int nCount = 0;
    IDirect3DSurface9* pBack = nullptr;
    IDirect3DSurface9* pCopy = nullptr;
    D3DSURFACE_DESC desc;
    if (SUCCEEDED(pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)) && SUCCEEDED(pBack->GetDesc(&desc)) &&
        SUCCEEDED(pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &pCopy,
                                                       nullptr)) &&
        SUCCEEDED(pDevice->GetRenderTargetData(pBack, pCopy)))
    {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        {
            for (UINT y = top; y < bottom; ++y)
                for (UINT x = left; x < right; ++x)
                    if (Channel(reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) +
                                                               y * locked.Pitch)[x],
                                16) > 128)
                        ++nCount;
            pCopy->UnlockRect();
        }
    }
    if (pCopy)
        pCopy->Release();
    if (pBack)
        pBack->Release();
    return nCount;
}

int Channel(D3DCOLOR color, int shift)
{
    return static_cast<int>((color >> shift) & 0xFF);
}

// How long after nNowMs the retry's next try is due, to the millisecond, up
// to a little over two minutes.
DWORD RemakeDueAfter(const CRetryBackOff& retry, DWORD nNowMs)
{
    DWORD nLow = 0;
    DWORD nHigh = 1u << 17;
    while (nLow < nHigh)
    {
        const DWORD nMiddle = (nLow + nHigh) / 2;
        if (retry.IsDue(nNowMs + nMiddle))
            nHigh = nMiddle;
        else
            nLow = nMiddle + 1;
    }
    return nLow;
}
} // namespace

TEST(HostDevice, HotkeysFollowTheModeAndTheRegistry)
{
    struct Case
    {
        const char* pszCommandLine;
        bool bFpsUnlocked;
        const char* pszVideoRecording;
        std::vector<std::string> names;
    };
    const Case kCases[] = {
        {"", false, "0", {"F1", "W", "M", "P", "S"}},
        {"", true, "1", {"F1", "W", "F", "M", "P", "S", "F9"}},
        {"/w", true, "0", {"F1", "W", "M", "P"}},
    };
    for (const Case& c : kCases)
    {
        WriteRegistryString(HKEY_LOCAL_MACHINE, kMorquentaKey, "EnableVideoRecording", c.pszVideoRecording, true);
        DeviceHost device(c.pszCommandLine);
        ASSERT_TRUE(device.m_Device);
        device.m_Host.m_bFpsLocked = device.m_Host.m_bWallpaperMode || !c.bFpsUnlocked;
        device.m_Host.InitDeviceObjects();
        EXPECT_EQ(HotkeyNames(device.m_Host), c.names) << c.pszCommandLine << c.bFpsUnlocked;
    }
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kMorquentaKey, "EnableVideoRecording", true);
}

TEST(HostDevice, TheDebugVectorsLengthFollowsItsTuningValue)
{
    DeviceHost device("");
    ASSERT_TRUE(device.m_Device);
    *device.m_Host.m_Tuning.GetValuePtrWithDefault("Debug.VectorsLength", 0.0f) = 0.25f;
    device.m_Host.InitDeviceObjects();
    EXPECT_EQ(Mesh::GetDebugVectorsLength(), 0.25f);
    Mesh::SetDebugVectorsLength(0.01f);
}

TEST(HostDevice, CustomFrameRateLimitAppliesToTheScreensaverOnly)
{
    struct Case
    {
        const char* pszCommandLine;
        const char* pszValue;
        float fLimit;
    };
    const Case kCases[] = {
        {"", "45", 45.0f}, {"", "0", 60.0f}, {"", "-3", 60.0f}, {"", "fast", 500.0f}, {"/w", "45", 500.0f},
    };
    for (const Case& c : kCases)
    {
        WriteRegistryString(HKEY_LOCAL_MACHINE, kMorquentaKey, "CustomFPSLimit", c.pszValue, true);
        DeviceHost device(c.pszCommandLine);
        ASSERT_TRUE(device.m_Device);
        device.m_Host.m_fMaxFrameRate = 500.0f;
        device.m_Host.m_fRefreshRate = 60.0f;
        device.m_Host.InitDeviceObjects();
        EXPECT_EQ(device.m_Host.m_fMaxFrameRate, c.fLimit) << c.pszCommandLine << c.pszValue;
    }
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kMorquentaKey, "CustomFPSLimit", true);
}

TEST(HostDevice, TheLastLoadingFrameGoesIntoTheSplashWithItsFullBar)
{
    DeviceHost device("");
    ASSERT_TRUE(device.m_Device);
    device.m_Host.InitDeviceObjects();
    CRenderToTexture* pSplash = device.m_Host.m_Splash.m_pSplashTarget;
    ASSERT_NE(pSplash, nullptr);
    IDirect3DDevice9* pDevice = device.m_Device.Get();
    // The bar runs from 330 to 470 of 800 at 499 of 600, scaled to the window.
    EXPECT_EQ(SurfaceOf(pDevice, pSplash->GetTexture(), 512, 639), 0xFFFFFFu);
    EXPECT_EQ(SurfaceOf(pDevice, pSplash->GetTexture(), 420, 639), 0u);
    EXPECT_EQ(SurfaceOf(pDevice, pSplash->GetTexture(), 512, 300), 0u);
    delete pSplash;
    device.m_Host.m_Splash.m_pSplashTarget = nullptr;
}

// Lost while the scene loads, the device shows no loading frame until it is
// reset, also after a reset that failed, which leaves it no more usable than
// lost; the steps meanwhile are lost, and once the device is back the next
// step draws the loading screen again.
TEST(HostDevice, TheLoadingScreenDrawsNothingUntilItsLostDeviceIsReset)
{
    DeviceHost device("");
    ASSERT_TRUE(device.m_Device);
    CDeviceHost& host = device.m_Host;
    host.SetupFont();
    auto pLoss = std::make_shared<TDeviceLoss>();
    pLoss->nLostChecks = 1;
    pLoss->nFailedResets = 1;
    device.m_Device->AddRef();
    IDirect3DDevice9* pLosable = new CLosableDevice(device.m_Device.Get(), pLoss);
    host.m_pd3dDevice = pLosable;
    GetRenderDevice()->SetDevice(pLosable);
    host.AddExpectedLoadingSteps(10);
    pLoss->Lose();
    ASSERT_EQ(pLosable->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

    // Lost, then the failed reset, then the real one: a step each.
    for (int i = 0; i < 3; ++i)
        host.DrawLoadingScreen(4);
    EXPECT_EQ(pLoss->nDrawsWhileLost, 0) << "first: " << pLoss->firstDrawWhileLost;
    ASSERT_EQ(pLoss->resets.size(), 2u);
    EXPECT_EQ(pLoss->resets[1].hr, D3D_OK) << "alive: " << ::testing::PrintToString(pLoss->resets[1].alive);
    EXPECT_EQ(host.GetLoadingStep(), 4u);
    EXPECT_EQ(static_cast<int>(host.m_pLoading->m_nLastPercent), 40);

    GetRenderDevice()->SetDevice(device.m_Device.Get());
    pLosable->Release();
}

// A loading frame the wallpaper's desktop presenter could not show (its
// surfaces lost for good) drops the presenter, as a frame of the world does,
// and its wait is charged once: the loading frames after it fail too, with
// no presenter, and the frame loop makes it again within the first wait once
// the world runs. The run's end still gives the desktop its colour back from
// the overlay's key.
TEST(HostDevice, ALoadingFrameThePresenterCouldNotShowDropsThePresenterOnce)
{
    const DWORD kFirstWaitMs = 1000;
    const int kFramesAfterTheDrop = 10;
    OverlayWallpaperHost wallpaper;
    ASSERT_EQ(wallpaper.m_hrSetup, S_OK);
    CDeviceHost& host = wallpaper.m_Device.m_Host;
    CFakeDirectDraw& driver = wallpaper.m_Driver;
    // Each frame its own percent, drawn without the loading screen's pause
    // between frames.
    auto drawNextFrame = [&host] {
        host.m_pLoading->m_fLastDrawTime = 0.0f;
        host.DrawLoadingScreen(1);
    };
    host.AddExpectedLoadingSteps(100);
    drawNextFrame();
    ASSERT_FALSE(host.IsDesktopLost());
    CFakeSurface* pBackBuffer = driver.Surface(2);
    pBackBuffer->m_bLost = true;
    pBackBuffer->m_bRestoreFails = true;
    drawNextFrame();
    const DWORD nDropped = GetTickCount();
    EXPECT_TRUE(host.IsDesktopLost());
    for (int i = 0; i < kFramesAfterTheDrop; ++i)
        drawNextFrame();
    EXPECT_EQ(static_cast<int>(host.m_pLoading->m_nLastPercent), 2 + kFramesAfterTheDrop);

    const DWORD nDueMs = RemakeDueAfter(host.m_Desktop.m_PresenterRetry, nDropped);
    RecordProperty("RemakeDueMsAfterTheDrop", static_cast<int>(nDueMs));
    EXPECT_LE(nDueMs, kFirstWaitMs) << "the remake is due " << nDueMs << " ms after the drop";
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), DesktopRenderer::kKeyColor);
    host.TidyUpWallpaper();
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), CDesktopColorOfItsOwn::COLOR);
}

// The tray's Start is the user asking for the wallpaper now: a presenter
// dropped after a failed frame is made again at once, not after its wait;
// stopped, the wallpaper leaves the desktop alone.
TEST(HostDevice, TheTraysStartMakesADroppedPresenterAgainAtOnce)
{
    OverlayWallpaperHost wallpaper;
    ASSERT_EQ(wallpaper.m_hrSetup, S_OK);
    CDeviceHost& host = wallpaper.m_Device.m_Host;
    host.m_bActive = 1;
    host.DropDesktopPresenter();
    ASSERT_TRUE(host.IsDesktopLost());
    host.MsgProc(host.GetTrayWindow(), WM_COMMAND, kTrayStop, 0);
    const int nCreations = wallpaper.m_Driver.m_nCreations;
    // Stopped, it makes no overlay even once the wait is over.
    host.m_Desktop.m_PresenterRetry.TryNow();
    host.FollowDesktop(true);
    EXPECT_EQ(wallpaper.m_Driver.m_nCreations, nCreations) << "a stopped wallpaper made its presenter";
    // Start comes within the wait, as after a drop.
    host.m_Desktop.m_PresenterRetry.Failed(GetTickCount());
    host.MsgProc(host.GetTrayWindow(), WM_COMMAND, kTrayStart, 0);
    EXPECT_TRUE(host.m_bActive);
    EXPECT_FALSE(host.IsDesktopLost()) << "the remake waits out the presenter's wait";
    EXPECT_EQ(wallpaper.m_Driver.m_nCreations, nCreations + 1);
    host.TidyUpWallpaper();
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), CDesktopColorOfItsOwn::COLOR);
}

// The wallpaper through its frame loop, whose frames from the fourth on
// cannot be drawn into their render target (the device refuses a target
// without render-target use; AFrameThatCannotBindTheDesktopTargetIsNotDrawn
// has the other failures): it draws no more of them (the presenter is
// dropped, to be made again later) and stays a wallpaper, whose tray's Stop,
// as the window procedure takes it, is still taken. The run's end gives the
// desktop its colour and picture back, writes the start-up entry the tray
// changed and takes the tray icon away. A run that goes on drawing ends
// after its frames; one that draws nothing and never stops, at a bound.
TEST(HostDevice, TheEndOfAWallpaperRunGivesTheDesktopBackWhateverFailed)
{
    const char* const kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const char* const kAutorunValue = "MorquentaAnimatedWallpaper";
    const int kFramesBeforeFailure = 3;
    // Frames that go on after the failure end the run here.
    const int kFrames = 20;
    const DWORD kBoundMs = 20000;
    OverlayWallpaperHost wallpaper;
    ASSERT_EQ(wallpaper.m_hrSetup, S_OK);
    CDeviceHost& host = wallpaper.m_Device.m_Host;
    // As the wallpaper's start does, and the tray's start-up switch.
    host.m_Desktop.m_pRenderToDesktop->SetBackgroundWallpaper();
    const std::string ourPicture = CDesktopColorOfItsOwn::CurrentPicture();
    ASSERT_NE(ourPicture, wallpaper.m_Desktop.GetPicture());
    host.AddTrayIcon();
    NOTIFYICONDATAA probe = host.m_TrayIcon;
    const bool bTrayIconShown = Shell_NotifyIconA(NIM_MODIFY, &probe) != FALSE;
    host.SetAutorunEnabled(true);
    host.MarkAutorunChanged();

    int nFrames = 0;
    host.m_OnFrameRendered = [&] {
        if (++nFrames == kFrames)
            PostQuitMessage(0);
    };
    bool bTargetBroken = false;
    bool bKeyedBeforeFailure = false;
    bool bStopSent = false;
    bool bBoundReached = false;
    const DWORD nStart = GetTickCount();
    host.m_OnIdle = [&] {
        if (GetTickCount() - nStart > kBoundMs && !bBoundReached)
        {
            bBoundReached = true;
            PostQuitMessage(0);
        }
        if (nFrames == kFramesBeforeFailure && !bTargetBroken)
        {
            // Once the third frame has been shown: a target the device
            // does not render to.
            bTargetBroken = true;
            bKeyedBeforeFailure = GetSysColor(COLOR_BACKGROUND) == DesktopRenderer::kKeyColor;
            host.m_Desktop.m_pDesktopTarget->Release();
            host.m_Desktop.m_pDesktopTarget = new CManagedTexture(64, 64, 1, D3DFMT_X8R8G8B8, 0, D3DPOOL_DEFAULT);
            host.m_Desktop.m_pDesktopTarget->AddRef();
        }
        if (!host.IsDesktopLost())
            return;
        if (!bStopSent)
            host.MsgProc(host.GetTrayWindow(), WM_COMMAND, kTrayStop, 0);
        else
            PostQuitMessage(0);
        bStopSent = true;
    };
    host.m_bReady = 1;
    host.m_bActive = 1;
    LogCapture log;
    EXPECT_EQ(host.Run(), 0);

    EXPECT_FALSE(bBoundReached) << "the run went on for " << kBoundMs << " ms";
    EXPECT_TRUE(bKeyedBeforeFailure);
    EXPECT_EQ(nFrames, kFramesBeforeFailure) << "frames drawn after the failure";
    EXPECT_FALSE(host.m_bActive) << "the tray's Stop was not taken";
    EXPECT_TRUE(log.Contains("Failed to set render target: D3DERR_INVALIDCALL")) << log.Text();
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), CDesktopColorOfItsOwn::COLOR);
    EXPECT_EQ(CDesktopColorOfItsOwn::CurrentPicture(), wallpaper.m_Desktop.GetPicture());
    std::string autorun;
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kRunKey, kAutorunValue, autorun, true), S_OK);
    EXPECT_EQ(autorun, host.GetAutorunCommand());
    DeleteRegistryValue(HKEY_CURRENT_USER, kRunKey, kAutorunValue, true);
    if (bTrayIconShown)
    {
        EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &probe)) << "the tray icon is still there";
    }
}

TEST(HostDevice, TheFrameClearsTheLetterboxAndDrawsTheFrameRate)
{
    DeviceHost device("");
    ASSERT_TRUE(device.m_Device);
    CDeviceHost& host = device.m_Host;
    host.SetupFont();
    host.m_ClearColor = D3DCOLOR_XRGB(0, 40, 80);
    device.m_Device->GetViewport(&host.m_FullViewport);
    host.m_LetterboxViewport = host.m_FullViewport;
    host.m_LetterboxViewport.Y = 64;
    host.m_LetterboxViewport.Height = 640;
    host.m_bWidescreenEmulation = true;
    host.m_nShowFPS = 1;
    *host.m_Tuning.GetValuePtrWithDefault("LogoColorR", 0.0f) = 255.0f;
    host.m_fFrameRate = 30.0f;
    ASSERT_EQ(host.Render(), S_OK);
    IDirect3DDevice9* pDevice = device.m_Device.Get();
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 512, 10), 0u) << "outside the letterbox";
    EXPECT_EQ(ReadBackBufferPixel(pDevice, 512, 384), 0x002850u) << "the scene's clear colour inside";
    EXPECT_TRUE(host.m_bFirstFrameRendered);

    EXPECT_GT(CountRedPixels(pDevice, 0, 0, 160, 40), 10) << "the frame-rate text in the logo colour";
}

TEST(HostDevice, RenderOptionsFollowTheCapsAndSettings)
{
    struct Case
    {
        const char* pszName;
        DWORD filterCaps;
        DWORD nDeviceId;
        int nDisableAnisotropic;
        DWORD magFilter, minFilter, mipFilter;
    };
    const DWORD kAll = D3DPTFILTERCAPS_MAGFANISOTROPIC | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                       D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFPOINT |
                       D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MIPFPOINT;
    const Case kCases[] = {
        {"everything", kAll, 0x1234, 0, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
        {"anisotropic off", kAll, 0x1234, 1, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {"old chip", kAll, 0x28, 0, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_POINT},
        {"point mips only", kAll & ~D3DPTFILTERCAPS_MIPFLINEAR, 0x1234, 0, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC,
         D3DTEXF_POINT},
    };
    for (const Case& c : kCases)
    {
        DeviceHost device("");
        ASSERT_TRUE(device.m_Device);
        CDeviceHost& host = device.m_Host;
        host.m_DeviceCaps.TextureCaps |= D3DPTEXTURECAPS_MIPMAP;
        host.m_DeviceCaps.TextureFilterCaps = c.filterCaps;
        host.m_Adapters[0].d3dAdapterIdentifier.DeviceId = c.nDeviceId;
        host.m_Settings.Get("DisableAnisotropicFiltering") = NodeValue(c.nDisableAnisotropic);
        *host.m_Tuning.GetValuePtrWithDefault("MipMapNumber", 0.0f) = 2.9f;
        host.ApplyRenderOptions();
        for (DWORD sampler : {0u, 7u})
        {
            DWORD value = 0;
            device.m_Device->GetSamplerState(sampler, D3DSAMP_MAGFILTER, &value);
            EXPECT_EQ(value, c.magFilter) << c.pszName;
            device.m_Device->GetSamplerState(sampler, D3DSAMP_MINFILTER, &value);
            EXPECT_EQ(value, c.minFilter) << c.pszName;
            device.m_Device->GetSamplerState(sampler, D3DSAMP_MIPFILTER, &value);
            EXPECT_EQ(value, c.mipFilter) << c.pszName;
        }
        EXPECT_EQ(DiffuseMap::m_MipLevels, 2u);
    }
}

TEST(HostDevice, TheOverlayShaderTurnsColourIntoLumaAndChroma)
{
    D3DTestDevice device(64, 64);
    ASSERT_TRUE(device);
    ID3DXBuffer* pCode = nullptr;
    ASSERT_EQ(D3DXAssembleShaderFromResourceA(nullptr, "Overlay.psh", nullptr, nullptr, 0, &pCode, nullptr), S_OK);
    IDirect3DPixelShader9* pShader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader), S_OK);
    pCode->Release();

    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr), S_OK);
    D3DLOCKED_RECT locked;
    pTexture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0xFFFF0000;
    pTexture->UnlockRect(0);

    GetRenderDevice()->SetDevice(device.Get());
    device->BeginScene();
    device->SetPixelShader(pShader);
    DXUtil::DrawScreenRect(device.Get(), 64, 64, pTexture);
    device->SetPixelShader(nullptr);
    device->EndScene();
    D3DCOLOR color = ReadBackBufferPixel(device.Get(), 32, 32);
    // Pure red: luma 0.319, red-difference 0.939, blue-difference 0.352.
    EXPECT_NEAR(Channel(color, 16), 81, 2);
    EXPECT_NEAR(Channel(color, 8), 239, 2);
    EXPECT_NEAR(Channel(color, 0), 90, 2);
    pTexture->Release();
    pShader->Release();
}

TEST(HostDevice, ShutdownWritesBackTheKeysTheUserToggled)
{
    DeviceHost device("");
    ASSERT_TRUE(device.m_Device);
    CDeviceHost& host = device.m_Host;
    host.m_bFpsToggled = true;
    host.m_nShowFPS = 1;
    host.m_bWidescreenToggled = true;
    host.m_bWidescreenEmulation = false;
    EXPECT_EQ(host.DestroyDeviceObjects(), S_OK);
    std::string fps, widescreen;
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, "ShowFPS", fps, true), S_OK);
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, "WidescreenMode", widescreen, true), S_OK);
    EXPECT_EQ(fps, "2: 1");
    EXPECT_EQ(widescreen, "2: 0");
    host.ReadSettings();
    EXPECT_EQ(host.GetIntSetting("ShowFPS"), 1) << "the next run reads it as a setting";
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kSettingsKey, "ShowFPS", true);
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kSettingsKey, "WidescreenMode", true);
}

TEST(HostDevice, TextsComeInTheUsersLanguage)
{
    WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, "Language", "3: de", true);
    CDeviceHost host("");
    EXPECT_EQ(host.GetLanguage(), "de");
    EXPECT_EQ(host.Translate("- Help"), "- Hilfe");
    EXPECT_EQ(host.Translate("not in the table"), "not in the table");
    WriteRegistryString(HKEY_LOCAL_MACHINE, kSettingsKey, "Language", "de", true);
    EXPECT_EQ(host.GetLanguage(), "en") << "only the leaf form counts";
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kSettingsKey, "Language", true);
    GetLanguageTable().SelectLanguage("en");
}
