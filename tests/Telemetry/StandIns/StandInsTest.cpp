// Telemetry against the stand-ins that stand_ins.py runs on 127.0.0.1: the
// analytics hits reach an HTTP recorder, the report mail an SMTP sink that
// offers STARTTLS, and the crash path runs the crash program end to end.

#include "Platform/Registry.h"
#include "Telemetry/Analytics.h"
#include "Telemetry/CrashHandler.h"
#include "Telemetry/ErrorReport.h"
#include "Telemetry/ErrorReportResource.h"
#include "Telemetry/GoogleAnalytics4.h"
#include "Telemetry/ServiceEndpoints.h"
#include "TestSupport/TempFolder.h"

#include "HttpClient.h"
#include "SmtpMail.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <wincrypt.h>

#include <mapi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// How long one step of a run (a process, a dialog, a hit) may take: TLS and
// process starts under Wine take tens of seconds on a loaded machine. Only a
// failing case waits this long.
constexpr DWORD kStepTimeoutMs = 180000;

// Unset and empty variables both come back as "".
std::string Environment(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

// An unset or non-numeric variable gives atoi's 0, and a value above 65535 wraps in the cast to
// unsigned short.
unsigned short PortOf(const char* name)
{
    return static_cast<unsigned short>(atoi(Environment(name).c_str()));
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string rather than
// an error.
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
    // Built before each fixture's SetUp, so every test starts with an empty records folder; the
    // folder comes from VELUNARS_TEST_RECORDS and has no trailing backslash.
    CRecords() : m_Folder(Environment("VELUNARS_TEST_RECORDS")) { Clear(); }

    void Clear() const
    {
        // "*" matches every file in the folder, not only http and mail records; directories are
        // left alone because Names skips them.
        for (const std::string& name : Names("*"))
            DeleteFileA((m_Folder + "\\" + name).c_str());
    }

    // Waits until at least nCount records of the kind exist.
    std::vector<std::string> Wait(const char* kind, size_t nCount, DWORD dwTimeout = kStepTimeoutMs) const
    {
        // Polls every 50 ms. On timeout it returns whatever exists, possibly fewer than nCount, so
        // callers check the size. Records come in directory-listing order, not sorted.
        std::vector<std::string> names;
        for (DWORD dwWaited = 0; dwWaited < dwTimeout; dwWaited += 50)
        {
            names = Names(std::string(kind) + "-*.txt");
            // At least nCount, not exactly: a record written after this listing is not read.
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
    // Plain file names matching the wildcard, without the folder; a missing folder or no match
    // gives an empty list.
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
    // Only the request line, the text before the first CRLF, is searched, so headers never match.
    // For "POST /g/collect?v=2&en=end HTTP/1.1" and key "en", "&en=" is found, start skips the
    // separator, key and '=' (at + 2 + 2), and the value runs to the space before the version:
    // "end". Values stay URL-encoded.
    const std::string line = record.substr(0, record.find("\r\n"));
    for (const char separator : {'?', '&'})
    {
        // The key must follow '?' or '&', so looking up "en" cannot match inside a key such as
        // "ten".
        const std::string::size_type at = line.find(separator + key + "=");
        if (at != std::string::npos)
        {
            const std::string::size_type start = at + key.size() + 2;
            // With no '&' or space after the value, find_first_of gives npos and substr takes the
            // rest of the line.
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
    // Sorted so comparisons hold whatever order the hits arrived or were listed in.
    std::sort(names.begin(), names.end());
    return names;
}

bool WaitForNoPendingRequests()
{
    // At most 600 polls of 50 ms, about 30 s; the final check, not the loop, decides the result.
    for (int i = 0; i < 600 && CHttpClient::PendingRequests() != 0; ++i)
        Sleep(50);
    return CHttpClient::PendingRequests() == 0;
}

// SetUp points analytics at the plain-HTTP recorder for each test; m_Records has already cleared
// the folder when it was constructed.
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
        // Scoped so the client is destroyed before the wait; one of the four expected hits is its
        // "end" event.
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
        // The client id "client/1" appears URL-encoded as client%2F1 in every hit's fixed prefix.
        EXPECT_EQ(hit.rfind("POST /g/collect?v=2&tid=G-QW4RT7ZK2M&cid=client%2F1&seg=1&", 0), 0u) << hit;
        for (const char* header :
             {"\r\nReferer: Application\r\n", "\r\nContent-Length: 0\r\n", "\r\nOrigin: https://www.morquenta.com\r\n",
              "\r\nsec-fetch-mode: no-cors\r\n", "\r\nUser-Agent: "})
            EXPECT_NE(hit.find(header), std::string::npos) << header << " in " << hit;
        // Each hit ends at its blank header line: everything travels in the query string, with
        // Content-Length 0.
        EXPECT_EQ(hit.substr(hit.size() - 4), "\r\n\r\n") << "no body";
        if (HitValue(hit, "en") == "page_view")
        {
            EXPECT_EQ(HitValue(hit, "dl"), "Velunars%2FScreensaver");
        }
    }
    EXPECT_TRUE(WaitForNoPendingRequests());
}

// Port 9 on loopback has no listener, so both posts fail; the test passes only if failed requests
// still leave the pending count.
TEST_F(Analytics, FailedRequestsFreeTheirContexts)
{
    // Nothing listens on the discard port.
    SetAnalyticsEndpoint({"127.0.0.1", 9, false});
    CHttpClient http("test");
    http.Post("/a");
    http.Post("/b");
    EXPECT_TRUE(WaitForNoPendingRequests());
}

TEST_F(Analytics, HeartbeatKeepsAliveAndViewsThePageAgainAfterAGap)
{
    {
        GoogleAnalytics4 client(1, false, "id");
        float fMark = 100.0f;
        struct Pass
        {
            float fNow;
            bool bSent;
            float fMarkAfter;
        };
        // Going by the table, a pass sends and moves the mark to now once more than 300 has passed
        // since the mark: 401 - 100 = 301 sends, while 400 - 100 and 701 - 401, both 300, do not.
        const Pass passes[] = {{400.0f, false, 100.0f},
                               {401.0f, true, 401.0f},
                               {701.0f, false, 401.0f},
                               {2202.0f, true, 2202.0f},
                               {2203.0f, false, 2202.0f}};
        for (const Pass& pass : passes)
        {
            // fMark is updated through the reference only on a pass that sends.
            EXPECT_EQ(SendAnalyticsHeartbeat(client, "V/Screensaver", pass.fNow, fMark), pass.bSent) << pass.fNow;
            EXPECT_EQ(fMark, pass.fMarkAfter) << pass.fNow;
        }
    }
    // The keep-alive (a page view), the page view with its screen view, and
    // the client's "end".
    EXPECT_EQ(EventNames(m_Records.Wait("http", 4)),
              (std::vector<std::string>{"ScreenView", "end", "page_view", "page_view"}));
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
    // Monitors are given as left, top, right, bottom: the second, 1920 to 3200 wide, is expected
    // as 1280x1024.
    start.monitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    start.fTime = 2.5f;
    AnalyticsSession session = InitAnalytics(start);
    ASSERT_TRUE(session.pAnalytics);
    EXPECT_EQ(session.strPage, "A_B_C/Screensaver");

    // Three start-up hits are expected: screen view, page view and timing.
    const std::vector<std::string> hits = m_Records.Wait("http", 3);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(EventNames(hits), (std::vector<std::string>{"ScreenView", "page_view", "timing"}));
    const std::string clientId = GetClientId().first;
    for (const std::string& hit : hits)
    {
        // sr comes from the back buffer, 800x600, not from a monitor.
        EXPECT_EQ(HitValue(hit, "cid"), clientId);
        EXPECT_EQ(HitValue(hit, "sr"), "800x600");
        EXPECT_EQ(HitValue(hit, "ul"), "en");
        const std::pair<const char*, const char*> properties[] = {
            {"up.app_name", "A_B_C"},         {"up.app_version", "1.2.1f3e"}, {"up.language", "en"},
            {"up.is_wallpaper", "False"},     {"upn.screen_count", "2"},      {"up.screen_size", "1920x1080"},
            {"up.screen_size2", "1280x1024"},
        };
        for (const auto& [key, value] : properties)
            EXPECT_EQ(HitValue(hit, key), value) << key;
        EXPECT_NE(HitValue(hit, "up.os_version"), "");
        if (HitValue(hit, "en") == "timing")
        {
            // fTime 2.5 is sent in thousandths: 2500.
            EXPECT_EQ(HitValue(hit, "epn.value"), "2500");
        }
        else
        {
            EXPECT_EQ(HitValue(hit, "dl"), "A_B_C%2FScreensaver");
        }
    }

    // Only the page name of this second start is checked; its hits are not awaited.
    start.bWallpaper = true;
    EXPECT_EQ(InitAnalytics(start).strPage, "A_B_C/Wallpaper");
}

// The settings program's start: its own page, the version as given, no
// wallpaper property and no timing event.
TEST_F(Analytics, TheSettingsProgramDescribesItselfWithoutARun)
{
    // Earlier clients' last hits are not this start's.
    ASSERT_TRUE(WaitForNoPendingRequests());
    // The pending wait comes first, so hits of earlier clients land before the folder is cleared.
    m_Records.Clear();
    AnalyticsStart start;
    start.bSettingsProgram = true;
    start.strAppName = "Velunars";
    start.strVersion = "1.1.11";
    start.strBuildHash = "abc_1f3e";
    start.strLanguage = "fr";
    start.nBackBufferWidth = 1024;
    start.nBackBufferHeight = 768;
    start.monitors = {{0, 0, 1024, 768}};
    AnalyticsSession session = InitAnalytics(start);
    ASSERT_TRUE(session.pAnalytics);
    EXPECT_EQ(session.strPage, "Velunars/Settings");

    const std::vector<std::string> hits = m_Records.Wait("http", 2);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(EventNames(hits), (std::vector<std::string>{"ScreenView", "page_view"}));
    for (const std::string& hit : hits)
    {
        // Here the version stays "1.1.11" as given, though a build hash is set.
        EXPECT_EQ(HitValue(hit, "up.app_version"), "1.1.11");
        // "" from HitValue means the key is absent from the hit.
        EXPECT_EQ(HitValue(hit, "up.is_wallpaper"), "");
        EXPECT_EQ(HitValue(hit, "dl"), "Velunars%2FSettings");
        EXPECT_EQ(HitValue(hit, "upn.screen_count"), "1");
    }
}

// The records of one client's requests, in the order they were started.
TEST_F(Analytics, GetAndHeadCarryTheirVerbPathAndReferrer)
{
    ASSERT_TRUE(WaitForNoPendingRequests());
    m_Records.Clear();
    CHttpClient http("test");
    http.Get("/status?q=1", "Probe");
    // A null referrer is expected to leave the Referer header out entirely.
    http.Head("/status", nullptr);
    std::vector<std::string> records = m_Records.Wait("http", 2);
    ASSERT_EQ(records.size(), 2u);
    // Sorted by text, "GET" comes before "HEAD", so the indexes hold whatever order the two
    // arrived in.
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records[0].rfind("GET /status?q=1 HTTP/1.1\r\n", 0), 0u) << records[0];
    EXPECT_NE(records[0].find("\r\nReferer: Probe\r\n"), std::string::npos) << records[0];
    EXPECT_EQ(records[1].rfind("HEAD /status HTTP/1.1\r\n", 0), 0u) << records[1];
    EXPECT_EQ(records[1].find("\r\nReferer:"), std::string::npos) << records[1];
    for (const std::string& record : records)
        EXPECT_EQ(record.substr(record.size() - 4), "\r\n\r\n") << "no body: " << record;
    EXPECT_TRUE(WaitForNoPendingRequests());
}

// After each step one post goes out, and the recorder's Host header shows the name it was sent
// under. Going by the table, SetHost(nullptr) gives "localhost", and CloseConnection and Close
// keep the host set before them.
TEST_F(Analytics, AnotherHostOrAClosedClientStartsAFreshConnection)
{
    const std::string port = std::to_string(PortOf("VELUNARS_TEST_HTTP_PORT"));
    CHttpClient http("test");
    enum class EAction
    {
        SetHost,
        CloseConnection,
        Close,
    };
    struct Step
    {
        EAction action;
        const char* host; // for SetHost
        const char* hostHeader;
    };
    const Step steps[] = {
        {EAction::SetHost, "127.0.0.1", "127.0.0.1"},     {EAction::SetHost, nullptr, "localhost"},
        {EAction::CloseConnection, nullptr, "localhost"}, {EAction::SetHost, "127.0.0.1", "127.0.0.1"},
        {EAction::Close, nullptr, "127.0.0.1"},           {EAction::SetHost, "localhost", "localhost"},
    };
    for (const Step& step : steps)
    {
        // Waiting and clearing on each step make the single awaited record this step's post.
        ASSERT_TRUE(WaitForNoPendingRequests());
        m_Records.Clear();
        if (step.action == EAction::SetHost)
            http.SetHost(step.host);
        else if (step.action == EAction::CloseConnection)
            http.CloseConnection();
        else
            http.Close();
        http.Post("/hit");
        const std::vector<std::string> records = m_Records.Wait("http", 1);
        ASSERT_EQ(records.size(), 1u) << step.hostHeader;
        EXPECT_NE(records[0].find("\r\nHost: " + std::string(step.hostHeader) + ":" + port + "\r\n"), std::string::npos)
            << records[0];
    }
    // Closing with requests on their way ends them and frees what they held.
    http.Post("/a");
    http.CloseConnection();
    http.Post("/b");
    http.Close();
    EXPECT_TRUE(WaitForNoPendingRequests());
}

namespace
{
// The stand-ins' certificate among the machine's trusted roots while the
// object lives. A store writes its changes to the registry, where the
// certificate checks read them, when it is closed.
class CTrustedCertificate
{
public:
    // The first call with a null buffer only reports the DER size; the second fills m_Der. Any
    // failure leaves m_bTrusted false, which the test's ASSERT catches.
    explicit CTrustedCertificate(const std::string& pemPath)
    {
        const std::string pem = ReadFile(pemPath);
        DWORD dwSize = 0;
        if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &dwSize, nullptr, nullptr))
            return;
        m_Der.resize(dwSize);
        if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, m_Der.data(), &dwSize, nullptr, nullptr))
            return;
        HCERTSTORE hStore = OpenRoots();
        // Replacing an existing copy keeps a certificate left behind by an earlier run from
        // failing the add.
        m_bTrusted = hStore && CertAddEncodedCertificateToStore(hStore, X509_ASN_ENCODING, m_Der.data(), dwSize,
                                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        if (hStore)
            CertCloseStore(hStore, 0);
    }
    // Removes only what this object added. The stored copy is found by matching its own encoding,
    // because the context given to the delete call has to come from the store.
    ~CTrustedCertificate()
    {
        if (!m_bTrusted)
            return;
        HCERTSTORE hStore = OpenRoots();
        PCCERT_CONTEXT pOwn =
            CertCreateCertificateContext(X509_ASN_ENCODING, m_Der.data(), static_cast<DWORD>(m_Der.size()));
        if (hStore && pOwn)
        {
            if (PCCERT_CONTEXT pStored =
                    CertFindCertificateInStore(hStore, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, pOwn, nullptr))
                CertDeleteCertificateFromStore(pStored);
        }
        if (pOwn)
            CertFreeCertificateContext(pOwn);
        if (hStore)
            CertCloseStore(hStore, 0);
    }
    CTrustedCertificate(const CTrustedCertificate&) = delete;
    CTrustedCertificate& operator=(const CTrustedCertificate&) = delete;

    // Lets a test ASSERT_TRUE on the object to know the certificate was trusted.
    explicit operator bool() const { return m_bTrusted; }

private:
    static HCERTSTORE OpenRoots()
    {
        // The local machine's "ROOT" system store; writing to it needs rights to change
        // machine-wide settings.
        return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "ROOT");
    }

    // The decoded certificate, kept so the destructor can find its stored copy.
    std::vector<BYTE> m_Der;
    bool m_bTrusted = false;
};
}

