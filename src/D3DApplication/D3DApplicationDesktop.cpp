/*
 * Places the application's window behind the desktop icons as a child of a shell window or, in
 * overlay mode, renders each frame into an offscreen texture and reads it back for a presenter.
 * The desktop search is a small state machine: BeginDesktopSearch resets it and picks the first
 * stage, StepDesktopSearch advances one stage per call, and EndDesktopSearch records the parent
 * window and goes idle. FindDesktopWorkerWindow runs the search to its end, while ReturnToDesktop
 * steps it once per call. On the overlay path, SetupRenderToDesktop creates the textures and
 * presenter, BindDesktopTarget redirects rendering to the scene texture, and PresentToDesktop
 * converts, copies to system memory and hands the bits on. Frame errors go through DesktopError,
 * and a retry schedule decides when a dropped presenter may be remade.
 */
#include "D3DApplication/D3DApplication.h"

#include "Render/D3DErrorName.h"
#include "DesktopRenderer.h"
#include "RenderToDesktop.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/ScreenRect.h"
#include "Render/DXUtil.h"
#include "Platform/FormatString.h"
#include "Platform/LogFile.h"
#include "Platform/SafeRelease.h"
#include "Render/RenderDevice.h"

#include <dwmapi.h>

// The wallpaper: finding the desktop window behind the icons, and the
// overlay path that reads each frame back and hands it to a presenter.

namespace
{
// Sent to the program manager by RefreshDesktopWorker and by both ask stages of the search, always
// with a wParam of 13 and an lParam of 0 or 1.
const UINT kSpawnWorker = 0x052C;
// Budget for the kLook stage, counted from nLookStart. The unsigned subtraction keeps the
// comparison right when GetTickCount wraps.
const DWORD kWorkerSearchMs = 5000;
// Upper bound on each SendToShell wait, so one search step blocks for at most this long.
const UINT kShellTimeoutMs = 1000;
// Builds at or above this take the program manager itself as the parent and skip the WorkerW look
// stage.
const DWORD kLayeredDesktopBuild = 26100;
// The Desktop Window Manager's composition switch, by ordinal.
const WORD kEnableCompositionOrdinal = 102;

bool IsOlderThanWindows8(const OSVERSIONINFOEXA& version)
{
    // True for major version below 6, or 6 with minor 0 or 1. For example, 6.1 gives true, while
    // 6.2 and 10.0 give false.
    return version.dwMajorVersion < 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion < 2);
}

// The caller stores the result over pPrevious, which has just been released. The new texture is
// sized to the back buffer and carries one extra reference for that stored pointer.
CManagedTexture* NewDesktopTexture(CManagedTexture* pPrevious, UINT nWidth, UINT nHeight)
{
    if (pPrevious)
        pPrevious->Release();
    auto* pTexture = new CManagedTexture(nWidth, nHeight, 1, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    pTexture->AddRef();
    return pTexture;
}

// Returns E_FAIL when the managed texture currently has no device texture. On success the caller
// owns the surface reference and must release it.
HRESULT GetTextureSurface(CManagedTexture* pTexture, IDirect3DSurface9** ppSurface)
{
    IDirect3DTexture9* pD3DTexture = pTexture->GetTexture();
    return pD3DTexture ? pD3DTexture->GetSurfaceLevel(0, ppSurface) : E_FAIL;
}

// The icon view's holder in the program manager, or in a top-level worker
// once the older layout has made them.
bool HasIconView(HWND hProgman)
{
    if (!hProgman)
        return false;
    if (FindWindowExA(hProgman, nullptr, "SHELLDLL_DefView", nullptr))
        return true;
    // Walks every top-level WorkerW window in z-order and checks whether any of them holds the
    // icon view.
    for (HWND hWorker = FindWindowExA(nullptr, nullptr, "WorkerW", nullptr); hWorker;
         hWorker = FindWindowExA(nullptr, hWorker, "WorkerW", nullptr))
    {
        if (FindWindowExA(hWorker, nullptr, "SHELLDLL_DefView", nullptr))
            return true;
    }
    return false;
}

// A hung shell costs at most the time-out, and nothing once the system
// counts it as hung. True when the shell answered.
bool SendToShell(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    // The reply value is discarded: only whether SendMessageTimeout returned nonzero counts. A
    // null window gives false without sending anything.
    return hWnd && SendMessageTimeoutA(hWnd, uMsg, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, kShellTimeoutMs,
                                       &result) != 0;
}
}

