/*
 * Keeps the notification-area icon and its menu for wallpaper runs. The icon belongs to the main
 * window, or to a hidden tool window whose procedure forwards to HandleWallpaperMessage when the
 * main window is a desktop child. A right click on the icon starts a thread that shows the menu
 * from a snapshot of the state and posts the chosen id back as WM_COMMAND, which RunTrayCommand
 * carries out. A TaskbarCreated broadcast puts the icon back, and notices reuse the icon's data
 * with only the balloon fields set.
 */
#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/TrayMenu.h"

#include <shellapi.h>
#include <windows.h>

#include <cstring>

namespace
{
const UINT kTrayIconId = 15;
const UINT kTrayCallbackMessage = 2024;
const int kAppIconId = 100;
const char* const kTrayWindowClass = "Wallpaper Tray Window";

// What the menu thread shows, copied on the main thread.
struct TTrayMenuRequest
{
    // Owned by the menu thread, which deletes the request when it ends; the creator deletes it
    // only when the thread cannot start.
    CScreensaverApp* pHost;
    // The window that gets the chosen command as WM_COMMAND.
    HWND hTarget;
    // Taken on the main thread when the click arrives, so the thread reads no live settings.
    TTrayMenuState state;
};

DWORD WINAPI TrayMenuThread(void* pParameter)
{
    TTrayMenuRequest* pRequest = static_cast<TTrayMenuRequest*>(pParameter);
    // The menu gets a small invisible owner made on this thread, so tracking the menu never waits
    // on the main window.
    HWND hOwner = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    if (HMENU hMenu = CreatePopupMenu())
    {
        for (const TTrayMenuItem& item : BuildTrayMenu(pRequest->state))
            AppendMenuA(hMenu, item.nFlags, item.nId,
                        item.pszText ? pRequest->pHost->Translate(item.pszText).c_str() : nullptr);
        POINT cursor;
        // The owner must be in the foreground for the menu to close on a click elsewhere; when
        // either call fails, no menu is shown and nothing is posted.
        if (GetCursorPos(&cursor) && SetForegroundWindow(hOwner))
        {
            // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed, and
            // TPM_NONOTIFY keeps the owner from getting its own WM_COMMAND.
            UINT nId = TrackPopupMenu(hMenu, TPM_RIGHTALIGN | TPM_NONOTIFY | TPM_RETURNCMD, cursor.x, cursor.y, 0,
                                      hOwner, nullptr);
            // The null message makes the owner's thread process input after tracking, so the menu
            // works again the next time it opens.
            PostMessageA(hOwner, WM_NULL, 0, 0);
            // A dismissed menu's 0 is posted too and goes through RunTrayCommand's switch.
            PostMessageA(pRequest->hTarget, WM_COMMAND, LOWORD(nId), 0);
        }
        DestroyMenu(hMenu);
    }
    DestroyWindow(hOwner);
    delete pRequest;
    return 0;
}

LRESULT CALLBACK TrayWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The host pointer is set after CreateWindowExA returns, so messages during creation go
    // straight to the default procedure.
    auto* pHost = reinterpret_cast<CScreensaverApp*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (pHost && pHost->HandleWallpaperMessage(hWnd, uMsg, wParam, lParam))
        return 0;
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
} // namespace