// Over HTTPS the client checks the certificate of what answers, made for
// "localhost" and trusted here: the hits reach the stand-in by that name,
// and none goes to it under another.
TEST_F(Analytics, SecureHitsGoOnlyToTheHostTheCertificateNames)
{
    CTrustedCertificate trusted(Environment("VELUNARS_TEST_CERT"));
    ASSERT_TRUE(trusted);
    struct Case
    {
        const char* host;
        size_t nHits;
    };
    const Case cases[] = {{"localhost", 2}, {"127.0.0.1", 0}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WaitForNoPendingRequests());
        m_Records.Clear();
        SetAnalyticsEndpoint({c.host, PortOf("VELUNARS_TEST_HTTPS_PORT"), true});
        {
            GoogleAnalytics4 client(1, false, "id");
            client.SendEvent("supportSession");
        }
        // Requests refused by the certificate check must still leave the pending count.
        EXPECT_TRUE(WaitForNoPendingRequests()) << c.host;
        // When no hits are expected the wait is cut to 1 s, so the passing case does not sit out
        // the full step timeout.
        EXPECT_EQ(m_Records.Wait("http", 2, c.nHits ? kStepTimeoutMs : 1000).size(), c.nHits) << c.host;
    }
}

namespace
{
class ReportMail : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder.Write("Velunars.log", "12:00:00:0000 - started\r\n");
        // The explicit length 7 keeps the embedded NUL bytes, which a plain C string would cut
        // off.
        m_Folder.Write("minidump.dmp", std::string("MDMP\0\1\2", 7));
        m_Files = {m_Folder.PathOf("Velunars.log"), m_Folder.PathOf("minidump.dmp")};
    }

    void UseSink(const char* host)
    {
        SetReportMailServer({host, PortOf("VELUNARS_TEST_SMTP_PORT"), true, Environment("VELUNARS_TEST_CERT")});
    }

    // The text ComposeErrorReport produces for the same files, used as the exact expected body of
    // the recorded mail.
    std::string Message()
    {
        CSmtpMail mail;
        ComposeErrorReport(mail, m_Files, "Velunars Crash");
        std::string message;
        while (mail.HasMoreLines())
            message += mail.GetNextLine();
        return message;
    }

    CRecords m_Records;
    CTempFolder m_Folder;
    std::vector<std::string> m_Files;
};
}

