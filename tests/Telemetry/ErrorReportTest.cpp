/*
 * Runs the error-report dialog resource modally with ErrorReportDlgProc behind a wrapper
 * procedure, once for each way of closing it. The wrapper starts a timer on WM_INITDIALOG; the
 * first WM_TIMER collects the caption, four control texts and the window rectangle, then posts the
 * case's message, which the real procedure turns into the dialog's result. Data passes through
 * static locals because a capture-less lambda serves as the dialog procedure.
 */
#include "Telemetry/ErrorReport.h"

#include "Telemetry/ErrorReportResource.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string ItemText(HWND hDlg, int nId)
{
    // Texts longer than 511 characters would be cut.
    char text[512] = {};
    GetDlgItemTextA(hDlg, nId, text, sizeof(text));
    return text;
}
}

// The dialog runs modally; a timer inside its own loop reads it and answers.
TEST(ErrorReport, DialogShowsItsTextsAndAnswers)
{
    struct Case
    {
        UINT uMsg;
        WPARAM wParam;
        INT_PTR nExpected;
    };
    // Cancel and closing the window both end as "don't send".
    const Case cases[] = {
        {WM_COMMAND, IDC_ERROR_REPORT_SEND, IDC_ERROR_REPORT_SEND},
        {WM_COMMAND, IDC_ERROR_REPORT_DONT_SEND, IDC_ERROR_REPORT_DONT_SEND},
        {WM_COMMAND, IDCANCEL, IDC_ERROR_REPORT_DONT_SEND},
        {WM_CLOSE, 0, IDC_ERROR_REPORT_DONT_SEND},
    };
    for (const Case& c : cases)
    {
        // Set before each DialogBoxParamA call; the lambda reads the case and writes its findings
        // here.
        static const Case* s_pCase;
        static std::string s_Texts;
        static RECT s_Rect;
        s_pCase = &c;
        s_Texts.clear();
        const INT_PTR nResult = DialogBoxParamA(
            GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ERROR_REPORT), nullptr,
            [](HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) -> INT_PTR {
                if (uMsg == WM_INITDIALOG)
                    SetTimer(hDlg, 1, 10, nullptr);
                if (uMsg == WM_TIMER)
                {
                    // Killed first, so the texts are read and the message posted only once.
                    KillTimer(hDlg, 1);
                    char caption[64] = {};
                    GetWindowTextA(hDlg, caption, sizeof(caption));
                    s_Texts = std::string(caption) + "|" + ItemText(hDlg, IDC_ERROR_REPORT_SEND) + "|" +
                              ItemText(hDlg, IDC_ERROR_REPORT_DONT_SEND) + "|" +
                              ItemText(hDlg, IDC_ERROR_REPORT_PROBLEM) + "|" + ItemText(hDlg, IDC_ERROR_REPORT_REQUEST);
                    GetWindowRect(hDlg, &s_Rect);
                    PostMessageA(hDlg, s_pCase->uMsg, s_pCase->wParam, 0);
                    // Handled here, so WM_TIMER never reaches ErrorReportDlgProc.
                    return TRUE;
                }
                return ErrorReportDlgProc(hDlg, uMsg, wParam, lParam);
            },
            0);
        EXPECT_EQ(nResult, c.nExpected);
        EXPECT_EQ(s_Texts, "Error|Send Error Report|Don't send|"
                           "This 3D screensaver has encountered a problem\nand needs to close. We are sorry for the "
                           "inconvenience.|"
                           "We have created an error report that you can send to us.\nWe will treat this report as "
                           "confidencial and anonymous.\nPlease tell Morquenta about this problem.");
        // Centred on the primary screen.
        EXPECT_NEAR((s_Rect.left + s_Rect.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
        // Within one pixel, since halving odd sizes rounds.
        EXPECT_NEAR((s_Rect.top + s_Rect.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    }
}
