/*
 * Builds a mail as a list of CRLF-terminated lines: headers first, then the attachments as base64
 * MIME parts, added on the first read. libcurl uploads the result to the report mail server. The
 * setters append header lines in call order, and AddAttachment reads and encodes its file at once.
 * BuildPayload runs once, on demand, from ReadCallback or GetNextLine, which share the line
 * cursor; ReadCallback can also hand out a line in pieces through the line offset.
 */
#include "SmtpMail.h"

#include "Telemetry/ServiceEndpoints.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const char kBoundary[] = "==cd42448edf10bca4640bc7d6365e1961==";
const size_t kBase64LineLength = 72;

// The text after the last backslash, or the whole path when there is none.
std::string FileNameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Appends to bytes in 64 KB chunks. Returns false when the file cannot be opened or a read error
// occurs; bytes may then hold part of the file.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    FILE* pFile = fopen(path.c_str(), "rb");
    if (!pFile)
        return false;
    char buffer[65536];
    size_t nRead;
    while ((nRead = fread(buffer, 1, sizeof(buffer), pFile)) > 0)
        bytes.append(buffer, nRead);
    const bool bOk = !ferror(pFile);
    fclose(pFile);
    return bOk;
}
}

std::string Base64Encode(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters per started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const size_t nLeft = bytes.size() - i;
        // Missing trailing bytes count as zero and their characters become '=': the single byte
        // 'M' (0x4D) gives "TQ==".
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (nLeft > 1)
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (nLeft > 2)
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += nLeft > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += nLeft > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

CSmtpMail::~CSmtpMail()
{
    if (m_pCurl)
        curl_easy_cleanup(m_pCurl);
}

void CSmtpMail::SetTo(const std::string& address)
{
    m_strTo = address;
    m_Lines.push_back("To: <" + address + ">\r\n");
}

void CSmtpMail::SetFrom(const std::string& address, const std::string& displayName)
{
    m_Lines.push_back("From: " + displayName + " <" + address + ">\r\n");
}

void CSmtpMail::SetSubject(const std::string& text)
{
    m_Lines.push_back("Subject: " + text + "\r\n");
}

void CSmtpMail::AddAttachment(const std::string& path, const std::string& shownName)
{
    std::string bytes;
    // A file that cannot be read is skipped without notice, and the mail goes without it.
    if (!ReadWholeFile(path, bytes))
        return;
    const std::string text = Base64Encode(bytes);
    TAttachment attachment;
    attachment.strName = shownName.empty() ? FileNameOf(path) : shownName;
    // Lines of 72 base64 characters, each ending in CRLF.
    for (size_t i = 0; i < text.size(); i += kBase64LineLength)
        attachment.lines.push_back(text.substr(i, kBase64LineLength) + "\r\n");
    m_Attachments.push_back(std::move(attachment));
}

void CSmtpMail::BuildPayload()
{
    m_bBodyBuilt = true;
    if (m_Attachments.empty())
        return;
    // A single attachment goes without a multipart wrapper: its part headers become message
    // headers, and the blank line after Content-Disposition ends them.
    const bool bMultipart = m_Attachments.size() >= 2;
    m_Lines.push_back("MIME-Version: 1.0\r\n");
    if (bMultipart)
    {
        m_Lines.push_back(std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n");
        // The blank line ends the message headers.
        m_Lines.push_back("\r\n");
    }
    for (const TAttachment& attachment : m_Attachments)
    {
        if (bMultipart)
            m_Lines.push_back(std::string("--") + kBoundary + "\r\n");
        m_Lines.push_back("Content-Type: application/x-msdownload; name=\"" + attachment.strName + "\"\r\n");
        m_Lines.push_back("Content-Transfer-Encoding: base64\r\n");
        m_Lines.push_back("Content-Disposition: attachment; filename=\"" + attachment.strName + "\"\r\n\r\n");
        m_Lines.insert(m_Lines.end(), attachment.lines.begin(), attachment.lines.end());
        // Blank lines after each part's data, before the next boundary or the closing one.
        m_Lines.push_back("\r\n\r\n");
    }
    if (bMultipart)
        m_Lines.push_back(std::string("--") + kBoundary + "--\r\n");
}

bool CSmtpMail::HasMoreLines() const
{
    // True before the payload is built, since building can still add lines.
    return !m_bBodyBuilt || m_nNextLine < m_Lines.size();
}

const std::string& CSmtpMail::GetNextLine()
{
    static const std::string kNone;
    if (!m_bBodyBuilt)
        BuildPayload();
    // Past the end, every further call returns the same empty string.
    if (m_nNextLine >= m_Lines.size())
        return kNone;
    return m_Lines[m_nNextLine++];
}

size_t CSmtpMail::ReadCallback(char* pBuffer, size_t nSize, size_t nCount, void* pMail)
{
    CSmtpMail& mail = *static_cast<CSmtpMail*>(pMail);
    // libcurl offers nSize * nCount bytes; returning 0 tells it the upload is over.
    const size_t nRoom = nSize * nCount;
    if (nRoom == 0)
        return 0;
    if (!mail.m_bBodyBuilt)
        mail.BuildPayload();
    if (mail.m_nNextLine >= mail.m_Lines.size())
        return 0;
    const std::string& line = mail.m_Lines[mail.m_nNextLine];
    // At most one line per call; a line longer than the buffer continues from m_nLineOffset on the
    // next call. A 74-byte base64 line with a 50-byte buffer goes out as 50 bytes, then 24.
    const size_t nCopy = std::min(nRoom, line.size() - mail.m_nLineOffset);
    memcpy(pBuffer, line.data() + mail.m_nLineOffset, nCopy);
    mail.m_nLineOffset += nCopy;
    if (mail.m_nLineOffset == line.size())
    {
        mail.m_nLineOffset = 0;
        ++mail.m_nNextLine;
    }
    return nCopy;
}

bool CSmtpMail::Send()
{
    if (!m_pCurl)
        m_pCurl = curl_easy_init();
    if (!m_pCurl)
        return false;
    // The server is read at each Send, so SetReportMailServer takes effect from the next mail.
    const ServiceEndpoint& server = ReportMailServer();
    const std::string url = "smtp://" + server.strHost + ":" + std::to_string(server.nPort);
    const std::string mailbox = "<" + m_strTo + ">";
    curl_slist* pRecipients = curl_slist_append(nullptr, mailbox.c_str());

    curl_easy_setopt(m_pCurl, CURLOPT_URL, url.c_str());
    // The report carries the log and a memory dump: it goes encrypted to a
    // server whose certificate checks out, or not at all.
    curl_easy_setopt(m_pCurl, CURLOPT_USE_SSL, server.bSecure ? CURLUSESSL_ALL : CURLUSESSL_NONE);
    curl_easy_setopt(m_pCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_pCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no CA file set, libcurl's default certificate store is used.
    if (!server.strCaFile.empty())
        curl_easy_setopt(m_pCurl, CURLOPT_CAINFO, server.strCaFile.c_str());
    curl_easy_setopt(m_pCurl, CURLOPT_MAIL_FROM, mailbox.c_str());
    curl_easy_setopt(m_pCurl, CURLOPT_MAIL_RCPT, pRecipients);
    curl_easy_setopt(m_pCurl, CURLOPT_READFUNCTION, &CSmtpMail::ReadCallback);
    // The read callback receives this object, so it must stay alive until curl_easy_perform
    // returns.
    curl_easy_setopt(m_pCurl, CURLOPT_READDATA, this);
    curl_easy_setopt(m_pCurl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_pCurl, CURLOPT_VERBOSE, 1L);

    const CURLcode result = curl_easy_perform(m_pCurl);
    curl_slist_free_all(pRecipients);
    // The handle is freed after each send; the next Send creates a new one.
    curl_easy_cleanup(m_pCurl);
    m_pCurl = nullptr;
    return result == CURLE_OK;
}
