/*
 * Checks RenderDevice's cache of render, texture-stage and sampler states. Its defaults must equal
 * a new device's, and a set equal to the cached value must make no device call.
 * PushStates/PopStates undo changes level by level, a reset restores the defaults, and a self-test
 * must find cache and device agreeing. The fixture gives each test its own RenderDevice bound to a
 * fresh D3DTestDevice. A skipped device call is detected by changing a state straight on the
 * device and seeing whether a cache set overwrites it.
 */
#include "TestSupport/D3DTestDevice.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"
#include "RenderStateTables.h"

#include <gtest/gtest.h>

#include <vector>
#include <memory>
#include <string>

namespace
{
class RenderDeviceStates : public ::testing::Test
{
protected:
    // Binding before each test starts the cache from the new device's defaults.
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        m_pRender->SetDevice(m_Device.Get());
    }

    // Reads the device itself, bypassing the cache.
    DWORD DeviceRenderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        m_Device->GetRenderState(state, &value);
        return value;
    }

    // Changes a state on the device behind the cache's back: a later value
    // on the device shows whether the cache made a device call.
    void Tamper(D3DRENDERSTATETYPE state, DWORD value) { m_Device->SetRenderState(state, value); }

    // start is a log size taken earlier, so only messages written since then are searched.
    std::string LogSince(size_t start) { return g_MainLog.GetContents().substr(start); }

    // Declared before m_pRender, so the device is built first and destroyed after the RenderDevice
    // that points at it.
    D3DTestDevice m_Device;
    std::unique_ptr<RenderDevice> m_pRender = std::make_unique<RenderDevice>();
};
}

TEST_F(RenderDeviceStates, DefaultsMatchANewDevice)
{
    size_t count;
    const TStateInfo* pStates = GetRenderStateTable(count);
    // The render-state table lists 69 states, and the cached default of each must equal what the
    // new device reports.
    ASSERT_EQ(count, 69u);
    for (size_t i = 0; i < count; ++i)
    {
        auto state = static_cast<D3DRENDERSTATETYPE>(pStates[i].dwState);
        EXPECT_EQ(m_pRender->GetRenderState(state), DeviceRenderState(state)) << pStates[i].strName;
    }

    const TStateInfo* pTypes = GetTextureStageStateTable(count);
    for (DWORD stage = 0; stage < RenderDevice::STAGES; ++stage)
    {
        for (size_t i = 0; i < count; ++i)
        {
            auto type = static_cast<D3DTEXTURESTAGESTATETYPE>(pTypes[i].dwState);
            DWORD value = 0;
            m_Device->GetTextureStageState(stage, type, &value);
            EXPECT_EQ(m_pRender->GetTextureStageState(stage, type), value)
                << "stage " << stage << " " << pTypes[i].strName;
        }
    }
}

TEST_F(RenderDeviceStates, SamplerDefaultsMatchANewDevice)
{
    // The sampler cache is not readable, so a set of the device's own value
    // must make no call: tamper and see the tampered value survive.
    for (DWORD sampler = 0; sampler < RenderDevice::STAGES; ++sampler)
    {
        // Covers every sampler state type from ADDRESSU to DMAPOFFSET on each cached sampler.
        for (DWORD type = D3DSAMP_ADDRESSU; type <= D3DSAMP_DMAPOFFSET; ++type)
        {
            auto t = static_cast<D3DSAMPLERSTATETYPE>(type);
            DWORD original = 0;
            ASSERT_EQ(m_Device->GetSamplerState(sampler, t, &original), D3D_OK);
            // The device gets original+1, but the cache still holds original, so the cache set
            // that follows must skip the call and leave original+1 on the device.
            m_Device->SetSamplerState(sampler, t, original + 1);
            m_pRender->SetSamplerState(sampler, t, original);
            DWORD after = 0;
            m_Device->GetSamplerState(sampler, t, &after);
            EXPECT_EQ(after, original + 1) << "sampler " << sampler << " type " << type;
        }
    }
}

