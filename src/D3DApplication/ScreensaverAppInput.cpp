/*
 * Routes the host window's messages and turns key, mouse and tray input into actions. For a
 * wallpaper drawn to the desktop, HandleWallpaperMessage sees each message first: it gives the
 * desktop back on close or session end, reacts to composition changes and runs tray menu commands.
 * MsgProc then applies the screensaver rules only when the window is not a desktop child, and
 * passes every message it does not return early to CD3DApplication::MsgProc. Input ends a
 * screensaver run through CloseRun unless a hotkey in m_Hotkeys, a camera key or an early frame
 * consumes it.
 */
#include "D3DApplication/ScreensaverApp.h"

#include "Audio/HostSound.h"
#include "Audio/MusicPlayer.h"
#include "Audio/SoundObject.h"
#include "Platform/LogFile.h"
#include "Platform/Timer.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/ControlledCamera.h"
#include "SceneGraph/Scene.h"
#include "Telemetry/Screenshot.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace
{
// The message number of WM_DWMCOMPOSITIONCHANGED, the name logged when it arrives.
const UINT kCompositionChanged = 0x031E;
} // namespace

// Clears the active flag at once but posts WM_CLOSE rather than sending it, so the close is
// handled only after the current message returns; each call posts another close.
void CScreensaverApp::CloseRun(HWND hWnd)
{
    m_bActive = 0;
    PostMessageA(hWnd, WM_CLOSE, 0, 0);
}

// The ids come from the tray menu through WM_COMMAND; an id not listed is ignored. The sound and
// music toggles are told whether the run is active.
void CScreensaverApp::RunTrayCommand(UINT nCommand)
{
    switch (nCommand)
    {
    case kTrayExit:
        ExitWallpaper();
        break;
    case kTrayStart:
        StartWallpaper();
        break;
    case kTrayStop:
        StopWallpaper();
        break;
    case kTrayAutorun:
        // Marks the autorun state as changed by the user before flipping it and writing it out.
        m_bAutorunChanged = true;
        m_bAutorunEnabled = !m_bAutorunEnabled;
        WriteAutorunState();
        break;
    case kTrayRestart:
        RestartWallpaper();
        break;
    case kTraySettings:
        LaunchSettingsProgram();
        break;
    case kTraySounds:
        GetSound().ToggleWallpaperSounds(m_bActive != 0);
        break;
    case kTrayMusic:
        GetSound().ToggleWallpaperMusic(m_bActive != 0);
        break;
    default:
        break;
    }
}

// True only when the message was fully handled here, so MsgProc returns 0 without the framework
// seeing it. Outside wallpaper-to-desktop mode, or without a device, it returns false and the
// message goes the ordinary way.
bool CScreensaverApp::HandleWallpaperMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!m_bWallpaperMode || !m_Desktop.m_bRenderToDesktop)
        return false;
    // A new instance ends a run that has not ended within its wait, and the
    // session's end any process: the desktop goes back before anything else,
    // with or without a device.
    if (uMsg == WM_CLOSE || (uMsg == WM_ENDSESSION && wParam))
    {
        m_bActive = 0;
        GiveDesktopBack();
    }
    if (!m_pd3dDevice)
        return false;
    // Only a change this run did not make stops the wallpaper; the message still falls through to
    // HandleTrayMessage, which passes it on.
    if (uMsg == kCompositionChanged && !IsCompositionAsSwitched())
    {
        // The overlay's own switches notify every top-level window too.
        LogPrintf(&g_MainLog, "WM_DWMCOMPOSITIONCHANGED\n");
        ShowTrayNotice("Wallpaper has been stopped.", 3.0f);
        m_bActive = 0;
        GiveDesktopBack();
        ShowWindow(m_hWnd, SW_HIDE);
        RefreshDesktopWorker();
    }
    else if (uMsg == WM_COMMAND && HIWORD(wParam) == 0)
    {
        RunTrayCommand(LOWORD(wParam));
        return true;
    }
    // HandleTrayMessage answers 0 for a message it handled and -1 for one to pass on.
    return HandleTrayMessage(hWnd, uMsg, wParam, lParam) == 0;
}