// With a desktop child window the icon needs a window of its own, as the child can go with the
// shell's windows. It is made once and kept until DestroyTrayWindow.
HWND CScreensaverApp::GetTrayWindow()
{
    if (!m_Desktop.m_bDesktopChildWindow)
        return m_hWnd;
    if (!m_hTrayWindow)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TrayWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kTrayWindowClass;
        RegisterClassA(&wc);
        m_hTrayWindow = CreateWindowExA(WS_EX_TOOLWINDOW, kTrayWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        wc.hInstance, nullptr);
        SetWindowLongPtrA(m_hTrayWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    return m_hTrayWindow;
}

void CScreensaverApp::DestroyTrayWindow()
{
    if (m_hTrayWindow)
        DestroyWindow(m_hTrayWindow);
    // Cleared so that the next GetTrayWindow makes a new window.
    m_hTrayWindow = nullptr;
}

void CScreensaverApp::AddTrayIcon()
{
    // Zeroing first leaves every unset field 0; the tooltip copy keeps its last byte as the
    // terminator, so long titles are cut.
    m_TrayIcon = {};
    m_TrayIcon.cbSize = sizeof(m_TrayIcon);
    m_TrayIcon.hWnd = GetTrayWindow();
    m_TrayIcon.uID = kTrayIconId;
    m_TrayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_TrayIcon.uCallbackMessage = kTrayCallbackMessage;
    m_TrayIcon.hIcon =
        static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kAppIconId), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    strncpy(m_TrayIcon.szTip, m_strWallpaperTitle.c_str(), sizeof(m_TrayIcon.szTip) - 1);
    m_TrayIcon.uVersion = 3;
    Shell_NotifyIconA(NIM_ADD, &m_TrayIcon);
    // Stored so that HandleTrayMessage can put the icon back when the taskbar is made again.
    m_nTaskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");
}

void CScreensaverApp::RestoreTrayIcon()
{
    // After a shell restart the icon is gone and the modify fails, so it is added again.
    if (!Shell_NotifyIconA(NIM_MODIFY, &m_TrayIcon))
        Shell_NotifyIconA(NIM_ADD, &m_TrayIcon);
}

void CScreensaverApp::RemoveTrayIcon()
{
    Shell_NotifyIconA(NIM_DELETE, &m_TrayIcon);
}

void CScreensaverApp::ShowTrayNotice(const std::string& text, float fSeconds)
{
    // A copy with only NIF_INFO set, so the icon and tooltip stay as they are; e.g. 3.0 seconds
    // becomes a time-out of 3000 ms.
    NOTIFYICONDATAA notice = m_TrayIcon;
    notice.uFlags = NIF_INFO;
    notice.dwInfoFlags = NIIF_INFO;
    notice.uTimeout = static_cast<UINT>(fSeconds * 1000.0f);
    strncpy(notice.szInfoTitle, m_strWallpaperTitle.c_str(), sizeof(notice.szInfoTitle) - 1);
    strncpy(notice.szInfo, Translate(text).c_str(), sizeof(notice.szInfo) - 1);
    Shell_NotifyIconA(NIM_MODIFY, &notice);
}

// Answers 0 for a message handled here and -1 for one the caller should pass on.
int CScreensaverApp::HandleTrayMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_SETTINGCHANGE && wParam == SPI_SETDESKWALLPAPER)
    {
        // Only an actual change of the picture stops an active wallpaper; the message counts as
        // handled in every case.
        if (m_bActive && HasDesktopPictureChanged())
        {
            StopWallpaper();
            ShowTrayNotice("Wallpaper has been stopped.", 3.0f);
        }
        return 0;
    }
    if (uMsg == WM_DISPLAYCHANGE)
        return -1;
    if (uMsg == kTrayCallbackMessage)
    {
        if (lParam == WM_RBUTTONUP)
        {
            // The settings are read here on the main thread, and the request is handed to the
            // thread that shows the menu.
            TTrayMenuRequest* pRequest =
                new TTrayMenuRequest{this,
                                     hWnd,
                                     {m_bActive != 0, GetIntSetting("SoundsInWallpaper") > 0,
                                      GetIntSetting("MusicInWallpaper") > 0, m_bAutorunEnabled}};
            // The thread's handle is closed at once, since nothing waits for it.
            if (HANDLE hThread = CreateThread(nullptr, 0, TrayMenuThread, pRequest, 0, nullptr))
                CloseHandle(hThread);
            else
                delete pRequest;
        }
        return 0;
    }
    // Checking for a non-zero id keeps WM_NULL from matching before the icon exists; the message
    // is still passed on after the icon is restored.
    if (m_nTaskbarCreatedMessage && uMsg == m_nTaskbarCreatedMessage)
        RestoreTrayIcon();
    return -1;
}
