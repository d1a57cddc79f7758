#pragma once
// Connects one map to the variables of one technique that carry its texture,
// texture-coordinate index, texture matrix, transform flags and address
// modes. The variables are named after the slot: N, N + "TexCoordIndex",
// N + "TransformMatrix", N + "TransformFlags", N + "AddressU",
// N + "AddressV". The technique owns the variables and outlives the binding's
// use.

#include <cstdint>
#include <string>

class EffectVariable;
class Map;
class Technique;

class MapBinding
{
public:
    enum
    {
        TEXTURE,
        TEXCOORD_INDEX,
        TRANSFORM_MATRIX,
        TRANSFORM_FLAGS,
        ADDRESS_U,
        ADDRESS_V,
        VARIABLE_COUNT
    };

    // Binds each of the six names the technique's passes use.
    void Bind(Technique& technique, const std::string& name);
    // Writes the map's values into the bound variables: always for an
    // animated map with textures, otherwise when the map changed or force.
    void Apply(Map& map, bool force);

    bool IsBound(int index) const { return (m_Flags >> index) & 1; }
    uint8_t GetFlags() const { return m_Flags; }

private:
    uint8_t m_Flags = 0;
    EffectVariable* m_pVariables[VARIABLE_COUNT] = {};
};