LRESULT CScreensaverApp::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (HandleWallpaperMessage(hWnd, uMsg, wParam, lParam))
        return 0;
    // Without a device the framework's handler is skipped as well, not only the screensaver rules.
    if (!m_pd3dDevice)
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);

    // A desktop child window is destroyed by our own end, or with the
    // shell's windows when the shell restarts: the idle pass then waits for
    // the new desktop.
    if (!m_Desktop.m_bDesktopChildWindow)
    {
        switch (uMsg)
        {
        case WM_DESTROY:
            CloseRun(hWnd);
            break;
        case WM_ACTIVATEAPP:
            // Losing activation ends a screensaver run, but never a wallpaper drawn to the
            // desktop, which is inactive by nature.
            if (!wParam && !(m_bWallpaperMode && m_Desktop.m_bRenderToDesktop))
            {
                // The other window's title stays out of the log: it travels with error reports.
                LogPrintf(&g_MainLog, "WM_ACTIVATEAPP: the program lost activation\n");
                CloseRun(hWnd);
            }
            break;
        case WM_SETCURSOR:
            // Returns TRUE without calling the framework so the system does not put the class
            // cursor back; the cursor is hidden only for a fullscreen screensaver that does not
            // ask for it.
            if (!m_bWallpaperMode && !m_bShowCursorWhenFullscreen && !m_bWindowed)
                SetCursor(nullptr);
            return TRUE;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (!m_bWallpaperMode)
                OnKeyOrMouseButton(hWnd, uMsg, wParam, lParam);
            break;
        case WM_SYSCOMMAND:
            // Swallowing these keeps the system menu from closing the run and keeps the system
            // from starting a screensaver over this one.
            if (wParam == SC_CLOSE || wParam == SC_SCREENSAVE)
                return 0;
            break;
        case WM_MOUSEMOVE:
            if (!m_bWallpaperMode)
                OnMouseMove(hWnd, uMsg, wParam, lParam);
            break;
        case WM_USER:
            // wParam non-zero means the monitors are going off; OnMusicVolumeMessage mutes and
            // holds the sound then.
            OnMusicVolumeMessage(hWnd, uMsg, wParam, lParam);
            break;
        default:
            break;
        }
    }

    // The reload message is a registered id; 0 means none, and checking it first keeps WM_NULL,
    // whose number is 0, from triggering a reload.
    if (m_nReloadMessage && uMsg == m_nReloadMessage)
    {
        ReadSettings();
        ReadAutorunState();
    }
    return CD3DApplication::MsgProc(hWnd, uMsg, wParam, lParam);
}

// True when the input was consumed; false when it went on to the closing checks. The order
// matters: hotkeys, then camera keys, then the guards that keep the run alive, and only then
// CloseRun.
bool CScreensaverApp::OnKeyOrMouseButton(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // GetKeyState sets the high bits of its result while a key is down; with either Control held,
    // hotkeys are skipped and the key goes straight to the closing checks.
    bool bControl = (GetKeyState(VK_LCONTROL) & 0xF000) || (GetKeyState(VK_RCONTROL) & 0xF000);
    if (!bControl)
    {
        // The first hotkey whose key and message match and whose handler returns true consumes the
        // input; a handler returning false lets the search go on.
        for (const THotkey& hotkey : m_Hotkeys)
            if (hotkey.nKey == wParam && hotkey.nMessage == uMsg && hotkey.handler(hotkey.nArgument))
                return true;
    }
    if (IsCameraControlKey(static_cast<int>(wParam)))
        return true;
    // Input before the first frame is drawn never ends the run.
    if (!m_bFirstFrameRendered)
        return true;
    // Print Screen leaves the run open so the screen can be captured.
    if (wParam == VK_SNAPSHOT && uMsg == WM_KEYDOWN)
        return false;
    if (m_bWallpaperMode && m_Desktop.m_bRenderToDesktop)
        return false;
    CloseRun(hWnd);
    return false;
}

bool CScreensaverApp::IsCameraControlKey(int nKey) const
{
    if (!m_pMainScene)
        return false;
    // The name check comes before the cast, so only a camera named exactly so is tested for
    // control keys.
    Camera* pCamera = m_pMainScene->GetCurrentCamera();
    if (!pCamera || pCamera->GetName() != "ControlledCamera")
        return false;
    // A scene file may name a plain camera so; only the interactive one has keys.
    auto* pControlled = dynamic_cast<CControlledCamera*>(pCamera);
    return pControlled && pControlled->IsControlKey(nKey);
}

// F1 switches to the scene's "Camera01"; F2 wraps the current camera in a controlled one tied to
// the main window so it can take input. Only key-down messages are handled.
bool CScreensaverApp::OnCameraKey(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg != WM_KEYDOWN || !m_pMainScene)
        return false;
    if (wParam == VK_F1)
    {
        m_pMainScene->SetCurrentCamera(m_pMainScene->GetCamera("Camera01"));
        return true;
    }
    if (wParam == VK_F2)
    {
        CControlledCamera* pCamera = CControlledCamera::GetInstance(m_pMainScene->GetCurrentCamera());
        pCamera->SetWindow(m_hWnd);
        m_pMainScene->SetCurrentCamera(pCamera);
        return true;
    }
    return false;
}

bool CScreensaverApp::OnMouseMove(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!m_bFirstFrameRendered)
        return true;
    // A non-zero DisableOnMouseActivate setting makes mouse movement never end the run.
    if (GetIntSetting("DisableOnMouseActivate") || (m_bWallpaperMode && m_Desktop.m_bRenderToDesktop))
        return false;
    // The coordinates are signed 16-bit: on a monitor left of the primary one, a LOWORD of 0xFFF6
    // gives x = -10, not 65526.
    int x = static_cast<int16_t>(LOWORD(lParam));
    int y = static_cast<int16_t>(HIWORD(lParam));
    // The first move only seeds the remembered position; any later move to a different point ends
    // the run.
    if (m_nLastMouseX == -1)
        m_nLastMouseX = x;
    if (m_nLastMouseY == -1)
        m_nLastMouseY = y;
    if (x != m_nLastMouseX || y != m_nLastMouseY)
        CloseRun(hWnd);
    return false;
}

