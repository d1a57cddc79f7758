/*
 * Exercises CMapiMail against the MAPI32.DLL built from MapiDouble, found beside the program,
 * which records each MAPISendMail call and returns a chosen code. CMapiDouble loads that library,
 * checks it is the test one, sets its answer and reads back the call count and last mail's
 * description. Tests cover the exact mail handed over, how each code maps to Send's result, two
 * mails in turn, and the availability check.
 */
#include "MapiMail.h"

#include "Telemetry/ServiceEndpoints.h"

#include <gtest/gtest.h>

#include <mapi.h>

#include <string>

namespace
{
// The stand-in MAPI library beside the test program (MapiDouble).
class CMapiDouble
{
public:
    // The program's own folder is searched before system folders, so the copy beside the test is
    // loaded.
    CMapiDouble() : m_hLibrary(LoadLibraryA("MAPI32.DLL")) {}
    ~CMapiDouble()
    {
        // Resets the answer so a CMapiMail still holding the library gets success.
        if (IsStandIn())
            SetAnswer(SUCCESS_SUCCESS);
        if (m_hLibrary)
            FreeLibrary(m_hLibrary);
    }
    CMapiDouble(const CMapiDouble&) = delete;
    CMapiDouble& operator=(const CMapiDouble&) = delete;

    // Only the test library exports GetLastMail; SetAnswer and LastMail call their exports
    // unchecked, so they need this first.
    bool IsStandIn() const { return m_hLibrary && Function<void*>("GetLastMail"); }
    void SetAnswer(ULONG nAnswer) const { Function<void (*)(ULONG)>("SetAnswer")(nAnswer); }
    // Calls so far; the last mail as the stand-in describes it.
    int LastMail(std::string& mail) const
    {
        const char* pszMail = nullptr;
        const int nCalls = Function<int (*)(const char**)>("GetLastMail")(&pszMail);
        // The text lives inside the library, so it is copied before the library can be freed.
        mail = pszMail;
        return nCalls;
    }

private:
    template <typename F>
    F Function(const char* pszName) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_hLibrary, pszName)));
    }

    HMODULE m_hLibrary;
};
}

TEST(MapiMail, TheMailProgramGetsTheWholeMailToShowFirst)
{
    CMapiDouble mapi;
    ASSERT_TRUE(mapi.IsStandIn());
    CMapiMail mail;
    EXPECT_EQ(mail.TakeLastError(), CMapiMail::MAPI_ERROR_NONE);
    mail.AddSupportRecipient();
    mail.AddRecipient("copy@example.com", true);
    mail.AddAttachment("C:\\temp\\Velunars.log", "Velunars.txt");
    mail.AddAttachment("C:\\temp\\minidump.dmp", "");
    mail.SetSubject("Error report");
    mail.SetNoteText("It crashed.");
    EXPECT_TRUE(mail.Send());

    std::string sent;
    const int nCalls = mapi.LastMail(sent);
    // Class 1 is MAPI_TO and 2 MAPI_CC, the second recipient being added with true; an empty
    // display name goes as null. One space per attachment is appended to the note and each file
    // points at its space: "It crashed." has 11 characters, so the files sit at 11 and 12.
    EXPECT_EQ(nCalls, 1);
    // Shown to the user (MAPI_DIALOG) after logging on; no session, no window.
    EXPECT_EQ(sent, "flags " + std::to_string(MAPI_LOGON_UI | MAPI_DIALOG) +
                        " session 0 parent 0\n"
                        "subject Error report\n"
                        "note [It crashed.  ]\n"
                        "recipient 1 " +
                        std::string(kSupportMailbox) +
                        " <none>\n"
                        "recipient 2 copy@example.com <none>\n"
                        "file 11 C:\\temp\\Velunars.log Velunars.txt\n"
                        "file 12 C:\\temp\\minidump.dmp <none>\n");
}

TEST(MapiMail, SentCancelledOrNotLoggedOnCountAsHandledOthersFail)
{
    CMapiDouble mapi;
    ASSERT_TRUE(mapi.IsStandIn());
    // Success, user abort and failed logon count as handled; any other code makes Send fail.
    const std::pair<ULONG, bool> cases[] = {
        {SUCCESS_SUCCESS, true},
        {MAPI_USER_ABORT, true},
        {MAPI_E_LOGIN_FAILURE, true},
        {MAPI_E_FAILURE, false},
        {MAPI_E_INSUFFICIENT_MEMORY, false},
        {MAPI_E_ATTACHMENT_NOT_FOUND, false},
    };
    for (const auto& [nAnswer, bExpected] : cases)
    {
        mapi.SetAnswer(nAnswer);
        CMapiMail mail;
        mail.AddSupportRecipient();
        EXPECT_EQ(mail.Send(), bExpected) << nAnswer;
    }
}

// Each mail holds the library for itself: one that has gone does not take
// it away from the next.
TEST(MapiMail, AMailAfterAnotherOneStillReachesTheLibrary)
{
    {
        CMapiDouble mapi;
        ASSERT_TRUE(mapi.IsStandIn());
    }
    {
        // first's scope ends before second exists, so second must reach the library on its own.
        CMapiMail first;
        first.AddSupportRecipient();
        EXPECT_TRUE(first.Send());
    }
    CMapiMail second;
    second.AddSupportRecipient();
    EXPECT_EQ(second.TakeLastError(), CMapiMail::MAPI_ERROR_NONE);
    EXPECT_TRUE(second.Send());
}

// Asked once per process: a suite of its own.
TEST(MapiAvailability, NeedsTheProfileEntryAndTheLibrary)
{
    char previous[16] = {};
    // The [MAIL] MAPI profile entry is saved, forced to "1" for the first check, then restored, or
    // deleted when it was empty.
    GetProfileStringA("MAIL", "MAPI", "", previous, sizeof(previous));
    WriteProfileStringA("MAIL", "MAPI", "1");
    const bool bAvailable = CMapiMail::IsMapiAvailable();
    WriteProfileStringA("MAIL", "MAPI", previous[0] ? previous : nullptr);
    EXPECT_TRUE(bAvailable) << "the stand-in lies beside the program";
    // Still true with the entry restored, because the first answer is kept.
    EXPECT_TRUE(CMapiMail::IsMapiAvailable()) << "kept";
}
