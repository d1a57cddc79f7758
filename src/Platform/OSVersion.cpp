/*
 * Builds a readable Windows name such as "Microsoft Windows 11 Pro (build 22631), 64-bit" from
 * version facts. GetOSVersionText gathers the facts (version info, native processor architecture,
 * product type and server R2 flag). BuildOSVersionText then composes the name from the major
 * version, the edition tables and the suite bits into a buffer of OS_VERSION_TEXT_SIZE. Functions
 * that may not exist on older systems are looked up at run time. GetRealOSVersion reads the
 * version through ntdll's RtlGetVersion.
 */
#include "Platform/OSVersion.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{
// Pairs a numeric code (product type or suite bit) with the text appended for it.
struct TNamedValue
{
    DWORD dwValue;
    const char* szName;
};

// GetProductInfo types of Windows 10 and 11.
const TNamedValue EDITIONS_10[] = {
    {4, "Enterprise"},
    {27, "Enterprise N"},
    {48, "Pro"},
    {49, "Pro N"},
    {70, "Enterprise E"},
    {72, "Enterprise Evaluation "},
    {84, "Enterprise N Evaluation "},
    {98, "Home N"},
    {99, "Home China"},
    {100, "Home Single Language"},
    {101, "Home"},
    {121, "Education"},
    {122, "Education N"},
    {123, "IoT Core"},
    {125, "Enterprise 2015 LTSB "},
    {126, "Enterprise 2015 LTSB N"},
    {129, "Enterprise 2015 LTSB Evaluation"},
    {130, "nterprise 2015 LTSB N Evaluation"},
    {161, "Pro for Workstations"},
    {162, "Pro for Workstations N"},
};

// GetProductInfo types of Vista to 8.1.
const TNamedValue EDITIONS_6[] = {
    {1, "Ultimate Edition"},
    {2, "Home Basic Edition"},
    {3, "Home Premium Edition"},
    {4, "Enterprise Edition"},
    {10, "Enterprise Edition"},
    {6, "Business Edition"},
    {7, "Standard Edition"},
    {8, "Datacenter Edition"},
    {9, "Small Business Server"},
    {11, "Starter Edition"},
    {12, "Datacenter Edition (core installation)"},
    {13, "Standard Edition (core installation)"},
    {14, "Enterprise Edition (core installation)"},
    {15, "Enterprise Edition for Itanium-based Systems"},
    {17, "Web Server Edition"},
    {18, "Cluster Server Edition"},
    {25, "Small Business Server Premium Edition"},
    {48, "Professional"},
};

// Values compared with SYSTEM_INFO::wProcessorArchitecture. Other architectures get no bitness
// suffix.
constexpr WORD ARCH_INTEL = 0;
constexpr WORD ARCH_IA64 = 6;
constexpr WORD ARCH_AMD64 = 9;

// Bits tested against wSuiteMask. Where several are set, the order of each name list decides which
// one wins.
constexpr DWORD SUITE_ENTERPRISE = 0x2;
constexpr DWORD SUITE_DATACENTER = 0x80;
constexpr DWORD SUITE_PERSONAL = 0x200;
constexpr DWORD SUITE_BLADE = 0x400;
constexpr DWORD SUITE_STORAGE_SERVER = 0x2000;
constexpr DWORD SUITE_COMPUTE_SERVER = 0x4000;
constexpr DWORD SUITE_HOME_SERVER = 0x8000;

class CTextBuffer
{
public:
    // pszText must point to at least OS_VERSION_TEXT_SIZE bytes, since Append limits by that size.
    // The constructor empties the buffer.
    explicit CTextBuffer(char* pszText) : m_pszText(pszText) { m_pszText[0] = '\0'; }

    // Appends what fits; the rest is cut off.
    void Append(const char* szText)
    {
        size_t used = strlen(m_pszText);
        strncat(m_pszText, szText, OS_VERSION_TEXT_SIZE - 1 - used);
    }

private:
    char* m_pszText;
};

template <size_t N>
void AppendEdition(CTextBuffer& text, const TNamedValue (&editions)[N], DWORD dwType)
{
    for (const TNamedValue& edition : editions)
    {
        // Linear search. The first matching entry is used, and an unknown type appends nothing.
        if (edition.dwValue == dwType)
        {
            text.Append(edition.szName);
            return;
        }
    }
}

// First name whose suite bit is set, else the fallback (may be empty).
const char* BySuite(WORD wSuite, std::initializer_list<TNamedValue> names, const char* szFallback)
{
    for (const TNamedValue& name : names)
    {
        if (wSuite & name.dwValue)
            return name.szName;
    }
    return szFallback;
}

