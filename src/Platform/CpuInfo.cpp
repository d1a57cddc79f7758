/*
 * Reads processor identity and feature bits through CPUID into a TCpuInfo and turns them into
 * report text. ReadCpuInfo runs each leaf only when the reported maximum leaf allows it, leaving
 * the unread fields at zero. FormatCpuLine and FormatCpuFeatures work only from that record, while
 * ProcessorHasAvx uses the compiler's runtime CPU detection instead.
 */
#include "Platform/CpuInfo.h"

#include <cpuid.h>
#include <cstring>
#include <initializer_list>

namespace
{
constexpr uint32_t LEAF_EXTENDED = 0x80000000u;
constexpr uint32_t LEAF_BRAND_LAST = 0x80000004u;

struct TFeature
{
    const char* szName;
    uint32_t nBit;
};

void AppendFlags(std::string& list, uint32_t nRegister, std::initializer_list<TFeature> features)
{
    for (const TFeature& feature : features)
    {
        if (nRegister & (1u << feature.nBit))
            list += feature.szName;
    }
}
}

bool ProcessorHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

TCpuInfo ReadCpuInfo()
{
    TCpuInfo cpu = {};
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    cpu.nMaxBasic = a;
    char vendor[12];
    // The vendor string is spread over EBX, EDX and ECX in that order and has no terminator, hence
    // strnlen bounded by 12.
    memcpy(vendor, &b, 4);
    memcpy(vendor + 4, &d, 4);
    memcpy(vendor + 8, &c, 4);
    cpu.strVendor.assign(vendor, strnlen(vendor, sizeof(vendor)));
    if (cpu.nMaxBasic >= 1)
    {
        __cpuid(1, a, b, c, d);
        cpu.nFeaturesEcx = c;
        cpu.nFeaturesEdx = d;
    }
    __cpuid(LEAF_EXTENDED, a, b, c, d);
    cpu.nMaxExtended = a;
    if (cpu.nMaxExtended >= LEAF_EXTENDED + 1)
    {
        __cpuid(LEAF_EXTENDED + 1, a, b, c, d);
        cpu.nExtendedEdx = d;
    }
    if (cpu.nMaxExtended >= LEAF_BRAND_LAST)
    {
        char brand[48];
        // Leaves 0x80000002 to 0x80000004 each give 16 bytes of the 48-byte brand, which may also
        // lack a terminator.
        for (uint32_t i = 0; i < 3; ++i)
        {
            __cpuid(LEAF_EXTENDED + 2 + i, a, b, c, d);
            uint32_t regs[4] = {a, b, c, d};
            memcpy(brand + 16 * i, regs, 16);
        }
        cpu.strBrand.assign(brand, strnlen(brand, sizeof(brand)));
    }
    return cpu;
}

std::string FormatCpuLine(const TCpuInfo& cpu)
{
    if (cpu.nMaxExtended < LEAF_BRAND_LAST)
        return "CPU: " + cpu.strVendor + "\n";
    // Drops trailing spaces; an all-space brand gives npos + 1 = 0, so the result is an empty
    // string.
    std::string brand = cpu.strBrand.substr(0, cpu.strBrand.find_last_not_of(' ') + 1);
    return "CPU: " + brand + " (" + cpu.strVendor + ")\n";
}

std::string FormatCpuFeatures(const TCpuInfo& cpu)
{
    bool bIntel = cpu.strVendor == "GenuineIntel";
    bool bAmd = cpu.strVendor == "AuthenticAMD";
    std::string list;
    if (cpu.nMaxBasic >= 1)
    {
        // Each name carries its own trailing space, so a non-empty list ends with a space.
        AppendFlags(list, cpu.nFeaturesEdx, {{"FPU ", 0}, {"MMX ", 23}, {"SSE ", 25}, {"SSE2 ", 26}});
        AppendFlags(list, cpu.nFeaturesEcx, {{"SSE3 ", 0}});
        if (bIntel)
            AppendFlags(list, cpu.nFeaturesEcx, {{"SSSE3 ", 9}, {"EST ", 7}});
        AppendFlags(list, cpu.nFeaturesEdx, {{"HTT ", 28}});
    }
    if (bAmd && cpu.nMaxExtended >= LEAF_EXTENDED + 1)
        AppendFlags(list, cpu.nExtendedEdx, {{"3DNow! ", 31}, {"Ex3DNow! ", 30}, {"MmxExt ", 22}});
    return list;
}
