/*
 * Small questions to the system: a file's length, whether a token belongs to the Administrators
 * group, and the user's clock and temperature conventions from the locale.
 */
#include "Platform/SystemQueries.h"

#include <windows.h>

#include <cstdio>

namespace
{
// Geographical location ids of the places that measure in Fahrenheit.
constexpr DWORD GEO_UNITED_STATES = 244;
constexpr DWORD GEO_BELIZE = 24;
}

int GetFileLength(const char* path, bool* exists)
{
    FILE* pFile = fopen(path, "rb");
    if (exists)
        *exists = pFile != nullptr;
    if (!pFile)
        return 0;
    fseek(pFile, 0, SEEK_END);
    const long length = ftell(pFile);
    fclose(pFile);
    // A missing file gives 0, and so does ftell's -1 on failure; exists may be null.
    return length < 0 ? 0 : static_cast<int>(length);
}

bool IsUserAdministrator(HANDLE hToken)
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    BOOL member = FALSE;
    // A failed membership check counts as not a member, and the SID is freed either way.
    if (!CheckTokenMembership(hToken, administrators, &member))
        member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

bool IsTime24HourFormat()
{
    char answer[2] = {};
    // LOCALE_ITIME gives "1" for 24-hour time; the 2-byte buffer holds that digit and its zero.
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ITIME, answer, sizeof(answer)) != 0 && answer[0] == '1';
}

bool UsesCelsius()
{
    DWORD geoId = 0;
    // LOCALE_RETURN_NUMBER makes the answer a DWORD rather than text; if the call fails, Celsius
    // is assumed.
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IGEOID | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&geoId),
                        sizeof(geoId)))
        return true;
    return geoId != GEO_UNITED_STATES && geoId != GEO_BELIZE;
}
