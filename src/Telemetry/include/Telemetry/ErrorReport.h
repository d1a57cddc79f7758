#pragma once
// The error report after a crash: a dialog (resource 199, which the program
// must carry: include "Telemetry/ErrorReport.rc" in its resource script) asks
// whether to send; on "Send Error Report" the files go as attachments of a
// mail to the support mailbox. The process then ends with exit code 1,
// whatever the answer.

#include <windows.h>

#include <string>
#include <vector>

class CSmtpMail;

// Shows the dialog and mails the files on consent; never returns.
[[noreturn]] void SendErrorReport(const std::vector<std::string>& files, const std::string& senderName);

// The same dialog; on "Send Error Report" the note goes to the support
// mailbox through the user's own mail program (Simple MAPI), which shows the
// mail before it goes. The SMTP report above is the product's; never returns.
[[noreturn]] void SendErrorReportMapi(const std::string& noteText);

INT_PTR CALLBACK ErrorReportDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The report's mail from the sender (blanks become underscores in its
// mailbox) with the files attached; a ".log" file goes as ".txt".
void ComposeErrorReport(CSmtpMail& mail, const std::vector<std::string>& files, const std::string& senderName);
