#pragma once
// The named device states: the render states whose default the render
// device's cache knows and the texture-stage state types, with their names
// and the ranges of valid values that the cache self-test draws from.

#include <d3d9.h>

#include <cstddef>
#include <cstring>

struct TStateInfo
{
    DWORD dwState;
    const char* strName;
    DWORD dwDefault;
    // Valid values: integers from min to max, or floats between them.
    DWORD dwMin;
    DWORD dwMax;
    bool bFloat;
};

inline DWORD FloatToDword(float f)
{
    DWORD d;
    memcpy(&d, &f, sizeof(d));
    return d;
}

// The 69 render states of a new or reset device, with their defaults.
const TStateInfo* GetRenderStateTable(size_t& count);
// The 17 texture-stage state types (dwDefault unused: defaults depend on
// the stage).
const TStateInfo* GetTextureStageStateTable(size_t& count);

// Names for messages; an empty name for a state outside the tables.
const char* GetRenderStateName(D3DRENDERSTATETYPE state);
const char* GetTextureStageStateName(D3DTEXTURESTAGESTATETYPE type);

// A random valid value of the state, from the C run time's rand.
DWORD RandomStateValue(const TStateInfo& info);
