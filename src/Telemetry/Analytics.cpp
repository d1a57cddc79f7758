/*
 * Gathers machine, display and locale facts and sends them through a GoogleAnalytics4 object that
 * InitAnalytics creates, together with a page view and, outside the settings program, a start-up
 * timing. A per-machine client id and a session counter are kept as strings under the analytics
 * registry key. AnalyticsKey returns that key's path and SetAnalyticsKey replaces it.
 * SendAnalyticsHeartbeat is then called with the current time and a mark kept by the caller, and
 * paces later sends against it.
 */
#include "Telemetry/Analytics.h"

#include "Platform/FormatString.h"
#include "Platform/OSVersion.h"
#include "Platform/Registry.h"
#include "Telemetry/GoogleAnalytics4.h"

#include <objbase.h>
#include <winnls.h>

#include <climits>
#include <string>

namespace
{
std::string& AnalyticsKeyPath()
{
    // A function-local static, so it exists before first use. The pointer AnalyticsKey returns
    // belongs to this string.
    static std::string s_Path = "Software\\Morquenta";
    return s_Path;
}

// In seconds: a heartbeat goes out after more than 300 since the mark, and after more than 1800 a
// page view goes instead of an event.
const float kHeartbeatInterval = 300.0f;
const float kHeartbeatPageViewInterval = 1800.0f;

// "major.minor.build" as the kernel reports it; empty when it cannot be read.
std::string OsVersionText()
{
    OSVERSIONINFOEXA version;
    if (!GetRealOSVersion(&version))
        return std::string();
    return FormatString("%i.%i.%i", static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
                        static_cast<int>(version.dwBuildNumber));
}

std::string CountryCode()
{
    const GEOID geo = GetUserGeoID(GEOCLASS_NATION);
    // The first call, with no buffer, asks for the length, which counts the terminating zero. The
    // c_str() at the end drops that zero from the result.
    const int nLength = GetGeoInfoA(geo, GEO_ISO2, nullptr, 0, 0);
    if (nLength <= 0)
        return std::string();
    std::string code(nLength, '\0');
    if (GetGeoInfoA(geo, GEO_ISO2, &code[0], nLength, 0) <= 0)
        return std::string();
    return code.c_str();
}

std::string OsLanguageCode()
{
    const LANGID language = GetUserDefaultUILanguage();
    // A custom UI language has no ISO name to look up, so nothing is reported.
    if (language == LOCALE_CUSTOM_UI_DEFAULT)
        return std::string();
    const LCID locale = MAKELCID(language, SORT_DEFAULT);
    const int nLength = GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, nullptr, 0);
    if (nLength <= 0)
        return std::string();
    std::string code(nLength, '\0');
    if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, &code[0], nLength) <= 0)
        return std::string();
    return code.c_str();
}

std::string Underscored(std::string text)
{
    for (char& c : text)
    {
        if (c == ' ')
            c = '_';
    }
    return text;
}
}

const char* AnalyticsKey()
{
    return AnalyticsKeyPath().c_str();
}

void SetAnalyticsKey(const std::string& key)
{
    AnalyticsKeyPath() = key;
}

bool IsAnalyticsDisabled(const char* pszKey)
{
    std::string value;
    // The value read is ignored: a successful read alone counts as disabled.
    return SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, pszKey, "DisableAnalytics", value, true));
}

std::string NewGuidString()
{
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid)))
        return std::string();
    // Formats the GUID in the 8-4-4-4-12 upper-case hex layout, without braces.
    return FormatString("%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned long>(guid.Data1),
                        guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                        guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// The bool tells whether the id was created on this call. An id that cannot be generated or stored
// gives an empty id, and then InitAnalytics sends nothing.
std::pair<std::string, bool> GetClientId(const char* pszKey)
{
    std::string id;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, pszKey, "ClientGuid", id, true)))
        return {id, false};
    id = NewGuidString();
    if (id.empty() || FAILED(WriteRegistryString(HKEY_LOCAL_MACHINE, pszKey, "ClientGuid", id, true)))
        return {std::string(), false};
    return {id, true};
}

int IncrementSessionCount(const char* pszKey)
{
    std::string text;
    int nCount = 1;
    // A count beyond the 32-bit range starts again at 1.
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, pszKey, "SessionCount", text, true)) && IsDigitString(text) &&
        text.size() <= 10)
    {
        const long long nStored = std::stoll(text);
        if (nStored < INT_MAX)
            nCount = static_cast<int>(nStored) + 1;
    }
    // The write's result is ignored, so the count is returned even when it could not be saved.
    WriteRegistryString(HKEY_LOCAL_MACHINE, pszKey, "SessionCount", std::to_string(nCount), true);
    return nCount;
}