void CD3DApplication::RefreshDesktopWorker()
{
    // The shell's answer is ignored. If no program manager exists, SendToShell sends nothing.
    SendToShell(FindWindowA("Progman", "Program Manager"), kSpawnWorker, 13, 1);
}

void CD3DApplication::FindDesktopWorkerWindow()
{
    // Uses the blocking form with bAnswerNeeded false, so on layered builds a silent shell still
    // yields the program manager. The kLook stage ends within kWorkerSearchMs, which bounds the
    // loop.
    BeginDesktopSearch(false);
    while (!StepDesktopSearch())
        SleepWithTimerResolution(10);
}

void CD3DApplication::BeginDesktopSearch(bool bAnswerNeeded)
{
    TDesktopSearch& search = m_Desktop.m_Search;
    // Resets hTried, nLookStart and the stage, so nothing from an earlier search carries over.
    search = TDesktopSearch();
    search.bAnswerNeeded = bAnswerNeeded;
    OSVERSIONINFOEXA version = {};
    // If the version query fails, both flags keep their previous values.
    if (m_Desktop.m_QueryVersion(&version))
    {
        m_Desktop.m_bLayeredDesktopChild = version.dwBuildNumber >= kLayeredDesktopBuild;
        search.bOlderThanWindows8 = IsOlderThanWindows8(version);
    }
    // Cleared so that callers reading m_hWndDesktopParent see only this search's result.
    m_Desktop.m_hWndDesktopParent = nullptr;
    search.hProgman = FindWindowA("Progman", "Program Manager");
    if (search.hProgman)
        search.stage = TDesktopSearch::kAskFirst;
}

bool CD3DApplication::StepDesktopSearch()
{
    TDesktopSearch& search = m_Desktop.m_Search;
    switch (search.stage)
    {
    case TDesktopSearch::kAskFirst:
        // The first ask's answer does not matter. Only the second ask is checked for an answer.
        SendToShell(search.hProgman, kSpawnWorker, 13, 0);
        search.stage = TDesktopSearch::kAskSecond;
        return false;
    case TDesktopSearch::kAskSecond:
    {
        // This makes the desktop create its worker behind the icons.
        const bool bAnswered = SendToShell(search.hProgman, kSpawnWorker, 13, 1);
        if (m_Desktop.m_bLayeredDesktopChild)
            return EndDesktopSearch(bAnswered || !search.bAnswerNeeded ? search.hProgman : nullptr);
        search.stage = TDesktopSearch::kLook;
        search.nLookStart = GetTickCount();
        return false;
    }
    case TDesktopSearch::kLook:
        if (GetTickCount() - search.nLookStart < kWorkerSearchMs)
        {
            // Advances one WorkerW further per call, starting from the first when hTried is null.
            // Running off the end gives null, so the next step starts over.
            search.hTried = FindWindowExA(nullptr, search.hTried, "WorkerW", nullptr);
            search.bTriedHasIcons = search.hTried && FindWindowExA(search.hTried, nullptr, "SHELLDLL_DefView", nullptr);
            // The wanted worker is the WorkerW that follows the one holding the icon view. For
            // example, with A (holding the icons) followed by B, B becomes the parent. Without a
            // follower, the search keeps stepping.
            HWND hFound = search.bTriedHasIcons ? FindWindowExA(nullptr, search.hTried, "WorkerW", nullptr) : nullptr;
            return hFound && EndDesktopSearch(hFound);
        }
        // A shell too slow for its worker: the one holding the icons, if any.
        return EndDesktopSearch(search.bTriedHasIcons ? search.hTried : nullptr);
    case TDesktopSearch::kIdle:
        break;
    }
    return true;
}

