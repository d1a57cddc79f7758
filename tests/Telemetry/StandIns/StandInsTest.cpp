// Telemetry against the stand-ins that stand_ins.py runs on 127.0.0.1: the
// analytics hits reach an HTTP recorder.

#include "HttpClient.h"
#include "Telemetry/Analytics.h"
#include "Telemetry/GoogleAnalytics4.h"
#include "Telemetry/ServiceEndpoints.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string Environment(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

unsigned short PortOf(const char* name)
{
    return static_cast<unsigned short>(atoi(Environment(name).c_str()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The records the stand-ins write, "http-N.txt" and "mail-N.txt".
class CRecords
{
public:
    CRecords() : m_Folder(Environment("VELUNARS_TEST_RECORDS")) { Clear(); }

    void Clear() const
    {
        for (const std::string& name : Names("*"))
            DeleteFileA((m_Folder + "\\" + name).c_str());
    }

    // Waits until at least nCount records of the kind exist.
    std::vector<std::string> Wait(const char* kind, size_t nCount, DWORD dwTimeout = 30000) const
    {
        std::vector<std::string> names;
        for (DWORD dwWaited = 0; dwWaited < dwTimeout; dwWaited += 50)
        {
            names = Names(std::string(kind) + "-*.txt");
            if (names.size() >= nCount)
                break;
            Sleep(50);
        }
        std::vector<std::string> records;
        for (const std::string& name : names)
            records.push_back(ReadFile(m_Folder + "\\" + name));
        return records;
    }

private:
    std::vector<std::string> Names(const std::string& pattern) const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE hFind = FindFirstFileA((m_Folder + "\\" + pattern).c_str(), &data);
        if (hFind == INVALID_HANDLE_VALUE)
            return names;
        do
        {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(data.cFileName);
        } while (FindNextFileA(hFind, &data));
        FindClose(hFind);
        return names;
    }

    std::string m_Folder;
};

// The value of a query key of a recorded hit ("" when missing).
std::string HitValue(const std::string& record, const std::string& key)
{
    const std::string line = record.substr(0, record.find("\r\n"));
    for (const char separator : {'?', '&'})
    {
        const std::string::size_type at = line.find(separator + key + "=");
        if (at != std::string::npos)
        {
            const std::string::size_type start = at + key.size() + 2;
            return line.substr(start, line.find_first_of("& ", start) - start);
        }
    }
    return "";
}

std::vector<std::string> EventNames(const std::vector<std::string>& records)
{
    std::vector<std::string> names;
    for (const std::string& record : records)
        names.push_back(HitValue(record, "en"));
    std::sort(names.begin(), names.end());
    return names;
}

bool WaitForNoPendingRequests()
{
    for (int i = 0; i < 600 && CHttpClient::PendingRequests() != 0; ++i)
        Sleep(50);
    return CHttpClient::PendingRequests() == 0;
}

class Analytics : public testing::Test
{
protected:
    void SetUp() override { SetAnalyticsEndpoint({"127.0.0.1", PortOf("VELUNARS_TEST_HTTP_PORT"), false}); }
    CRecords m_Records;
};
}

TEST_F(Analytics, HitsReachTheEndpointAndFreeTheirRequests)
{
    {
        GoogleAnalytics4 client(3, false, "client/1");
        client.SetAppName("Velunars");
        client.SendPageView("Velunars/Screensaver");
        client.SendEvent("supportSession");
    }
    const std::vector<std::string> hits = m_Records.Wait("http", 4);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(EventNames(hits), (std::vector<std::string>{"ScreenView", "end", "page_view", "page_view"}));
    for (const std::string& hit : hits)
    {
        EXPECT_EQ(hit.rfind("POST /g/collect?v=2&tid=G-QW4RT7ZK2M&cid=client%2F1&seg=1&", 0), 0u) << hit;
        for (const char* header : {"\r\nReferer: Application\r\n", "\r\nContent-Length: 0\r\n",
                                   "\r\nOrigin: https://www.morquenta.com\r\n", "\r\nsec-fetch-mode: no-cors\r\n",
                                   "\r\nUser-Agent: "})
            EXPECT_NE(hit.find(header), std::string::npos) << header << " in " << hit;
        EXPECT_EQ(hit.substr(hit.size() - 4), "\r\n\r\n") << "no body";
        if (HitValue(hit, "en") == "page_view")
        {
            EXPECT_EQ(HitValue(hit, "dl"), "Velunars%2FScreensaver");
        }
    }
    EXPECT_TRUE(WaitForNoPendingRequests());
}

TEST_F(Analytics, FailedRequestsFreeTheirContexts)
{
    // Nothing listens on the discard port.
    SetAnalyticsEndpoint({"127.0.0.1", 9, false});
    CHttpClient http("test");
    http.Post("/a");
    http.Post("/b");
    EXPECT_TRUE(WaitForNoPendingRequests());
}

TEST_F(Analytics, StartUpDescribesTheRun)
{
    AnalyticsStart start;
    start.strAppName = "A B C";
    start.strVersion = "1.2";
    start.strBuildHash = "abc_1f3e";
    start.strLanguage = "en";
    start.nBackBufferWidth = 800;
    start.nBackBufferHeight = 600;
    start.monitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    start.fTime = 2.5f;
    AnalyticsSession session = InitAnalytics(start);
    ASSERT_TRUE(session.pAnalytics);
    EXPECT_EQ(session.strPage, "A_B_C/Screensaver");
    EXPECT_EQ(session.fMark, 2.5f);

    const std::vector<std::string> hits = m_Records.Wait("http", 3);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(EventNames(hits), (std::vector<std::string>{"ScreenView", "page_view", "timing"}));
    const std::string clientId = GetClientId().first;
    for (const std::string& hit : hits)
    {
        EXPECT_EQ(HitValue(hit, "cid"), clientId);
        EXPECT_EQ(HitValue(hit, "sr"), "800x600");
        EXPECT_EQ(HitValue(hit, "ul"), "en");
        const std::pair<const char*, const char*> properties[] = {
            {"up.app_name", "A_B_C"},        {"up.app_version", "1.2.1f3e"},  {"up.language", "en"},
            {"up.is_wallpaper", "False"},    {"upn.screen_count", "2"},       {"up.screen_size", "1920x1080"},
            {"up.screen_size2", "1280x1024"},
        };
        for (const auto& [key, value] : properties)
            EXPECT_EQ(HitValue(hit, key), value) << key;
        EXPECT_NE(HitValue(hit, "up.os_version"), "");
        if (HitValue(hit, "en") == "timing")
        {
            EXPECT_EQ(HitValue(hit, "epn.value"), "2500");
        }
        else
        {
            EXPECT_EQ(HitValue(hit, "dl"), "A_B_C%2FScreensaver");
        }
    }

    start.bWallpaper = true;
    EXPECT_EQ(InitAnalytics(start).strPage, "A_B_C/Wallpaper");
}
