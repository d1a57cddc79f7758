/*
 * Builds Google Analytics 4 hits and posts each one as a bodiless POST through a single
 * CHttpClient. A fixed base query holds the protocol version, measurement id and encoded client
 * id, and the resolution and language setters extend it. Each hit then adds session data, hit
 * counters, the event's parameters and every user property. Setting the app name or version also
 * refreshes the request headers, and the destructor sends a final "end" event.
 */
#include "Telemetry/GoogleAnalytics4.h"

#include "Platform/FormatString.h"
#include "Telemetry/ServiceEndpoints.h"

#include "HttpClient.h"

#include <urlmon.h>

#include <cstdlib>

namespace
{
// The system's user agent, or the fallback when the system gives none.
std::string SystemUserAgentOr(const std::string& fallback)
{
    // The buffer's size goes in through dwSize; any failure of ObtainUserAgentString returns the
    // fallback instead.
    char agent[1024] = {};
    DWORD dwSize = sizeof(agent);
    if (SUCCEEDED(ObtainUserAgentString(0, agent, &dwSize)))
        return agent;
    return fallback;
}
}

std::string UrlEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : text)
    {
        // Unreserved characters pass through unchanged; every other byte becomes '%' and two
        // upper-case hex digits, so a space gives "%20" and byte 0xC3 gives "%C3".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            result += static_cast<char>(c);
        else
        {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
    }
    return result;
}

// Starts the engagement clock at dwNow and draws a session id from 0 to 1000000000 with rand. The
// first-visit flag goes out with the first hit only.
GoogleAnalytics4::GoogleAnalytics4(int nSessionCount, bool bFirstVisit, const std::string& clientId, DWORD dwNow)
    // Name and version are not known yet: the fallback agent has neither.
    : m_pHttp(new CHttpClient(SystemUserAgentOr("/"))), m_strClientId(clientId),
      m_strBaseQuery(std::string("v=2&tid=") + kAnalyticsMeasurementId + "&cid=" + UrlEncode(clientId) + "&seg=1"),
      m_dwLastHitTime(dwNow), m_nSessionCount(nSessionCount), m_nSessionId(rand() % 1000000001),
      m_bFirstVisit(bFirstVisit)
{
}

GoogleAnalytics4::~GoogleAnalytics4()
{
    SendEvent("end");
}

void GoogleAnalytics4::SetAppName(const std::string& name)
{
    m_strAppName = name;
    SetUserProperty("app_name", name);
    // The name/version agent is used only when the system reports no user agent of its own.
    UpdateRequestHeaders();
}

void GoogleAnalytics4::SetAppVersion(const std::string& version)
{
    m_strAppVersion = version;
    SetUserProperty("app_version", version);
    UpdateRequestHeaders();
}

void GoogleAnalytics4::SetScreenResolution(const std::string& text)
{
    m_strScreenResolution = text;
    // Appended without encoding; each call adds another sr pair to the base query rather than
    // replacing the earlier one.
    m_strBaseQuery += "&sr=" + text;
}

void GoogleAnalytics4::SetUserLanguage(const std::string& text)
{
    m_strUserLanguage = text;
    m_strBaseQuery += "&ul=" + text;
}

void GoogleAnalytics4::SetUserProperty(const std::string& name, const std::string& value)
{
    m_UserProperties[name] = value;
}

void GoogleAnalytics4::SendEvent(const std::string& name)
{
    // "supportSession" is sent as a page_view; any other name goes out unchanged, with no
    // parameters of its own.
    Send(name == "supportSession" ? "page_view" : name, AnalyticsParams());
}

void GoogleAnalytics4::SendPageView(const std::string& name)
{
    AnalyticsParams params{{"page_location", name}, {"page_title", name}};
    // One call posts two hits, each with its own hit number and engagement time.
    Send("page_view", params);
    Send("ScreenView", params);
}

void GoogleAnalytics4::SendTiming(DWORD dwMilliseconds)
{
    Send("timing", AnalyticsParams{{"value", std::to_string(dwMilliseconds)}});
}

