/*
 * Checks that FogSettings::ApplyPixelFog and ApplyVertexFog write, through the shared
 * RenderDevice, only the fog states their mode needs. Each case fills every fog state with a
 * marker, applies the settings, and then reads the device directly, so a state the call never
 * wrote still holds the marker. Linear fog writes start and end, other modes write density, pixel
 * fog uses the table mode and vertex fog the vertex mode.
 */
#include "TestSupport/D3DTestDevice.h"

#include "Render/FogSettings.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// A marker unlike any fog value, so any write to a state shows.
constexpr DWORD UNTOUCHED = 0x0BADF00D;

// Every case presets and then checks all eight of these states.
const D3DRENDERSTATETYPE kFogStates[] = {D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGVERTEXMODE,
                                         D3DRS_FOGSTART,  D3DRS_FOGEND,   D3DRS_FOGDENSITY,   D3DRS_RANGEFOGENABLE};
}

TEST(FogSettings, PixelAndVertexFogSetTheirStatesOnTheDevice)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    RenderDevice* rd = GetRenderDevice();
    rd->SetDevice(device.Get());

    FogSettings linear;
    linear.dwColor = 0xFF204060;
    linear.mode = D3DFOG_LINEAR;
    linear.fDensity = 0.25f;
    linear.fStart = 5.0f;
    linear.fEnd = 50.0f;
    FogSettings exp2 = linear;
    exp2.mode = D3DFOG_EXP2;
    FogSettings none = linear;
    none.mode = D3DFOG_NONE;
    FogSettings ranged = linear;
    ranged.bRangeFog = true;

    // Start, end and density are float states, passed to the device as their bit patterns.
    const DWORD start = FloatToDWord(5.0f), end = FloatToDWord(50.0f), density = FloatToDWord(0.25f);
    struct Case
    {
        const char* name;
        const FogSettings* pFog;
        bool bPixel;
        // The value preset into D3DRS_RANGEFOGENABLE. It must survive unless range fog is asked
        // for, so "vertex unranged" presets TRUE to show it is not cleared.
        DWORD rangeBefore;
        std::map<D3DRENDERSTATETYPE, DWORD> expected; // the others stay UNTOUCHED
    };
    const Case cases[] = {
        {"pixel linear",
         &linear,
         true,
         UNTOUCHED,
         {{D3DRS_FOGENABLE, TRUE},
          {D3DRS_FOGCOLOR, 0xFF204060},
          {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR},
          {D3DRS_FOGSTART, start},
          {D3DRS_FOGEND, end}}},
        {"pixel exp2",
         &exp2,
         true,
         UNTOUCHED,
         {{D3DRS_FOGENABLE, TRUE},
          {D3DRS_FOGCOLOR, 0xFF204060},
          {D3DRS_FOGTABLEMODE, D3DFOG_EXP2},
          {D3DRS_FOGDENSITY, density}}},
        {"vertex none",
         &none,
         false,
         UNTOUCHED,
         {{D3DRS_FOGENABLE, FALSE},
          {D3DRS_FOGCOLOR, 0xFF204060},
          {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
          {D3DRS_FOGDENSITY, density}}},
        {"vertex ranged",
         &ranged,
         false,
         FALSE,
         {{D3DRS_FOGENABLE, TRUE},
          {D3DRS_FOGCOLOR, 0xFF204060},
          {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
          {D3DRS_FOGSTART, start},
          {D3DRS_FOGEND, end},
          {D3DRS_RANGEFOGENABLE, TRUE}}},
        // Range fog that is not asked for is left as it was.
        {"vertex unranged",
         &linear,
         false,
         TRUE,
         {{D3DRS_FOGENABLE, TRUE},
          {D3DRS_FOGCOLOR, 0xFF204060},
          {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
          {D3DRS_FOGSTART, start},
          {D3DRS_FOGEND, end},
          {D3DRS_RANGEFOGENABLE, TRUE}}},
    };
    for (const Case& c : cases)
    {
        // Presetting through RenderDevice also puts the marker into its cache. The values Apply
        // writes then differ from the cache and cannot be skipped as unchanged.
        for (D3DRENDERSTATETYPE state : kFogStates)
            rd->SetRenderState(state, state == D3DRS_RANGEFOGENABLE ? c.rangeBefore : UNTOUCHED);
        if (c.bPixel)
            c.pFog->ApplyPixelFog();
        else
            c.pFog->ApplyVertexFog();
        for (D3DRENDERSTATETYPE state : kFogStates)
        {
            auto expected = c.expected.find(state);
            DWORD value = 0;
            // Reading the device, not the cache, proves the values reached it.
            device->GetRenderState(state, &value);
            const DWORD wanted = expected != c.expected.end()    ? expected->second
                                 : state == D3DRS_RANGEFOGENABLE ? c.rangeBefore
                                                                 : UNTOUCHED;
            EXPECT_EQ(value, wanted) << c.name << ", state " << state;
        }
    }
    // Detaches the shared RenderDevice from this test's device before it goes away.
    rd->SetDevice(nullptr);
}