TEST_F(ReportMail, GoesWholeOverStartTls)
{
    UseSink("localhost");
    CSmtpMail mail;
    ComposeErrorReport(mail, m_Files, "Velunars Crash");
    EXPECT_TRUE(mail.Send());
    const std::vector<std::string> mails = m_Records.Wait("mail", 1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0],
              "tls\r\nMAIL FROM:<support@morquenta.com>\r\nRCPT TO:<support@morquenta.com>\r\n\r\n" + Message());
}

TEST_F(ReportMail, NotSentToAServerWhoseCertificateNamesAnotherHost)
{
    // The sink's certificate is made for "localhost".
    UseSink("127.0.0.1");
    CSmtpMail mail;
    ComposeErrorReport(mail, m_Files, "Velunars Crash");
    EXPECT_FALSE(mail.Send());
    // One second is enough to show that nothing arrived.
    EXPECT_TRUE(m_Records.Wait("mail", 1, 1000).empty());
}

namespace
{
// The key the crash tests set and read for the last report date, in the 64-bit registry view.
const char kCrashKey[] = "Software\\Morquenta\\VelunarsCrashTest";

class CrashReport : public testing::Test
{
protected:
    // Copies the built CrashReportProgram.exe from beside the test program into a folder whose
    // name has a blank. The old minidump is deleted so a stale dump cannot satisfy a test.
    void SetUp() override
    {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string built = path;
        // Keeps everything up to and including the last backslash and swaps only the file name.
        built.replace(built.rfind('\\') + 1, std::string::npos, "CrashReportProgram.exe");
        // A folder with a blank: the restart must quote the program's path.
        m_Folder.MakeFolder("program folder");
        m_Program = m_Folder.PathOf("program folder\\CrashReportProgram.exe");
        CopyFileA(built.c_str(), m_Program.c_str(), FALSE);
        DeleteFileA(MiniDumpPath().c_str());
    }
    void TearDown() override { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kCrashKey, KEY_WOW64_64KEY, 0); }

