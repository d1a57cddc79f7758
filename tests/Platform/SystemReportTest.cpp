/*
 * Tests the system report: the Windows version text built from given version facts, the CPU name
 * and feature lines, and the logged report, adapter and device-caps blocks captured through
 * LogCapture. Most tests feed hand-built structures to the formatting functions and compare exact
 * text. A few run against the real machine and check only the shape of each line with regular
 * expressions. One test swaps in the debug timer to get a fixed date.
 */
#include "TestSupport/LogCapture.h"

#include "Platform/CpuInfo.h"
#include "Platform/OSVersion.h"
#include "Platform/SystemReport.h"
#include "Platform/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

namespace
{
// Builds version facts for an NT-platform system from only the fields the text depends on, leaving
// the rest zeroed. The service pack text must fit szCSDVersion.
TOSVersionFacts Facts(DWORD major, DWORD minor, DWORD build, BYTE productType, WORD arch, DWORD edition, WORD suite = 0,
                      const char* servicePack = "", bool serverR2 = false)
{
    TOSVersionFacts facts = {};
    facts.version.dwOSVersionInfoSize = sizeof(facts.version);
    facts.version.dwPlatformId = VER_PLATFORM_WIN32_NT;
    facts.version.dwMajorVersion = major;
    facts.version.dwMinorVersion = minor;
    facts.version.dwBuildNumber = build;
    facts.version.wProductType = productType;
    facts.version.wSuiteMask = suite;
    strcpy(facts.version.szCSDVersion, servicePack);
    facts.wProcessorArchitecture = arch;
    facts.dwProductType = edition;
    facts.bServerR2 = serverR2;
    return facts;
}

constexpr BYTE WORKSTATION = VER_NT_WORKSTATION;
constexpr BYTE SERVER = VER_NT_SERVER;
// The PROCESSOR_ARCHITECTURE values for x86, Itanium and x64.
constexpr WORD X86 = 0;
constexpr WORD IA64 = 6;
constexpr WORD AMD64 = 9;

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
}

TEST(OSVersionText, DescribesEachFamily)
{
    struct Case
    {
        TOSVersionFacts facts;
        const char* expected;
    };
    // For major version 6 and above, x86 adds ", 32-bit" and x64 adds ", 64-bit", while IA64 adds
    // nothing; major version 5 shows no bitness. Version 10.0 is called Windows 11 from build
    // 22000 on and Windows 10 below it. A service pack follows the edition.
    const Case cases[] = {
        {Facts(10, 0, 22631, WORKSTATION, AMD64, 48), "Microsoft Windows 11 Pro (build 22631), 64-bit"},
        {Facts(10, 0, 21999, WORKSTATION, AMD64, 101), "Microsoft Windows 10 Home (build 21999), 64-bit"},
        {Facts(10, 0, 22000, WORKSTATION, X86, 4), "Microsoft Windows 11 Enterprise (build 22000), 32-bit"},
        {Facts(10, 0, 17763, SERVER, AMD64, 7), "Microsoft Windows Server 2016  (build 17763), 64-bit"},
        {Facts(10, 0, 19045, WORKSTATION, AMD64, 999), "Microsoft Windows 10  (build 19045), 64-bit"},
        {Facts(6, 2, 9200, SERVER, AMD64, 7), "Microsoft Windows Server 2008 R2 Standard Edition (build 9200), 64-bit"},
        {Facts(6, 1, 7601, WORKSTATION, X86, 48, 0, "Service Pack 1"),
         "Microsoft Windows 7 Professional Service Pack 1 (build 7601), 32-bit"},
        {Facts(6, 3, 9600, WORKSTATION, IA64, 10), "Microsoft Windows 8.1 Enterprise Edition (build 9600)"},
        {Facts(6, 0, 6002, SERVER, AMD64, 12),
         "Microsoft Windows Server 2008 Datacenter Edition (core installation) (build 6002), 64-bit"},
        {Facts(5, 1, 2600, WORKSTATION, X86, 0, 0x200, "Service Pack 3"),
         "Microsoft Windows XP Home Edition Service Pack 3 (build 2600)"},
        {Facts(5, 2, 3790, WORKSTATION, AMD64, 0), "Microsoft Windows XP Professional x64 Edition (build 3790)"},
        {Facts(5, 2, 3790, SERVER, AMD64, 0, 0x2, "", true),
         "Microsoft Windows Server 2003 R2, Enterprise x64 Edition (build 3790)"},
        {Facts(5, 2, 3790, SERVER, X86, 0, 0x4000 | 0x80),
         "Microsoft Windows Server 2003, Compute Cluster Edition (build 3790)"},
        {Facts(5, 2, 3790, SERVER, X86, 0, 0x400), "Microsoft Windows Server 2003, Web Edition (build 3790)"},
        {Facts(5, 2, 3790, SERVER, IA64, 0), "Microsoft Windows Server 2003,  (build 3790)"},
        {Facts(5, 2, 3790, SERVER, X86, 0, 0x2000),
         "Microsoft Windows Storage Server 2003Standard Edition (build 3790)"},
        {Facts(5, 0, 2195, SERVER, X86, 0, 0x2), "Microsoft Windows 2000 Advanced Server (build 2195)"},
        {Facts(5, 0, 2195, WORKSTATION, X86, 0, 0x80), "Microsoft Windows 2000 Professional (build 2195)"},
    };
    for (const Case& c : cases)
    {
        char text[OS_VERSION_TEXT_SIZE];
        EXPECT_TRUE(BuildOSVersionText(c.facts, text));
        EXPECT_STREQ(text, c.expected);
    }
}