bool CD3DApplication::EndDesktopSearch(HWND hFound)
{
    TDesktopSearch& search = m_Desktop.m_Search;
    // Before Windows 8 the worker would hide the wallpaper: it goes, and the
    // program manager holds the window. The shell hides it when it can.
    if (hFound && search.bOlderThanWindows8)
    {
        // Uses the asynchronous call so that a hung shell cannot block the search.
        ShowWindowAsync(hFound, SW_HIDE);
        hFound = search.hProgman;
    }
    // May be null when nothing was found, and the search still counts as finished.
    m_Desktop.m_hWndDesktopParent = hFound;
    search.stage = TDesktopSearch::kIdle;
    return true;
}

bool CD3DApplication::DropLostDesktopWindow()
{
    // Acts only in child-window mode, when the window handle is set but no longer names a window.
    // It returns true only when it cleared something.
    if (!m_Desktop.m_bDesktopChildWindow || !m_hWnd || IsWindow(m_hWnd))
        return false;
    for (uint32_t i = 0; i < m_nNumMonitors; ++i)
    {
        // Every monitor slot sharing the dead handle is cleared with it, so no slot keeps a stale
        // window.
        if (m_Monitors[i].hWnd == m_hWnd)
            m_Monitors[i].hWnd = nullptr;
    }
    m_hWnd = nullptr;
    // With m_hWnd null, IsDesktopLost reports the desktop as lost, and ReturnToDesktop searches
    // for a new parent.
    m_Desktop.m_hWndDesktopParent = nullptr;
    return true;
}

bool CD3DApplication::PresentsToDesktop() const
{
    // All three are required. The pointer check guards every caller that dereferences the
    // presenter after this test.
    return m_bWallpaperMode && m_Desktop.m_bRenderToDesktop && m_Desktop.m_pRenderToDesktop;
}

void CD3DApplication::DropDesktopPresenter()
{
    // One failure per presenter made: the loading frames after a drop fail
    // too, and would double the wait at each of them.
    if (!PresentsToDesktop() || !m_Desktop.m_pRenderToDesktop->IsInitialized())
        return;
    m_Desktop.m_pRenderToDesktop->Release();
    // The failure time starts the wait that RemakeDesktopPresenter checks with IsDue.
    m_Desktop.m_PresenterRetry.Failed(GetTickCount());
}

bool CD3DApplication::IsDesktopLost() const
{
    // In child mode, "lost" means DropLostDesktopWindow has cleared the window handle. In overlay
    // mode, it means the presenter is not initialized.
    if (m_Desktop.m_bDesktopChildWindow)
        return !m_hWnd;
    return PresentsToDesktop() && !m_Desktop.m_pRenderToDesktop->IsInitialized();
}

bool CD3DApplication::ReturnToDesktop(bool bVisible)
{
    // Returns true only when this call restored the window or the presenter.
    if (!IsDesktopLost())
        return false;
    // A stopped wallpaper's presenter waits for the tray's Start.
    if (PresentsToDesktop())
        return bVisible && RemakeDesktopPresenter();
    if (!IsDesktopSearchRunning())
    {
        // A desktop still being made has no icon view yet, and nothing to lie
        // behind. One that does not answer yet would hold up the window's
        // placement behind its icons until it does.
        if (!HasIconView(FindWindowA("Progman", "Program Manager")))
            return false;
        BeginDesktopSearch(true);
    }
    // A search begun here advances one stage per call, so the caller is not blocked. This returns
    // false until the search ends with a parent.
    if (!StepDesktopSearch() || !m_Desktop.m_hWndDesktopParent)
        return false;
    for (uint32_t i = 0; i < m_nNumMonitors; ++i)
    {
        TMonitorInfo& monitor = m_Monitors[i];
        // Only the slot on the current adapter that has a monitor handle gets the window. The loop
        // returns at the first such slot.
        if (!monitor.hMonitor || monitor.nAdapter != static_cast<int32_t>(m_nCurMonitor))
            continue;
        HWND hWnd = CreateDesktopChildWindow(g_hInstance, monitor.rcMonitor, bVisible);
        if (!hWnd)
            return false;
        // The window, focus window and monitor slot share one handle, so DropLostDesktopWindow can
        // clear them together later.
        m_hWnd = m_hWndFocus = monitor.hWnd = hWnd;
        // The device presents into the window it was reset with.
        m_PresentParams.hDeviceWindow = hWnd;
        // Called after hDeviceWindow is set, so the restored objects target the new window.
        RestoreDeviceObjects();
        // Re-registers the power notification for the new window only when one was registered
        // before.
        if (m_Power.m_hPowerNotify)
            RegisterMonitorPowerNotification();
        return true;
    }
    return false;
}