    // A null date removes the key, which tests use for "never reported". Otherwise the value is
    // written with its terminating NUL (strlen + 1).
    static void SetLastReport(const char* date)
    {
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kCrashKey, KEY_WOW64_64KEY, 0);
        if (!date)
            return;
        HKEY hKey = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCrashKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &hKey,
                        nullptr);
        RegSetValueExA(hKey, "LastErrorReportTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(date), strlen(date) + 1);
        RegCloseKey(hKey);
    }

    static std::string LastReport()
    {
        // Seeded with "<missing>", the text the tests expect back when no report date was stored.
        std::string text = "<missing>";
        ReadRegistryString(HKEY_LOCAL_MACHINE, kCrashKey, "LastErrorReportTime", text, true);
        return text;
    }

    // Runs the crash program with the switch; its exit code, once it ended
    // when asked to wait.
    DWORD Run(const char* pszSwitch, bool bWait) const
    {
        // Quoted for the blank in the folder name; the string is passed as writable memory because
        // CreateProcessA may change it.
        std::string commandLine = "\"" + m_Program + "\" " + pszSwitch;
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return DWORD(-1);
        // Without the wait, GetExitCodeProcess reports STILL_ACTIVE for a process that is still
        // running; the caller that does not wait ignores the result.
        if (bWait)
            WaitForSingleObject(process.hProcess, kStepTimeoutMs);
        DWORD dwExitCode = DWORD(-1);
        GetExitCodeProcess(process.hProcess, &dwExitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return dwExitCode;
    }
    DWORD Crash() const { return Run("/crash", true); }

    // Other test programs show the same dialog at the same time.
    static bool IsCrashProgramWindow(HWND hWnd)
    {
        DWORD dwProcess = 0;
        GetWindowThreadProcessId(hWnd, &dwProcess);
        HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcess);
        if (!hProcess)
            return false;
        char image[MAX_PATH] = {};
        DWORD dwSize = MAX_PATH;
        const bool bImage = QueryFullProcessImageNameA(hProcess, 0, image, &dwSize) != FALSE;
        CloseHandle(hProcess);
        const std::string name = image;
        // 22 is the length of "CrashReportProgram.exe", matched at the end of the image path, so
        // any copy of the program counts.
        return bImage && name.size() >= 22 && name.compare(name.size() - 22, 22, "CrashReportProgram.exe") == 0;
    }

    // The report dialog of a crash program, or null after the wait.
    static HWND WaitForReportDialog(DWORD dwTimeout)
    {
        // Polls every 100 ms; "#32770" is the standard dialog window class, and "Error" is the
        // dialog title.
        for (DWORD dwWaited = 0; dwWaited <= dwTimeout; dwWaited += 100)
        {
            HWND hDlg = nullptr;
            // Passing the last hit as the start walks every top-level window with that class and
            // title, not just the first one.
            while ((hDlg = FindWindowExA(nullptr, hDlg, "#32770", "Error")) != nullptr)
            {
                // The send button tells the report dialog apart from other "Error" dialogs of the
                // same program.
                if (IsCrashProgramWindow(hDlg) && GetDlgItem(hDlg, IDC_ERROR_REPORT_SEND))
                    return hDlg;
            }
            Sleep(100);
        }
        return nullptr;
    }

    // Answers the dialog; the exit code of the reporting process.
    static DWORD Answer(HWND hDlg, int nButton)
    {
        DWORD dwProcess = 0;
        GetWindowThreadProcessId(hDlg, &dwProcess);
        // The process is opened before the click so its exit can still be waited on and read
        // afterwards.
        HANDLE hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcess);
        // A WM_COMMAND whose wParam is the button id acts as a click on that button; if the
        // process cannot be opened, the result is -1.
        PostMessageA(hDlg, WM_COMMAND, nButton, 0);
        DWORD dwExitCode = DWORD(-1);
        if (hProcess)
        {
            WaitForSingleObject(hProcess, kStepTimeoutMs);
            GetExitCodeProcess(hProcess, &dwExitCode);
            CloseHandle(hProcess);
        }
        return dwExitCode;
    }

    CRecords m_Records;
    CTempFolder m_Folder;
    std::string m_Program;
};
}

