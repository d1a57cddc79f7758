/*
 * A splitmix64 generator: the state moves by a fixed step on each call and the output mixes it, so
 * the seed fixes the whole sequence.
 */
#include "Random.h"

CRandom::CRandom(uint32_t seed) : m_State(0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(seed) * 0xBF58476D1CE4E5B9ull))
{
    Next();
}

uint32_t CRandom::Next()
{
    // splitmix64
    uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

float CRandom::Unit()
{
    // The top 24 bits, scaled by 2^-24, convert to float exactly and stay below 1.
    return (Next() >> 8) * (1.0f / 16777216.0f);
}

float CRandom::Range(float low, float high)
{
    return low + (high - low) * Unit();
}
