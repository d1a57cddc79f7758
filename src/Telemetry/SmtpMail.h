#pragma once
// One mail with base64 file attachments, sent once over SMTP through libcurl.
// The header setters add header lines; the body (the MIME parts) is added
// when the transfer first asks for data. The transfer requires STARTTLS with
// certificate checks; a mail that cannot go encrypted is not sent.
//
//   CSmtpMail mail;
//   mail.SetTo(kSupportMailbox);
//   mail.SetFrom("Velunars@morquenta.com", "Velunars");
//   mail.SetSubject("Crash report data");
//   mail.AddAttachment("C:\\temp\\minidump.dmp", "");
//   mail.Send();

#include <string>
#include <vector>

class CSmtpMail
{
public:
    CSmtpMail() = default;
    ~CSmtpMail();
    CSmtpMail(const CSmtpMail&) = delete;
    CSmtpMail& operator=(const CSmtpMail&) = delete;

    void SetTo(const std::string& address);
    void SetFrom(const std::string& address, const std::string& displayName);
    void SetSubject(const std::string& text);
    // A file that cannot be read is left out. An empty shown name means the
    // file's own name.
    void AddAttachment(const std::string& path, const std::string& shownName);

    // Sends to the report mail server; true when the server took the mail.
    bool Send();

    bool HasMoreLines() const;
    // The next line of the message (the body is built first when needed).
    const std::string& GetNextLine();

    static size_t ReadCallback(char* pBuffer, size_t nSize, size_t nCount, void* pMail);

private:
    struct TAttachment
    {
        std::string strName;
        std::vector<std::string> lines;
    };

    void BuildPayload();

    // The libcurl easy handle while a transfer runs.
    void* m_pCurl = nullptr;
    std::string m_strTo;
    std::vector<std::string> m_Lines;
    std::vector<TAttachment> m_Attachments;
    size_t m_nNextLine = 0;
    // Bytes of the next line already handed to a transfer buffer too small
    // for it.
    size_t m_nLineOffset = 0;
    bool m_bBodyBuilt = false;
};

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(const std::string& bytes);