TEST_F(CrashReport, SecondCrashOfADayOnlyWritesTheDump)
{
    SetLastReport(TodayReportDate().c_str());
    // Today's date is already stored, so the run only writes the dump, exits with 1, and shows no
    // dialog within 1.5 s.
    EXPECT_EQ(Crash(), 1u);
    EXPECT_EQ(ReadFile(MiniDumpPath()).substr(0, 4), "MDMP");
    EXPECT_EQ(WaitForReportDialog(1500), nullptr);
}

TEST_F(CrashReport, CrashOnAnotherDayRestartsAndSendsTheReport)
{
    // Any stored date other than today's lets the crash restart the program to offer the report.
    SetLastReport("010100");
    EXPECT_EQ(Crash(), 1u);
    HWND hDlg = WaitForReportDialog(kStepTimeoutMs);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(Answer(hDlg, IDC_ERROR_REPORT_SEND), 1u);
    // Sending stores today's date.
    EXPECT_EQ(LastReport(), TodayReportDate());

    const std::vector<std::string> mails = m_Records.Wait("mail", 1);
    ASSERT_EQ(mails.size(), 1u);
    const std::string& mail = mails[0];
    EXPECT_EQ(mail.rfind("tls\r\n", 0), 0u);
    EXPECT_NE(mail.find("From: Velunars Crash Test <Velunars_Crash_Test@morquenta.com>\r\n"), std::string::npos);
    // The log, VelunarsCrashTest.log, is expected in the mail as VelunarsCrashTest.txt.
    EXPECT_NE(mail.find("filename=\"VelunarsCrashTest.txt\""), std::string::npos);
    EXPECT_NE(mail.find("filename=\"minidump.dmp\""), std::string::npos);
    // The crashed run's log, closed at the crash, travels whole.
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string log = ReadFile(std::string(temp) + "VelunarsCrashTest.log");
    EXPECT_NE(log.find("Crash test run"), std::string::npos);
    // Only the first 72-character line of each encoding is searched, which is the first body line
    // of its attachment.
    EXPECT_NE(mail.find(Base64Encode(log).substr(0, 72) + "\r\n"), std::string::npos);
    EXPECT_NE(mail.find(Base64Encode(ReadFile(MiniDumpPath())).substr(0, 72) + "\r\n"), std::string::npos);
}