void GoogleAnalytics4::Send(const std::string& eventName, AnalyticsParams params)
{
    Post(BuildHitPath(eventName, std::move(params), timeGetTime(), rand()));
}

std::string GoogleAnalytics4::BuildHitPath(const std::string& eventName, AnalyticsParams params, DWORD dwNow, int nDraw)
{
    std::string query = m_strBaseQuery;
    params["session_id"] = std::to_string(m_nSessionId);
    // Unsigned subtraction keeps the interval right across a timeGetTime wrap: a last time of
    // 4294967000 and a current time of 200 give 496.
    params["engagement_time_msec"] = std::to_string(static_cast<DWORD>(dwNow - m_dwLastHitTime));
    m_dwLastHitTime = dwNow;

    // An ordered map, so the hit's keys enter the query sorted by name; a later write to the same
    // key replaces the earlier value.
    std::map<std::string, std::string> hit;
    if (m_bFirstVisit)
    {
        hit["_fv"] = "1";
        m_bFirstVisit = false;
    }
    // _ss marks the first hit in this object's life; _s counts hits from 1.
    if (m_nHitCount == 0)
    {
        hit["_ss"] = "1";
        m_nHitCount = 1;
    }
    else
        ++m_nHitCount;
    hit["sct"] = std::to_string(m_nSessionCount);
    hit["_s"] = std::to_string(m_nHitCount);
    hit["_p"] = std::to_string(static_cast<long long>(nDraw) % 2147483648LL);
    hit["en"] = eventName;

    // A page_view only records its location; its other parameters, session and engagement time
    // included, are not sent. Other events send session_id as sid and engagement time as _et, and
    // every other parameter as an ep. entry, or as epn. when IsDigitString accepts the value.
    if (eventName == "page_view")
    {
        auto location = params.find("page_location");
        if (location != params.end())
            m_strPageLocation = location->second;
    }
    else
    {
        for (const auto& [key, value] : params)
        {
            if (key == "engagement_time_msec")
                hit["_et"] = value;
            else if (key == "session_id")
                hit["sid"] = value;
            else if (key == "debug_mode")
                hit["_dbg"] = "1";
            else
                hit[(IsDigitString(value) ? "epn." : "ep.") + key] = value;
        }
    }
    // Once any page_view has carried a location, that last location goes with every later hit,
    // events included.
    if (!m_strPageLocation.empty())
    {
        hit["dl"] = m_strPageLocation;
        hit["dt"] = m_strPageLocation;
    }
    // User properties go with every hit, as up. entries, or as upn. when IsDigitString accepts the
    // value.
    for (const auto& [name, value] : m_UserProperties)
        hit[(IsDigitString(value) ? "upn." : "up.") + name] = value;

    for (const auto& [key, value] : hit)
        query += "&" + key + "=" + UrlEncode(value);
    return "/g/collect?" + query;
}

std::string GoogleAnalytics4::GetUserAgent() const
{
    return SystemUserAgentOr(m_strAppName + "/" + m_strAppVersion);
}

void GoogleAnalytics4::UpdateRequestHeaders()
{
    // Replaces every header the client sends. This User-Agent header comes in addition to the
    // agent the client's session is opened with.
    const std::string headers = "User-Agent: " + GetUserAgent() +
                                "\n"
                                "Content-Length: 0\n"
                                "Content-Type: text/plain; charset=utf-8\n"
                                "Origin: " +
                                std::string(kAnalyticsOrigin) +
                                "\n"
                                "sec-fetch-site: cross-site\n"
                                "sec-fetch-mode: no-cors\n"
                                "sec-fetch-dest: empty\n"
                                "Connection: close\n";
    m_pHttp->SetHeaders(headers.c_str());
}

void GoogleAnalytics4::Post(const std::string& path)
{
    // The result is ignored: a started asynchronous request already reports false.
    m_pHttp->Post(path.c_str());
}
