/*
 * Computes an approximate float square root by bit manipulation. The exponent is halved
 * arithmetically, and the mantissa comes from a 65536-entry table built on first use. Each table
 * entry holds only the 23 mantissa bits of a precomputed root. The table index combines the lowest
 * exponent bit with the top 15 mantissa bits of the input, so the result is exact only to about 15
 * input mantissa bits.
 */
#include "Platform/FastSqrt.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Entry i holds the mantissa bits of sqrt(v): v = 1 + (i mod 32768) / 32768
// for odd exponents (i >= 32768), v = 2 * (1 + i / 32768) for even ones.
const std::vector<uint32_t>& SqrtTable()
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(65536);
        for (uint32_t i = 0; i < 65536; ++i)
        {
            // The top index bit stands for the input's lowest exponent bit. An odd biased exponent
            // gives a root of a value in [1,2), and an even one gives a root of a value in [2,4),
            // because halving then leaves a factor of 2 under the root.
            const float v = i >= 32768 ? 1.0f + static_cast<float>(i % 32768) / 32768.0f : 2.0f * (1.0f + i / 32768.0f);
            const float root = std::sqrt(v);
            uint32_t bits;
            std::memcpy(&bits, &root, sizeof(bits));
            // Only the mantissa is kept. FastSqrt supplies the exponent bits itself.
            t[i] = bits & 0x007FFFFF;
        }
        return t;
    }();
    return table;
}
}

float FastSqrt(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    // Zero is handled apart, because the exponent arithmetic below would wrap for an all-zero
    // pattern.
    if (bits == 0)
        return 0.0f;
    const uint32_t one = 0x3F800000;
    const uint32_t exponentMask = 0x7F800000;
    // Example: x = 4.0f has bits 0x40800000. Subtracting one and shifting gives 0x00800000, and
    // adding one gives exponent bits 0x40000000 (2.0). The index (bits >> 8) & 0xFFFF is 32768,
    // whose entry is sqrt(1), so its mantissa is 0. The result is 2.0.
    const uint32_t result = ((((bits - one) >> 1) + one) & exponentMask) | SqrtTable()[(bits >> 8) & 0xFFFF];
    float root;
    std::memcpy(&root, &result, sizeof(root));
    return root;
}
