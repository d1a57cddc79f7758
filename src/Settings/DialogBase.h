#pragma once
// A dialog on a template of the program's resources, for classes that handle
// its messages themselves:
//
//   class CAboutDlg : public CDialogBase
//   {
//       BOOL ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) override;
//   };
//   CAboutDlg dlg;  dlg.DoModal(hParent);
//
// Create shows the same dialog without its own message loop, so that a
// caller (a test) can drive it by sending messages. Does not own anything
// but its window.

#include <windows.h>

class CDialogBase
{
public:
    explicit CDialogBase(UINT nTemplateId);
    virtual ~CDialogBase();
    CDialogBase(const CDialogBase&) = delete;
    CDialogBase& operator=(const CDialogBase&) = delete;

    // Runs the dialog until EndDialog; its result, or -1 when the dialog
    // could not be made.
    INT_PTR DoModal(HWND hWndParent);
    // The dialog without a loop of its own; EndDialog destroys it.
    HWND Create(HWND hWndParent);

    HWND GetDlgItem(int nId) const;
    void EndDialog(INT_PTR nResult);
    // The result EndDialog was given; -1 while the dialog runs.
    INT_PTR GetResult() const { return m_nResult; }

    HWND m_hWnd = nullptr;

protected:
    // True when the message was handled; result is then the answer.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) = 0;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    UINT m_nTemplateId;
    bool m_bModal = false;
    INT_PTR m_nResult = -1;
};