void CD3DApplication::PostClose()
{
    m_bActive = 0;
    // m_bActive is cleared first. In child mode the null window makes PostMessage queue WM_CLOSE
    // to the calling thread instead of to the child window.
    PostMessageA(m_Desktop.m_bDesktopChildWindow ? nullptr : m_hWnd, WM_CLOSE, 0, 0);
}

HRESULT CD3DApplication::SetupRenderToDesktop()
{
    m_Desktop.m_bRenderToDesktop = true;
    UINT nWidth = m_BackBufferDesc.Width;
    UINT nHeight = m_BackBufferDesc.Height;
    m_Desktop.m_pDesktopTarget = NewDesktopTexture(m_Desktop.m_pDesktopTarget, nWidth, nHeight);
    SafeRelease(m_Desktop.m_pDesktopReadback);
    // GetRenderTargetData needs a system-memory destination of the same size and format as the
    // source. This texture matches the scene and overlay textures.
    HRESULT hr = m_pd3dDevice->CreateTexture(nWidth, nHeight, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                             &m_Desktop.m_pDesktopReadback, nullptr);
    // On this failure, composition has not yet been touched, so nothing needs undoing.
    if (FAILED(hr))
    {
        m_Desktop.m_bRenderToDesktop = false;
        LogPrintf(&g_MainLog, "Failed to create wallpaper lockable texture: %s\n", GetD3DErrorName(hr));
        return hr;
    }
    m_Desktop.m_pOverlayTexture = NewDesktopTexture(m_Desktop.m_pOverlayTexture, nWidth, nHeight);
    delete m_Desktop.m_pRenderToDesktop;
    // Any earlier presenter is deleted before its replacement is built.
    m_Desktop.m_pRenderToDesktop = new RenderToDesktop(m_Desktop.m_CreateDirectDraw, GetDesktopRecordKey());

    SetDesktopComposition(false);

    m_Desktop.m_pRenderToDesktop->SaveDesktopState();
    // Must run before InitDesktopPresenter, which checks m_pOverlayShader to choose shader mode.
    // Its result is not checked; without a shader, frames skip conversion.
    LoadOverlayShader();
    hr = InitDesktopPresenter();
    if (FAILED(hr))
    {
        // The program ends on this with an error box that waits for the
        // user: the desktop's composition is given back first.
        SetDesktopComposition(true);
        m_Desktop.m_bRenderToDesktop = false;
        LogPrintf(&g_MainLog, "Failed to initialize RenderToDesktop object: %s\n", GetD3DErrorName(hr));
        return hr;
    }
    return S_OK;
}

bool CD3DApplication::RemakeDesktopPresenter()
{
    const DWORD nNow = GetTickCount();
    // Returns false before the retry wait has passed. A success here does not reset the schedule;
    // PresentToDesktop does that once a whole frame goes through.
    if (!m_Desktop.m_PresenterRetry.IsDue(nNow))
        return false;
    if (SUCCEEDED(InitDesktopPresenter()))
        return true;
    m_Desktop.m_PresenterRetry.Failed(nNow);
    return false;
}

