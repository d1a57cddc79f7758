#pragma once
// The fingerprint of the mesh a walkable surface was made from: three
// words into which every vertex position is folded by XOR of its bit
// patterns. A surface file carries it, so a file made for another object
// (or the same mesh with a vertex moved) is refused.

#include <d3dx9math.h>

#include <cstdint>
#include <cstring>

struct SurfaceSignature
{
    uint32_t a = 0xAAAAAAAAu;
    uint32_t b = 0xBBBBBBBBu;
    uint32_t c = 0xCCCCCCCCu;

    SurfaceSignature() = default;
    SurfaceSignature(uint32_t wordA, uint32_t wordB, uint32_t wordC) : a(wordA), b(wordB), c(wordC) {}

    void Fold(const D3DXVECTOR3& position)
    {
        a ^= Bits(position.x);
        b ^= Bits(position.y);
        c ^= Bits(position.z);
    }

    bool operator==(const SurfaceSignature& other) const { return a == other.a && b == other.b && c == other.c; }
    bool operator!=(const SurfaceSignature& other) const { return !(*this == other); }

private:
    static uint32_t Bits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
};