// Server editions by architecture. Itanium with no matching suite bit appends nothing, while the
// other two fall back to a Standard edition.
void AppendWindows2003Server(CTextBuffer& text, const TOSVersionFacts& facts)
{
    WORD wSuite = facts.version.wSuiteMask;
    if (facts.wProcessorArchitecture == ARCH_IA64)
        text.Append(BySuite(wSuite,
                            {{SUITE_DATACENTER, "Datacenter Edition for Itanium-based Systems"},
                             {SUITE_ENTERPRISE, "Enterprise Edition for Itanium-based Systems"}},
                            ""));
    else if (facts.wProcessorArchitecture == ARCH_AMD64)
        text.Append(BySuite(
            wSuite, {{SUITE_DATACENTER, "Datacenter x64 Edition"}, {SUITE_ENTERPRISE, "Enterprise x64 Edition"}},
            "Standard x64 Edition"));
    else
        text.Append(BySuite(wSuite,
                            {{SUITE_COMPUTE_SERVER, "Compute Cluster Edition"},
                             {SUITE_DATACENTER, "Datacenter Edition"},
                             {SUITE_ENTERPRISE, "Enterprise Edition"},
                             {SUITE_BLADE, "Web Edition"}},
                            "Standard Edition"));
}

void AppendWindows5(CTextBuffer& text, const TOSVersionFacts& facts, bool bWorkstation)
{
    const OSVERSIONINFOEXA& v = facts.version;
    // Minor 2 covers Server 2003, its R2, Storage and Home Server variants, and 64-bit XP. The R2
    // flag is tested first.
    if (v.dwMinorVersion == 2)
    {
        if (facts.bServerR2)
            text.Append("Windows Server 2003 R2, ");
        else if (v.wSuiteMask & SUITE_STORAGE_SERVER)
            text.Append("Windows Storage Server 2003");
        else if (v.wSuiteMask & SUITE_HOME_SERVER)
            text.Append("Windows Home Server");
        else if (bWorkstation && facts.wProcessorArchitecture == ARCH_AMD64)
            text.Append("Windows XP Professional x64 Edition");
        else
            text.Append("Windows Server 2003, ");
        // The edition is added for any non-workstation, so R2 and the Storage and Home Server
        // names are also followed by an edition name.
        if (!bWorkstation)
            AppendWindows2003Server(text, facts);
    }
    else if (v.dwMinorVersion == 1)
    {
        text.Append("Windows XP ");
        text.Append(v.wSuiteMask & SUITE_PERSONAL ? "Home Edition" : "Professional");
    }
    else if (v.dwMinorVersion == 0)
    {
        text.Append("Windows 2000 ");
        text.Append(bWorkstation
                        ? "Professional"
                        : BySuite(v.wSuiteMask,
                                  {{SUITE_DATACENTER, "Datacenter Server"}, {SUITE_ENTERPRISE, "Advanced Server"}},
                                  "Server"));
    }
}

void AppendWindows6(CTextBuffer& text, DWORD dwMinor, bool bWorkstation)
{
    struct TName
    {
        const char* szWorkstation;
        const char* szServer;
    };
    const TName names[] = {
        {"Windows Vista ", "Windows Server 2008 "},
        {"Windows 7 ", "Windows Server 2008 R2 "},
        {"Windows 8 ", "Windows Server 2008 R2 "},
        {"Windows 8.1 ", "Windows Server 2012 R2 "},
    };
    // Indexed by minor version 0 to 3. Any other minor appends nothing, and the edition from
    // AppendEdition follows.
    if (dwMinor < sizeof(names) / sizeof(names[0]))
        text.Append(bWorkstation ? names[dwMinor].szWorkstation : names[dwMinor].szServer);
}

template <class F>
F KernelExport(const char* szName)
{
    // Looked up at run time so the program still loads where the export is absent. A missing
    // module or export gives null.
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    return hKernel ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(hKernel, szName))) : nullptr;
}
}

