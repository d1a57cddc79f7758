#pragma once
// A small seeded generator so that every build makes the same sounds.
#include <cstdint>

class Random
{
public:
    explicit Random(uint32_t seed) : m_State(seed ? seed : 1u) {}

    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return m_State;
    }
    // Uniform in [0, 1).
    double Unit() { return (Next() >> 8) * (1.0 / 16777216.0); }
    double Range(double low, double high) { return low + (high - low) * Unit(); }
    // Uniform in [-1, 1).
    float Bipolar() { return static_cast<float>(Unit() * 2.0 - 1.0); }

private:
    uint32_t m_State;
};