TEST_F(RenderDeviceStates, EqualValueMakesNoDeviceCall)
{
    Tamper(D3DRS_CULLMODE, D3DCULL_NONE);
    // CCW equals the cached default, so no call is made and the tampered NONE stays.
    m_pRender->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(DeviceRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));

    // A different value reaches the device and updates the cache.
    m_pRender->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    EXPECT_EQ(DeviceRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(m_pRender->GetRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
}

TEST_F(RenderDeviceStates, PopRestoresTheValueBeforeThePush)
{
    RenderDevice& rd = *m_pRender;
    // Two changes in one level: the pop restores the value before the push.
    rd.PushStates();
    // Two sets in one level: the pop restores CCW, the value before the push, not the NONE set in
    // between.
    rd.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    rd.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    rd.PopStates();
    EXPECT_EQ(DeviceRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(rd.GetRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));

    // Nested levels each restore their own value.
    rd.PushStates();
    rd.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rd.PushStates();
    rd.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    rd.PopStates();
    EXPECT_EQ(DeviceRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    rd.PopStates();
    EXPECT_EQ(DeviceRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));

    // A state set back by hand needs no call at the pop.
    rd.PushStates();
    rd.SetRenderState(D3DRS_FOGCOLOR, 0xFF112233);
    // The cache is back at the default 0 by the pop, so the pop makes no call and the tampered
    // colour survives.
    rd.SetRenderState(D3DRS_FOGCOLOR, 0);
    Tamper(D3DRS_FOGCOLOR, 0xFF445566);
    rd.PopStates();
    EXPECT_EQ(DeviceRenderState(D3DRS_FOGCOLOR), 0xFF445566u);

    // A change at the base level is never undone.
    rd.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    rd.PushStates();
    rd.PopStates();
    EXPECT_EQ(DeviceRenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESS));
}

TEST_F(RenderDeviceStates, PopRestoresStageAndSamplerStates)
{
    RenderDevice& rd = *m_pRender;
    rd.PushStates();
    rd.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    rd.SetTextureStageState(7, D3DTSS_TEXCOORDINDEX, 2);
    rd.SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    rd.PopStates();

    DWORD value = 0;
    m_Device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    // The device defaults are DISABLE for stage 1's COLOROP, 7 for stage 7's TEXCOORDINDEX and
    // POINT for MAGFILTER.
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_DISABLE));
    m_Device->GetTextureStageState(7, D3DTSS_TEXCOORDINDEX, &value);
    EXPECT_EQ(value, 7u);
    m_Device->GetSamplerState(3, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(rd.GetTextureStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
}

TEST_F(RenderDeviceStates, LevelsBeyondTheLimitStayPaired)
{
    RenderDevice& rd = *m_pRender;
    const DWORD kLevels = 13;
    size_t logStart = g_MainLog.GetContents().size();
    // Each level sets ALPHAREF and stage 0's TEXCOORDINDEX to its own number, 1 to 13.
    for (DWORD level = 1; level <= kLevels; ++level)
    {
        rd.PushStates();
        rd.SetRenderState(D3DRS_ALPHAREF, level);
        rd.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, level);
    }
    // Pushing past the limit writes a message naming PushStates.
    EXPECT_NE(LogSince(logStart).find("PushStates"), std::string::npos);

    // The levels past the tenth share it: their pops restore nothing, the
    // tenth's pop restores what level 9 set, and so on down to the base.
    std::vector<DWORD> seen;
    for (DWORD level = kLevels; level >= 1; --level)
    {
        rd.PopStates();
        seen.push_back(DeviceRenderState(D3DRS_ALPHAREF));
    }
    // The pops of levels 13, 12 and 11 restore nothing, so 13 stays. Level 10's pop restores 9,
    // and so on down to level 1's pop, which restores the default 0.
    std::vector<DWORD> expected = {13, 13, 13, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(seen, expected);
    DWORD index = 0;
    m_Device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &index);
    // Stage 0's TEXCOORDINDEX is also back at its default 0 after the last pop.
    EXPECT_EQ(index, 0u);

    // A pop with no level open changes nothing and is reported.
    logStart = g_MainLog.GetContents().size();
    rd.SetRenderState(D3DRS_ALPHAREF, 77);
    // No level is open here, so this pop must leave 77 in place and log PopStates.
    rd.PopStates();
    EXPECT_EQ(DeviceRenderState(D3DRS_ALPHAREF), 77u);
    EXPECT_NE(LogSince(logStart).find("PopStates"), std::string::npos);

    // And the levels work normally afterwards.
    rd.PushStates();
    rd.SetRenderState(D3DRS_ALPHAREF, 5);
    rd.PopStates();
    // One normal level after the unmatched pop still restores 77.
    EXPECT_EQ(DeviceRenderState(D3DRS_ALPHAREF), 77u);
}

