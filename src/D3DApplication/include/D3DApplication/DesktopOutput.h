#pragma once
// The framework's state for the wallpaper's output behind the desktop icons:
// the window it lives in, the render target and read-back copy of each frame,
// and the presenter that hands frames to the desktop.

#include "D3DApplication/RetryBackOff.h"
#include "Platform/OSVersion.h"

#include <d3d9.h>
#include <windows.h>

#include <functional>

class CManagedTexture;
class RenderToDesktop;

// Where the search for the desktop window behind the icons stands: it goes
// one step at a time (CD3DApplication::StepDesktopSearch), each step at most
// one message to the shell.
struct TDesktopSearch
{
    enum EStage
    {
        kIdle,
        kAskFirst,
        kAskSecond,
        kLook
    };
    EStage stage = kIdle;
    // The program manager of the newer layout is taken only once it has
    // answered; otherwise the search ends with nothing found.
    bool bAnswerNeeded = false;
    HWND hProgman = nullptr;
    bool bOlderThanWindows8 = false;
    // The look for the worker: since when, and the worker tried last.
    DWORD nLookStart = 0;
    HWND hTried = nullptr;
    bool bTriedHasIcons = false;
};

struct CDesktopOutput
{
    bool m_bDesktopErrorLogged = false;
    bool m_bRenderToDesktop = false;
    bool m_bDesktopChildWindow = false;
    bool m_bLayeredDesktopChild = false;
    CManagedTexture* m_pDesktopTarget = nullptr;
    IDirect3DTexture9* m_pDesktopReadback = nullptr;
    bool m_bDesktopShown = false;
    // The first present shows the window even before a frame was drawn.
    bool m_bFirstDesktopPresent = true;
    RenderToDesktop* m_pRenderToDesktop = nullptr;
    // A presenter dropped after a frame it did not show or could not draw,
    // or one that could not be made again, is made again a second later,
    // then at waits that double up to a minute, until it shows a frame, and
    // at once at the tray's Start: each remake logs its set-up and keys the
    // desktop's colour again. A drop is charged once, however many frames
    // fail before the remake.
    CRetryBackOff m_PresenterRetry = CRetryBackOff(1000, 60000);
    CManagedTexture* m_pOverlayTexture = nullptr;
    IDirect3DPixelShader9* m_pOverlayShader = nullptr;
    // The run turned composition off and has not turned it on since.
    bool m_bCompositionTurnedOff = false;
    HWND m_hWndDesktopParent = nullptr;
    TDesktopSearch m_Search;
    // Set while the window is put behind the icon view: otherwise the
    // desktop child keeps its place in the z-order.
    bool m_bPlacingWindow = false;
    // The Windows version the search for the desktop window goes by (false
    // when unknown): the kernel's own. Tests stand another Windows in.
    std::function<bool(OSVERSIONINFOEXA*)> m_QueryVersion = GetRealOSVersion;
    // DirectDrawCreateEx for the overlay presenter; null for DDRAW.DLL's.
    // Tests stand a driver with overlays in.
    HRESULT(WINAPI* m_CreateDirectDraw)(GUID*, void**, REFIID, IUnknown*) = nullptr;
};