HRESULT CD3DApplication::InitDesktopPresenter()
{
    RenderToDesktop* pRenderToDesktop = m_Desktop.m_pRenderToDesktop;
    HRESULT hr = pRenderToDesktop->InitOverlay(static_cast<int>(m_BackBufferDesc.Width),
                                               static_cast<int>(m_BackBufferDesc.Height));
    if (FAILED(hr))
        return hr;
    if (m_Desktop.m_pOverlayShader)
        pRenderToDesktop->GetActivePresenter()->SetShaderMode(true);
    // Reset so that PresentToDesktop calls ShowOverlay again once frames flow after a remake.
    m_Desktop.m_bDesktopShown = false;
    return S_OK;
}

HRESULT CD3DApplication::LoadOverlayShader()
{
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    // Tries the file first, then a resource of the same name. The file attempt's error text is
    // dropped, and only the resource attempt's text is logged.
    HRESULT hr = D3DXAssembleShaderFromFileA("Overlay.psh", nullptr, nullptr, 0, &pCode, &pErrors);
    if (FAILED(hr))
    {
        SafeRelease(pErrors);
        hr = D3DXAssembleShaderFromResourceA(nullptr, "Overlay.psh", nullptr, nullptr, 0, &pCode, &pErrors);
        if (FAILED(hr) && pErrors)
            LogPrintf(&g_MainLog, "%s\n", static_cast<const char*>(pErrors->GetBufferPointer()));
    }
    // The old shader is released whatever the outcome, so a failed load leaves it null, which
    // turns conversion off in PresentToDesktop.
    SafeRelease(m_Desktop.m_pOverlayShader);
    if (pCode)
    {
        // The pixel-shader result replaces the assembler's result as the returned value.
        hr = m_pd3dDevice->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()),
                                             &m_Desktop.m_pOverlayShader);
        if (FAILED(hr))
            LogPrintf(&g_MainLog, "Failed to create pixel shader.\n");
    }
    else
    {
        LogPrintf(&g_MainLog, "Failed to assemble overlay shader.\n");
    }
    SafeRelease(pCode);
    SafeRelease(pErrors);
    return hr;
}

HRESULT CD3DApplication::ConvertToOverlayFormat()
{
    // Draws the scene texture through the overlay shader into the overlay texture and leaves the
    // overlay texture bound. PresentToDesktop reads it back and then rebinds the scene texture.
    IDirect3DSurface9* pOverlayTarget = nullptr;
    IDirect3DSurface9* pDepth = nullptr;
    HRESULT hr = GetTextureSurface(m_Desktop.m_pOverlayTexture, &pOverlayTarget);
    if (FAILED(hr))
        return DesktopError(hr, "Wallpaper render error: filed to get overlay render target surface.\n");
    hr = m_pd3dDevice->GetDepthStencilSurface(&pDepth);
    if (FAILED(hr))
    {
        pOverlayTarget->Release();
        return DesktopError(hr, "Wallpaper render error: failed to get depth stencil surface.\n");
    }
    hr = m_pd3dDevice->SetRenderTarget(0, pOverlayTarget);
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->SetDepthStencilSurface(pDepth);
    // Released after both set calls, which is once on every path. The error return comes
    // afterwards, so no reference leaks.
    pDepth->Release();
    pOverlayTarget->Release();
    if (FAILED(hr))
        return DesktopError(hr, "Wallpaper render error: failed to set render target or set depth stencil surface.\n");

    RenderDevice* pRenderDevice = GetRenderDevice();
    pRenderDevice->PushStates();
    m_pd3dDevice->BeginScene();
    m_pd3dDevice->SetPixelShader(m_Desktop.m_pOverlayShader);
    DXUtil::DrawScreenRect(m_pd3dDevice, static_cast<int>(m_BackBufferDesc.Width),
                           static_cast<int>(m_BackBufferDesc.Height), m_Desktop.m_pDesktopTarget->GetTexture());
    m_pd3dDevice->EndScene();
    pRenderDevice->PopStates();
    return S_OK;
}

HRESULT CD3DApplication::DesktopError(HRESULT hr, const char* pszText)
{
    // Logs only while m_bDesktopErrorLogged is unset, so per-frame failures write one line. hr is
    // returned unchanged, so callers can return this call directly.
    if (!m_Desktop.m_bDesktopErrorLogged)
    {
        LogPrintf(&g_MainLog, "%s", pszText);
        m_Desktop.m_bDesktopErrorLogged = true;
    }
    return hr;
}

