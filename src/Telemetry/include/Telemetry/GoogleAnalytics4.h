#pragma once
// The analytics client: sends the run's usage events as measurement-protocol
// hits (one POST to "/g/collect?" each, everything in the query, empty body)
// to the analytics endpoint. Sending never waits for the network and never
// reports a result; a lost hit stays lost.
//
//   GoogleAnalytics4 client(sessionCount, bFirstVisit, clientId);
//   client.SetAppName("Velunars");
//   client.SendPageView("Velunars/Screensaver");
//
// Main thread only. Does not log.

#include <windows.h>

#include <map>
#include <memory>
#include <string>

class CHttpClient;

using AnalyticsParams = std::map<std::string, std::string>;

class GoogleAnalytics4
{
public:
    // dwNow is the multimedia clock's time of construction.
    GoogleAnalytics4(int nSessionCount, bool bFirstVisit, const std::string& clientId, DWORD dwNow = timeGetTime());
    // Sends the "end" event.
    virtual ~GoogleAnalytics4();
    GoogleAnalytics4(const GoogleAnalytics4&) = delete;
    GoogleAnalytics4& operator=(const GoogleAnalytics4&) = delete;

    void SetAppName(const std::string& name);
    void SetAppVersion(const std::string& version);
    void SetScreenResolution(const std::string& text);
    void SetUserLanguage(const std::string& text);
    void SetUserProperty(const std::string& name, const std::string& value);

    // "supportSession" goes out as a "page_view" without parameters.
    void SendEvent(const std::string& name);
    // A "page_view" and a "ScreenView", both naming the page.
    void SendPageView(const std::string& name);
    void SendTiming(DWORD dwMilliseconds);
    void Send(const std::string& eventName, AnalyticsParams params);

    // The path of the next hit, with the multimedia clock's time and the
    // random draw it uses; advances the hit state as sending does.
    std::string BuildHitPath(const std::string& eventName, AnalyticsParams params, DWORD dwNow, int nDraw);

    std::string GetUserAgent() const;
    void UpdateRequestHeaders();
    void Post(const std::string& path);

    CHttpClient& GetHttp() { return *m_pHttp; }

private:
    std::unique_ptr<CHttpClient> m_pHttp;
    std::string m_strClientId;
    std::string m_strBaseQuery;
    std::string m_strScreenResolution;
    std::string m_strUserLanguage;
    std::string m_strAppVersion;
    std::string m_strAppName = "undefined";
    DWORD m_dwLastHitTime = 0;
    std::string m_strPageLocation;
    int m_nSessionCount = 0;
    int m_nSessionId = 0;
    int m_nHitCount = 0;
    bool m_bFirstVisit = false;
    std::map<std::string, std::string> m_UserProperties;
};

// Percent-encodes every byte but ASCII letters, digits and "-._~", with
// upper-case hex digits.
std::string UrlEncode(const std::string& text);
