#pragma once
// For one case, SystemParametersInfoA as Windows has it: a setting set with
// SPIF_SENDCHANGE is told to the caller's own top-level windows within the
// call (WM_SETTINGCHANGE), where this Wine tells them only with
// SPIF_UPDATEINIFILE. The program's calls go through its import of the
// function, which points at the double while the object lives.

#include <windows.h>

#include <functional>
#include <utility>

extern "C" decltype(&SystemParametersInfoA) __imp_SystemParametersInfoA;

class CSendChangeNotice
{
public:
    CSendChangeNotice() : m_Real(__imp_SystemParametersInfoA)
    {
        s_pCurrent = this;
        Point(&Double);
    }
    ~CSendChangeNotice()
    {
        Point(m_Real);
        s_pCurrent = nullptr;
    }
    CSendChangeNotice(const CSendChangeNotice&) = delete;
    CSendChangeNotice& operator=(const CSendChangeNotice&) = delete;

    // Done once, within the next call that tells of its setting, before the
    // notice: what another program changes meanwhile.
    std::function<void()> m_BeforeNotice;

private:
    using TSystemParametersInfo = decltype(&SystemParametersInfoA);

    static BOOL WINAPI Double(UINT uAction, UINT uParam, PVOID pvParam, UINT fWinIni)
    {
        const BOOL bDone = s_pCurrent->m_Real(uAction, uParam, pvParam, fWinIni);
        if (!bDone || (fWinIni & SPIF_SENDCHANGE) == 0 || (fWinIni & SPIF_UPDATEINIFILE) != 0)
            return bDone;
        if (std::function<void()> before = std::exchange(s_pCurrent->m_BeforeNotice, nullptr))
            before();
        EnumThreadWindows(GetCurrentThreadId(), Notify, uAction);
        return bDone;
    }

    static BOOL CALLBACK Notify(HWND hWnd, LPARAM uAction)
    {
        SendMessageA(hWnd, WM_SETTINGCHANGE, static_cast<WPARAM>(uAction), reinterpret_cast<LPARAM>(""));
        return TRUE;
    }

    static void Point(TSystemParametersInfo function)
    {
        DWORD nAccess = 0;
        VirtualProtect(&__imp_SystemParametersInfoA, sizeof(function), PAGE_READWRITE, &nAccess);
        __imp_SystemParametersInfoA = function;
        VirtualProtect(&__imp_SystemParametersInfoA, sizeof(function), nAccess, &nAccess);
    }

    TSystemParametersInfo m_Real;
    static inline CSendChangeNotice* s_pCurrent = nullptr;
};