HRESULT CD3DApplication::BindDesktopTarget()
{
    // Outside overlay mode this does nothing and reports success.
    if (!PresentsToDesktop())
        return S_OK;
    IDirect3DSurface9* pTarget = nullptr;
    IDirect3DSurface9* pDepth = nullptr;
    HRESULT hr = GetTextureSurface(m_Desktop.m_pDesktopTarget, &pTarget);
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->SetRenderTarget(0, pTarget);
    // A failed GetDepthStencilSurface keeps the SetRenderTarget result, so only failures to bind
    // the target are reported.
    if (SUCCEEDED(hr) && SUCCEEDED(m_pd3dDevice->GetDepthStencilSurface(&pDepth)))
        hr = m_pd3dDevice->SetDepthStencilSurface(pDepth);
    SafeRelease(pDepth);
    SafeRelease(pTarget);
    if (FAILED(hr))
        return DesktopError(hr, FormatString("Failed to set render target: %s\n", GetD3DErrorName(hr)).c_str());
    return S_OK;
}

HRESULT CD3DApplication::PresentToDesktop()
{
    HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
    // A lost or resetting device is reported before any surface is touched.
    if (FAILED(hr))
        return DesktopError(hr, "Wallpaper render error: failed to test cooperative level.\n");
    if (!m_Desktop.m_pRenderToDesktop->IsInitialized())
        return DesktopError(E_FAIL, "Wallpaper render error: render to desktop is not initialized.\n");

    IDirect3DSurface9* pReadback = nullptr;
    IDirect3DSurface9* pDepth = nullptr;
    IDirect3DSurface9* pRenderTarget = nullptr;
    IDirect3DSurface9* pSceneTarget = nullptr;
    // Every exit after the first acquisition goes through releaseAll, so all four surface
    // references are dropped on each path.
    auto releaseAll = [&]() {
        SafeRelease(pSceneTarget);
        SafeRelease(pRenderTarget);
        SafeRelease(pDepth);
        SafeRelease(pReadback);
    };
    auto failStep = [&](HRESULT hrStep, const char* text) {
        releaseAll();
        return DesktopError(hrStep, text);
    };

    hr = m_Desktop.m_pDesktopReadback->GetSurfaceLevel(0, &pReadback);
    if (FAILED(hr))
        return failStep(hr, "Wallpaper render error: failed to lock wallpaper lockable texture.\n");

    // Conversion runs only when both the overlay texture and the shader exist. Otherwise the scene
    // texture bound by BindDesktopTarget is read directly.
    bool bConverted = m_Desktop.m_pOverlayTexture && m_Desktop.m_pOverlayShader;
    if (bConverted)
    {
        hr = ConvertToOverlayFormat();
        if (FAILED(hr))
        {
            releaseAll();
            return hr;
        }
    }

    // This is whatever is bound now: the overlay texture after conversion, or otherwise the scene
    // texture.
    hr = m_pd3dDevice->GetRenderTarget(0, &pRenderTarget);
    if (FAILED(hr))
        return failStep(hr, "Wallpaper render error: failed to get render target.\n");
    hr = m_pd3dDevice->GetRenderTargetData(pRenderTarget, pReadback);
    if (FAILED(hr))
        return failStep(hr, "Wallpaper render error: failed to get render target data.\n");
    D3DLOCKED_RECT locked = {};
    hr = pReadback->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr))
        return failStep(hr, "Wallpaper render error: failed to lock rect.\n");
    DesktopRenderer* pPresenter = m_Desktop.m_pRenderToDesktop->GetActivePresenter();
    HRESULT hrShown = S_OK;
    if (pPresenter && m_Desktop.m_pRenderToDesktop->IsInitialized())
        hrShown = pPresenter->PresentFrame(locked.pBits, locked.Pitch);
    pReadback->UnlockRect();

    // The overlay shows from the second presented frame on.
    if (!m_Desktop.m_bDesktopShown && !m_Desktop.m_bFirstDesktopPresent)
    {
        m_Desktop.m_pRenderToDesktop->ShowOverlay();
        m_Desktop.m_bDesktopShown = true;
    }
    // Cleared on every frame that reaches here, even when PresentFrame failed.
    m_Desktop.m_bFirstDesktopPresent = false;

    if (bConverted)
    {
        // Rebinds the scene texture so the next frame renders there, as BindDesktopTarget does.
        hr = GetTextureSurface(m_Desktop.m_pDesktopTarget, &pSceneTarget);
        if (FAILED(hr))
            return failStep(hr, "Wallpaper render error: failed to get wallpaper render texture surface.\n");
        hr = m_pd3dDevice->GetDepthStencilSurface(&pDepth);
        if (SUCCEEDED(hr))
            hr = m_pd3dDevice->SetRenderTarget(0, pSceneTarget);
        if (SUCCEEDED(hr))
            hr = m_pd3dDevice->SetDepthStencilSurface(pDepth);
        if (FAILED(hr))
            return failStep(hr, "Wallpaper render error: failed to restore render target or depth stencil surface.\n");
    }
    releaseAll();
    // A presenter failure is reported only after targets are restored and references released, so
    // the device is left consistent.
    if (FAILED(hrShown))
        return DesktopError(hrShown, "Wallpaper render error: failed to present frame.\n");
    // The retry schedule is reset only when the whole frame, presentation included, went through.
    m_Desktop.m_PresenterRetry.Succeeded();
    return hr;
}