TEST_F(CrashReport, DontSendSendsAndStoresNothing)
{
    // With no date stored at all, the report is also offered.
    SetLastReport(nullptr);
    EXPECT_EQ(Crash(), 1u);
    HWND hDlg = WaitForReportDialog(kStepTimeoutMs);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(Answer(hDlg, IDC_ERROR_REPORT_DONT_SEND), 1u);
    EXPECT_EQ(LastReport(), "<missing>");
    EXPECT_TRUE(m_Records.Wait("mail", 1, 1500).empty());
}

TEST_F(CrashReport, MapiReportGoesToTheMailProgramOnlyOnConsent)
{
    // The stand-in of the system's MAPI library, beside the program.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string standIn = path;
    // Replaces the file name from the last backslash, so the copy comes from the parent of the
    // test program's folder.
    standIn.replace(standIn.rfind('\\'), std::string::npos, "\\..\\MAPI32.dll");
    ASSERT_TRUE(CopyFileA(standIn.c_str(), m_Folder.PathOf("program folder\\MAPI32.dll").c_str(), FALSE));

    struct Case
    {
        int nButton;
        bool bMailed;
    };
    // "Don't send" comes first, then "send"; each case starts with no stored date and no records.
    for (const Case& c : {Case{IDC_ERROR_REPORT_DONT_SEND, false}, Case{IDC_ERROR_REPORT_SEND, true}})
    {
        SetLastReport(nullptr);
        m_Records.Clear();
        Run("/MAPIREPORT", false);
        HWND hDlg = WaitForReportDialog(kStepTimeoutMs);
        ASSERT_NE(hDlg, nullptr) << c.bMailed;
        EXPECT_EQ(Answer(hDlg, c.nButton), 1u) << c.bMailed;
        EXPECT_EQ(LastReport(), c.bMailed ? TodayReportDate() : "<missing>");
        const std::vector<std::string> mails = m_Records.Wait("mapi", 1, c.bMailed ? kStepTimeoutMs : 1500);
        ASSERT_EQ(mails.size(), c.bMailed ? 1u : 0u);
        if (c.bMailed)
        {
            // The mail program shows it to the user (MAPI_DIALOG) before it goes.
            EXPECT_EQ(mails[0], "flags " + std::to_string(MAPI_LOGON_UI | MAPI_DIALOG) +
                                    " session 0 parent 0\n"
                                    "subject Error report\n"
                                    "note [The crash test's report.]\n"
                                    "recipient 1 " +
                                    std::string(kSupportMailbox) + " <none>\n");
        }
    }
}
