/*
 * Wraps a Win32 dialog template in an object. DoModal or Create starts the dialog with the
 * object's pointer as its init parameter. DialogProc stores that pointer in the window's user slot
 * at WM_INITDIALOG, then passes each later message to ProcessWindowMessage. EndDialog records the
 * result and ends a modal dialog or destroys a modeless one.
 */
#include "DialogBase.h"

CDialogBase::CDialogBase(UINT nTemplateId) : m_nTemplateId(nTemplateId)
{
}

CDialogBase::~CDialogBase()
{
    // Only a modeless window that is still open is destroyed here.
    if (m_hWnd && !m_bModal)
    {
        // The derived handler is gone by now: the window's last messages
        // take the default handling.
        SetWindowLongPtrA(m_hWnd, DWLP_USER, 0);
        DestroyWindow(m_hWnd);
    }
}

INT_PTR CDialogBase::DoModal(HWND hWndParent)
{
    m_bModal = true;
    // -1 stays the result until EndDialog records one.
    m_nResult = -1;
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_nTemplateId), hWndParent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

HWND CDialogBase::Create(HWND hWndParent)
{
    m_bModal = false;
    m_nResult = -1;
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_nTemplateId), hWndParent, DialogProc,
                              reinterpret_cast<LPARAM>(this));
}

HWND CDialogBase::GetDlgItem(int nId) const
{
    return ::GetDlgItem(m_hWnd, nId);
}

void CDialogBase::EndDialog(INT_PTR nResult)
{
    m_nResult = nResult;
    if (m_bModal)
        ::EndDialog(m_hWnd, nResult);
    else
        DestroyWindow(m_hWnd);
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
    {
        SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
        reinterpret_cast<CDialogBase*>(lParam)->m_hWnd = hWnd;
    }
    auto* pThis = reinterpret_cast<CDialogBase*>(GetWindowLongPtrA(hWnd, DWLP_USER));
    // Messages before WM_INITDIALOG or after WM_NCDESTROY find no object and get the default
    // handling.
    if (!pThis)
        return FALSE;

    LRESULT lResult = 0;
    BOOL bHandled = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult);
    // The slot is cleared only after the handler has seen WM_NCDESTROY.
    if (uMsg == WM_NCDESTROY)
    {
        SetWindowLongPtrA(hWnd, DWLP_USER, 0);
        pThis->m_hWnd = nullptr;
    }
    if (!bHandled)
        return FALSE;
    // The focus answer of WM_INITDIALOG goes back directly, every other
    // answer through the dialog's result slot.
    if (uMsg == WM_INITDIALOG)
        return lResult;
    SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}
