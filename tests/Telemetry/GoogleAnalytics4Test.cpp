#include "Telemetry/GoogleAnalytics4.h"

#include "Telemetry/ServiceEndpoints.h"

#include "HttpClient.h"

#include <gtest/gtest.h>

#include <urlmon.h>

#include <cstdlib>

namespace
{
// Nothing listens there: a hit the client sends (the "end" of its
// destructor) goes nowhere.
class GoogleAnalytics4Test : public testing::Test
{
protected:
    void SetUp() override { SetAnalyticsEndpoint({"127.0.0.1", 9, false}); }
};

const std::string kBase = "/g/collect?v=2&tid=G-QW4RT7ZK2M&cid=ID%2F1&seg=1&sr=1920x1080&ul=en";
const std::string kUser = "&up.app_name=A_B&up.empty=&upn.screen_count=2";
const std::string kPage = "&dl=X%2FScreensaver&dt=X%2FScreensaver";
}

TEST_F(GoogleAnalytics4Test, HitsCarryTheirKeysInByteOrder)
{
    srand(1); // the session id draw gives 41
    // These give sct=12, the _fv and _ss flags that only the first hit carries, and the start tick
    // for _et: 1250 - 1000 = 250.
    GoogleAnalytics4 client(12, true, "ID/1", 1000);
    client.SetScreenResolution("1920x1080");
    client.SetUserLanguage("en");
    client.SetUserProperty("app_name", "A_B");
    client.SetUserProperty("screen_count", "2");
    client.SetUserProperty("empty", "");
    // page_location and page_title become dl and dt, which later hits keep even without page
    // parameters.
    const AnalyticsParams page{{"page_location", "X/Screensaver"}, {"page_title", "X/Screensaver"}};

    struct Hit
    {
        const char* event;
        AnalyticsParams params;
        DWORD dwNow;
        int nDraw;
        std::string expected;
    };
    // Keys after ul come in byte order; _s counts 1 to 5 and _p is the draw. All-digit values take
    // epn. and upn. prefixes, while "12a" stays ep. page_view hits carry no _et or sid. _et counts
    // from the previous hit: ScreenView at 1300 after a page_view at 1300 gives 0. debug_mode
    // becomes _dbg=1, not an ep. key.
    const Hit hits[] = {
        {"timing",
         {{"value", "1500"}},
         1250,
         7,
         kBase + "&_et=250&_fv=1&_p=7&_s=1&_ss=1&en=timing&epn.value=1500&sct=12&sid=41" + kUser},
        {"page_view", page, 1300, 99, kBase + "&_p=99&_s=2" + kPage + "&en=page_view&sct=12" + kUser},
        {"ScreenView", page, 1300, 5,
         kBase + "&_et=0&_p=5&_s=3" + kPage +
             "&en=ScreenView&ep.page_location=X%2FScreensaver&ep.page_title=X%2FScreensaver&sct=12&sid=41" + kUser},
        {"page_view", {}, 2000, 1, kBase + "&_p=1&_s=4" + kPage + "&en=page_view&sct=12" + kUser},
        // The clock wrapped: the difference stays unsigned.
        {"custom",
         {{"debug_mode", "0"}, {"note", "a b&\xC3\xBC"}, {"count", "12a"}},
         1999,
         3,
         kBase + "&_dbg=1&_et=4294967295&_p=3&_s=5" + kPage +
             "&en=custom&ep.count=12a&ep.note=a%20b%26%C3%BC&sct=12&sid=41" + kUser},
    };
    for (const Hit& hit : hits)
        EXPECT_EQ(client.BuildHitPath(hit.event, hit.params, hit.dwNow, hit.nDraw), hit.expected) << hit.event;
}

TEST_F(GoogleAnalytics4Test, HeadersFollowTheApplication)
{
    GoogleAnalytics4 client(1, false, "id");
    // Without an application name only these defaults apply; SetAppName replaces the whole set,
    // with GetUserAgent's value as User-Agent.
    EXPECT_EQ(*client.GetHttp().GetHeaders(), "Accept-Encoding:gzip, deflate\nContent-Type: text/plain; charset=UTF-8");
    client.SetAppName("Velunars");
    const std::string headers = *client.GetHttp().GetHeaders();
    EXPECT_EQ(headers, "User-Agent: " + client.GetUserAgent() +
                           "\nContent-Length: 0\nContent-Type: text/plain; charset=utf-8\n"
                           "Origin: https://www.morquenta.com\nsec-fetch-site: cross-site\nsec-fetch-mode: no-cors\n"
                           "sec-fetch-dest: empty\nConnection: close\n");
}

// A system agent too long for the client's buffer makes the system call
// fail: the agent then comes from what the client knows at that moment.
TEST_F(GoogleAnalytics4Test, FallbackAgentNamesTheApplicationOnceKnown)
{
    char system[1024] = {};
    DWORD dwSize = sizeof(system);
    // The system agent is saved so it can be put back at the end.
    ASSERT_EQ(ObtainUserAgentString(0, system, &dwSize), S_OK);
    const std::string tooLong(2000, 'a');
    ASSERT_EQ(UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, const_cast<char*>(tooLong.c_str()),
                                    static_cast<DWORD>(tooLong.size()), 0),
              S_OK);
    {
        // Scoped so the client and its final hit end before the agent is restored.
        GoogleAnalytics4 client(1, false, "id");
        EXPECT_EQ(client.GetHttp().GetUserAgent(), "/");
        // The name is missing, so GetUserAgent writes "undefined" before the slash; once name and
        // version are set it gives name/version.
        EXPECT_EQ(client.GetUserAgent(), "undefined/");
        client.SetAppName("Velunars");
        client.SetAppVersion("1.2");
        EXPECT_EQ(client.GetUserAgent(), "Velunars/1.2");
        EXPECT_EQ(client.GetHttp().GetHeaders()->rfind("User-Agent: Velunars/1.2\n", 0), 0u);
    }
    UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, system, static_cast<DWORD>(strlen(system)), 0);
}

TEST(UrlEncode, KeepsOnlyUnreservedBytes)
{
    // Only A to Z, a to z, 0 to 9 and -._~ pass; every other byte, NUL and high bytes included,
    // becomes %XX in uppercase.
    const std::pair<std::string, std::string> cases[] = {
        {"Az09-._~", "Az09-._~"},
        {"a b/c", "a%20b%2Fc"},
        {"&=?+%", "%26%3D%3F%2B%25"},
        {std::string("\x00\x01\x7F\x80\xFF", 5), "%00%01%7F%80%FF"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UrlEncode(text), expected);
}

TEST(HttpClient, SecureRequestsKeepTheirCertificateChecks)
{
    const DWORD dwCommon = INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES;
    // Exact equality also proves no flag that skips certificate checks is added.
    EXPECT_EQ(CHttpClient::RequestFlags(true), dwCommon | INTERNET_FLAG_SECURE);
    EXPECT_EQ(CHttpClient::RequestFlags(false), dwCommon);
}
