#pragma once
// What the settings tests share: registry places of their own, a stand-in
// runtime window for the reload notice, a closer for error boxes and the
// messages a user's clicks send.

#include "Settings/SettingsPlaces.h"

#include <commctrl.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

// The dialogs' trackbars and list view, as the program registers them.
inline const bool g_bCommonControls = [] {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
}();

// Every place under one key of the test's own below HKEY_CURRENT_USER,
// removed when the object goes; the reload notice goes to a window of a class
// of the test's own.
class TestPlaces
{
public:
    TestPlaces()
    {
        static int s_Count = 0;
        m_Root = "Software\\VelunarsTests\\Settings-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++s_Count);
        Remove();
        places.hMachineRoot = HKEY_CURRENT_USER;
        places.strProductKey = m_Root + "\\Product";
        places.strUninstallKey = m_Root + "\\Uninstall";
        places.hUserRoot = HKEY_CURRENT_USER;
        places.strRunKey = m_Root + "\\Run";
        places.strRuntimeWindowClass = "VelunarsTestRuntime-" + std::to_string(GetCurrentProcessId());
    }
    ~TestPlaces() { Remove(); }
    TestPlaces(const TestPlaces&) = delete;
    TestPlaces& operator=(const TestPlaces&) = delete;

    // A REG_SZ value with its terminating zero; the key is made when missing.
    void Set(const std::string& key, const char* name, const std::string& text) const
    {
        RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    void SetProduct(const char* name, const std::string& text) const { Set(places.strProductKey, name, text); }
    void SetInstallLocation(const char* suffix, const std::string& text) const
    {
        Set(places.strUninstallKey + "\\Velunars 3D Screensaver" + suffix, "InstallLocation", text);
    }

    // False when the value is missing.
    bool Get(const std::string& key, const char* name, std::string& text) const
    {
        char data[4096] = {};
        DWORD size = sizeof(data);
        if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
            return false;
        text = data;
        return true;
    }
    std::string Product(const char* name) const
    {
        std::string text;
        return Get(places.strProductKey, name, text) ? text : "<missing>";
    }
    std::string RunValue() const
    {
        std::string text;
        return Get(places.strRunKey, "MorquentaAnimatedWallpaper", text) ? text : "<missing>";
    }

    SettingsPlaces places;

private:
    void Remove() const { RegDeleteTreeA(HKEY_CURRENT_USER, m_Root.c_str()); }

    std::string m_Root;
};

// A top-level window of the test's runtime class, so that OK's reload notice
// reaches it instead of every window of the desktop.
class RuntimeWindow
{
public:
    RuntimeWindow(const std::string& className, HWND hParent = nullptr)
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className.c_str();
        RegisterClassA(&windowClass);
        m_hWnd = CreateWindowExA(0, className.c_str(), "", hParent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, hParent,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~RuntimeWindow() { DestroyWindow(m_hWnd); }
    RuntimeWindow(const RuntimeWindow&) = delete;
    RuntimeWindow& operator=(const RuntimeWindow&) = delete;

    // Whether the reload notice waits in this window's queue (taken out).
    // A filtered peek also hands out WM_QUIT, which a closed dialog posts.
    bool TakeReload() const
    {
        const UINT message = RegisterWindowMessageA("MorquentaReloadRegInfoMessage");
        MSG msg;
        while (PeekMessageA(&msg, m_hWnd, message, message, PM_REMOVE))
        {
            if (msg.message == message)
                return true;
        }
        return false;
    }

    HWND m_hWnd;
};

// Closes every message box of this thread while it is armed, keeping their
// texts: a thread timer runs inside the box's own message loop.
class MessageBoxCloser
{
public:
    MessageBoxCloser()
    {
        s_pCurrent = this;
        m_nTimer = SetTimer(nullptr, 0, 50, OnTimer);
    }
    ~MessageBoxCloser()
    {
        KillTimer(nullptr, m_nTimer);
        s_pCurrent = nullptr;
    }
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    std::vector<std::string> texts;

private:
    static BOOL CALLBACK CloseBox(HWND hWnd, LPARAM)
    {
        char className[64] = {};
        GetClassNameA(hWnd, className, sizeof(className));
        // A message box shows its text in the static 0xFFFF.
        HWND hText = GetDlgItem(hWnd, 0xFFFF);
        if (strcmp(className, "#32770") == 0 && hText && IsWindowVisible(hWnd))
        {
            char text[1024] = {};
            GetWindowTextA(hText, text, sizeof(text));
            s_pCurrent->texts.push_back(text);
            PostMessageA(hWnd, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    }
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        if (s_pCurrent)
            EnumThreadWindows(GetCurrentThreadId(), CloseBox, 0);
    }

    static inline MessageBoxCloser* s_pCurrent = nullptr;
    UINT_PTR m_nTimer;
};

inline void Click(HWND hDialog, int nId)
{
    SendMessageA(GetDlgItem(hDialog, nId), BM_CLICK, 0, 0);
}

inline bool IsChecked(HWND hDialog, int nId)
{
    return SendMessageA(GetDlgItem(hDialog, nId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

inline bool IsEnabled(HWND hDialog, int nId)
{
    return IsWindowEnabled(GetDlgItem(hDialog, nId)) != FALSE;
}

inline std::string TextOf(HWND hDialog, int nId)
{
    char text[1024] = {};
    GetDlgItemTextA(hDialog, nId, text, sizeof(text));
    return text;
}

// The user picks item index of the combo box and closes its list.
inline void Choose(HWND hDialog, int nId, int index, int nCode = CBN_SELENDOK)
{
    HWND hCombo = GetDlgItem(hDialog, nId);
    SendMessageA(hCombo, CB_SETCURSEL, index, 0);
    SendMessageA(hDialog, WM_COMMAND, MAKEWPARAM(nId, nCode), reinterpret_cast<LPARAM>(hCombo));
}

inline int Selection(HWND hDialog, int nId)
{
    return static_cast<int>(SendMessageA(GetDlgItem(hDialog, nId), CB_GETCURSEL, 0, 0));
}

inline std::vector<std::string> ItemTexts(HWND hDialog, int nId)
{
    HWND hCombo = GetDlgItem(hDialog, nId);
    std::vector<std::string> texts;
    const int count = static_cast<int>(SendMessageA(hCombo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        char text[256] = {};
        SendMessageA(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

inline std::vector<int> ItemData(HWND hDialog, int nId)
{
    HWND hCombo = GetDlgItem(hDialog, nId);
    std::vector<int> data;
    const int count = static_cast<int>(SendMessageA(hCombo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        data.push_back(static_cast<int>(SendMessageA(hCombo, CB_GETITEMDATA, i, 0)));
    return data;
}

// The user drags the trackbar to the position.
inline void Slide(HWND hDialog, int nId, int position)
{
    HWND hTrackbar = GetDlgItem(hDialog, nId);
    SendMessageA(hTrackbar, TBM_SETPOS, TRUE, position);
    SendMessageA(hDialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(hTrackbar));
}

inline int TrackbarPosition(HWND hDialog, int nId)
{
    return static_cast<int>(SendMessageA(GetDlgItem(hDialog, nId), TBM_GETPOS, 0, 0));
}
