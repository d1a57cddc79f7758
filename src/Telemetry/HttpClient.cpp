/*
 * Implements an asynchronous WinINet client. Each request gets a heap context that its handle
 * owns, and a counter shared by all clients tracks requests that have started but whose handles
 * have not yet closed. Open and Connect create the session and connection handles on first use and
 * reuse them; Close releases the request, then the connection, then the session. The static status
 * callback finishes each request: on completion it closes the handle, and on the closing notice
 * that follows it frees the context and lowers the counter.
 */
#include "HttpClient.h"

#include "Telemetry/ServiceEndpoints.h"

#include <atomic>
#include <memory>

namespace
{
// Shared by every client and changed on WinINet's threads, hence atomic.
std::atomic<long> s_nPendingRequests{0};
}

// The endpoint is read once here, so later SetAnalyticsEndpoint calls do not reach an existing
// client.
CHttpClient::CHttpClient(const std::string& userAgent)
    : m_bSecure(AnalyticsEndpoint().bSecure), m_nPort(AnalyticsEndpoint().nPort),
      m_strHost(AnalyticsEndpoint().strHost),
      m_pszHeaders("Accept-Encoding:gzip, deflate\nContent-Type: text/plain; charset=UTF-8"), m_strUserAgent(userAgent)
{
}

CHttpClient::~CHttpClient() = default;

bool CHttpClient::RecordError(bool bResult)
{
    // Stores GetLastError only on failure, so a later success leaves the earlier error in place.
    if (!bResult)
        m_dwLastError = ::GetLastError();
    return bResult;
}

bool CHttpClient::Open()
{
    if (!m_hSession)
        m_hSession =
            InternetOpenA(m_strUserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    if (!RecordError(m_hSession != nullptr))
        return false;
    // Set on every call; the request handles opened under this session inherit the callback.
    InternetSetStatusCallback(m_hSession, &CHttpClient::InternetStatusCallback);
    return true;
}

bool CHttpClient::Connect()
{
    if (!Open())
        return false;
    // The connection carries no context: only requests report to the
    // callback, which then always holds a request's context.
    if (!m_hConnection)
    {
        const char* pszHost = m_strHost.empty() ? "localhost" : m_strHost.c_str();
        m_hConnection = InternetConnectA(m_hSession, pszHost, m_nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    }
    return RecordError(m_hConnection != nullptr);
}

DWORD CHttpClient::RequestFlags(bool bSecure)
{
    // Each request bypasses the cache, keeps the connection alive and sends no cookies;
    // INTERNET_FLAG_SECURE is added only when bSecure is set.
    DWORD dwFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES;
    if (bSecure)
        dwFlags |= INTERNET_FLAG_SECURE;
    return dwFlags;
}

bool CHttpClient::SendRequest(const char* pszVerb, const char* pszPath, const char* pszBody, const char* pszReferrer)
{
    if (!Connect())
        return false;

    // The unique_ptr keeps ownership until HttpOpenRequestA succeeds, so a failed open frees the
    // context right here.
    auto pContext = std::make_unique<TRequestContext>();
    if (pszBody)
        pContext->body = pszBody;
    const char* acceptTypes[] = {nullptr};
    HINTERNET hRequest = HttpOpenRequestA(m_hConnection, pszVerb, pszPath, nullptr, pszReferrer, acceptTypes,
                                          RequestFlags(m_bSecure), reinterpret_cast<DWORD_PTR>(pContext.get()));
    m_hRequest = hRequest;
    if (!RecordError(hRequest != nullptr))
        return false;
    // From here the context belongs to the request handle: the callback
    // frees it when the handle closes, whichever way the request ends.
    TRequestContext* pOwned = pContext.release();
    pOwned->hRequest = hRequest;
    // Counted only once the handle holds the context; the matching decrement comes with that
    // handle's closing notice.
    ++s_nPendingRequests;

    const std::optional<std::string>& body = pOwned->body;
    // DWORD(-1) lets WinINet measure the header string up to its terminator. A null body sends no
    // body at all, while an empty one sends a zero-length body.
    const BOOL bSent = HttpSendRequestA(hRequest, m_pszHeaders ? m_pszHeaders->c_str() : nullptr, DWORD(-1),
                                        body ? const_cast<char*>(body->c_str()) : nullptr,
                                        body ? static_cast<DWORD>(body->size()) : 0);
    if (bSent)
    {
        // Finished already: nothing will complete it later.
        CloseRequest();
        return true;
    }
    m_dwLastError = ::GetLastError();
    // In asynchronous mode this is the usual outcome of a request that started, yet the call still
    // returns false.
    if (m_dwLastError == ERROR_IO_PENDING)
    {
        // The callback closes the handle when the request completes: it is
        // no longer ours to close.
        m_hRequest = nullptr;
        return false;
    }
    CloseRequest();
    return false;
}

bool CHttpClient::Post(const char* pszPath)
{
    return SendRequest("POST", pszPath, "", "Application");
}

bool CHttpClient::Get(const char* pszPath, const char* pszReferrer)
{
    return SendRequest("GET", pszPath, nullptr, pszReferrer);
}

bool CHttpClient::Head(const char* pszPath, const char* pszReferrer)
{
    return SendRequest("HEAD", pszPath, nullptr, pszReferrer);
}

void CHttpClient::SetHost(const char* pszHost)
{
    CloseConnection();
    // A null host becomes empty, which Connect turns into "localhost".
    m_strHost = pszHost ? pszHost : "";
}

void CHttpClient::SetHeaders(const char* pszHeaders)
{
    m_pszHeaders = pszHeaders ? std::optional<std::string>(pszHeaders) : std::nullopt;
}

void CHttpClient::CloseRequest()
{
    if (m_hRequest)
        InternetCloseHandle(m_hRequest);
    m_hRequest = nullptr;
}

void CHttpClient::CloseConnection()
{
    CloseRequest();
    if (m_hConnection)
        InternetCloseHandle(m_hConnection);
    m_hConnection = nullptr;
}

void CHttpClient::Close()
{
    CloseConnection();
    if (m_hSession)
        InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
}

long CHttpClient::PendingRequests()
{
    // Counts every request whose handle has not yet closed, across all clients.
    return s_nPendingRequests;
}

// Runs on a WinINet thread and touches only the request it reports on.
void CALLBACK CHttpClient::InternetStatusCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwStatus,
                                                  LPVOID pInfo, DWORD dwInfoLength)
{
    // Connection and session handles carry no context, so their notices are ignored.
    if (!dwContext)
        return;
    switch (dwStatus)
    {
    case INTERNET_STATUS_REQUEST_COMPLETE:
        // Closing the handle triggers INTERNET_STATUS_HANDLE_CLOSING, and the case below does the
        // freeing.
        InternetCloseHandle(hInternet);
        break;
    case INTERNET_STATUS_HANDLE_CLOSING:
        delete reinterpret_cast<TRequestContext*>(dwContext);
        --s_nPendingRequests;
        break;
    default:
        break;
    }
}