TEST_F(RenderDeviceStates, ResetReturnsTheCachesToTheDefaults)
{
    RenderDevice& rd = *m_pRender;
    rd.SetRenderState(D3DRS_FOGSTART, FloatToDword(0.7f));
    rd.SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
    // The reset must bring both caches back to the defaults.
    ASSERT_TRUE(rd.ResetDevice(&m_Device.GetParams()));

    EXPECT_EQ(rd.GetRenderState(D3DRS_FOGSTART), FloatToDword(0.0f));
    EXPECT_EQ(rd.GetTextureStageState(2, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    Tamper(D3DRS_FOGSTART, FloatToDword(0.5f));
    // The cache already holds the default 0.0 after the reset, so no call is made and the tampered
    // 0.5 stays on the device.
    rd.SetRenderState(D3DRS_FOGSTART, FloatToDword(0.0f));
    EXPECT_EQ(DeviceRenderState(D3DRS_FOGSTART), FloatToDword(0.5f));
    rd.SetRenderState(D3DRS_FOGSTART, FloatToDword(1.0f));
    EXPECT_EQ(DeviceRenderState(D3DRS_FOGSTART), FloatToDword(1.0f));
}

TEST_F(RenderDeviceStates, SamplersOutsideTheCacheReachTheDeviceEveryTime)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The vertex-texture sampler lies outside the cached samplers. Repeating the same set on
        // the second pass must still reach the device.
        m_Device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        m_pRender->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        DWORD value = 0;
        m_Device->GetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_ADDRESSU, &value);
        EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_CLAMP)) << "attempt " << attempt;
    }
    // A render state type outside the table, such as 500, reads as 0 from the cache.
    EXPECT_EQ(m_pRender->GetRenderState(static_cast<D3DRENDERSTATETYPE>(500)), 0u);
}

TEST_F(RenderDeviceStates, SelfTestFindsTheCacheInStepWithTheDevice)
{
    // Seeds the C library generator before the self-test, so any use it makes of rand repeats
    // between runs.
    srand(7);
    EXPECT_EQ(m_pRender->VerifyStateCache(20, 300), 0u);
    // The self-test leaves no level open.
    size_t logStart = g_MainLog.GetContents().size();
    // The pop that follows finds no open level, so it is logged.
    m_pRender->PopStates();
    EXPECT_NE(LogSince(logStart).find("PopStates"), std::string::npos);
}

TEST(RenderStateNames, NamesTheKnownStates)
{
    // States that are not in the name tables, such as SRGBWRITEENABLE and D3DTSS_CONSTANT, get an
    // empty name.
    EXPECT_STREQ(GetRenderStateName(D3DRS_ZENABLE), "ZEnable");
    EXPECT_STREQ(GetRenderStateName(D3DRS_POINTSIZE_MAX), "PointSizeMax");
    EXPECT_STREQ(GetRenderStateName(D3DRS_BLENDOP), "BlendOp");
    EXPECT_STREQ(GetRenderStateName(D3DRS_SRGBWRITEENABLE), "");
    EXPECT_STREQ(GetTextureStageStateName(D3DTSS_COLOROP), "ColorOp");
    EXPECT_STREQ(GetTextureStageStateName(D3DTSS_RESULTARG), "ResultArg");
    EXPECT_STREQ(GetTextureStageStateName(D3DTSS_CONSTANT), "");
}
