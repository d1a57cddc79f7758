/*
 * Asks the user, through a modal dialog centred on the screen, whether to send an error report,
 * then ends the process with exit code 1 whatever the answer. On consent the report-sent callback
 * runs first. The report then goes one of two ways. By SMTP, it carries the given files and a
 * sender address built from the sender name. Through the user's own mail program by MAPI, it
 * carries only note text. The result of sending is not checked, so it never holds up the exit.
 */
#include "Telemetry/ErrorReport.h"

#include "Telemetry/CrashHandler.h"
#include "Telemetry/ErrorReportResource.h"
#include "Telemetry/ServiceEndpoints.h"

#include "MapiMail.h"
#include "SmtpMail.h"

INT_PTR CALLBACK ErrorReportDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_INITDIALOG:
    {
        RECT rc = {};
        GetWindowRect(hDlg, &rc);
        // Centres on the primary screen: a 400-pixel-wide dialog on a 1920-pixel screen gets nLeft
        // = 960 - 200 = 760.
        const int nLeft = static_cast<int>(GetSystemMetrics(SM_CXSCREEN) * 0.5 - (rc.right - rc.left) / 2);
        const int nTop = static_cast<int>(GetSystemMetrics(SM_CYSCREEN) * 0.5 - (rc.bottom - rc.top) / 2);
        SetWindowPos(hDlg, nullptr, nLeft, nTop, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDC_ERROR_REPORT_SEND:
            EndDialog(hDlg, IDC_ERROR_REPORT_SEND);
            return TRUE;
        case IDC_ERROR_REPORT_DONT_SEND:
        // Cancel, which the Escape key also sends, counts as a refusal, as does closing the window
        // below.
        case IDCANCEL:
            EndDialog(hDlg, IDC_ERROR_REPORT_DONT_SEND);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(hDlg, IDC_ERROR_REPORT_DONT_SEND);
        return TRUE;
    }
    return FALSE;
}

void ComposeErrorReport(CSmtpMail& mail, const std::vector<std::string>& files, const std::string& senderName)
{
    std::string mailboxName = senderName;
    // Spaces become underscores so the name can serve as the mailbox part: a sender name of "Test
    // User" gives "Test_User@" followed by the support domain.
    for (char& c : mailboxName)
    {
        if (c == ' ')
            c = '_';
    }
    mail.SetTo(kSupportMailbox);
    mail.SetFrom(mailboxName + "@" + kSupportDomain, senderName);
    mail.SetSubject("Crash report data");
    for (const std::string& path : files)
    {
        const std::string::size_type slash = path.rfind('\\');
        // The file is still read from its full path; only the shown name is cut to what follows
        // the last backslash. For example, "C:\logs\run.log" is shown as "run.log", and the step
        // below makes it "run.txt". Only a lower-case ".log" ending matches.
        std::string shownName = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string::size_type dot = shownName.rfind('.');
        // The log arrives as a text file.
        if (dot != std::string::npos && shownName.compare(dot, std::string::npos, ".log") == 0)
            shownName.replace(dot, std::string::npos, ".txt");
        mail.AddAttachment(path, shownName);
    }
}

namespace
{
// Shows the dialog; on consent the report-sent callback runs and the
// answer is true.
bool AskToSendErrorReport()
{
    const INT_PTR nAnswer =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ERROR_REPORT), nullptr, ErrorReportDlgProc, 0);
    // Any result other than Send counts as a refusal, including a dialog that failed to open.
    if (nAnswer != IDC_ERROR_REPORT_SEND)
        return false;
    if (g_pfnReportSentCallback)
        g_pfnReportSentCallback();
    return true;
}
}

void SendErrorReport(const std::vector<std::string>& files, const std::string& senderName)
{
    if (AskToSendErrorReport())
    {
        CSmtpMail mail;
        ComposeErrorReport(mail, files, senderName);
        mail.Send();
    }
    // Reached whether the user refused, the mail went or sending failed; the mail object has
    // already been destroyed by this point.
    ExitProcess(1);
}

void SendErrorReportMapi(const std::string& noteText)
{
    if (AskToSendErrorReport())
    {
        CMapiMail mail;
        mail.AddSupportRecipient();
        mail.SetSubject("Error report");
        mail.SetNoteText(noteText);
        mail.Send();
    }
    ExitProcess(1);
}
