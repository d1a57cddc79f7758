#pragma once
// The analytics identity of a machine and the runtime's start-up of the
// analytics client. The application hands its description down as values;
// nothing here knows the application class.
//
// The identity lives under the maker's key (HKEY_LOCAL_MACHINE, 64-bit view),
// shared by both programs: "ClientGuid" and "SessionCount"; a REG_SZ
// "DisableAnalytics" of any text switches analytics off. Every step fails
// quietly: nothing is logged or shown.

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GoogleAnalytics4;

// The maker's key ("Software\Morquenta"). The product never changes it; test
// programs point it at a key of their own before anything reads it, as they
// point the endpoints at stand-ins (Telemetry/ServiceEndpoints.h).
const char* AnalyticsKey();
void SetAnalyticsKey(const std::string& key);

// What the start-up needs to know of the run.
struct AnalyticsStart
{
    std::string strAppName;
    std::string strVersion;
    std::string strBuildHash;
    std::string strLanguage;
    bool bWallpaper = false;
    // The settings program's start: its version is used as it is (no build
    // hash), it has no "is_wallpaper" property and no timing event, and its
    // page is "<name>/Settings".
    bool bSettingsProgram = false;
    UINT nBackBufferWidth = 0;
    UINT nBackBufferHeight = 0;
    std::vector<RECT> monitors;
    // Seconds since the program's start.
    float fTime = 0.0f;
};

// What the start-up gives the application to keep for the whole run.
struct AnalyticsSession
{
    // Empty when no client could be made; then nothing is sent.
    std::shared_ptr<GoogleAnalytics4> pAnalytics;
    // The page name of the run, for the heartbeat.
    std::string strPage;
};

// True when the value "DisableAnalytics" can be read as a string.
bool IsAnalyticsDisabled(const char* pszKey = AnalyticsKey());

// The stored client id, or a new one that is stored first (created = true).
// An id that cannot be stored gives ("", false): no analytics this run.
std::pair<std::string, bool> GetClientId(const char* pszKey = AnalyticsKey());

// The stored session count plus one (1 when missing or not a number), stored.
int IncrementSessionCount(const char* pszKey = AnalyticsKey());

// A new GUID as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper-case, no braces).
std::string NewGuidString();

// The system's version as "major.minor": from the DWORD values
// "CurrentMajorVersionNumber" and "CurrentMinorVersionNumber" under the key
// (HKEY_LOCAL_MACHINE), else its text value "CurrentVersion" (even an
// empty one), else "Unknown". The start-up reports the kernel's own version
// instead.
std::string GetWindowsVersionText(const char* pszKey = "Software\\Microsoft\\Windows NT\\CurrentVersion");

// Creates the client, describes the run to it and sends the first events.
AnalyticsSession InitAnalytics(const AnalyticsStart& start);

// The idle pass's keep-alive, with the timer's time now: more than 300 s
// after the mark the "supportSession" event goes out, or the page view again
// after more than 1800 s (a paused timer or a clock jump); the mark then
// takes the time. False when nothing was due.
bool SendAnalyticsHeartbeat(GoogleAnalytics4& analytics, const std::string& page, float fNow, float& fMark);