bool CScreensaverApp::OnMusicVolumeMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Muted sound still costs its mixing and decoding, and an open sound
    // device its mixer: with the monitors off every buffer stops where it is
    // and the device closes; both come back with the monitors. Volumes are
    // set while the buffers exist.
    if (!wParam)
        GetSound().Hold(false);
    SetSoundsVolume(wParam ? 0 : 100, false);
    if (CMusicPlayer* pPlayer = GetSound().GetMusicPlayer())
        pPlayer->SetVolume(wParam ? 0u : static_cast<unsigned>(std::max(0, GetIntSetting("MusicVolumePercentage"))));
    if (wParam)
        GetSound().Hold(true);
    return false;
}

// While EnableControl is above 0 the editor takes every message it is given and answers true;
// messages other than key-down are swallowed without action.
bool CScreensaverApp::OnTuningEditorKey(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!(*m_Tuning.GetValuePtrWithDefault("EnableControl", 0.0f) > 0.0f))
        return false;
    if (uMsg != WM_KEYDOWN)
        return true;
    if (wParam == VK_ESCAPE)
    {
        // Escape saves the values only when something changed, closes the run and still passes the
        // key on to the editor.
        if (m_Tuning.GetRoot().IsChanged())
            m_Tuning.SaveToFile("values.txt");
        CloseRun(hWnd);
    }
    m_Tuning.OnKeyDown(static_cast<unsigned>(wParam));
    return true;
}

void CScreensaverApp::RegisterHotkey(UINT nKey, UINT nIgnored, UINT nMessage, const std::string& keyName,
                                     const std::string& help, std::function<bool(uintptr_t)> handler, UINT nArgument)
{
    // Hotkeys are appended without a duplicate check; the earliest matching one is tried first,
    // and the help lists them in this order.
    m_Hotkeys.push_back({nKey, nMessage, std::move(handler), keyName, help, nArgument});
}

// The argument is the one given at registration. True consumes the key; false sends it on to the
// closing checks, so 'F' with a locked FPS display and 'S' both end the run.
bool CScreensaverApp::OnHotkey(uintptr_t argument)
{
    switch (argument)
    {
    case 'F':
        if (m_bFpsLocked)
            return false;
        m_bFpsToggled = true;
        m_nShowFPS = !m_nShowFPS;
        return true;
    case 'M':
        SoundObject::ToggleMuteAll();
        if (CMusicPlayer* pPlayer = GetSound().GetMusicPlayer())
            pPlayer->ToggleMute();
        return true;
    case 'P':
        TakeScreenshot();
        return true;
    case 'S':
        // Asks for the device reset on exit and the settings, then answers false so the key closes
        // the run.
        m_bResetDeviceOnExit = true;
        m_bSettingsRequested = true;
        return false;
    case 'W':
        return ToggleWidescreen();
    case VK_F1:
        ToggleHotkeyHelp();
        return true;
    case VK_F9:
        // F9 is consumed here without any action.
        return true;
    default:
        return false;
    }
}

// Refused while the widescreen key is disabled, the tuning editor draws (at 0.5 or more) or
// letterboxing is forced. Otherwise it flips emulation and gives the new ratio, the target one or
// the monitor's, to every camera: the pattern ".*" matches every object, and only cameras are
// changed.
bool CScreensaverApp::ToggleWidescreen()
{
    if (m_bNoWidescreenKey || *m_Tuning.GetValuePtrWithDefault("Tuning.EnableDraw", 0.0f) >= 0.5f || m_bLetterboxForced)
        return false;
    m_bWidescreenEmulation = !m_bWidescreenEmulation;
    m_fMonitorAspectRatio = m_bWidescreenEmulation ? m_fTargetAspectRatio : GetMonitorAspectRatio();
    if (m_pMainScene)
    {
        float fRatio = m_fMonitorAspectRatio;
        m_pMainScene->ForEachObjectMatching(".*", [fRatio](Object* pObject) {
            if (pObject->GetObjectType() == Object::OBJECT_CAMERA)
                static_cast<Camera*>(pObject)->SetAspectRatio(fRatio);
        });
    }
    m_bWidescreenToggled = true;
    return true;
}

// The global timer stops while the shot is saved, so the scene does not advance meanwhile; it is
// resumed on both the success and failure paths.
void CScreensaverApp::TakeScreenshot()
{
    if (!m_bDebugTimer && m_pGlobalTimer)
        m_pGlobalTimer->Pause();
    // A failed shot must not end the run.
    try
    {
        Screenshot(m_nCurMonitor, m_bMultiMonitorMode, m_pd3dDevice, m_strName.c_str(), nullptr);
    }
    catch (const std::exception& e)
    {
        LogPrintf(&g_MainLog, "Screenshot failed: %s\n", e.what());
    }
    if (!m_bDebugTimer && m_pGlobalTimer)
        m_pGlobalTimer->Resume();
}
