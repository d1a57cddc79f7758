/*
 * Fills a Simple MAPI message from the stored recipients, attachments, subject and note text, then
 * hands it to MAPISendMail, which the constructor looks up in the loaded library. MAPI receives
 * the strings by pointer, so the members and the local copies must outlive the call.
 */
#include "MapiMail.h"

#include "Telemetry/ServiceEndpoints.h"

#include <mapi.h>

namespace
{
// Simple MAPI's structures take non-const char pointers; the string must stay alive and unchanged
// while they are in use.
char* Text(const std::string& text)
{
    return const_cast<char*>(text.c_str());
}
}

CMapiMail::CMapiMail()
{
    m_hMapi = LoadLibraryA("MAPI32.DLL");
    if (!m_hMapi)
    {
        m_nError = MAPI_ERROR_NO_LIBRARY;
        return;
    }
    // Without this entry point Send returns false at once; the library itself stays loaded until
    // destruction.
    m_pSendMail = GetProcAddress(m_hMapi, "MAPISendMail");
    if (!m_pSendMail)
        m_nError = MAPI_ERROR_NO_SEND;
}

CMapiMail::~CMapiMail()
{
    if (m_hMapi)
        FreeLibrary(m_hMapi);
}

void CMapiMail::AddSupportRecipient()
{
    AddRecipient(kSupportMailbox, false);
}

void CMapiMail::AddRecipient(const std::string& address, bool bCarbonCopy)
{
    m_Recipients.emplace_back(address, bCarbonCopy ? MAPI_CC : MAPI_TO);
}

void CMapiMail::AddAttachment(const std::string& path, const std::string& shownName)
{
    m_Files.emplace_back(path, shownName);
}

void CMapiMail::SetSubject(const std::string& subject)
{
    m_strSubject = subject;
}

void CMapiMail::SetNoteText(const std::string& noteText)
{
    m_strNoteText = noteText;
}

bool CMapiMail::Send()
{
    if (!m_pSendMail)
        return false;
    std::vector<MapiRecipDesc> recipients(m_Recipients.size());
    for (size_t i = 0; i < m_Recipients.size(); ++i)
    {
        recipients[i].ulRecipClass = m_Recipients[i].second;
        recipients[i].lpszName = Text(m_Recipients[i].first);
    }
    // Each file sits at a blank of its own after the note's text.
    std::string noteText = m_strNoteText + std::string(m_Files.size(), ' ');
    std::vector<MapiFileDesc> files(m_Files.size());
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        // Attachment positions follow the note text: a 3-character note with two files gives a
        // note of 3 characters plus two blanks, and positions 3 and 4.
        files[i].nPosition = static_cast<ULONG>(m_strNoteText.size() + i);
        files[i].lpszPathName = Text(m_Files[i].first);
        files[i].lpszFileName = m_Files[i].second.empty() ? nullptr : Text(m_Files[i].second);
    }
    MapiMessage message = {};
    message.lpszSubject = Text(m_strSubject);
    message.lpszNoteText = Text(noteText);
    message.nRecipCount = static_cast<ULONG>(recipients.size());
    message.lpRecips = recipients.empty() ? nullptr : recipients.data();
    message.nFileCount = static_cast<ULONG>(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();

    auto sendMail = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(m_pSendMail));
    // Logon UI and the compose dialog are both allowed, so the call waits for the user.
    const ULONG nResult = sendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    return nResult == SUCCESS_SUCCESS || nResult == MAPI_USER_ABORT || nResult == MAPI_E_LOGIN_FAILURE;
}

bool CMapiMail::IsMapiAvailable()
{
    // Worked out once per process, on the first call; later changes to the profile or the search
    // path are not seen.
    static const bool s_bAvailable = [] {
        char path[MAX_PATH];
        return GetProfileIntA("MAIL", "MAPI", 0) != 0 &&
               SearchPathA(nullptr, "MAPI32.DLL", nullptr, MAX_PATH, path, nullptr) != 0;
    }();
    return s_bAvailable;
}

int CMapiMail::TakeLastError()
{
    const int nError = m_nError;
    // Reading clears the error, so a second call in a row returns MAPI_ERROR_NONE.
    m_nError = MAPI_ERROR_NONE;
    return nError;
}