void CD3DApplication::SetDesktopComposition(bool bEnable)
{
    // Turning composition on only undoes this run's own earlier switch-off.
    if (bEnable && !m_Desktop.m_bCompositionTurnedOff)
        return;
    BOOL bEnabled = FALSE;
    if (FAILED(DwmIsCompositionEnabled(&bEnabled)))
        return;
    // Already in the requested state, so no switch is needed.
    if ((bEnabled != FALSE) == bEnable)
    {
        // Turned on by another since: nothing is left to turn on.
        if (bEnable)
            m_Desktop.m_bCompositionTurnedOff = false;
        return;
    }
    typedef HRESULT(WINAPI * EnableCompositionFn)(UINT);
    // The switch is resolved by ordinal at each call, and the library is freed again afterwards.
    HMODULE hDwm = LoadLibraryA("dwmapi.dll");
    if (!hDwm)
        return;
    auto enable = reinterpret_cast<EnableCompositionFn>(
        reinterpret_cast<void*>(GetProcAddress(hDwm, MAKEINTRESOURCEA(kEnableCompositionOrdinal))));
    if (enable && SUCCEEDED(enable(bEnable ? 1 : 0)))
        m_Desktop.m_bCompositionTurnedOff = !bEnable;
    FreeLibrary(hDwm);
}

bool CD3DApplication::IsCompositionAsSwitched() const
{
    // The run turns composition on only as its overlay stops: on under the
    // running overlay, it is another's, whatever the run switched before.
    // Off, it is the run's own only while the run keeps it off.
    BOOL bEnabled = FALSE;
    // For example, off with the flag set gives true; on while active gives false; on while
    // inactive with the flag clear gives true.
    return SUCCEEDED(DwmIsCompositionEnabled(&bEnabled)) && !(bEnabled && m_bActive) &&
           (bEnabled != FALSE) != m_Desktop.m_bCompositionTurnedOff;
}

bool CD3DApplication::HasDesktopModeChanged(UINT nAdapter)
{
    D3DDISPLAYMODE current = {};
    // A missing Direct3D object, an adapter index of 10 or more, or a failed query all count as no
    // change.
    if (!m_pD3D || nAdapter >= 10 || FAILED(m_pD3D->GetAdapterDisplayMode(nAdapter, &current)))
        return false;
    const D3DDISPLAYMODE& recorded = m_Adapters[nAdapter].d3ddmDesktop;
    // Only width and height are compared against the recorded mode, so a change of refresh rate or
    // format alone is not reported.
    return current.Width != recorded.Width || current.Height != recorded.Height;
}
