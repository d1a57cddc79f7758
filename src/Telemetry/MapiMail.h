#pragma once
// A mail handed to the user's own mail program through Simple MAPI
// ("MAPI32.DLL", loaded by name). The mail program shows the mail to the
// user first (MAPI_DIALOG): it goes only when they send it from there.
//
//   CMapiMail mail;
//   mail.AddSupportRecipient();
//   mail.SetSubject("Error report");
//   mail.SetNoteText(text);
//   mail.AddAttachment(logPath, "log.txt");
//   mail.Send();
//
// Nothing is logged: a missing library or entry point is kept as an error
// number for TakeLastError, and Send reports the mail program's answer.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class CMapiMail
{
public:
    enum EError
    {
        MAPI_ERROR_NONE = 0,
        MAPI_ERROR_NO_LIBRARY = 1,
        MAPI_ERROR_NO_SEND = 2,
    };

    // Loads the library for this mail and finds MAPISendMail in it.
    CMapiMail();
    ~CMapiMail();
    CMapiMail(const CMapiMail&) = delete;
    CMapiMail& operator=(const CMapiMail&) = delete;

    // The support mailbox as the main recipient.
    void AddSupportRecipient();
    void AddRecipient(const std::string& address, bool bCarbonCopy);
    // An empty shown name leaves the name to the mail program.
    void AddAttachment(const std::string& path, const std::string& shownName);
    void SetSubject(const std::string& subject);
    void SetNoteText(const std::string& noteText);

    // Hands the mail to the mail program, which shows it. True when it was
    // sent, or the user cancelled it or could not log on (the mail program
    // has then told them); false when MAPI is missing or failed.
    bool Send();

    // Whether the system names a MAPI mail program ("MAPI" in the "MAIL"
    // section of its profile) and "MAPI32.DLL" can be found; asked once.
    static bool IsMapiAvailable();
    // The last error number, cleared.
    int TakeLastError();

private:
    HMODULE m_hMapi = nullptr;
    FARPROC m_pSendMail = nullptr;
    // (address, MAPI_TO or MAPI_CC) and (path, shown name).
    std::vector<std::pair<std::string, ULONG>> m_Recipients;
    std::vector<std::pair<std::string, std::string>> m_Files;
    std::string m_strSubject;
    std::string m_strNoteText;
    int m_nError = MAPI_ERROR_NONE;
};