TEST(OSVersionText, RejectsOlderSystems)
{
    TOSVersionFacts nt4 = Facts(4, 0, 1381, WORKSTATION, X86, 0);
    // The version numbers are those of a supported system, so only the Win9x platform id causes
    // this rejection.
    TOSVersionFacts win98 = Facts(10, 0, 19045, WORKSTATION, X86, 48);
    win98.version.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    for (const TOSVersionFacts& facts : {nt4, win98})
    {
        char text[OS_VERSION_TEXT_SIZE] = "stale";
        EXPECT_FALSE(BuildOSVersionText(facts, text));
        // A rejected system also clears the output to an empty string, so the prior "stale" text
        // is gone.
        EXPECT_STREQ(text, "");
    }
}

TEST(OSVersionText, ThisSystemIsDescribed)
{
    std::string text = GetOSVersionString();
    // The bitness suffix is optional because older families omit it, and the fallback text covers
    // systems the builder rejects.
    EXPECT_TRUE(std::regex_match(text, std::regex("Microsoft .* \\(build [0-9]+\\)(, (32|64)-bit)?")) ||
                text == "Unsupported Windows version")
        << text;
    // The text must fit OS_VERSION_TEXT_SIZE with room for its terminator.
    EXPECT_LT(text.size(), OS_VERSION_TEXT_SIZE);
}

// The kernel's own version, which the system keeps for every process in its
// shared page (KUSER_SHARED_DATA: major at 0x26C, minor at 0x270) whatever
// the program's manifest says.
TEST(RealOSVersion, IsTheKernelsOwnVersion)
{
    OSVERSIONINFOEXA version;
    // Filling with 0xCD makes any field the function does not set show up in the checks below.
    memset(&version, 0xCD, sizeof(version));
    ASSERT_TRUE(GetRealOSVersion(&version));
    const BYTE* pShared = reinterpret_cast<const BYTE*>(0x7FFE0000);
    // 156 is the size of OSVERSIONINFOEXA: the 148-byte base record plus its service pack, suite
    // mask, product type and reserved fields.
    EXPECT_EQ(version.dwOSVersionInfoSize, 156u);
    EXPECT_EQ(version.dwMajorVersion, *reinterpret_cast<const ULONG*>(pShared + 0x26C));
    EXPECT_EQ(version.dwMinorVersion, *reinterpret_cast<const ULONG*>(pShared + 0x270));
    EXPECT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_GT(version.dwBuildNumber, 0u);
    // The service pack text must be terminated inside its 128-character array.
    EXPECT_LT(strnlen(version.szCSDVersion, sizeof(version.szCSDVersion)), sizeof(version.szCSDVersion));
    // What the record does not take stays zero.
    EXPECT_EQ(version.wServicePackMajor, 0);
    EXPECT_EQ(version.wProductType, 0);
}

TEST(CpuLine, BrandWithoutTrailingBlanksElseVendor)
{
    struct Case
    {
        uint32_t maxExtended;
        const char* brand;
        const char* expected;
    };
    const Case cases[] = {
        {0x80000008, "  Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz    ",
         "CPU:   Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz (GenuineIntel)\n"},
        {0x80000004, "Core", "CPU: Core (GenuineIntel)\n"},
        {0x80000004, "      ", "CPU:  (GenuineIntel)\n"},
        {0x80000003, "", "CPU: GenuineIntel\n"},
    };
    for (const Case& c : cases)
    {
        TCpuInfo cpu = {};
        cpu.strVendor = "GenuineIntel";
        cpu.strBrand = c.brand;
        cpu.nMaxExtended = c.maxExtended;
        EXPECT_EQ(FormatCpuLine(cpu), c.expected);
    }
}

