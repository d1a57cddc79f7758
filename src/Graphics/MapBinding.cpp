/*
 * Connects a Map to the effect variables whose names are a base name plus fixed suffixes. Bind
 * records in a bit mask which of these variables the technique uses and keeps a pointer to each
 * one. Apply then pushes the map's texture, texture-coordinate index, matrix, transform flags and
 * address modes into the bound variables. It does nothing when the map reports no change, unless
 * forced.
 */
#include "Graphics/MapBinding.h"

#include "Effects/Technique.h"
#include "Graphics/Map.h"

namespace
{
// Order must match the variable indices, since Bind pairs suffix i with bit i and slot i; the
// empty suffix binds the texture under the bare name.
const char* const kSuffixes[MapBinding::VARIABLE_COUNT] = {"",         "TexCoordIndex", "TransformMatrix",
                                                            "TransformFlags", "AddressU", "AddressV"};
}

void MapBinding::Bind(Technique& technique, const std::string& name)
{
    for (int i = 0; i < VARIABLE_COUNT; ++i)
    {
        std::string variable = name + kSuffixes[i];
        if (technique.IsVariableUsed(variable))
        {
            // Bits of variables the technique does not use are cleared, so binding again to
            // another technique leaves no stale flags.
            m_Flags |= static_cast<uint8_t>(1u << i);
            m_pVariables[i] = technique.GetVariable(variable).get();
        }
        else
            m_Flags &= static_cast<uint8_t>(~(1u << i));
    }
}

void MapBinding::Apply(Map& map, bool force)
{
    // HasChanged is always true for an animated map with textures.
    if (!map.HasChanged() && !force)
        return;
    if (IsBound(TEXTURE))
        m_pVariables[TEXTURE]->SetTexture(map.GetTexture());
    if (IsBound(TEXCOORD_INDEX))
        m_pVariables[TEXCOORD_INDEX]->SetDWORD(map.GetTexCoordIndex());
    if (IsBound(TRANSFORM_MATRIX))
        m_pVariables[TRANSFORM_MATRIX]->SetMatrix(*map.GetTextureMatrix());
    if (IsBound(TRANSFORM_FLAGS))
        m_pVariables[TRANSFORM_FLAGS]->SetDWORD(map.GetTextureTransformFlags());
    if (IsBound(ADDRESS_U))
        m_pVariables[ADDRESS_U]->SetDWORD(map.GetAddressU());
    if (IsBound(ADDRESS_V))
        m_pVariables[ADDRESS_V]->SetDWORD(map.GetAddressV());
}
