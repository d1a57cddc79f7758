#pragma once
// What CPUID tells the system report about the processor.

#include <cstdint>
#include <string>

struct TCpuInfo
{
    std::string strVendor;   // 12 characters of leaf 0
    std::string strBrand;    // 48 characters of leaves 0x80000002-4, as read
    uint32_t nMaxBasic;      // leaf 0, EAX
    uint32_t nMaxExtended;   // leaf 0x80000000, EAX
    uint32_t nFeaturesEcx;   // leaf 1
    uint32_t nFeaturesEdx;   // leaf 1
    uint32_t nExtendedEdx;   // leaf 0x80000001
};

TCpuInfo ReadCpuInfo();

// Whether the processor and the system both support AVX's registers.
bool ProcessorHasAvx();

// "CPU: brand (vendor)\n", or "CPU: vendor\n" without the brand leaves.
std::string FormatCpuLine(const TCpuInfo& cpu);

// Feature names, each followed by a blank; names that only one vendor
// defines are listed for that vendor only.
std::string FormatCpuFeatures(const TCpuInfo& cpu);