TEST(CpuFeatures, VendorSpecificNamesOnlyForTheirVendor)
{
    struct Case
    {
        const char* vendor;
        uint32_t maxBasic;
        uint32_t maxExtended;
        const char* expected;
    };
    // With every feature bit set, GenuineIntel adds SSSE3 and EST. AuthenticAMD adds its three
    // extended names only when the maximum extended leaf is at least 0x80000001, and other vendors
    // get neither. A maximum basic leaf of 0 drops the standard names.
    const Case cases[] = {
        {"GenuineIntel", 1, 0x80000008, "FPU MMX SSE SSE2 SSE3 SSSE3 EST HTT "},
        {"AuthenticAMD", 1, 0x80000008, "FPU MMX SSE SSE2 SSE3 HTT 3DNow! Ex3DNow! MmxExt "},
        {"AuthenticAMD", 1, 0x80000000, "FPU MMX SSE SSE2 SSE3 HTT "},
        {"AuthenticAMD", 0, 0x80000001, "3DNow! Ex3DNow! MmxExt "},
        {"CentaurHauls", 1, 0x80000008, "FPU MMX SSE SSE2 SSE3 HTT "},
        {"GenuineIntel", 0, 0x80000008, ""},
    };
    for (const Case& c : cases)
    {
        TCpuInfo cpu = {};
        cpu.strVendor = c.vendor;
        cpu.nMaxBasic = c.maxBasic;
        cpu.nMaxExtended = c.maxExtended;
        cpu.nFeaturesEcx = cpu.nFeaturesEdx = cpu.nExtendedEdx = 0xFFFFFFFFu;
        EXPECT_EQ(FormatCpuFeatures(cpu), c.expected) << c.vendor << " " << c.maxBasic;
    }

    TCpuInfo sparse = {};
    sparse.strVendor = "GenuineIntel";
    sparse.nMaxBasic = 1;
    // EDX bit 0 gives FPU, EDX bit 26 gives SSE2 and ECX bit 9 gives SSSE3; every name is followed
    // by one space.
    sparse.nFeaturesEdx = (1u << 0) | (1u << 26);
    sparse.nFeaturesEcx = 1u << 9;
    EXPECT_EQ(FormatCpuFeatures(sparse), "FPU SSE2 SSSE3 ");
}

TEST(SystemReport, LinesAreWellFormed)
{
    LogCapture capture;
    LogSystemReport();
    std::vector<std::string> lines = capture.Lines();
    ASSERT_GE(lines.size(), 4u);

    // The first line is the local date and time, with a two-digit field from 00 to 06 between
    // them.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Local date/time: \\d\\d\\.\\d\\d\\.\\d{4} 0[0-6] "
                                                      "\\d\\d:\\d\\d:\\d\\d")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("CPU: .+"))) << lines[1];

    // Lines after the CPU line vary with the machine, so each one need only match one of the known
    // forms.
    const std::regex known(" features: ([A-Za-z0-9!]+ )+|"
                           " core \\d+ frequency: current \\d+ Mhz, maximum \\d+ Mhz|"
                           "CallNtPowerInformation call failed \\(error: [0-9a-f]+\\)\\.|CPU ~ -?\\d+ Mhz\\.|"
                           "Microsoft .*|Unsupported Windows version|"
                           "User has administrative rights: (yes|no)|Screensaver active: (yes|no)|"
                           "Screensaver timeout: -?\\d+");
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], known)) << lines[i];
    // The administrator line appears exactly once, whatever the other lines are.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("User has administrative rights: ", 0) == 0; }),
              1);
}

TEST(SystemReport, DateComesFromTheTestClock)
{
    // The debug timer replaces the global clock with a fixed time, which yields the exact date
    // below.
    UseDebugTimer();
    LogCapture capture;
    LogSystemReport();
    // The timer is removed before the first assertion, since that assertion could return early and
    // skip the removal.
    DeleteGlobalTimer();
    std::vector<std::string> lines = capture.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Local date/time: 01.08.2022 01 01:35:25");
}

