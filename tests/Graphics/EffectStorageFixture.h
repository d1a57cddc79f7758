#pragma once
// A device fixture whose own effect files join the main storage for one case.
// The effect manager and the buffer pools are process-wide and keep what they
// made on this case's device: they end with it, as the host ends them with
// its device.

#include "Effects/DeviceFixture.h"
#include "Effects/EffectManager.h"
#include "Effects/MemoryStorage.h"
#include "Graphics/BufferManager.h"
#include "Storage/MainStorage.h"

class EffectStorageFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        GetMainStorage()->AddStorage(&m_Storage, false);
    }
    void TearDown() override
    {
        GetMainStorage()->RemoveStorage(&m_Storage);
        DestroyEffectManager();
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        DeviceFixture::TearDown();
    }

    MemoryStorage m_Storage;
};
