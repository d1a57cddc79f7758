#pragma once
// A real device under the render device, fresh buffer pools, and the
// spectrum fixture's timer and files.

#include "Ocean/SpectrumFixture.h"
#include "TestSupport/D3DTestDevice.h"

#include "Graphics/BufferManager.h"
#include "Render/RenderDevice.h"

class WaterDeviceFixture : public SpectrumFixture
{
protected:
    void SetUp() override
    {
        SpectrumFixture::SetUp();
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
    }
    void TearDown() override
    {
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        SpectrumFixture::TearDown();
    }

    D3DTestDevice m_Device;
};