TEST(AdapterReport, AdapterLinesSplitTheDriverVersion)
{
    D3DADAPTER_IDENTIFIER9 id = {};
    strcpy(id.Description, "Test Adapter 9000");
    strcpy(id.Driver, "testdrv.dll");
    id.VendorId = 0x10DE;
    id.DeviceId = 0x1C82;
    id.SubSysId = 0x11BF1462;
    id.Revision = 0xA1;
    id.WHQLLevel = 1;
    // The driver version splits into 16-bit words: HighPart 0x0006000E gives Product ID 6 and the
    // 14 of the version, and LowPart 0x000B1234 gives the 11 and build 4660.
    id.DriverVersion.HighPart = 0x0006000E;
    id.DriverVersion.LowPart = 0x000B1234;

    LogCapture capture;
    // 3221225472 bytes divided by 1048576 is 3072, the MB shown. Each chipset id is printed in
    // decimal and then in hex, for example 0x10DE as 4318(10de).
    LogAdapterIdentifier(id, 3221225472u);
    const std::vector<std::string> expected = {
        "Adapter description: Test Adapter 9000",
        "Free video memory: 3072MB",
        "Chipset VendorId: 4318(10de)",
        "Chipset DeviceId: 7298(1c82)",
        "Chipset SubSysId: 297735266(11bf1462)",
        "Chipset Revision: 161(a1)",
        "Driver description: testdrv.dll",
        "Driver WHQLLevel: 1",
        "Product ID: 6",
        "Version: 14.11",
        "Build: 4660",
    };
    EXPECT_EQ(capture.Lines(), expected);
}

TEST(AdapterReport, CapsBlockListsEveryLoggedFieldInOrder)
{
    D3DADAPTER_IDENTIFIER9 id = {};
    D3DCAPS9 caps = {};
    caps.Caps = 0x20000;
    caps.Caps2 = 0xE0020000;
    caps.GuardBandLeft = -1.5f;
    caps.GuardBandTop = -2.0f;
    caps.GuardBandRight = 3.0f;
    caps.GuardBandBottom = 4.25f;
    caps.MaxPointSize = 8192.0f;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(2, 1);
    caps.PS20Caps.NumTemps = -1;
    caps.MaxPixelShader30InstructionSlots = 32768;
    // PresentationIntervals is non-zero, so its absence from the output shows that it is skipped
    // rather than merely zero.
    caps.PresentationIntervals = 0x8000000F;

    LogCapture capture;
    LogDeviceCaps(id, 0, caps);
    std::vector<std::string> lines = capture.Lines();
    // lines[0] and lines[12] are blank separators, lines[1] to lines[11] are the eleven adapter
    // lines, and the caps fields start at lines[13].
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Adapter description: ");
    EXPECT_EQ(lines[12], "");
    // Caps2 0xE0020000 is printed as the unsigned 3758227456, while PS20Caps.NumTemps prints as
    // -1, so signed fields stay signed.
    EXPECT_EQ(lines[13], "Caps = 131072");
    EXPECT_EQ(lines[14], "Caps2 = 3758227456");
    EXPECT_EQ(lines[lines.size() - 2], "MaxPixelShader30InstructionSlots = 32768");
    EXPECT_EQ(lines.back(), "");

    for (const char* line : {"GuardBand Left,Top,Right,Botton = -1.500000,-2.000000,3.000000,4.250000",
                             "MaxPointSize = 8192.000000", "VertexShaderVersion = 3.0", "PixelShaderVersion = 2.1",
                             "PS20Caps.NumTemps = -1", "VS20Caps.Caps = 0", "MaxVertexW = 0.000000"})
        EXPECT_TRUE(Contains(lines, line)) << line;
    // These fields never start a line, while other fields left at zero, such as VS20Caps.Caps, are
    // still printed.
    for (const std::string skipped :
         {"DeviceType", "AdapterOrdinal", "PresentationIntervals", "MaxNpatchTessellationLevel", "Reserved5"})
    {
        for (const std::string& line : lines)
            EXPECT_NE(line.rfind(skipped + " = ", 0), 0u) << line;
    }

    // The fields run from lines[13] up to, but not including, the final blank line.
    std::vector<std::string> fields(lines.begin() + 13, lines.end() - 1);
    // Returns the index of the first field with the prefix, or fields.size() when none has it. A
    // missing right-hand field therefore still passes an ordering check, while a missing left-hand
    // one fails.
    auto at = [&](const char* prefix) {
        return std::find_if(fields.begin(), fields.end(),
                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
               fields.begin();
    };
    EXPECT_LT(at("MaxAnisotropy = "), at("MaxVertexW = "));
    EXPECT_LT(at("MaxVertexW = "), at("GuardBand "));
    EXPECT_LT(at("GuardBand "), at("ExtentsAdjust = "));
    EXPECT_LT(at("PixelShader1xMaxValue = "), at("DevCaps2 = "));
    EXPECT_LT(at("DevCaps2 = "), at("MasterAdapterOrdinal = "));
    EXPECT_LT(at("VS20Caps.StaticFlowControlDepth = "), at("PS20Caps.Caps = "));
    EXPECT_LT(at("PS20Caps.NumInstructionSlots = "), at("VertexTextureFilterCaps = "));
}
