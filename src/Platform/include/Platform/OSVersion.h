#pragma once
// The operating-system description of the system report, e.g.
// "Microsoft Windows 11 Pro (build 22631), 64-bit".

#include <windows.h>

#include <string>

// Size of the buffer GetOSVersionText fills; longer texts are cut off.
constexpr size_t OS_VERSION_TEXT_SIZE = 256;

// What the description is made of, as the system reports it.
struct TOSVersionFacts
{
    OSVERSIONINFOEXA version;
    WORD wProcessorArchitecture; // of the native system
    DWORD dwProductType;         // GetProductInfo's edition, 0 when unknown
    bool bServerR2;              // GetSystemMetrics(SM_SERVERR2) != 0
};

// The description, or "Unsupported Windows version".
std::string GetOSVersionString();

// Fills pszText (OS_VERSION_TEXT_SIZE bytes) with this system's description;
// false for a failed query or a system older than Windows 2000.
bool GetOSVersionText(char* pszText);

// The description of the given facts; false (text empty) for a platform
// other than NT or a major version below 5.
bool BuildOSVersionText(const TOSVersionFacts& facts, char* pszText);

// The version the kernel itself reports (RtlGetVersion), which no
// compatibility layer shims: major, minor, build, platform and the
// service-pack text (each character's low byte) in a zeroed record whose
// size field is 156. False when ntdll.dll or its RtlGetVersion is missing.
bool GetRealOSVersion(OSVERSIONINFOEXA* pVersion);
