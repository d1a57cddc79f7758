/*
 * Checks the error-report mail composer and its line reader against exact expected text. The first
 * test covers Base64Encode on short inputs, including padding. The next two build a mail with
 * ComposeErrorReport from temporary files and read it back whole through HasMoreLines and
 * GetNextLine. The last pulls the same kind of message through ReadCallback with a small buffer to
 * check how lines are cut into chunks.
 */
#include "SmtpMail.h"

#include "Telemetry/ErrorReport.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
// Joins every line the mail hands out, in order, until HasMoreLines turns false, so the result can
// be compared as one string.
std::string WholeMessage(CSmtpMail& mail)
{
    std::string message;
    while (mail.HasMoreLines())
        message += mail.GetNextLine();
    return message;
}

const std::string kHeaders = "To: <support@morquenta.com>\r\n"
                             "From: Velunars Crash <Velunars_Crash@morquenta.com>\r\n"
                             "Subject: Crash report data\r\n";

// Expected text of one base64 attachment part; base64Lines must already carry its own CRLF line
// ends, and the part always closes with an empty line.
std::string Part(const std::string& name, const std::string& base64Lines)
{
    return "Content-Type: application/x-msdownload; name=\"" + name +
           "\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"" +
           name + "\"\r\n\r\n" + base64Lines + "\r\n\r\n";
}
}

TEST(Base64Encode, StandardAlphabetAndPadding)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
    };
    // The bytes are streamed after a failure so the failing input is named in the output.
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(Base64Encode(bytes), expected) << bytes;
}

// With no files only the headers are expected and no MIME-Version; with one file its part follows
// directly; with several a multipart body uses this fixed boundary.
TEST(SmtpMail, MessagesWithNoneOneAndTwoAttachments)
{
    CTempFolder folder;
    folder.Write("Velunars.log", "log");  // bG9n
    folder.Write("minidump.dmp", "dump"); // ZHVtcA==
    const std::string log = folder.PathOf("Velunars.log"), dump = folder.PathOf("minidump.dmp");
    const std::string boundary = "==cd42448edf10bca4640bc7d6365e1961==";

    struct Case
    {
        std::vector<std::string> files;
        std::string expected;
    };
    // The third case passes three paths but expects two parts: missing.dmp, which is never
    // written, is dropped, and Velunars.log is expected under the name Velunars.txt.
    const Case cases[] = {
        {{}, kHeaders},
        {{dump}, kHeaders + "MIME-Version: 1.0\r\n" + Part("minidump.dmp", "ZHVtcA==\r\n")},
        {{log, dump, folder.PathOf("missing.dmp")},
         kHeaders + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" +
             boundary + "\r\n" + Part("Velunars.txt", "bG9n\r\n") + "--" + boundary + "\r\n" +
             Part("minidump.dmp", "ZHVtcA==\r\n") + "--" + boundary + "--\r\n"},
    };
    for (const Case& c : cases)
    {
        CSmtpMail mail;
        ComposeErrorReport(mail, c.files, "Velunars Crash");
        EXPECT_EQ(WholeMessage(mail), c.expected) << c.files.size() << " files";
    }
}

// 100 bytes encode to 34 groups of 4, that is 136 characters, split into one line of 72 and one of
// 64.
TEST(SmtpMail, AttachmentNamesAndLines)
{
    CTempFolder folder;
    folder.Write("report.log.bak", std::string(100, 'x'));
    folder.Write("empty.log", "");
    CSmtpMail mail;
    ComposeErrorReport(mail, {folder.PathOf("report.log.bak"), folder.PathOf("empty.log")}, "A");
    const std::string message = WholeMessage(mail);
    const std::string encoded = Base64Encode(std::string(100, 'x'));
    ASSERT_EQ(encoded.size(), 136u);
    // 72 and 64 characters; the empty file has no lines at all.
    EXPECT_NE(message.find(Part("report.log.bak", encoded.substr(0, 72) + "\r\n" + encoded.substr(72) + "\r\n")),
              std::string::npos);
    // A final ".log" becomes ".txt" (empty.log to empty.txt), but "report.log.bak" keeps its name.
    EXPECT_NE(message.find(Part("empty.txt", "")), std::string::npos);
    // The sender name "A" gives both the display name and the mailbox name; in kHeaders "Velunars
    // Crash" shows that spaces become underscores in the mailbox name.
    EXPECT_NE(message.find("From: A <A@morquenta.com>\r\n"), std::string::npos);
}

TEST(SmtpMail, ReadCallbackHandsOutLinesAndSplitsLongOnes)
{
    CSmtpMail mail;
    mail.SetTo("support@morquenta.com");
    mail.SetSubject("S");
    char buffer[8];
    std::string sent;
    std::vector<size_t> sizes;
    size_t nRead;
    // size 1 times 8 gives 8 bytes a call; a return of 0 means the mail is exhausted.
    while ((nRead = CSmtpMail::ReadCallback(buffer, 1, sizeof(buffer), &mail)) > 0)
    {
        sent.append(buffer, nRead);
        sizes.push_back(nRead);
    }
    EXPECT_EQ(sent, "To: <support@morquenta.com>\r\nSubject: S\r\n");
    // The 29-byte To line comes as 8, 8, 8 and 5, and the 12-byte Subject line as 8 and 4: a chunk
    // never reaches into the next line.
    EXPECT_EQ(sizes, (std::vector<size_t>{8, 8, 8, 5, 8, 4}));
    // A zero size offers no room, so nothing is handed out.
    EXPECT_EQ(CSmtpMail::ReadCallback(buffer, 0, sizeof(buffer), &mail), 0u);
}
