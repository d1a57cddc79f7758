#pragma once
// Sends HTTP or HTTPS requests to one host through WinINet in asynchronous
// mode: a request is started and the call returns at once; WinINet finishes
// it on its own threads, where the status callback closes the request and
// frees what it held. Callers never learn the outcome; errors are only kept
// in m_dwLastError.
//
// The session and connection are opened by the first request and kept until
// Close (the destructor does not close them: the analytics client keeps its
// own for the whole run). Certificates are checked as WinINet checks them,
// the host's name included.

#include <windows.h>
#include <wininet.h>

#include <optional>
#include <string>

class CHttpClient
{
public:
    // What WinINet holds for one request until its handle closes.
    struct TRequestContext
    {
        HINTERNET hRequest = nullptr;
        std::optional<std::string> body;
    };

    // Host, port and scheme come from the analytics endpoint.
    explicit CHttpClient(const std::string& userAgent);
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    bool Open();
    bool Connect();
    // pszBody null: no body at all; "" an empty one.
    bool SendRequest(const char* pszVerb, const char* pszPath, const char* pszBody, const char* pszReferrer);
    // A POST with an empty body, "Application" as referrer.
    bool Post(const char* pszPath);
    // A GET and a HEAD without a body.
    bool Get(const char* pszPath, const char* pszReferrer);
    bool Head(const char* pszPath, const char* pszReferrer);

    // The host of the next requests; null means "localhost". An open
    // connection to the host before is closed, so nothing more goes there.
    void SetHost(const char* pszHost);
    // Null means none.
    void SetHeaders(const char* pszHeaders);
    const std::optional<std::string>& GetHeaders() const { return m_pszHeaders; }
    const std::string& GetUserAgent() const { return m_strUserAgent; }

    // Closing a connection or the session also ends the requests still
    // running on it; the next request opens what it needs again.
    void CloseRequest();
    void CloseConnection();
    void Close();

    DWORD GetLastError() const { return m_dwLastError; }

    // The request flags for a secure or a plain connection. Certificate
    // checks, the host name's included, stay on.
    static DWORD RequestFlags(bool bSecure);
    // Requests started and not yet finished, in all clients.
    static long PendingRequests();

private:
    bool RecordError(bool bResult);
    static void CALLBACK InternetStatusCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwStatus, LPVOID pInfo,
                                                DWORD dwInfoLength);

    HINTERNET m_hSession = nullptr;
    HINTERNET m_hConnection = nullptr;
    // The latest request while its send has not been handed to WinINet.
    HINTERNET m_hRequest = nullptr;
    DWORD m_dwLastError = 0;
    bool m_bSecure = true;
    INTERNET_PORT m_nPort = INTERNET_DEFAULT_HTTPS_PORT;
    // Empty means "localhost".
    std::string m_strHost;
    std::optional<std::string> m_pszHeaders;
    std::string m_strUserAgent;
};