std::string GetWindowsVersionText(const char* pszKey)
{
    DWORD dwMajor = 0, dwMinor = 0;
    // The major and minor DWORDs are preferred; the CurrentVersion string is the fallback.
    if (SUCCEEDED(ReadRegistryDword(HKEY_LOCAL_MACHINE, pszKey, "CurrentMajorVersionNumber", dwMajor, true)) &&
        SUCCEEDED(ReadRegistryDword(HKEY_LOCAL_MACHINE, pszKey, "CurrentMinorVersionNumber", dwMinor, true)))
        return FormatString("%u.%u", static_cast<unsigned>(dwMajor), static_cast<unsigned>(dwMinor));
    std::string version;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, pszKey, "CurrentVersion", version, true)))
        return version;
    return "Unknown";
}

AnalyticsSession InitAnalytics(const AnalyticsStart& start)
{
    AnalyticsSession session;
    const std::string name = Underscored(start.strAppName);

    const auto [clientId, bCreated] = GetClientId();
    if (clientId.empty())
        return session;
    const int nSessionCount = IncrementSessionCount();
    auto pAnalytics = std::make_shared<GoogleAnalytics4>(nSessionCount, bCreated, clientId);
    session.pAnalytics = pAnalytics;

    pAnalytics->SetAppName(name);
    // Only the part of the build hash after its last underscore is appended, so version "2.1" with
    // hash "main_ab12" gives "2.1.ab12". The settings program sends the bare version.
    const std::string::size_type underscore = start.strBuildHash.rfind('_');
    const std::string hashTail =
        underscore == std::string::npos ? start.strBuildHash : start.strBuildHash.substr(underscore + 1);
    pAnalytics->SetAppVersion(start.bSettingsProgram ? start.strVersion : start.strVersion + "." + hashTail);
    pAnalytics->SetScreenResolution(FormatString("%ux%u", start.nBackBufferWidth, start.nBackBufferHeight));
    pAnalytics->SetUserLanguage(start.strLanguage);
    pAnalytics->SetUserProperty("language", start.strLanguage);

    const std::string osVersion = OsVersionText();
    if (!osVersion.empty())
        pAnalytics->SetUserProperty("os_version", osVersion);
    if (!start.bSettingsProgram)
        pAnalytics->SetUserProperty("is_wallpaper", start.bWallpaper ? "True" : "False");
    pAnalytics->SetUserProperty("screen_count", FormatString("%u", static_cast<unsigned>(start.monitors.size())));
    // The first monitor is reported as screen_size and later ones as screen_size2, screen_size3
    // and so on.
    for (size_t k = 0; k < start.monitors.size(); ++k)
    {
        const RECT& rc = start.monitors[k];
        const std::string size =
            FormatString("%ix%i", static_cast<int>(rc.right - rc.left), static_cast<int>(rc.bottom - rc.top));
        pAnalytics->SetUserProperty(k == 0 ? "screen_size" : FormatString("screen_size%i", static_cast<int>(k + 1)),
                                    size);
    }
    const std::string country = CountryCode();
    if (!country.empty())
        pAnalytics->SetUserProperty("country", country);
    const std::string osLanguage = OsLanguageCode();
    if (!osLanguage.empty())
        pAnalytics->SetUserProperty("os_language", osLanguage);

    // The page joins the underscored name and the kind, for example "My_App/Wallpaper".
    const char* kind = start.bSettingsProgram ? "Settings" : start.bWallpaper ? "Wallpaper" : "Screensaver";
    session.strPage = FormatString("%s/%s", name.c_str(), kind);
    if (!start.bSettingsProgram)
        pAnalytics->SendTiming(static_cast<DWORD>(start.fTime * 1000.0f));
    pAnalytics->SendPageView(session.strPage);
    return session;
}

bool SendAnalyticsHeartbeat(GoogleAnalytics4& analytics, const std::string& page, float fNow, float& fMark)
{
    const float fSinceMark = fNow - fMark;
    // The negated comparison means a NaN difference sends nothing.
    if (!(fSinceMark > kHeartbeatInterval))
        return false;
    if (fSinceMark > kHeartbeatPageViewInterval)
        analytics.SendPageView(page);
    else
        analytics.SendEvent("supportSession");
    // The mark moves only when something was sent.
    fMark = fNow;
    return true;
}