bool BuildOSVersionText(const TOSVersionFacts& facts, char* pszText)
{
    CTextBuffer text(pszText);
    const OSVERSIONINFOEXA& v = facts.version;
    // Only NT systems from major version 5 on are named. Anything else returns false with the
    // buffer left empty.
    if (v.dwPlatformId != VER_PLATFORM_WIN32_NT || v.dwMajorVersion < 5)
        return false;
    bool bWorkstation = v.wProductType == VER_NT_WORKSTATION;

    text.Append("Microsoft ");
    if (v.dwMajorVersion == 10)
    {
        if (v.dwMinorVersion == 0)
        {
            if (bWorkstation)
                text.Append(v.dwBuildNumber < 22000 ? "Windows 10 " : "Windows 11 ");
            else
                text.Append("Windows Server 2016 ");
        }
        // For major 10 with a non-zero minor, only "Microsoft " and the edition are written.
        // Example: workstation, build 22631 and product type 48 give "Microsoft Windows 11 Pro".
        AppendEdition(text, EDITIONS_10, facts.dwProductType);
    }
    else if (v.dwMajorVersion == 6)
    {
        AppendWindows6(text, v.dwMinorVersion, bWorkstation);
        AppendEdition(text, EDITIONS_6, facts.dwProductType);
    }
    else if (v.dwMajorVersion == 5)
    {
        AppendWindows5(text, facts, bWorkstation);
    }

    if (v.szCSDVersion[0])
    {
        text.Append(" ");
        // The copy is one byte longer than szCSDVersion, so it is terminated even when the field
        // is full.
        char servicePack[sizeof(v.szCSDVersion) + 1] = {};
        memcpy(servicePack, v.szCSDVersion, sizeof(v.szCSDVersion));
        text.Append(servicePack);
    }
    char build[32];
    snprintf(build, sizeof(build), " (build %lu)", v.dwBuildNumber);
    text.Append(build);
    // Bitness is reported only from major version 6 on.
    if (v.dwMajorVersion >= 6)
    {
        if (facts.wProcessorArchitecture == ARCH_AMD64)
            text.Append(", 64-bit");
        else if (facts.wProcessorArchitecture == ARCH_INTEL)
            text.Append(", 32-bit");
    }
    return true;
}

// Clears the buffer first, so a failure leaves an empty string.
bool GetOSVersionText(char* pszText)
{
    pszText[0] = '\0';
    TOSVersionFacts facts = {};
    facts.version.dwOSVersionInfoSize = sizeof(facts.version);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&facts.version)))
        return false;

    SYSTEM_INFO system = {};
    // GetNativeSystemInfo gives the machine's own architecture, rather than the one a 32-bit
    // process on a 64-bit system would see. GetSystemInfo is used where it is absent.
    if (auto getNative = KernelExport<void(WINAPI*)(SYSTEM_INFO*)>("GetNativeSystemInfo"))
        getNative(&system);
    else
        GetSystemInfo(&system);
    facts.wProcessorArchitecture = system.wProcessorArchitecture;

    using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD*);
    // Without GetProductInfo, dwProductType stays 0 and the edition tables add nothing.
    if (auto getProductInfo = KernelExport<GetProductInfoFn>("GetProductInfo"))
        getProductInfo(facts.version.dwMajorVersion, facts.version.dwMinorVersion, 0, 0, &facts.dwProductType);
    facts.bServerR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    return BuildOSVersionText(facts, pszText);
}

std::string GetOSVersionString()
{
    char text[OS_VERSION_TEXT_SIZE];
    if (!GetOSVersionText(text))
        return "Unsupported Windows version";
    return text;
}

// Fills only the size, version numbers, platform id and service pack text. The product type and
// suite mask stay zero.
bool GetRealOSVersion(OSVERSIONINFOEXA* pVersion)
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE hNtDll = LoadLibraryA("ntdll.dll");
    if (!hNtDll)
        return false;
    auto getVersion =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(hNtDll, "RtlGetVersion")));
    OSVERSIONINFOW real = {};
    real.dwOSVersionInfoSize = sizeof(real);
    // RtlGetVersion returns 0 on success. The library is freed before the result is used, as the
    // values are already copied.
    const bool bRead = getVersion && getVersion(&real) == 0;
    FreeLibrary(hNtDll);
    if (!bRead)
        return false;
    *pVersion = {};
    pVersion->dwOSVersionInfoSize = sizeof(*pVersion);
    pVersion->dwMajorVersion = real.dwMajorVersion;
    pVersion->dwMinorVersion = real.dwMinorVersion;
    pVersion->dwBuildNumber = real.dwBuildNumber;
    pVersion->dwPlatformId = real.dwPlatformId;
    // Each wide character is narrowed to its low byte, and at most sizeof - 1 characters are
    // copied, so the zeroed struct keeps a terminator.
    for (size_t i = 0; i + 1 < sizeof(pVersion->szCSDVersion) && real.szCSDVersion[i]; ++i)
        pVersion->szCSDVersion[i] = static_cast<char>(real.szCSDVersion[i] & 0xFF);
    return true;
}
