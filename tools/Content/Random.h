#pragma once
// A small seeded generator: the same seed gives the same world on every
// machine (the C library's rand differs between systems).

#include <cstdint>

class CRandom
{
public:
    explicit CRandom(uint32_t seed);

    uint32_t Next();
    // Uniform in [0, 1).
    float Unit();
    // Uniform in [low, high).
    float Range(float low, float high);

private:
    uint64_t m_State;
};
